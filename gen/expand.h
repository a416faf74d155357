// Expansion of the instruction-pattern table into one decoded record per opcode
// word and the handler groups, in the generator's own shape (op_info). It walks
// the very table the emulator's run-time opcode table is built from.
#pragma once
#include <vector>

#include "gen/op_info.h"

struct expanded_word {
    bool valid = false;  // an instruction (mnemonic other than 0)
    int leader = -1;     // canonical opcode of its group; -1 for a leader itself
    op_info info;
};

struct expansion {
    std::vector<expanded_word> words;  // 65536
    std::vector<int> leaders;          // canonical opcodes in ascending order
    int valid_words = 0;
    int double_matches = 0;
};

// Returns false (after a message on stderr) when the table is malformed.
bool expand_patterns(expansion& out);
