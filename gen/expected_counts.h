// The numbers that the instruction-pattern table and the generator's table
// membership rules give. jov_gen refuses to write handlers when its expansion gives
// others, and the tests check the runtime opcode table and the handler tables
// against the same numbers.
#pragma once

struct opcode_level_count {
    int words;   // instruction words of the level and below
    int groups;  // handler groups (leaders) of the level and below
};

// By CPU level: 0 68000, 1 68010, 2 68020, 3 68020 with FPU; 4 also counts the
// patterns that are never given a handler.
inline constexpr opcode_level_count expected_level_counts[5] = {
    {46334, 1584}, {46386, 1594}, {47474, 1800}, {47794, 1840}, {47855, 1852},
};

// Every word and every group the patterns describe.
constexpr int expected_instruction_words = expected_level_counts[4].words;
constexpr int expected_handler_groups = expected_level_counts[4].groups;

// Slots of the handler table of each CPU level (0 to 3) that go to handlers of the
// variant sets; the level's other groups take their group A handler.
inline constexpr int expected_variant_slots[4] = {279, 272, 0, 0};

constexpr int expected_group_a_slots(int level) {
    return expected_level_counts[level].groups - expected_variant_slots[level];
}
