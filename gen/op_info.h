// The generator's view of one handler group: the decoded record of its canonical
// opcode (the group leader), as the opcode table expansion gives it.
#pragma once
#include <cstdint>
#include <string>

// Operand modes, numbered as in the opcode records.
enum operand_mode : int {
    mode_dreg = 0,
    mode_areg = 1,
    mode_aind = 2,
    mode_aipi = 3,
    mode_apdi = 4,
    mode_ad16 = 5,
    mode_ad8r = 6,
    mode_absw = 7,
    mode_absl = 8,
    mode_pc16 = 9,
    mode_pc8r = 10,
    mode_immd = 11,
    mode_imm0 = 12,
    mode_imm1 = 13,
    mode_imm2 = 14,
    mode_immi = 15,
    mode_none = 16,
};

// Kind of the data held inside the opcode (mode_immi operands).
enum data_kind : int {
    data_none = 0,
    data_i = 1,  // 8-bit data (MOVEQ, branch displacement), signed
    data_J = 2,  // 4-bit trap vector
    data_j = 3,  // 3-bit quick data, 0 means 8
    data_k = 4,  // 3-bit breakpoint number
    data_K = 5,  // 6-bit FPU condition
};

struct op_info {
    uint16_t opcode = 0;      // canonical opcode of the group
    int pattern = -1;         // index of the instruction pattern
    std::string text;         // the pattern's text, for comments
    int mnemonic = 0;         // number in the mnemonic table
    std::string name;         // mnemonic name ("MOVE", "Bcc", "ADDA", ...)
    int size = 2;             // 0 byte, 1 word, 2 long
    int cond = 0;             // condition field (Bcc, DBcc, Scc, TRAPcc)
    int cpu_level = 0;        // lowest CPU level of the pattern
    int privilege = 0;        // 0 none, 1 from the 68010 on, 2 always
    bool has_src = false, has_dst = false;
    int smode = mode_none, dmode = mode_none;
    int spos = -1, dpos = -1; // bit position of the register or data field, -1 none
    int sreg = 255, dreg = 255;  // values in the leader (fixed when the position is -1)
    int skind = data_none;

    int size_bytes() const { return 1 << size; }
    bool indexed() const {
        return smode == mode_ad8r || smode == mode_pc8r || dmode == mode_ad8r || dmode == mode_pc8r;
    }
};

// Name of a mode as the pattern texts write it.
const char* mode_name(int mode);
