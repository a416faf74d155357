// The emulated machine that the tests, the benchmarks, m68k-run and sst-run set up: one
// plain record says what the machine holds, and test_machine_reset puts the global state
// in that shape in one fixed order:
//     settings, memory-size globals, quit request, trap area, memory map, CPU tables,
//     chipset, the configuration area's board list, CPU registers.
#pragma once
#include <cstdint>
#include <string>

// Where the messages of the set-up (no ROM found, the table builds) go.
enum class test_output {
    keep,     // to stderr
    discard,  // to /dev/null
    capture,  // into test_machine_status::output
};

// How the memory map is set up.
enum class test_map {
    // Allocated and built afresh.
    rebuild,
    // Kept when this set-up built it with the same chip and slow RAM sizes, addressing
    // and ROM file, and nothing has rebuilt it since: the bank table is restored to what
    // was built, chip RAM is cleared (clear_size bytes from address 0) and a ROM file is
    // loaded again. Otherwise built afresh.
    reuse,
    // None: the caller maps its own banks over bank_table (the trap area is set up all
    // the same).
    none,
};

struct test_machine_config {
    uint32_t chip_size = 0x200000;  // a power of two from 512 KB to 8 MB
    uint32_t slow_size = 0;         // slow RAM at 0xC00000: 0, 512 KB or 1 MB
    int cpu_level = 0;              // 0 68000, 1 68010, 2 68020, 3 68020 with FPU
    bool cpu_compatible = false;    // the compatible 68000 table (raises address errors)
    bool address_space_24 = true;
    bool illegal_mem = false;        // report accesses to unmapped memory
    int cpu_speed = 0;               // 0: the default of the settings
    const char* rom_file = nullptr;  // nullptr: no image, the Kickstart replacement fills ROM
    bool remove_overlay = true;      // chip RAM from address 0, as after the system cleared OVL
    bool chipset = false;            // chipset_init
    test_map map = test_map::rebuild;
    uint32_t clear_size = 0xFFFFFFFF;  // test_map::reuse: chip RAM cleared (capped to its size)
    test_output output = test_output::discard;
    bool map_messages_kept = false;  // the memory map's messages (the ROM loader's) to stderr
};

struct test_machine_status {
    bool ok = true;
    std::string error;   // why the machine could not be set up as asked
    std::string output;  // the set-up's messages, for test_output::capture
};

// Resets the machine to the configuration. The CPU ends in supervisor mode on the
// interrupt stack with SR $2700 and every register cleared, the PC at 0 when there is a
// map. Refuses a record with sizes or a level that the settings do not accept, or a ROM
// file name too long, and changes nothing then; fails (with the machine set up as far as
// it went) when chip RAM could not be allocated at the size asked for or the ROM file
// could not be loaded.
test_machine_status test_machine_reset(const test_machine_config& config);

// Supervisor mode on the interrupt stack, SR $2700, every data, address, stack, control
// and FPU register, flag and pending special condition cleared; the PC is left alone.
void test_machine_reset_registers();
