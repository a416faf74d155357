// The generator's view of one handler group: the decoded record of its canonical
// opcode (the group leader), as the opcode table expansion gives it. The modes
// (amode), data kinds (opcode_data_kind) and mnemonic numbers (mnemonic_id) are
// those of the opcode records (cpu/instruction_patterns.h, cpu/opcode_expand.h).
#pragma once
#include <cstdint>
#include <string>

#include "cpu/opcode_expand.h"

struct op_info {
    uint16_t opcode = 0;                // canonical opcode of the group
    int pattern = -1;                   // index of the instruction pattern
    std::string text;                   // the pattern's text, for comments
    mnemonic_id mnemonic = mn_ILLEGAL;  // mnemonic_name() gives its name
    int size = 2;                       // 0 byte, 1 word, 2 long
    int cond = 0;                       // condition field (Bcc, DBcc, Scc, TRAPcc)
    int cpu_level = 0;                  // lowest CPU level of the pattern (cpu_level_68000, ...)
    int privilege = 0;                  // privilege_none, privilege_from_68010, privilege_always
    bool has_src = false, has_dst = false;
    int smode = no_operand, dmode = no_operand;  // amode values
    int spos = -1, dpos = -1;    // bit position of the register or data field, -1 none
    int sreg = 255, dreg = 255;  // values in the leader (fixed when the position is -1)
    int skind = dk_none;         // opcode_data_kind of an immi first operand

    int size_bytes() const { return 1 << size; }
    bool indexed() const {
        return smode == Ad8r || smode == PC8r || dmode == Ad8r || dmode == PC8r;
    }
};

// Name of a mode as the pattern texts write them ("none" for no_operand, "?" when
// out of range).
inline const char* mode_name(int mode) {
    return mode >= 0 && mode < amode_count ? amode_names[mode] : "?";
}
