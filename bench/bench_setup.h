// The machine the CPU benchmarks run on: the start-up map with 2 MB of chip RAM mapped
// from address 0 (no ROM overlay), the chipset, the 68000 table, and a bank on which
// any write asks the CPU loop to stop, so that m68k_run returns after exactly the
// instructions a program executes up to its final write.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "jov/cpu_regs.h"
#include "jov/memory.h"
#include "tools/test_machine.h"

namespace bench {

constexpr int stop_bank_number = 0xEF;  // a write anywhere in 0xEF0000-0xEFFFFF stops the run

inline uint32_t stop_read(emu_addr) { return 0; }
inline void stop_write(emu_addr, uint32_t) { set_special(CSF_BREAK); }

inline memory_bank stop_bank = {stop_read,  stop_read,  stop_read,       stop_write,
                                stop_write, stop_write, bank_xlate_none, bank_check_none};

inline bool machine_ready = false;

// Sets the machine up on the first call; later calls leave it as it is.
inline void prepare_machine() {
    if (machine_ready) return;
    test_machine_config config;
    config.chipset = true;
    test_machine_reset(config);
    map_memory_banks(&stop_bank, stop_bank_number, 1);
    machine_ready = true;
}

// Writes big-endian words into emulated memory from `address` on.
template <typename Words> void load_words(uint32_t address, const Words& words) {
    for (uint16_t w : words) {
        put_word(address, w);
        address += 2;
    }
}

// Runs the program at `start` in supervisor mode, interrupts masked, registers cleared
// and A7 at 0x8000, until it writes to the stop bank.
inline void run_from(uint32_t start) {
    test_machine_reset_registers();
    m68k_areg(7) = 0x8000;
    set_pc(start);
    m68k_run();
}

}  // namespace bench
