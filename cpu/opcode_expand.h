// Expansion of the instruction patterns into one decoded record per opcode word,
// and the grouping of opcode words into handler groups.
//
// Pure code over a caller-provided array of 65536 records: no globals, nothing
// from the rest of the emulator, so the build-time handler generator uses it
// exactly as the runtime does (cpu/opcode_table.cpp):
//
//     std::vector<opcode_record> table(opcode_word_count);
//     opcode_expand_all(table.data());             // decode every word
//     int groups = opcode_merge_groups(table.data());  // form the groups
//
// A word w is an instruction when table[w].mnemonic != 0. It is the leader of its
// group (the canonical opcode that names the group's handler) when it is an
// instruction and table[w].leader == -1; otherwise table[w].leader is the leader.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "cpu/instruction_patterns.h"

constexpr int opcode_word_count = 65536;

// Data kind of a first operand held inside the opcode (mode immi).
enum opcode_data_kind : uint8_t {
    dk_none = 0,
    dk_i = 1,  // 8-bit data, signed (MOVEQ, branch displacement)
    dk_J = 2,  // 4-bit trap vector
    dk_j = 3,  // 3-bit quick data, 0 stands for 8
    dk_k = 4,  // 3-bit breakpoint number
    dk_K = 5,  // 6-bit FPU condition
};

// Decoded opcode word. The first operand of the pattern text is called the
// source and the second the destination, whatever the instruction does with them.
struct opcode_record {
    int32_t leader;    // canonical opcode of the group; -1 for a leader and for non-instructions
    uint8_t dreg;      // register number or value of the second operand; 255 none
    uint8_t sreg;      // same for the first operand; for #i the data byte (read it as int8_t)
    int8_t dpos;       // bit position of the second operand's field, -1 none
    int8_t spos;       // bit position of the first operand's field, -1 none
    uint8_t mnemonic;  // a mnemonic_id; 0 (mn_ILLEGAL) no instruction
    uint8_t pattern;   // index of the pattern that described the word; 255 none
    uint32_t flags;    // packed fields, see the opcode_flag_* constants
};

// Layout of opcode_record::flags.
constexpr int opcode_flag_cond_shift = 28;       // bits 31-28: condition
constexpr int opcode_flag_privilege_shift = 26;  // bits 27-26: privilege
constexpr int opcode_flag_size_shift = 24;       // bits 25-24: size, 0 byte, 1 word, 2 long
constexpr int opcode_flag_smode_shift = 19;      // bits 23-19: first-operand mode
constexpr int opcode_flag_skind_shift = 16;      // bits 18-16: first-operand data kind
constexpr int opcode_flag_dmode_shift = 11;      // bits 15-11: second-operand mode
constexpr uint32_t opcode_flag_src_present = 1u << 10;
constexpr uint32_t opcode_flag_dst_present = 1u << 9;
constexpr int opcode_flag_level_shift = 5;  // bits 7-5: CPU level

constexpr uint32_t opcode_cond(const opcode_record& r) { return r.flags >> 28; }
constexpr uint32_t opcode_privilege(const opcode_record& r) { return (r.flags >> 26) & 3; }
constexpr uint32_t opcode_size(const opcode_record& r) { return (r.flags >> 24) & 3; }
constexpr uint32_t opcode_smode(const opcode_record& r) { return (r.flags >> 19) & 31; }
constexpr uint32_t opcode_skind(const opcode_record& r) { return (r.flags >> 16) & 7; }
constexpr uint32_t opcode_dmode(const opcode_record& r) { return (r.flags >> 11) & 31; }
constexpr bool opcode_has_src(const opcode_record& r) {
    return (r.flags & opcode_flag_src_present) != 0;
}
constexpr bool opcode_has_dst(const opcode_record& r) {
    return (r.flags & opcode_flag_dst_present) != 0;
}
constexpr uint32_t opcode_level(const opcode_record& r) { return (r.flags >> 5) & 7; }
constexpr bool opcode_is_leader(const opcode_record& r) {
    return r.mnemonic != 0 && r.leader == -1;
}

// The mnemonics, in number order: M(name, number). The enum of the mnemonic
// numbers and the table of their names are both made from this one list.
// clang-format off
#define JOV_MNEMONIC_LIST(M) \
    M(ILLEGAL, 0) M(OR, 1) M(AND, 2) M(EOR, 3) M(ORSR, 4) M(ANDSR, 5) M(EORSR, 6) M(SUB, 7) \
    M(SUBA, 8) M(SUBX, 9) M(SBCD, 10) M(ADD, 11) M(ADDA, 12) M(ADDX, 13) M(ABCD, 14) M(NEG, 15) \
    M(NEGX, 16) M(NBCD, 17) M(CLR, 18) M(NOT, 19) M(TST, 20) M(BTST, 21) M(BCHG, 22) M(BCLR, 23) \
    M(BSET, 24) M(CMP, 25) M(CMPM, 26) M(CMPA, 27) M(MVPRM, 28) M(MVPMR, 29) M(MOVE, 30) \
    M(MOVEA, 31) M(MVSR2, 32) M(MV2SR, 33) M(SWAP, 34) M(EXG, 35) M(EXT, 36) M(MVMEL, 37) \
    M(MVMLE, 38) M(TRAP, 39) M(MVR2USP, 40) M(MVUSP2R, 41) M(RESET, 42) M(NOP, 43) M(STOP, 44) \
    M(RTE, 45) M(RTD, 46) M(LINK, 47) M(UNLK, 48) M(RTS, 49) M(TRAPV, 50) M(RTR, 51) M(JSR, 52) \
    M(JMP, 53) M(BSR, 54) M(Bcc, 55) M(LEA, 56) M(PEA, 57) M(DBcc, 58) M(Scc, 59) M(DIVU, 60) \
    M(DIVS, 61) M(MULU, 62) M(MULS, 63) M(ASR, 64) M(ASL, 65) M(LSR, 66) M(LSL, 67) M(ROL, 68) \
    M(ROR, 69) M(ROXL, 70) M(ROXR, 71) M(ASRW, 72) M(ASLW, 73) M(LSRW, 74) M(LSLW, 75) M(ROLW, 76) \
    M(RORW, 77) M(ROXLW, 78) M(ROXRW, 79) M(CHK, 80) M(CHK2, 81) M(MOVEC2, 82) M(MOVE2C, 83) \
    M(CAS, 84) M(CAS2, 85) M(DIVL, 86) M(MULL, 87) M(BFTST, 88) M(BFEXTU, 89) M(BFCHG, 90) \
    M(BFEXTS, 91) M(BFCLR, 92) M(BFFFO, 93) M(BFSET, 94) M(BFINS, 95) M(PACK, 96) M(UNPK, 97) \
    M(TAS, 98) M(BKPT, 99) M(CALLM, 100) M(RTM, 101) M(TRAPcc, 102) M(MOVES, 103) M(FPP, 104) \
    M(FDBcc, 105) M(FScc, 106) M(FTRAPcc, 107) M(FBcc, 108) M(FSAVE, 109) M(FRESTORE, 110) \
    M(MMUOP, 111)
// clang-format on

// Number of a mnemonic: what opcode_record::mnemonic holds. mn_ILLEGAL (0) is also
// the value of the words that are no instruction. "cc" in a name stands for the
// condition.
enum mnemonic_id : uint8_t {
#define JOV_MNEMONIC_ENUMERATOR(name, number) mn_##name = number,
    JOV_MNEMONIC_LIST(JOV_MNEMONIC_ENUMERATOR)
#undef JOV_MNEMONIC_ENUMERATOR
};

struct mnemonic_entry {
    mnemonic_id number;
    const char* name;
};

// The mnemonics by number (the entry of number n is at index n), ended by an
// entry with an empty name.
inline constexpr mnemonic_entry mnemonic_table[] = {
#define JOV_MNEMONIC_ENTRY(name, number) {mn_##name, #name},
    JOV_MNEMONIC_LIST(JOV_MNEMONIC_ENTRY)
#undef JOV_MNEMONIC_ENTRY
        {mn_ILLEGAL, ""},
};

constexpr int mnemonic_count = int(std::size(mnemonic_table)) - 1;

namespace opcode_expand_detail {
constexpr bool mnemonic_table_is_consistent() {
    for (int n = 0; n < mnemonic_count; n++) {
        if (mnemonic_table[n].number != n || mnemonic_table[n].name[0] == 0) return false;
        for (int m = 0; m < n; m++) {
            const char* a = mnemonic_table[n].name;
            const char* b = mnemonic_table[m].name;
            while (*a && *a == *b) ++a, ++b;
            if (*a == *b) return false;  // the same name twice
        }
    }
    return mnemonic_count <= 255;
}
static_assert(mnemonic_table_is_consistent(),
              "the mnemonic list numbers its names 0, 1, 2, ... once each");
}  // namespace opcode_expand_detail

// Two-character condition names by condition number.
inline constexpr const char* condition_names[16] = {
    "T ", "F ", "HI", "LS", "CC", "CS", "NE", "EQ", "VC", "VS", "PL", "MI", "GE", "LT", "GT", "LE",
};

// Number of a mnemonic name, -1 when the table lacks it.
inline int mnemonic_number(const char* name, size_t length) {
    for (int n = 0; n < mnemonic_count; n++) {
        const char* entry = mnemonic_table[n].name;
        if (std::strlen(entry) == length && std::memcmp(entry, name, length) == 0) return n;
    }
    return -1;
}

// Name of a mnemonic number, "" when unknown.
inline const char* mnemonic_name(int number) {
    return number >= 0 && number < mnemonic_count ? mnemonic_table[number].name : "";
}

namespace opcode_expand_detail {

// A field of the opcode word gathered from the bits of one kind.
struct field {
    uint32_t value;
    int count;  // number of bits
    int pos;    // position of its lowest bit
};

struct operand {
    uint8_t mode = no_operand;
    uint8_t reg = 255;
    int8_t pos = -1;
    uint8_t kind = dk_none;
};

// The table is fixed data: a text it cannot parse is a program fault.
[[noreturn]] inline void malformed() { std::abort(); }

inline const field& need(const field* f, int kind) {
    if (f[kind].count == 0) malformed();
    return f[kind];
}

inline int mode_by_name(const char* p) {
    for (int m = 0; m < no_operand; m++)
        if (std::strncmp(p, amode_names[m], 4) == 0) return m;
    malformed();
}

// Applies a bracketed mode set at p (p just after '['). Advances p past ']'.
// Returns false when the operand's mode fails the test.
inline bool apply_mode_set(const char*& p, uint8_t& mode) {
    if (p[0] != '!' && std::strlen(p) >= 10 && p[4] == '-') {
        int from = mode_by_name(p);
        int to = mode_by_name(p + 5);
        if (p[9] != ']') malformed();
        p += 10;
        if (mode != from) return false;
        mode = uint8_t(to);
        return true;
    }
    bool exclude = *p == '!';
    if (exclude) ++p;
    bool listed = false;
    for (;;) {
        if (mode_by_name(p) == mode) listed = true;
        p += 4;
        if (*p == ']') break;
        if (*p != ',') malformed();
        ++p;
    }
    ++p;
    return listed != exclude;
}

// Parses one operand at p. Returns false when the word is no instruction.
inline bool parse_operand(const char*& p, const field* f, bool second, operand& o) {
    char c = *p++;
    if (c == 'D' || c == 'A') {
        char which = *p++;
        if (which != 'r' && which != 'R') malformed();
        const field& r = need(f, which == 'r' ? bk_r : bk_R);
        o.mode = c == 'D' ? Dreg : Areg;
        if (c == 'A' && *p == 'P') {
            o.mode = Aipi;
            ++p;
        } else if (c == 'A' && *p == 'p') {
            o.mode = Apdi;
            ++p;
        }
        o.reg = uint8_t(r.value);
        o.pos = int8_t(r.pos);
    } else if (c == '#') {
        char d = *p++;
        int kind = bk_none;
        switch (d) {
        case '0': o.mode = imm0; break;
        case '1': o.mode = imm1; break;
        case '2': o.mode = imm2; break;
        case 'z': o.mode = Immd; break;
        case 'i':
            kind = bk_i;
            o.kind = dk_i;
            break;
        case 'J':
            kind = bk_J;
            o.kind = dk_J;
            break;
        case 'j':
            kind = bk_j;
            o.kind = dk_j;
            break;
        case 'k':
            kind = bk_k;
            o.kind = dk_k;
            break;
        case 'K':
            kind = bk_K;
            o.kind = dk_K;
            break;
        default: malformed();
        }
        if (kind != bk_none) {
            const field& v = need(f, kind);
            o.mode = immi;
            o.reg = uint8_t(v.value);
            o.pos = int8_t(v.pos);
        }
    } else if (c == 's' || c == 'd') {
        const field& m = need(f, c == 's' ? bk_s : bk_d);
        const field& r = need(f, c == 's' ? bk_S : bk_D);
        if (m.count != 3 || r.count != 3) malformed();
        if (m.value < 7) {
            o.mode = uint8_t(m.value);
        } else {
            if (r.value > 4) return false;  // mode 7 with register 5 to 7
            o.mode = uint8_t(absw + r.value);
        }
        o.reg = uint8_t(r.value);
        o.pos = int8_t(r.pos);
        if (*p == '[') {
            ++p;
            if (!apply_mode_set(p, o.mode)) return false;
        }
        if (c == 'd' && (o.mode == PC16 || o.mode == PC8r || o.mode == Immd)) return false;
    } else {
        malformed();
    }
    // Positions exist for register fields, and for opcode data of a first operand.
    bool keep = o.mode <= Ad8r || (!second && o.mode == immi);
    if (!keep) o.pos = -1;
    return true;
}

}  // namespace opcode_expand_detail

// Fills the records of every opcode word that pattern `index` describes.
// A word already decoded by an earlier pattern is reported and overwritten;
// returns the number of such words.
inline int opcode_expand_pattern(opcode_record* table, int index) {
    using namespace opcode_expand_detail;
    const instruction_pattern_record& pat = instruction_pattern[index];
    const char* text = pat.text;

    // The mnemonic: the name up to a '.' or blank, then the optional size suffix.
    size_t name_len = 0;
    while (text[name_len] && text[name_len] != ' ' && text[name_len] != '.') name_len++;
    if (name_len == 0 || name_len > 15) malformed();
    bool has_direction = std::memchr(text, 'f', name_len) != nullptr;
    int fixed_number = has_direction ? -1 : mnemonic_number(text, name_len);
    if (!has_direction && fixed_number < 0) std::abort();

    int double_matches = 0;
    const uint32_t n = pat.variable_count;
    for (uint32_t v = 0; v < (1u << n); v++) {
        // Gather the fields: bits of v from the highest, opcode bits from bit 15.
        field f[bit_kind_count] = {};
        uint32_t opcode = pat.fixed_bits & 0xFFFF;
        uint32_t taken = 0;
        for (int bit = 15; bit >= 0; bit--) {
            if (pat.fixed_mask & (1u << bit)) continue;
            uint32_t b = (v >> (n - 1 - taken)) & 1;
            field& k = f[pat.bit_kinds[taken]];
            taken++;
            k.value = (k.value << 1) | b;
            k.count++;
            k.pos = bit;
            opcode |= b << bit;
        }

        // Kind rules.
        if (f[bk_j].count && f[bk_j].value == 0) f[bk_j].value = 8;
        if (f[bk_z].count && f[bk_z].value == 3) continue;
        if (f[bk_C].count && f[bk_C].value == 1) continue;
        if (f[bk_I].count) {
            if (f[bk_I].value == 0 || f[bk_I].value == 0xFF) continue;
            f[bk_i] = f[bk_I];
        }
        uint32_t cond = 0;
        if (f[bk_c].count) cond = f[bk_c].value;
        if (f[bk_C].count) cond = f[bk_C].value;

        // Size suffix.
        const char* p = text + name_len;
        uint32_t size = 2;
        if (*p == '.') {
            switch (p[1]) {
            case 'B': size = 0; break;
            case 'W': size = 1; break;
            case 'L': size = 2; break;
            case 'z': size = need(f, bk_z).value; break;
            default: malformed();
            }
            p += 2;
        }
        if (*p != ' ' && *p != 0) malformed();
        while (*p == ' ') ++p;

        // Operands.
        operand src, dst;
        bool has_src = false, has_dst = false;
        if (*p) {
            has_src = true;
            if (!parse_operand(p, f, false, src)) continue;
            if (src.mode == Areg && size == 0) continue;
            if (*p == ',') {
                ++p;
                has_dst = true;
                if (!parse_operand(p, f, true, dst)) continue;
                if (dst.mode == Areg && size == 0) continue;
            }
            if (*p != 0) malformed();
        }

        opcode_record& r = table[opcode];
        if (r.mnemonic != 0) {
            std::fprintf(stderr, "Double match: %x: %s\n", unsigned(opcode), text);
            double_matches++;
        }

        int number = fixed_number;
        if (has_direction) {
            const field& dir = need(f, bk_f);
            if (dir.value > 1) malformed();
            char name[16];
            for (size_t i = 0; i < name_len; i++)
                name[i] = text[i] == 'f' ? (dir.value ? 'L' : 'R') : text[i];
            number = mnemonic_number(name, name_len);
            if (number < 0) std::abort();
        }
        // The bit operations work on a long in a data register, else on a byte.
        if (number == mn_BTST || number == mn_BCHG || number == mn_BCLR || number == mn_BSET)
            size = dst.mode == Dreg ? 2 : 0;

        r.mnemonic = uint8_t(number);
        r.pattern = uint8_t(index);
        r.sreg = src.reg;
        r.spos = src.pos;
        r.dreg = dst.reg;
        r.dpos = dst.pos;
        r.flags = (cond << opcode_flag_cond_shift) |
                  (pat.privilege << opcode_flag_privilege_shift) |
                  (size << opcode_flag_size_shift) |
                  (uint32_t(src.mode) << opcode_flag_smode_shift) |
                  (uint32_t(src.kind) << opcode_flag_skind_shift) |
                  (uint32_t(dst.mode) << opcode_flag_dmode_shift) |
                  (has_src ? opcode_flag_src_present : 0) |
                  (has_dst ? opcode_flag_dst_present : 0) |
                  (pat.cpu_level << opcode_flag_level_shift);
    }
    return double_matches;
}

// Clears all 65536 records (no instruction, no group) and expands every pattern
// in table order; returns the number of words that more than one pattern matched.
inline int opcode_expand_all(opcode_record* table) {
    for (int w = 0; w < opcode_word_count; w++) {
        opcode_record& r = table[w];
        r = opcode_record{};
        r.leader = -1;
        r.dreg = r.sreg = 255;
        r.dpos = r.spos = -1;
        r.pattern = 255;
    }
    int double_matches = 0;
    for (int i = 0; i < instruction_pattern_count; i++)
        double_matches += opcode_expand_pattern(table, i);
    return double_matches;
}

// Gives every member of the group of `leader` the leader. Members differ from it
// only in the first operand's register or data field and the second operand's
// register field, and otherwise decode alike: same mnemonic, size, operand
// presence, field positions, modes and data kind (condition, CPU level,
// privilege and register values are not compared).
inline void opcode_merge_group(opcode_record* table, uint32_t leader) {
    const opcode_record r = table[leader];
    int swidth = 0, dwidth = 0;
    if (r.spos != -1) {
        uint32_t kind = opcode_skind(r);
        swidth = kind == dk_i ? 8 : kind == dk_J ? 4 : kind == dk_K ? 6 : 3;
    }
    if (r.dpos != -1) dwidth = 3;
    constexpr uint32_t same_always = (3u << opcode_flag_size_shift) | opcode_flag_src_present |
                                     opcode_flag_dst_present;
    constexpr uint32_t same_src = (31u << opcode_flag_smode_shift) |
                                  (7u << opcode_flag_skind_shift);
    constexpr uint32_t same_dst = 31u << opcode_flag_dmode_shift;
    const uint32_t compare = same_always | (opcode_has_src(r) ? same_src : 0) |
                             (opcode_has_dst(r) ? same_dst : 0);
    const uint32_t smask = swidth ? (((1u << swidth) - 1) << r.spos) & 0xFFFF : 0;
    const uint32_t dmask = dwidth ? (((1u << dwidth) - 1) << r.dpos) & 0xFFFF : 0;
    for (uint32_t sv = 0; sv < (1u << swidth); sv++) {
        for (uint32_t dv = 0; dv < (1u << dwidth); dv++) {
            uint32_t c = leader;
            if (swidth) c = (c & ~smask) | ((sv << r.spos) & smask);
            if (dwidth) c = (c & ~dmask) | ((dv << r.dpos) & dmask);
            opcode_record& m = table[c];
            if (m.mnemonic != r.mnemonic || ((m.flags ^ r.flags) & compare) != 0) continue;
            if (opcode_has_src(r) && m.spos != r.spos) continue;
            if (opcode_has_dst(r) && m.dpos != r.dpos) continue;
            if (c != leader) m.leader = int32_t(leader);
        }
    }
}

// Forms all handler groups, in ascending order of their leaders; returns their
// number.
inline int opcode_merge_groups(opcode_record* table) {
    int groups = 0;
    for (uint32_t w = 0; w < uint32_t(opcode_word_count); w++) {
        if (table[w].leader == -1 && table[w].mnemonic != 0) {
            groups++;
            opcode_merge_group(table, w);
        }
    }
    return groups;
}

// Opcode words that are instructions of a CPU level (0 to 3).
inline int opcode_count_words(const opcode_record* table, uint32_t level) {
    int n = 0;
    for (int w = 0; w < opcode_word_count; w++)
        if (table[w].mnemonic != 0 && opcode_level(table[w]) <= level) n++;
    return n;
}

// Handler groups (leaders) of a CPU level (0 to 3).
inline int opcode_count_groups(const opcode_record* table, uint32_t level) {
    int n = 0;
    for (int w = 0; w < opcode_word_count; w++)
        if (opcode_is_leader(table[w]) && opcode_level(table[w]) <= level) n++;
    return n;
}
