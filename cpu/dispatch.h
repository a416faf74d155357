// The opcode dispatch table and its build from the static handler tables, the
// CPU-model change between frames, and the MOVEM register-mask bit tables.
#pragma once
#include <array>
#include <cstdint>

#include "cpu/cpu.h"  // init_cpu_tables, cpu_apply_changed_settings

// An instruction handler: takes the opcode word, returns nothing.
using cpu_op_func = void (*)(uint32_t opcode);

// Entry of a static handler table; a null handler ends the table.
struct cpu_handler_entry {
    cpu_op_func handler;
    int32_t specific;  // 0 in every entry
    uint16_t opcode;   // canonical opcode (group leader) of the handler's group
};

// Handler of every opcode word, for the current CPU model.
extern cpu_op_func cpu_function_table[65536];

// The five static handler tables, one per CPU model (defined by the generated
// handler sets).
extern cpu_handler_entry op_table_68020_fpu[];
extern cpu_handler_entry op_table_68020[];
extern cpu_handler_entry op_table_68010[];
extern cpu_handler_entry op_table_68000[];
extern cpu_handler_entry op_table_68000_compat[];

// When set, a group leader of the level that the chosen table lacks a handler for
// aborts the build (a program fault for a table that must hold every group). When
// clear (the default) the group's words keep illegal_opcode and are counted in
// cpu_function_table_missing.
extern bool cpu_tables_strict;
// Opcode words of the current model left with illegal_opcode by the last build
// because their group has no handler (always 0 in strict mode).
extern int cpu_function_table_missing;

// The handler table for a CPU level (0 to 3) and compatible flag.
const cpu_handler_entry* cpu_handler_table_for(int level, int compatible);
// (Re)fills cpu_function_table for the CPU level and compatible flag of
// current_settings, with its log line.
void build_cpu_function_table();
// Fills cpu_function_table from `table` for CPU level `level`: the work of
// build_cpu_function_table without the choice and the log line.
void fill_cpu_function_table(const cpu_handler_entry* table, int level);

// MOVEM bit tables, indexed by a byte of the register mask.
using movem_bit_table = std::array<int32_t, 256>;

namespace movem_detail {
constexpr int lowest(int v) {
    for (int b = 0; b < 8; b++)
        if (v & (1 << b)) return b;
    return -1;
}
constexpr int highest(int v) {
    for (int b = 7; b >= 0; b--)
        if (v & (1 << b)) return b;
    return -1;
}
enum class which { lowest, lowest_rev, clear_lowest, highest, highest_rev, clear_highest };
constexpr movem_bit_table make(which w) {
    movem_bit_table t{};
    for (int v = 0; v < 256; v++) {
        int lo = lowest(v), hi = highest(v);
        switch (w) {
        case which::lowest: t[v] = v ? lo : 8; break;
        case which::lowest_rev: t[v] = v ? 7 - lo : -1; break;
        case which::clear_lowest: t[v] = v ? v & ~(1 << lo) : 0; break;
        case which::highest: t[v] = v ? hi : -1; break;
        case which::highest_rev: t[v] = v ? 7 - hi : 8; break;
        case which::clear_highest: t[v] = v ? v & ~(1 << hi) : 0; break;
        }
    }
    return t;
}
}  // namespace movem_detail

// Index (0-7) of the lowest set bit; 8 for 0.
inline constexpr movem_bit_table movem_lowest_bit = movem_detail::make(movem_detail::which::lowest);
// 7 minus that index; -1 for 0.
inline constexpr movem_bit_table movem_lowest_bit_rev = movem_detail::make(
    movem_detail::which::lowest_rev);
// The byte with its lowest set bit cleared; 0 for 0.
inline constexpr movem_bit_table movem_clear_lowest = movem_detail::make(
    movem_detail::which::clear_lowest);
// Index (0-7) of the highest set bit; -1 for 0.
inline constexpr movem_bit_table movem_highest_bit = movem_detail::make(
    movem_detail::which::highest);
// 7 minus that index; 8 for 0.
inline constexpr movem_bit_table movem_highest_bit_rev = movem_detail::make(
    movem_detail::which::highest_rev);
// The byte with its highest set bit cleared; 0 for 0.
inline constexpr movem_bit_table movem_clear_highest = movem_detail::make(
    movem_detail::which::clear_highest);
