// Emulator traps and the trap area at 0xF00000: the trap registry (traps.cpp) and the
// emitters that lay out the area's code and strings (trap_area.cpp). The entry points other
// subsystems call are in system/system.h, the area's bank in core/memory/banks.h.
#pragma once
#include <cstdint>

#include "core/memory/banks.h"
#include "core/memory/memory.h"
#include "system/system.h"

// ---- Emulator traps ---------------------------------------------------------------

using trap_function = uint32_t (*)();
constexpr int trap_table_size = 4096;
// Trap flags.
constexpr int TRAPFLAG_NO_RETVAL = 2;  // the result is not stored in D0
constexpr int TRAPFLAG_DORET = 8;      // the trap returns to its caller (pops A7)

struct trap_entry {
    trap_function function;  // may be absent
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
// Empties the table (trap_area_init does, before it registers the first traps).
void clear_trap_table();

// ---- Trap area ----------------------------------------------------------------------

constexpr uint32_t trap_area_size = 0x10000;
constexpr uint32_t trap_area_start = 0xF00000;
// Offsets in the image: strings are placed downward from strings_top (the two bytes from
// there stay 0), the fixed entry points lie from fixed_slots up to published, where the
// interrupt-request byte and the filesystem board's address are kept.
constexpr uint32_t trap_area_strings_top = 0xFEFE;
constexpr uint32_t trap_area_fixed_slots = 0xFF00;
constexpr uint32_t trap_area_published = 0xFFFB;
// The image (system/system.h: trap_area) can be read and run by emulated software but not
// changed.
void trap_area_byte(uint32_t b);
void trap_area_word(uint32_t w);
void trap_area_long(uint32_t l);
uint32_t trap_area_string(const char* s);
uint32_t emit_trap_call(uint32_t n);
void trap_area_seek(uint32_t address);
uint32_t trap_area_here();
void trap_area_align(uint32_t n);
uint32_t trap_area_address(uint32_t offset);
// The emitters stop the program with an internal error when code would reach the strings
// (or the strings the code), a fixed entry point would reach the published words, or a
// seek leaves the area: the installers' layout is checked as it is made at start-up.

// Kept by trap_area_init for later installers: the null-function stub and the addresses
// of the strings "expansion.library" and "dos.library".
uint32_t trap_area_null_function_stub();
uint32_t trap_area_expansion_library_name();
uint32_t trap_area_dos_library_name();
