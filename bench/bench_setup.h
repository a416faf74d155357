// The machine the CPU benchmarks run on: the start-up map with 2 MB of chip RAM mapped
// from address 0 (no ROM overlay), the chipset, the 68000 table, and a bank on which
// any write asks the CPU loop to stop, so that m68k_run returns after exactly the
// instructions a program executes up to its final write.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "chipset/chipset.h"
#include "cpu/dispatch.h"
#include "jov/cpu_regs.h"
#include "jov/memory.h"
#include "jov/settings.h"
#include "system/traps.h"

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
    set_default_settings();
    current_settings.cpu_level = 0;
    current_settings.cpu_compatible = 0;
    changed_settings = current_settings;
    chipmem_size = 0x200000;
    bogomem_size = fastmem_size = z3fastmem_size = gfxmem_size = 0;
    rom_file_name[0] = 0;
    trap_area_init();
    key_buffer_init();
    autoconfig_alloc_memory();
    init_memory_map();
    chipset_init();
    init_cpu_tables();
    map_memory_banks(&chipmem_bank, 0x00, 0x20);  // chip RAM from 0, no ROM overlay
    map_memory_banks(&stop_bank, stop_bank_number, 1);
    machine_ready = true;
}

// Writes big-endian words into emulated memory from `address` on.
template <typename Words>
void load_words(uint32_t address, const Words& words) {
    for (uint16_t w : words) {
        put_word(address, w);
        address += 2;
    }
}

// Runs the program at `start` in supervisor mode, interrupts masked, registers cleared
// and A7 at 0x8000, until it writes to the stop bank.
inline void run_from(uint32_t start) {
    std::memset(cpu_regs.regs, 0, sizeof cpu_regs.regs);
    m68k_areg(7) = 0x8000;
    cpu_regs.s = 1;
    cpu_regs.intmask = 7;
    cpu_regs.cpu_special_flags.store(0);
    set_pc(start);
    m68k_run();
}

} // namespace bench
