// Emulator traps and the trap area: the trap registry, the read-only bank of the 64 KB
// image, the emitters that lay out code and strings in it, and the fixed traps of the
// area itself (the null function, the empty trap and the chip-size query).
#include "system/traps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "jov/cpu_regs.h"
#include "jov/settings.h"
#include "jov/system.h"

trap_entry trap_table[trap_table_size];
int trap_count;

uint8_t* trap_area;
int trap_int_request;
int rom_replacement_active;

namespace {

uint32_t emit_pos;
uint32_t string_pos;

// Addresses for the installers that run after trap_area_init.
uint32_t null_function_stub;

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
    std::fputs("Null function called\n", stderr);
    return 0;
}
uint32_t empty_trap() { return 0; }
uint32_t chip_size_trap() { return chipmem_size; }

}  // namespace

memory_bank trap_area_bank = {trap_area_lget, trap_area_wget, trap_area_bget,  trap_area_lput,
                              trap_area_wput, trap_area_bput, trap_area_xlate, bank_check_none};

// ---- Registry -------------------------------------------------------------------------

int register_trap(trap_function fn, int flags, const char* name) {
    if (trap_count >= trap_table_size) {
        log_message("Too many emulator traps\n");
        std::abort();
    }
    trap_table[trap_count] = {fn, flags, name ? name : "", 0};
    return trap_count++;
}

int register_plain_trap(trap_function fn) { return register_trap(fn, 0, ""); }

void register_trap(int n, trap_function fn, int flags, const char* name) {
    n &= trap_table_size - 1;
    trap_table[n] = {fn, flags, name ? name : "", 0};
    if (trap_count <= n) trap_count = n + 1;
}

void run_emulator_trap(uint32_t n) {
    n &= trap_table_size - 1;
    trap_entry& t = trap_table[n];
    if (t.name && t.name[0]) log_printf("TRAP: %s\n", t.name);
    if (int(n) >= trap_count) {
        std::fputs("illegal emulator trap\n", stderr);
        m68k_dreg(0) = 0;
        return;
    }
    if (!t.function) {
        set_pc(t.continuation);
        refill_prefetch();
        return;
    }
    uint32_t result = t.function();
    if (!(t.flags & TRAPFLAG_NO_RETVAL)) m68k_dreg(0) = result;
    if (t.flags & TRAPFLAG_DORET) {
        uint32_t sp = m68k_areg(7);
        uint32_t ret = get_long(sp);
        m68k_areg(7) = sp + 4;
        set_pc(ret);
        refill_prefetch();
    }
}

// ---- Emitters -------------------------------------------------------------------------

void trap_area_byte(uint32_t b) {
    trap_area[emit_pos & 0xFFFF] = uint8_t(b);
    emit_pos = (emit_pos + 1) & 0xFFFF;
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
    uint32_t len = uint32_t(std::strlen(s)) + 1;
    if (len > string_pos) {
        log_message("Trap area full\n");
        std::abort();
    }
    string_pos -= len;
    std::memcpy(trap_area + string_pos, s, len);
    return trap_area_start + string_pos;
}
uint32_t emit_trap_call(uint32_t n) {
    trap_area_word((0xA000 + n) & 0xFFFF);
    return n;
}
void trap_area_seek(uint32_t address) { emit_pos = (address - trap_area_start) & 0xFFFF; }
uint32_t trap_area_here() { return trap_area_start + emit_pos; }
void trap_area_align(uint32_t n) {
    if (n) emit_pos = ((emit_pos + n - 1) & ~(n - 1)) & 0xFFFF;
}
uint32_t trap_area_address(uint32_t offset) { return trap_area_start + offset; }
void publish_trap_int_request() { trap_area[0xFFFB] = uint8_t(trap_int_request); }

void trap_area_init() {
    if (!trap_area) {
        trap_area = allocate_memory_block(trap_area_size);
        register_host_block(trap_area, trap_area_size);
    }
    std::memset(trap_area, 0, trap_area_size);
    emit_pos = 0;
    string_pos = 0xFEFE;
    trap_int_request = 0;
    trap_count = 0;
    std::memset(trap_table, 0, sizeof trap_table);

    constexpr int version = 69;
    char text[32];
    std::snprintf(text, sizeof text, "jov-%d.%d.%d", version / 100, version / 10 % 10,
                  version % 10);
    trap_area_string(text);
    trap_area_string("expansion.library");
    trap_area_string("dos.library");
    trap_area_string("jov.device");

    register_plain_trap(nullptr);
    null_function_stub = trap_area_here();
    emit_trap_call(register_plain_trap(null_function_trap));
    trap_area_word(0x4E75);
    uint32_t saved = trap_area_here();
    trap_area_seek(0xF0FF00);
    emit_trap_call(register_trap(empty_trap, TRAPFLAG_NO_RETVAL, ""));
    trap_area_seek(0xF0FF80);
    emit_trap_call(register_trap(chip_size_trap, TRAPFLAG_DORET, ""));
    trap_area_seek(saved);
}
