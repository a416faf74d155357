// An emulated machine for running assembled 680x0 programs: the memory map with chip
// RAM and the chipset, the CPU tables of one level, and a run loop that ends when the
// CPU executes STOP #$2700 or an instruction budget runs out. m68k-run is a thin
// command-line shell around it; tests use it in-process.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct harness_config {
    int cpu_level = 0;        // 0 68000, 1 68010, 2 68020, 3 68020 with FPU
    bool compatible = false;  // level 0: the compatible 68000 (prefetch, address errors)
    uint32_t chipmem_size = 0x200000;
    bool rom = false;                // the file is a ROM image, started by a reset
    uint32_t load_address = 0x1000;  // flat binaries: where the file is loaded
    bool pc_given = false;           // flat binaries start at pc (default: load_address)
    uint32_t pc = 0;
    bool sp_given = false;  // supervisor stack (default: the end of chip RAM)
    uint32_t sp = 0;
    uint64_t max_instructions = 50'000'000;
    int cpu_speed = 0;  // colour clocks per instruction (0: the settings' default)
    // Start-up options as command-line words ("-m", "Work:/dir", "-W", "32:1:2:hd.hdf",
    // "-F", "2", "-Z", "-U", "-a"): with any, or with installers set, the set-up fills the
    // mount table and the memory sizes from them and runs the start-up's installers
    // (hardfile device, boards, filesystem, host-service gate, remote command channel).
    std::vector<std::string> machine_options;
    bool installers = false;
    // Expansion boards offered at the reset, in bytes (0: none): Zorro II and Zorro III
    // fast RAM and the graphics card's memory. Zorro III and the card need the 32-bit
    // address space, which they select.
    uint32_t fastmem_size = 0;
    uint32_t z3fastmem_size = 0;
    uint32_t gfxmem_size = 0;
};

enum class harness_end {
    stopped,  // the CPU executed STOP #$2700
    budget,   // the instruction budget ran out (waiting in STOP counts as time passes)
    error,    // the machine asked to quit or reset, or could not be set up
};

struct harness_outcome {
    harness_end end;
    // Instructions executed, the final STOP included, counted from the emulated clock:
    // the time waited in STOP counts as instructions of the speed setting.
    uint64_t instructions;
    std::string message;  // what went wrong, for harness_end::error
};

// Sets up the machine and loads the file: a flat binary into chip RAM with the ROM
// overlay removed, the CPU in supervisor mode at the start address with SR $2700; or
// a 512 KB (or 256 KB) ROM image through the ROM loader, started by m68k_reset.
// The machine is set up through test_machine_reset: the memory is allocated on the first
// call and reused (cleared) by later ones that ask for the same chip RAM size and ROM
// file (others set the machine up afresh). Returns false with a message on failure.
bool harness_setup(const harness_config& config, const char* file, std::string& error);

// The same with the program given as bytes (flat binaries only).
bool harness_setup_bytes(const harness_config& config, const uint8_t* data, size_t size,
                         std::string& error);

// Runs until STOP #$2700, the budget (counted from the set-up) or an error.
harness_outcome harness_run();

// "d0 0000002a" ... "a7 ...", "sr 2700", "pc 00001234", one a line.
void harness_print_registers(FILE* out);
// "mem 00008000: 01 02 ..." lines of up to 16 bytes, read through the memory map.
void harness_print_memory(FILE* out, uint32_t address, uint32_t length);

// Frames the chipset ended (vertical blanks) since the set-up.
uint64_t harness_frames();

// Convenience readers for tests (through the memory map, big-endian).
uint32_t harness_read_long(uint32_t address);
uint32_t harness_read_word(uint32_t address);
uint32_t harness_read_byte(uint32_t address);
