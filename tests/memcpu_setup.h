// Synthetic machine set-ups for the memory, exception, illegal-instruction and MOVEC
// tests: the start-up memory map with chosen sizes, no ROM image (so the Kickstart
// replacement fills the ROM block), and a CPU state that tests can rely on.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "jov/cpu_regs.h"
#include "cpu_setup.h"
#include "jov/memory.h"
#include "jov/settings.h"
#include "system/traps.h"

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

// Builds the map; returns what the set-up wrote to stderr.
inline std::string setup_machine(const machine_config& c = {}) {
    set_default_settings();
    current_settings.cpu_level = c.level;
    current_settings.address_space_24 = c.a24 ? 1 : 0;
    current_settings.illegal_mem = c.illegal_mem ? 1 : 0;
    changed_settings = current_settings;
    chipmem_size = c.chip;
    bogomem_size = c.slow;
    std::strcpy(rom_file_name, "/nonexistent/jov-test-kick.rom");
    memory_alloc_limit = 0;
    quit_request = 0;
    testing::internal::CaptureStderr();
    trap_area_init();
    init_memory_map();
    std::string err = testing::internal::GetCapturedStderr();
    quit_request = 0;
    reset_cpu_registers();
    return err;
}

} // namespace memcpu_test
