// Emulator traps: the registry of host functions under their 12-bit numbers and the
// dispatcher that the line-A entry of the trap area calls.
#include "system/traps.h"

#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "cpu/cpu_regs.h"
#include "system/system.h"

trap_entry trap_table[trap_table_size];
int trap_count;

namespace {

// The numbers are 12 bits wide: a table that is full is an error of the installers.
void check_room(int n) {
    if (n >= trap_table_size) {
        log_message("Internal error: the emulator trap table is full.\n");
        std::abort();
    }
}

}  // namespace

void clear_trap_table() {
    trap_count = 0;
    for (trap_entry& t : trap_table) t = {nullptr, 0, "", 0};
}

int register_trap(trap_function fn, int flags, const char* name) {
    check_room(trap_count);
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
    const trap_entry& t = trap_table[n];
    if (t.name && t.name[0]) log_printf("TRAP: %s\n", t.name);
    if (int(n) >= trap_count) {
        log_message("illegal emulator trap\n");
        m68k_dreg(0) = 0;
        return;
    }
    if (!t.function) {
        set_pc(t.continuation);
        refill_prefetch();
        return;
    }
    const uint32_t result = t.function();
    if (!(t.flags & TRAPFLAG_NO_RETVAL)) m68k_dreg(0) = result;
    if (t.flags & TRAPFLAG_DORET) {
        const uint32_t sp = m68k_areg(7);
        const uint32_t ret = get_long(sp);
        m68k_areg(7) = sp + 4;
        set_pc(ret);
        refill_prefetch();
    }
}
