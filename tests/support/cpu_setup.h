// Machine set-up for the tests that execute instructions in-process through the
// dispatch table: 2 MB of chip RAM mapped from address 0 with no ROM overlay, the
// handler table of the chosen CPU level, every exception vector pointing at a known
// place, and helpers that place instruction words and execute them one at a time.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "cpu/dispatch.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "system/traps.h"
#include "tools/test_machine.h"

namespace cpu_test {

constexpr uint32_t code = 0x1000;          // where run() places the instruction words
constexpr uint32_t stack_top = 0x8000;     // A7 after prepare()
constexpr uint32_t vector_base = 0x10000;  // exception vector n points at vector_base + 16 n
constexpr uint32_t chip_size = 0x200000;
constexpr uint32_t cleared_size = 0x20000;  // the low chip RAM that prepare() clears

// Supervisor mode on the interrupt stack, interrupts masked, every register, stack
// pointer, flag and pending special condition cleared.
inline void reset_cpu_registers() { test_machine_reset_registers(); }

// Writes big-endian words into emulated memory through the bank table.
inline void poke_words(uint32_t addr, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
        put_word(addr, w);
        addr += 2;
    }
}

// The level prepare() takes for the compatible 68000: level 0 with the compatible
// table, whose handlers take the first extension word from the prefetch.
constexpr int compatible_68000 = 4;

// A fresh machine for one test on the given CPU level (0, 1, 2 or compatible_68000):
// the map is built on the first call and kept by later ones (the low chip RAM cleared,
// the bank table restored) until other code rebuilds it; the handler table is built
// for every call.
inline void prepare(int level) {
    test_machine_config config;
    config.chip_size = chip_size;
    config.cpu_level = level == compatible_68000 ? 0 : level;
    config.cpu_compatible = level == compatible_68000;
    config.map = test_map::reuse;
    config.clear_size = cleared_size;
    test_machine_status status = test_machine_reset(config);
    ASSERT_TRUE(status.ok) << status.error;
    for (uint32_t n = 0; n < 256; n++) put_long(4 * n, vector_base + 16 * n);
    m68k_areg(7) = stack_top;
    set_pc(code);
    refill_prefetch();
}

// Places the words at the code address and points the PC (and the prefetch) at them.
inline void place(std::initializer_list<uint16_t> words) {
    poke_words(code, words);
    set_pc(code);
    refill_prefetch();
}

// Executes `count` instructions from the PC.
inline void step(int count = 1) {
    for (int i = 0; i < count; i++) {
        uint32_t opcode = do_get_mem_word(cpu_regs.pc_host);
        cpu_function_table[opcode](opcode);
    }
}

// Places the words at the code address and executes `count` instructions.
inline void run(std::initializer_list<uint16_t> words, int count = 1) {
    place(words);
    step(count);
}

}  // namespace cpu_test
