// Synthetic machine set-ups for the memory, exception, illegal-instruction and MOVEC
// tests: the start-up memory map with chosen sizes, no ROM image (so the Kickstart
// replacement fills the ROM block), and a CPU state that tests can rely on.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/cpu_setup.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "system/traps.h"
#include "tools/test_machine.h"

namespace memcpu_test {

using cpu_test::poke_words;
using cpu_test::reset_cpu_registers;

struct machine_config {
    uint32_t chip = 0x200000;
    uint32_t slow = 0;
    int level = 0;
    bool a24 = true;
    bool illegal_mem = false;
};

// Builds the map afresh; returns what the set-up wrote to stderr.
inline std::string setup_machine(const machine_config& c = {}) {
    test_machine_config config;
    config.chip_size = c.chip;
    config.slow_size = c.slow;
    config.cpu_level = c.level;
    config.address_space_24 = c.a24;
    config.illegal_mem = c.illegal_mem;
    config.output = test_output::capture;
    test_machine_status status = test_machine_reset(config);
    EXPECT_TRUE(status.ok) << status.error;
    return status.output;
}

}  // namespace memcpu_test
