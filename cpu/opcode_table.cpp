// The emulator's opcode table over the shared pattern expansion.
#include "cpu/opcode_table.h"

#include "core/log.h"

// Owns the single opcode table and passes it to the shared expansion routines; build_opcode_table
// must run first, because the pointer is null until then.
opcode_record* opcode_table = nullptr;
int opcode_group_count = 0;

void build_opcode_table() {
    // A repeated call keeps the existing block and expands into it again.
    if (!opcode_table)
        opcode_table = static_cast<opcode_record*>(
            checked_malloc(sizeof(opcode_record) * opcode_word_count));
    opcode_expand_all(opcode_table);
}

void expand_instruction_pattern(int index) {
    if (index < 0 || index >= instruction_pattern_count) return;
    opcode_expand_pattern(opcode_table, index);
}

int merge_opcode_groups() {
    opcode_group_count = opcode_merge_groups(opcode_table);
    return opcode_group_count;
}

// The mask keeps the leader within the 65536 records: 0x14E71 becomes 0x4E71.
void merge_opcode_group(uint32_t leader) { opcode_merge_group(opcode_table, leader & 0xFFFF); }
