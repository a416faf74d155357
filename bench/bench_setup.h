// The machine the CPU benchmarks run on: the start-up map with 2 MB of chip RAM mapped
// from address 0 (no ROM overlay), the chipset, the 68000 table or the compatible
// 68000 table, and a bank on which any write asks the CPU loop to stop, so that
// m68k_run returns after exactly the instructions a program executes up to its final
// write.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "tools/test_machine.h"

namespace bench {

constexpr int stop_bank_number = 0xEF;  // a write anywhere in 0xEF0000-0xEFFFFF stops the run

inline uint32_t stop_read(emu_addr) { return 0; }
inline void stop_write(emu_addr, uint32_t) { set_special(CSF_BREAK); }

inline memory_bank stop_bank = {stop_read,  stop_read,  stop_read,       stop_write,
                                stop_write, stop_write, bank_xlate_none, bank_check_none};

// The table the machine runs: -1 before the first set-up, else 0 (the 68000 table) or
// 1 (the compatible 68000 table).
inline int machine_table = -1;

// Sets the machine up for the table; later calls for the same table leave it as it is.
inline void prepare_machine(bool compatible = false) {
    if (machine_table == int(compatible)) return;
    test_machine_config config;
    config.chipset = true;
    config.cpu_compatible = compatible;
    test_machine_reset(config);
    map_memory_banks(&stop_bank, stop_bank_number, 1);
    machine_table = int(compatible);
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
    refill_prefetch();
    m68k_run();
}

// Emulated instructions per second of each loop on the 68000 table, as measured by its
// last run, for the compatible table's ratio.
inline std::map<std::string, double> fast_table_rates;

// Runs the program at `start` for every iteration and reports the instructions of one
// run, emulated instructions per second and, on the compatible table after the same
// loop ran on the 68000 table, the ratio of the two rates (compatible / fast).
inline void run_loop(benchmark::State& state, const std::string& loop, uint32_t start,
                     double instructions) {
    const bool compatible = state.range(0) != 0;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) run_from(start);  // until its final write
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
    state.counters["instructions"] = instructions;
    state.counters["emulated_ips"] = benchmark::Counter(instructions * double(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    if (took.count() <= 0) return;
    const double rate = instructions * double(state.iterations()) / took.count();
    if (!compatible) fast_table_rates[loop] = rate;
    else if (fast_table_rates.count(loop))
        state.counters["ratio_to_fast"] = rate / fast_table_rates[loop];
}

}  // namespace bench
