// The decoded opcode table of the running emulator: one opcode_record per opcode
// word, built once at start-up from the instruction patterns, and the handler
// groups formed over it. The dispatch-table build and the disassembler read it.
#pragma once
#include <cstdint>

#include "cpu/opcode_expand.h"

// 65536 records, allocated by build_opcode_table; null before.
extern opcode_record* opcode_table;
// Number of handler groups, set by merge_opcode_groups.
extern int opcode_group_count;

// Allocates the table (once), marks every word as no instruction and no group,
// and expands every pattern in table order.
void build_opcode_table();
// Fills the records of the words that pattern `index` describes.
void expand_instruction_pattern(int index);
// Forms the handler groups; stores and returns their number.
int merge_opcode_groups();
// Gives every member of the leader's group the leader.
void merge_opcode_group(uint32_t leader);
