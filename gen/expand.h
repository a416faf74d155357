// The opcode table expansion (cpu/opcode_expand.h, the same code and pattern table
// the emulator builds its opcode table from) in the generator's shape: one op_info
// per instruction word and the list of handler groups.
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
    int double_matches = 0;  // words that more than one pattern describes
};

void expand_patterns(expansion& out);
