// Emulator traps, the trap area at 0xF00000, the autoconfig area and the Kickstart
// replacement: what the machine core calls of the expansion and system code.
#pragma once
#include <cstdint>

#include "jov/memory.h"

// ---- Emulator traps ---------------------------------------------------------------

using trap_function = uint32_t (*)();
constexpr int trap_table_size = 4096;
// Trap flags.
constexpr int TRAPFLAG_NO_RETVAL = 2; // the result is not stored in D0
constexpr int TRAPFLAG_DORET = 8;     // the trap returns to its caller (pops A7)

struct trap_entry {
    trap_function function; // may be absent
    int flags;
    const char* name;       // non-empty: every call is traced
    uint32_t continuation;  // where the program continues when function is absent
};
extern trap_entry trap_table[trap_table_size];
extern int trap_count;

// Registers the next trap number and returns it.
int register_trap(trap_function fn, int flags, const char* name);
int register_plain_trap(trap_function fn);
// Puts fn under the given number (raising the count past it when needed).
void register_trap(int n, trap_function fn, int flags, const char* name);
// Runs trap n; called by illegal_opcode with pc_host past the trap word.
void run_emulator_trap(uint32_t n);

// ---- Trap area ----------------------------------------------------------------------

constexpr uint32_t trap_area_size = 0x10000;
constexpr uint32_t trap_area_start = 0xF00000;
// The 64 KB image; emulated software can read and run it but not change it.
extern uint8_t* trap_area;
extern memory_bank trap_area_bank;
extern int trap_int_request;

// First installer: allocates and clears the image and lays out its fixed contents.
void trap_area_init();
void trap_area_byte(uint32_t b);
void trap_area_word(uint32_t w);
void trap_area_long(uint32_t l);
uint32_t trap_area_string(const char* s);
uint32_t emit_trap_call(uint32_t n);
void trap_area_seek(uint32_t address);
uint32_t trap_area_here();
void trap_area_align(uint32_t n);
uint32_t trap_area_address(uint32_t offset);
void publish_trap_int_request();

// ---- Autoconfig -----------------------------------------------------------------------

extern memory_bank expamem_bank;
void autoconfig_alloc_memory();

// ---- Kickstart replacement ------------------------------------------------------------

extern int rom_replacement_active;
// Writes the minimal replacement ROM at the start of the 512 KB ROM block.
void rom_replacement_install(uint8_t* rom);
// Runs the replacement operation that follows a 0xFF0D word in its ROM.
void rom_replacement_op(uint32_t number);
