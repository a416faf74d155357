// The trap area at 0xF00000: the read-only bank of its 64 KB image, the emitters that
// lay out code upward from the bottom and strings downward from below the fixed entry
// points, and the area's first installer with its own three traps (the null function,
// the empty trap and the chip-size query).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/settings.h"
#include "system/system.h"
#include "system/filesys.h"
#include "system/traps.h"

uint8_t* trap_area;
int trap_int_request;
int rom_replacement_active;

namespace {

// Code and tables grow upward from emit_pos, strings downward from string_pos; the two
// must not meet. The fixed entry points lie from fixed_slots_start up to the published
// interrupt-request byte.
uint32_t emit_pos;
uint32_t string_pos;
uint32_t flow_top;  // highest offset the upward flow has written, plus one

// Addresses for the installers that run after trap_area_init.
uint32_t null_function_stub;
uint32_t expansion_library_name;
uint32_t dos_library_name;

[[noreturn]] void area_overflow(const char* what) {
    log_printf("Internal error: the trap area is full (%s).\n", what);
    std::abort();
}

// ---- Trap-area bank -------------------------------------------------------------

inline uint32_t ta_byte(emu_addr a) { return trap_area[a & 0xFFFF]; }
uint32_t trap_area_bget(emu_addr a) { return ta_byte(a); }
uint32_t trap_area_wget(emu_addr a) { return (ta_byte(a) << 8) | ta_byte(a + 1); }
uint32_t trap_area_lget(emu_addr a) { return (trap_area_wget(a) << 16) | trap_area_wget(a + 2); }
void trap_area_lput(emu_addr, uint32_t) {}
void trap_area_wput(emu_addr, uint32_t) {}
void trap_area_bput(emu_addr, uint32_t) {}
uint8_t* trap_area_xlate(emu_addr a) { return trap_area + (a & 0xFFFF); }

// ---- Traps of the trap area itself ------------------------------------------------

uint32_t null_function_trap() {
    log_message("Null function called\n");
    return 0;
}
uint32_t empty_trap() { return 0; }
uint32_t chip_size_trap() { return chipmem_size; }

}  // namespace

memory_bank trap_area_bank = {trap_area_lget, trap_area_wget, trap_area_bget,  trap_area_lput,
                              trap_area_wput, trap_area_bput, trap_area_xlate, bank_check_none};

// ---- Emitters -------------------------------------------------------------------------

void trap_area_byte(uint32_t b) {
    if (emit_pos < trap_area_fixed_slots) {
        if (emit_pos >= string_pos) area_overflow("code reaches the strings");
        if (emit_pos + 1 > flow_top) flow_top = emit_pos + 1;
    } else if (emit_pos >= trap_area_published) {
        area_overflow("a fixed entry point reaches the published words");
    }
    trap_area[emit_pos] = uint8_t(b);
    emit_pos++;
}
void trap_area_word(uint32_t w) {
    trap_area_byte(w >> 8);
    trap_area_byte(w);
}
void trap_area_long(uint32_t l) {
    trap_area_word(l >> 16);
    trap_area_word(l);
}
uint32_t trap_area_string(const char* s) {
    const size_t len = std::strlen(s) + 1;
    if (len > string_pos - flow_top) area_overflow("strings reach the code");
    string_pos -= uint32_t(len);
    std::memcpy(trap_area + string_pos, s, len);
    return trap_area_start + string_pos;
}
uint32_t emit_trap_call(uint32_t n) {
    trap_area_word((0xA000 + n) & 0xFFFF);
    return n;
}
void trap_area_seek(uint32_t address) {
    if (address - trap_area_start >= trap_area_size) area_overflow("seek outside the area");
    emit_pos = address - trap_area_start;
}
uint32_t trap_area_here() { return trap_area_start + emit_pos; }
void trap_area_align(uint32_t n) {
    if (n) emit_pos = (emit_pos + n - 1) & ~(n - 1);
    if (emit_pos > trap_area_size) area_overflow("alignment beyond the area");
}
uint32_t trap_area_address(uint32_t offset) { return trap_area_start + offset; }
void publish_trap_int_request() { trap_area[0xFFFB] = uint8_t(trap_int_request); }

uint32_t trap_area_null_function_stub() { return null_function_stub; }
uint32_t trap_area_expansion_library_name() { return expansion_library_name; }
uint32_t trap_area_dos_library_name() { return dos_library_name; }

void trap_area_init() {
    if (!trap_area) {
        trap_area = allocate_memory_block(trap_area_size);
        register_host_block(trap_area, trap_area_size);
    }
    std::memset(trap_area, 0, trap_area_size);
    emit_pos = 0;
    flow_top = 0;
    string_pos = trap_area_strings_top;
    trap_int_request = 0;
    clear_trap_table();

    constexpr int version = 69;
    char text[32];
    std::snprintf(text, sizeof text, "jov-%d.%d.%d", version / 100, version / 10 % 10,
                  version % 10);
    trap_area_string(text);
    expansion_library_name = trap_area_string("expansion.library");
    dos_library_name = trap_area_string("dos.library");
    trap_area_string("jov.device");

    register_plain_trap(nullptr);
    null_function_stub = trap_area_here();
    emit_trap_call(register_plain_trap(null_function_trap));
    trap_area_word(0x4E75);
    const uint32_t saved = trap_area_here();
    trap_area_seek(0xF0FF00);
    emit_trap_call(register_trap(empty_trap, TRAPFLAG_NO_RETVAL, ""));
    trap_area_seek(0xF0FF80);
    emit_trap_call(register_trap(chip_size_trap, TRAPFLAG_DORET, ""));
    trap_area_seek(saved);
    fs_emit_handler_code();
}

// Nothing is added to the area once the settings are checked.
void trap_area_startup_hook() {}
