// The 680x0 instruction set as a table of instruction patterns.
//
// Each pattern fixes some opcode bits and names the kind of every variable bit
// (register and mode fields, size, condition, small data). Expanding the table
// over all values of the variable bits decodes every opcode word; see
// cpu/opcode_expand.h. The runtime (cpu/opcode_table.cpp) and the build-time
// handler generator (gen/) include this very header, so both see one table.
//
// Standalone on purpose: nothing but <cstdint> is needed.
#pragma once
#include <cstdint>

// Kind of a variable opcode bit. The letter is the one the bit strings below use.
enum bit_kind : uint8_t {
    bk_none = 0,
    bk_c = 2,   // c: condition (DBcc, Scc, TRAPcc)
    bk_C = 3,   // C: condition of Bcc; value 1 (BSR) yields no Bcc word
    bk_f = 4,   // f: shift direction, 0 right, 1 left
    bk_i = 5,   // i: 8-bit data (MOVEQ)
    bk_I = 6,   // I: 8-bit branch displacement; 0x00 and 0xFF yield no word
    bk_j = 7,   // j: 3-bit quick data, 0 stands for 8
    bk_J = 8,   // J: 4-bit trap vector number
    bk_k = 9,   // k: 3-bit breakpoint number
    bk_K = 10,  // K: 6-bit FPU condition
    bk_s = 11,  // s: source mode field
    bk_S = 12,  // S: source register field
    bk_d = 13,  // d: destination mode field
    bk_D = 14,  // D: destination register field
    bk_r = 15,  // r: register number
    bk_R = 16,  // R: register number
    bk_z = 17,  // z: size, 0 byte, 1 word, 2 long; 3 yields no word
};
constexpr int bit_kind_count = 18;

// Operand modes of the decoded opcode records.
enum amode : uint8_t {
    Dreg = 0,   // Dn
    Areg = 1,   // An
    Aind = 2,   // (An)
    Aipi = 3,   // (An)+
    Apdi = 4,   // -(An)
    Ad16 = 5,   // (d16,An)
    Ad8r = 6,   // (d8,An,Xn) and the 68020 extensions
    absw = 7,   // absolute short
    absl = 8,   // absolute long
    PC16 = 9,   // (d16,PC)
    PC8r = 10,  // (d8,PC,Xn)
    Immd = 11,  // immediate of the instruction's size
    imm0 = 12,  // "#0" (no pattern uses it)
    imm1 = 13,  // "#1": one immediate word
    imm2 = 14,  // "#2": an immediate long
    immi = 15,  // data inside the opcode word
    no_operand = 16,
};
constexpr int amode_count = 17;

// Mode names as the pattern texts write them (four characters each).
inline constexpr const char* amode_names[amode_count] = {
    "Dreg", "Areg", "Aind", "Aipi", "Apdi", "Ad16", "Ad8r", "absw", "absl",
    "PC16", "PC8r", "Immd", "imm0", "imm1", "imm2", "immi", "none",
};

// Lowest CPU level of a pattern.
constexpr uint32_t cpu_level_68000 = 0;
constexpr uint32_t cpu_level_68010 = 1;
constexpr uint32_t cpu_level_68020 = 2;
constexpr uint32_t cpu_level_68020_fpu = 3;
constexpr uint32_t cpu_level_never = 4;  // described, but never given a handler

// Privilege of a pattern.
constexpr uint32_t privilege_none = 0;
constexpr uint32_t privilege_from_68010 = 1;
constexpr uint32_t privilege_always = 2;

// One instruction pattern.
//
// text: the mnemonic with an optional size suffix (.B .W .L, or .z for the size
// field; none means long; a letter f is the shift direction, L or R), then after
// blanks up to two operands separated by a comma:
//   Dr DR        data register from the r or R field
//   Ar AR        address register; ArP/ARP (An)+, Arp/ARp -(An)
//   #0 #1 #2     immediate after the opcode: none, one word, a long
//   #z           immediate of the instruction's size
//   #i #j #J #k #K   data inside the opcode from the field of that letter
//   s d          effective address from the source or destination mode and
//                register fields, optionally followed by a mode set:
//                [A,B,...] only these, [!A,B,...] all but these, [A-B] only A,
//                which is then taken as mode B.
struct instruction_pattern_record {
    uint32_t fixed_bits;      // values of the fixed opcode bits (low 16 bits)
    uint32_t variable_count;  // number of variable bits, 0 to 12
    uint8_t bit_kinds[16];    // kind of each variable bit, highest bit first
    uint32_t fixed_mask;      // 1 for each fixed bit of the opcode
    uint32_t cpu_level;       // 0 68000, 1 68010, 2 68020, 3 68020+FPU, 4 never
    uint32_t privilege;       // 0 none, 1 from the 68010 on, 2 always
    const char* text;
};

namespace instruction_pattern_detail {

constexpr uint8_t kind_of_letter(char c) {
    switch (c) {
    case 'c': return bk_c;
    case 'C': return bk_C;
    case 'f': return bk_f;
    case 'i': return bk_i;
    case 'I': return bk_I;
    case 'j': return bk_j;
    case 'J': return bk_J;
    case 'k': return bk_k;
    case 'K': return bk_K;
    case 's': return bk_s;
    case 'S': return bk_S;
    case 'd': return bk_d;
    case 'D': return bk_D;
    case 'r': return bk_r;
    case 'R': return bk_R;
    case 'z': return bk_z;
    default: return bk_none;
    }
}

// Builds a pattern from its bit string: sixteen characters for bits 15 to 0,
// grouped by blanks; 0 and 1 are fixed bits, letters name variable bits.
// A malformed string makes the table fail to compile (not a constant expression).
constexpr instruction_pattern_record P(const char* bits, uint32_t level, uint32_t privilege,
                                       const char* text) {
    instruction_pattern_record p{};
    int bit = 15;
    for (const char* c = bits; *c; ++c) {
        if (*c == ' ') continue;
        if (bit < 0) throw "opcode bit string longer than 16 bits";
        if (*c == '0' || *c == '1') {
            p.fixed_mask |= 1u << bit;
            if (*c == '1') p.fixed_bits |= 1u << bit;
        } else {
            uint8_t kind = kind_of_letter(*c);
            if (kind == bk_none) throw "unknown bit kind letter";
            if (p.variable_count >= 16) throw "too many variable bits";
            p.bit_kinds[p.variable_count++] = kind;
        }
        --bit;
    }
    if (bit != -1) throw "opcode bit string shorter than 16 bits";
    p.cpu_level = level;
    p.privilege = privilege;
    p.text = text;
    return p;
}

}  // namespace instruction_pattern_detail

constexpr int instruction_pattern_count = 166;

// The instruction patterns, in table order. The order matters: a word that two
// patterns described would take the later one (the table has no such word).
namespace instruction_pattern_detail {
inline constexpr instruction_pattern_record table[instruction_pattern_count] = {
    P("0000 0000 0011 1100", 0, 0, "ORSR.B  #1"),                                    // 0
    P("0000 0000 0111 1100", 0, 2, "ORSR.W  #1"),                                    // 1
    P("0000 0zz0 11ss sSSS", 2, 0, "CHK2.z  #1,s[!Dreg,Areg,Aipi,Apdi,Immd]"),       // 2
    P("0000 0000 zzdd dDDD", 0, 0, "OR.z    #z,d[!Areg]"),                           // 3
    P("0000 0010 0011 1100", 0, 0, "ANDSR.B #1"),                                    // 4
    P("0000 0010 0111 1100", 0, 2, "ANDSR.W #1"),                                    // 5
    P("0000 0010 zzdd dDDD", 0, 0, "AND.z   #z,d[!Areg]"),                           // 6
    P("0000 0100 zzdd dDDD", 0, 0, "SUB.z   #z,d[!Areg]"),                           // 7
    P("0000 0110 zzdd dDDD", 0, 0, "ADD.z   #z,d[!Areg]"),                           // 8
    P("0000 0110 11ss sSSS", 2, 0, "CALLM   s[!Dreg,Areg,Aipi,Apdi,Immd]"),          // 9
    P("0000 0110 11ss sSSS", 2, 0, "RTM     s[Dreg,Areg]"),                          // 10
    P("0000 1000 00ss sSSS", 0, 0, "BTST    #1,s[!Areg]"),                           // 11
    P("0000 1000 01ss sSSS", 0, 0, "BCHG    #1,s[!Areg,Immd]"),                      // 12
    P("0000 1000 10ss sSSS", 0, 0, "BCLR    #1,s[!Areg,Immd]"),                      // 13
    P("0000 1000 11ss sSSS", 0, 0, "BSET    #1,s[!Areg,Immd]"),                      // 14
    P("0000 1010 0011 1100", 0, 0, "EORSR.B #1"),                                    // 15
    P("0000 1010 0111 1100", 0, 2, "EORSR.W #1"),                                    // 16
    P("0000 1010 zzdd dDDD", 0, 0, "EOR.z   #z,d[!Areg]"),                           // 17
    P("0000 1100 zzss sSSS", 0, 0, "CMP.z   #z,s[!Areg,Immd]"),                      // 18
    P("0000 1010 11ss sSSS", 2, 0, "CAS.B   #1,s[!Dreg,Areg,Immd,PC8r,PC16]"),       // 19
    P("0000 1100 11ss sSSS", 2, 0, "CAS.W   #1,s[!Dreg,Areg,Immd,PC8r,PC16]"),       // 20
    P("0000 1100 1111 1100", 2, 0, "CAS2.W  #2"),                                    // 21
    P("0000 1110 zzss sSSS", 2, 2, "MOVES.z #1,s[!Dreg,Areg,Immd,PC8r,PC16]"),       // 22
    P("0000 1110 11ss sSSS", 2, 0, "CAS.L   #1,s[!Dreg,Areg,Immd,PC8r,PC16]"),       // 23
    P("0000 1110 1111 1100", 2, 0, "CAS2.L  #2"),                                    // 24
    P("0000 rrr1 00dd dDDD", 0, 0, "MVPMR.W d[Areg-Ad16],Dr"),                       // 25
    P("0000 rrr1 01dd dDDD", 0, 0, "MVPMR.L d[Areg-Ad16],Dr"),                       // 26
    P("0000 rrr1 10dd dDDD", 0, 0, "MVPRM.W Dr,d[Areg-Ad16]"),                       // 27
    P("0000 rrr1 11dd dDDD", 0, 0, "MVPRM.L Dr,d[Areg-Ad16]"),                       // 28
    P("0000 rrr1 00ss sSSS", 0, 0, "BTST    Dr,s[!Areg]"),                           // 29
    P("0000 rrr1 01ss sSSS", 0, 0, "BCHG    Dr,s[!Areg,Immd]"),                      // 30
    P("0000 rrr1 10ss sSSS", 0, 0, "BCLR    Dr,s[!Areg,Immd]"),                      // 31
    P("0000 rrr1 11ss sSSS", 0, 0, "BSET    Dr,s[!Areg,Immd]"),                      // 32
    P("0001 DDDd ddss sSSS", 0, 0, "MOVE.B  s,d[!Areg]"),                            // 33
    P("0010 DDDd ddss sSSS", 0, 0, "MOVEA.L s,d[Areg]"),                             // 34
    P("0010 DDDd ddss sSSS", 0, 0, "MOVE.L  s,d[!Areg]"),                            // 35
    P("0011 DDDd ddss sSSS", 0, 0, "MOVEA.W s,d[Areg]"),                             // 36
    P("0011 DDDd ddss sSSS", 0, 0, "MOVE.W  s,d[!Areg]"),                            // 37
    P("0100 0000 zzdd dDDD", 0, 0, "NEGX.z  d[!Areg]"),                              // 38
    P("0100 0000 11dd dDDD", 0, 1, "MVSR2.W d[!Areg]"),                              // 39
    P("0100 0010 zzdd dDDD", 0, 0, "CLR.z   d[!Areg]"),                              // 40
    P("0100 0010 11dd dDDD", 1, 0, "MVSR2.B d[!Areg]"),                              // 41
    P("0100 0100 zzdd dDDD", 0, 0, "NEG.z   d[!Areg]"),                              // 42
    P("0100 0100 11ss sSSS", 0, 0, "MV2SR.B s[!Areg]"),                              // 43
    P("0100 0110 zzdd dDDD", 0, 0, "NOT.z   d[!Areg]"),                              // 44
    P("0100 0110 11ss sSSS", 0, 2, "MV2SR.W s[!Areg]"),                              // 45
    P("0100 1000 0000 1rrr", 2, 0, "LINK.L  Ar,#2"),                                 // 46
    P("0100 1000 00dd dDDD", 0, 0, "NBCD.B  d[!Areg]"),                              // 47
    P("0100 1000 0100 1kkk", 2, 0, "BKPT    #k"),                                    // 48
    P("0100 1000 01ss sSSS", 0, 0, "SWAP.W  s[Dreg]"),                               // 49
    P("0100 1000 01ss sSSS", 0, 0, "PEA.L   s[!Dreg,Areg,Aipi,Apdi,Immd]"),          // 50
    P("0100 1000 10dd dDDD", 0, 0, "EXT.W   d[Dreg]"),                               // 51
    P("0100 1000 10dd dDDD", 0, 0, "MVMLE.W #1,d[!Dreg,Areg,Aipi]"),                 // 52
    P("0100 1000 11dd dDDD", 0, 0, "EXT.L   d[Dreg]"),                               // 53
    P("0100 1000 11dd dDDD", 0, 0, "MVMLE.L #1,d[!Dreg,Areg,Aipi]"),                 // 54
    P("0100 1001 11dd dDDD", 0, 0, "EXT.B   d[Dreg]"),                               // 55
    P("0100 1010 zzss sSSS", 0, 0, "TST.z   s"),                                     // 56
    P("0100 1010 11dd dDDD", 0, 0, "TAS.B   d[!Areg]"),                              // 57
    P("0100 1010 1111 1100", 0, 0, "ILLEGAL"),                                       // 58
    P("0100 1100 00ss sSSS", 2, 0, "MULL.L  #1,s[!Areg]"),                           // 59
    P("0100 1100 01ss sSSS", 2, 0, "DIVL.L  #1,s[!Areg]"),                           // 60
    P("0100 1100 10ss sSSS", 0, 0, "MVMEL.W #1,s[!Dreg,Areg,Apdi,Immd]"),            // 61
    P("0100 1100 11ss sSSS", 0, 0, "MVMEL.L #1,s[!Dreg,Areg,Apdi,Immd]"),            // 62
    P("0100 1110 0100 JJJJ", 0, 0, "TRAP    #J"),                                    // 63
    P("0100 1110 0101 0rrr", 0, 0, "LINK.W  Ar,#1"),                                 // 64
    P("0100 1110 0101 1rrr", 0, 0, "UNLK.L  Ar"),                                    // 65
    P("0100 1110 0110 0rrr", 0, 2, "MVR2USP.L Ar"),                                  // 66
    P("0100 1110 0110 1rrr", 0, 2, "MVUSP2R.L Ar"),                                  // 67
    P("0100 1110 0111 0000", 0, 2, "RESET"),                                         // 68
    P("0100 1110 0111 0001", 0, 0, "NOP"),                                           // 69
    P("0100 1110 0111 0010", 0, 2, "STOP    #1"),                                    // 70
    P("0100 1110 0111 0011", 0, 2, "RTE"),                                           // 71
    P("0100 1110 0111 0100", 0, 0, "RTD     #1"),                                    // 72
    P("0100 1110 0111 0101", 0, 0, "RTS"),                                           // 73
    P("0100 1110 0111 0110", 0, 0, "TRAPV"),                                         // 74
    P("0100 1110 0111 0111", 0, 0, "RTR"),                                           // 75
    P("0100 1110 0111 1010", 1, 2, "MOVEC2  #1"),                                    // 76
    P("0100 1110 0111 1011", 1, 2, "MOVE2C  #1"),                                    // 77
    P("0100 1110 10ss sSSS", 0, 0, "JSR.L   s[!Dreg,Areg,Aipi,Apdi,Immd]"),          // 78
    P("0100 rrr1 00ss sSSS", 0, 0, "CHK.L   s[!Areg],Dr"),                           // 79
    P("0100 rrr1 10ss sSSS", 0, 0, "CHK.W   s[!Areg],Dr"),                           // 80
    P("0100 1110 11ss sSSS", 0, 0, "JMP.L   s[!Dreg,Areg,Aipi,Apdi,Immd]"),          // 81
    P("0100 rrr1 11ss sSSS", 0, 0, "LEA.L   s[!Dreg,Areg,Aipi,Apdi,Immd],Ar"),       // 82
    P("0101 jjj0 zzdd dDDD", 0, 0, "ADDA.z  #j,d[Areg]"),                            // 83
    P("0101 jjj0 zzdd dDDD", 0, 0, "ADD.z   #j,d[!Areg]"),                           // 84
    P("0101 jjj1 zzdd dDDD", 0, 0, "SUBA.z  #j,d[Areg]"),                            // 85
    P("0101 jjj1 zzdd dDDD", 0, 0, "SUB.z   #j,d[!Areg]"),                           // 86
    P("0101 cccc 1100 1rrr", 0, 0, "DBcc.W  Dr,#1"),                                 // 87
    P("0101 cccc 11dd dDDD", 0, 0, "Scc.B   d[!Areg]"),                              // 88
    P("0101 cccc 1111 1010", 2, 0, "TRAPcc  #1"),                                    // 89
    P("0101 cccc 1111 1011", 2, 0, "TRAPcc  #2"),                                    // 90
    P("0101 cccc 1111 1100", 2, 0, "TRAPcc"),                                        // 91
    P("0110 0001 0000 0000", 0, 0, "BSR.W   #1"),                                    // 92
    P("0110 0001 IIII IIII", 0, 0, "BSR.B   #i"),                                    // 93
    P("0110 0001 1111 1111", 0, 0, "BSR.L   #2"),                                    // 94
    P("0110 CCCC 0000 0000", 0, 0, "Bcc.W   #1"),                                    // 95
    P("0110 CCCC IIII IIII", 0, 0, "Bcc.B   #i"),                                    // 96
    P("0110 CCCC 1111 1111", 0, 0, "Bcc.L   #2"),                                    // 97
    P("0111 rrr0 iiii iiii", 0, 0, "MOVE.L  #i,Dr"),                                 // 98
    P("1000 rrr0 zzss sSSS", 0, 0, "OR.z    s[!Areg],Dr"),                           // 99
    P("1000 rrr0 11ss sSSS", 0, 0, "DIVU.W  s[!Areg],Dr"),                           // 100
    P("1000 rrr1 00dd dDDD", 0, 0, "SBCD.B  d[Dreg],Dr"),                            // 101
    P("1000 rrr1 00dd dDDD", 0, 0, "SBCD.B  d[Areg-Apdi],Arp"),                      // 102
    P("1000 rrr1 zzdd dDDD", 0, 0, "OR.z    Dr,d[!Areg,Dreg]"),                      // 103
    P("1000 rrr1 01dd dDDD", 2, 0, "PACK    d[Dreg],Dr"),                            // 104
    P("1000 rrr1 01dd dDDD", 2, 0, "PACK    d[Areg-Apdi],Arp"),                      // 105
    P("1000 rrr1 10dd dDDD", 2, 0, "UNPK    d[Dreg],Dr"),                            // 106
    P("1000 rrr1 10dd dDDD", 2, 0, "UNPK    d[Areg-Apdi],Arp"),                      // 107
    P("1000 rrr1 11ss sSSS", 0, 0, "DIVS.W  s[!Areg],Dr"),                           // 108
    P("1001 rrr0 zzss sSSS", 0, 0, "SUB.z   s,Dr"),                                  // 109
    P("1001 rrr0 11ss sSSS", 0, 0, "SUBA.W  s,Ar"),                                  // 110
    P("1001 rrr1 zzdd dDDD", 0, 0, "SUBX.z  d[Dreg],Dr"),                            // 111
    P("1001 rrr1 zzdd dDDD", 0, 0, "SUBX.z  d[Areg-Apdi],Arp"),                      // 112
    P("1001 rrr1 zzdd dDDD", 0, 0, "SUB.z   Dr,d[!Areg,Dreg]"),                      // 113
    P("1001 rrr1 11ss sSSS", 0, 0, "SUBA.L  s,Ar"),                                  // 114
    P("1011 rrr0 zzss sSSS", 0, 0, "CMP.z   s,Dr"),                                  // 115
    P("1011 rrr0 11ss sSSS", 0, 0, "CMPA.W  s,Ar"),                                  // 116
    P("1011 rrr1 11ss sSSS", 0, 0, "CMPA.L  s,Ar"),                                  // 117
    P("1011 rrr1 zzdd dDDD", 0, 0, "CMPM.z  d[Areg-Aipi],ArP"),                      // 118
    P("1011 rrr1 zzdd dDDD", 0, 0, "EOR.z   Dr,d[!Areg]"),                           // 119
    P("1100 rrr0 zzss sSSS", 0, 0, "AND.z   s[!Areg],Dr"),                           // 120
    P("1100 rrr0 11ss sSSS", 0, 0, "MULU.W  s[!Areg],Dr"),                           // 121
    P("1100 rrr1 00dd dDDD", 0, 0, "ABCD.B  d[Dreg],Dr"),                            // 122
    P("1100 rrr1 00dd dDDD", 0, 0, "ABCD.B  d[Areg-Apdi],Arp"),                      // 123
    P("1100 rrr1 zzdd dDDD", 0, 0, "AND.z   Dr,d[!Areg,Dreg]"),                      // 124
    P("1100 rrr1 01dd dDDD", 0, 0, "EXG.L   Dr,d[Dreg]"),                            // 125
    P("1100 rrr1 01dd dDDD", 0, 0, "EXG.L   Ar,d[Areg]"),                            // 126
    P("1100 rrr1 10dd dDDD", 0, 0, "EXG.L   Dr,d[Areg]"),                            // 127
    P("1100 rrr1 11ss sSSS", 0, 0, "MULS.W  s[!Areg],Dr"),                           // 128
    P("1101 rrr0 zzss sSSS", 0, 0, "ADD.z   s,Dr"),                                  // 129
    P("1101 rrr0 11ss sSSS", 0, 0, "ADDA.W  s,Ar"),                                  // 130
    P("1101 rrr1 zzdd dDDD", 0, 0, "ADDX.z  d[Dreg],Dr"),                            // 131
    P("1101 rrr1 zzdd dDDD", 0, 0, "ADDX.z  d[Areg-Apdi],Arp"),                      // 132
    P("1101 rrr1 zzdd dDDD", 0, 0, "ADD.z   Dr,d[!Areg,Dreg]"),                      // 133
    P("1101 rrr1 11ss sSSS", 0, 0, "ADDA.L  s,Ar"),                                  // 134
    P("1110 jjjf zz00 0RRR", 0, 0, "ASf.z   #j,DR"),                                 // 135
    P("1110 jjjf zz00 1RRR", 0, 0, "LSf.z   #j,DR"),                                 // 136
    P("1110 jjjf zz01 0RRR", 0, 0, "ROXf.z  #j,DR"),                                 // 137
    P("1110 jjjf zz01 1RRR", 0, 0, "ROf.z   #j,DR"),                                 // 138
    P("1110 rrrf zz10 0RRR", 0, 0, "ASf.z   Dr,DR"),                                 // 139
    P("1110 rrrf zz10 1RRR", 0, 0, "LSf.z   Dr,DR"),                                 // 140
    P("1110 rrrf zz11 0RRR", 0, 0, "ROXf.z  Dr,DR"),                                 // 141
    P("1110 rrrf zz11 1RRR", 0, 0, "ROf.z   Dr,DR"),                                 // 142
    P("1110 000f 11dd dDDD", 0, 0, "ASfW.W  d[!Dreg,Areg]"),                         // 143
    P("1110 001f 11dd dDDD", 0, 0, "LSfW.W  d[!Dreg,Areg]"),                         // 144
    P("1110 010f 11dd dDDD", 0, 0, "ROXfW.W d[!Dreg,Areg]"),                         // 145
    P("1110 011f 11dd dDDD", 0, 0, "ROfW.W  d[!Dreg,Areg]"),                         // 146
    P("1110 1000 11ss sSSS", 2, 0, "BFTST   #1,s[!Areg,Apdi,Aipi,Immd]"),            // 147
    P("1110 1001 11ss sSSS", 2, 0, "BFEXTU  #1,s[!Areg,Apdi,Aipi,Immd]"),            // 148
    P("1110 1010 11ss sSSS", 2, 0, "BFCHG   #1,s[!Areg,Apdi,Aipi,Immd,PC8r,PC16]"),  // 149
    P("1110 1011 11ss sSSS", 2, 0, "BFEXTS  #1,s[!Areg,Apdi,Aipi,Immd]"),            // 150
    P("1110 1100 11ss sSSS", 2, 0, "BFCLR   #1,s[!Areg,Apdi,Aipi,Immd,PC8r,PC16]"),  // 151
    P("1110 1101 11ss sSSS", 2, 0, "BFFFO   #1,s[!Areg,Apdi,Aipi,Immd]"),            // 152
    P("1110 1110 11ss sSSS", 2, 0, "BFSET   #1,s[!Areg,Apdi,Aipi,Immd,PC8r,PC16]"),  // 153
    P("1110 1111 11ss sSSS", 2, 0, "BFINS   #1,s[!Areg,Apdi,Aipi,Immd,PC8r,PC16]"),  // 154
    P("1111 0010 00ss sSSS", 3, 0, "FPP      #1,s"),                                 // 155
    P("1111 0010 01ss sSSS", 3, 0, "FDBcc    #1,s[Areg-Dreg]"),                      // 156
    P("1111 0010 01ss sSSS", 3, 0, "FScc     #1,s[!Areg,Immd,PC8r,PC16]"),           // 157
    P("1111 0010 0111 1010", 3, 0, "FTRAPcc  #1"),                                   // 158
    P("1111 0010 0111 1011", 3, 0, "FTRAPcc  #2"),                                   // 159
    P("1111 0010 0111 1100", 3, 0, "FTRAPcc"),                                       // 160
    P("1111 0010 10KK KKKK", 3, 0, "FBcc     #K,#1"),                                // 161
    P("1111 0010 11KK KKKK", 3, 0, "FBcc     #K,#2"),                                // 162
    P("1111 0011 00ss sSSS", 3, 2, "FSAVE    s[!Dreg,Areg,Aipi,Immd,PC8r,PC16]"),    // 163
    P("1111 0011 01ss sSSS", 3, 2, "FRESTORE s[!Dreg,Areg,Apdi,Immd]"),              // 164
    P("1111 0000 00ss sSSS", 4, 0, "MMUOP    #1,s"),                                 // 165
};
}  // namespace instruction_pattern_detail

inline constexpr const instruction_pattern_record (
    &instruction_pattern)[instruction_pattern_count] = instruction_pattern_detail::table;

namespace instruction_pattern_detail {
constexpr bool table_is_consistent() {
    for (const instruction_pattern_record& p : instruction_pattern) {
        uint32_t variable = 0;
        for (int b = 0; b < 16; b++)
            if (!(p.fixed_mask & (1u << b))) variable++;
        if (variable != p.variable_count || p.variable_count > 12) return false;
        if ((p.fixed_bits & ~p.fixed_mask) != 0 || p.fixed_mask > 0xFFFF) return false;
        if (p.cpu_level > cpu_level_never || p.privilege > privilege_always) return false;
        if (p.text == nullptr || p.text[0] == 0) return false;
    }
    return true;
}
static_assert(table_is_consistent(), "instruction pattern table is inconsistent");
}  // namespace instruction_pattern_detail
