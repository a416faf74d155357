// The dispatch-table build: the static handler table of the CPU model fills the
// entries of the group leaders, every other word of a group takes its leader's
// handler, and everything else is illegal_opcode.
#include "cpu/dispatch.h"

#include <cstdlib>

#include "core/log.h"
#include "cpu/opcode_table.h"
#include "cpu/cpu_regs.h"
#include "core/settings.h"

cpu_op_func cpu_function_table[65536];
bool cpu_tables_strict = false;
int cpu_function_table_missing = 0;

const cpu_handler_entry* cpu_handler_table_for(int level, int compatible) {
    switch (level) {
    case 3: return op_table_68020_fpu;
    case 2: return op_table_68020;
    case 1: return op_table_68010;
    default: return compatible ? op_table_68000_compat : op_table_68000;
    }
}

void fill_cpu_function_table(const cpu_handler_entry* table, int level) {
    for (cpu_op_func& f : cpu_function_table) f = illegal_opcode;
    for (const cpu_handler_entry* e = table; e->handler; ++e)
        if (e->specific == 0) cpu_function_table[e->opcode] = e->handler;

    int missing = 0;
    for (uint32_t j = 0; j < 65536; j++) {
        const opcode_record& r = opcode_table[j];
        if (r.mnemonic == 0 || int(opcode_level(r)) > level || r.leader == -1) continue;
        cpu_op_func h = cpu_function_table[uint32_t(r.leader) & 0xFFFF];
        if (h == illegal_opcode) {
            if (cpu_tables_strict) std::abort();
            missing++;
            continue;
        }
        cpu_function_table[j] = h;
    }
    // Leaders of the model that the table lacks are missing too.
    for (uint32_t j = 0; j < 65536; j++) {
        const opcode_record& r = opcode_table[j];
        if (opcode_is_leader(r) && int(opcode_level(r)) <= level &&
            cpu_function_table[j] == illegal_opcode) {
            if (cpu_tables_strict) std::abort();
            missing++;
        }
    }
    cpu_function_table_missing = missing;

    for (const cpu_handler_entry* e = table; e->handler; ++e)
        if (e->specific != 0) cpu_function_table[e->opcode] = e->handler;
}

void build_cpu_function_table() {
    const settings_record& s = current_settings;
    // The level is 0 to 3 after the settings checks; keep out-of-range values inside.
    int level = s.cpu_level < 0 ? 0 : s.cpu_level > 3 ? 3 : s.cpu_level;
    const cpu_handler_entry* table = cpu_handler_table_for(level, s.cpu_compatible);
    log_printf("Building CPU function table (%d %d %d).\n", s.cpu_level, s.cpu_compatible,
               s.address_space_24);
    fill_cpu_function_table(table, level);
}

void init_cpu_tables() {
    // The MOVEM bit tables are constant data (dispatch.h).
    log_message("Building CPU table... ");
    build_opcode_table();
    int groups = merge_opcode_groups();
    log_printf("%d CPU functions\n", groups);
    build_cpu_function_table();
}

void cpu_apply_changed_settings() {
    // Host-service calls write changed_settings while the machine runs: a model
    // outside 0 to 3 is taken as the nearest one (and kept so in changed_settings,
    // so that it is not rebuilt again every frame), and a speed outside 1 to 20 as
    // the nearest speed, since a speed of 0 would stop emulated time.
    settings_record& c = changed_settings;
    if (c.cpu_level < 0) c.cpu_level = 0;
    if (c.cpu_level > 3) c.cpu_level = 3;
    if (c.cpu_level != current_settings.cpu_level ||
        c.cpu_compatible != current_settings.cpu_compatible) {
        current_settings.cpu_level = c.cpu_level;
        current_settings.cpu_compatible = c.cpu_compatible;
        build_cpu_function_table();
    }
    current_settings.cpu_speed = c.cpu_speed < 1 ? 1 : c.cpu_speed > 20 ? 20 : c.cpu_speed;
}
