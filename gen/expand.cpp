#include "gen/expand.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "cpu/instruction_patterns.h"

namespace {

// Bit kinds of the pattern table.
enum : int {
    kind_cond = 2,
    kind_bcc_cond = 3,
    kind_direction = 4,
    kind_data8 = 5,
    kind_branch8 = 6,
    kind_quick = 7,
    kind_trap = 8,
    kind_bkpt = 9,
    kind_fpu_cond = 10,
    kind_smode = 11,
    kind_sreg = 12,
    kind_dmode = 13,
    kind_dreg = 14,
    kind_reg_r = 15,
    kind_reg_R = 16,
    kind_size = 17,
    kind_count = 18,
};

struct field {
    uint32_t value = 0;
    int bits = 0;
    int pos = -1;
};

struct parsed_operand {
    int mode = mode_none;
    int reg = 255;
    int pos = -1;
    int kind = data_none;
};

enum class parse_result { ok, skip, malformed };

int mode_by_name(const std::string& name) {
    for (int m = 0; m <= mode_immd; m++)
        if (name == mode_name(m)) return m;
    return -1;
}

// Applies a bracketed mode set ("[A,B]", "[!A,B]", "[A-B]") to mode; returns skip
// when the set refuses it.
parse_result apply_mode_set(const std::string& set, int& mode) {
    if (set.empty()) return parse_result::ok;
    if (set.front() != '[' || set.back() != ']') return parse_result::malformed;
    std::string body = set.substr(1, set.size() - 2);
    if (body.size() == 9 && body[4] == '-') {
        int from = mode_by_name(body.substr(0, 4)), to = mode_by_name(body.substr(5, 4));
        if (from < 0 || to < 0) return parse_result::malformed;
        if (mode != from) return parse_result::skip;
        mode = to;
        return parse_result::ok;
    }
    bool exclude = !body.empty() && body.front() == '!';
    if (exclude) body.erase(0, 1);
    bool listed = false;
    size_t start = 0;
    while (start <= body.size()) {
        size_t comma = body.find(',', start);
        std::string name = body.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int m = mode_by_name(name);
        if (m < 0) return parse_result::malformed;
        if (m == mode) listed = true;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return listed != exclude ? parse_result::ok : parse_result::skip;
}

parse_result parse_operand(const std::string& text, const field* f, bool second, parsed_operand& out) {
    if (text.empty()) return parse_result::malformed;
    char c = text[0];
    if ((c == 'D' || c == 'A') && text.size() >= 2 && (text[1] == 'r' || text[1] == 'R')) {
        const field& r = f[text[1] == 'r' ? kind_reg_r : kind_reg_R];
        out.reg = int(r.value);
        out.pos = r.pos;
        if (c == 'D') out.mode = mode_dreg;
        else if (text.size() == 2) out.mode = mode_areg;
        else if (text.substr(2) == "P") out.mode = mode_aipi;
        else if (text.substr(2) == "p") out.mode = mode_apdi;
        else return parse_result::malformed;
        if (text.size() > 2 && c == 'D') return parse_result::malformed;
        return parse_result::ok;
    }
    if (c == '#' && text.size() == 2) {
        switch (text[1]) {
        case '0': out.mode = mode_imm0; return parse_result::ok;
        case '1': out.mode = mode_imm1; return parse_result::ok;
        case '2': out.mode = mode_imm2; return parse_result::ok;
        case 'z': out.mode = mode_immd; return parse_result::ok;
        default: break;
        }
        int kind = 0, data = 0;
        switch (text[1]) {
        case 'i': kind = kind_data8; data = data_i; break;
        case 'j': kind = kind_quick; data = data_j; break;
        case 'J': kind = kind_trap; data = data_J; break;
        case 'k': kind = kind_bkpt; data = data_k; break;
        case 'K': kind = kind_fpu_cond; data = data_K; break;
        default: return parse_result::malformed;
        }
        out.mode = mode_immi;
        out.kind = data;
        out.pos = second ? -1 : f[kind].pos;
        out.reg = data == data_i ? int(int8_t(uint8_t(f[kind].value))) : int(f[kind].value);
        return parse_result::ok;
    }
    if (c == 's' || c == 'd') {
        const field& mf = f[c == 's' ? kind_smode : kind_dmode];
        const field& rf = f[c == 's' ? kind_sreg : kind_dreg];
        int mode = int(mf.value);
        int reg = int(rf.value);
        if (mode == 7) {
            if (reg > 4) return parse_result::skip;
            mode = mode_absw + reg;
        }
        parse_result r = apply_mode_set(text.substr(1), mode);
        if (r != parse_result::ok) return r;
        if (c == 'd' && (mode == mode_pc16 || mode == mode_pc8r || mode == mode_immd)) return parse_result::skip;
        out.mode = mode;
        out.reg = reg;
        out.pos = rf.pos;
        return parse_result::ok;
    }
    return parse_result::malformed;
}

// Splits the operand list at the first comma outside brackets.
void split_operands(const std::string& list, std::string& first, std::string& second) {
    int depth = 0;
    for (size_t i = 0; i < list.size(); i++) {
        if (list[i] == '[') depth++;
        else if (list[i] == ']') depth--;
        else if (list[i] == ',' && depth == 0) {
            first = list.substr(0, i);
            second = list.substr(i + 1);
            return;
        }
    }
    first = list;
    second.clear();
}

bool malformed(int index, const char* why) {
    std::fprintf(stderr, "jov_gen: instruction pattern %d (%s): %s\n", index, instruction_pattern[index].text, why);
    return false;
}

bool expand_one(int index, expansion& out) {
    const auto& p = instruction_pattern[index];
    uint32_t n = p.variable_count;
    if (n > 16) return malformed(index, "too many variable bits");
    for (uint32_t v = 0; v < (1u << n); v++) {
        field f[kind_count];
        uint32_t opcode = p.fixed_bits & 0xffff;
        int vbit = int(n) - 1, k = 0;
        for (int bit = 15; bit >= 0; bit--) {
            if ((p.fixed_mask >> bit) & 1) continue;
            uint32_t b = (v >> vbit--) & 1;
            int kind = p.bit_kinds[k++];
            if (kind < 0 || kind >= kind_count) return malformed(index, "bad bit kind");
            f[kind].value = (f[kind].value << 1) | b;
            f[kind].bits++;
            f[kind].pos = bit;
            if (b) opcode |= 1u << bit;
        }
        if (f[kind_quick].bits && f[kind_quick].value == 0) f[kind_quick].value = 8;
        if (f[kind_size].bits && f[kind_size].value == 3) continue;
        int cond = 0;
        if (f[kind_cond].bits) cond = int(f[kind_cond].value);
        if (f[kind_bcc_cond].bits) {
            if (f[kind_bcc_cond].value == 1) continue;
            cond = int(f[kind_bcc_cond].value);
        }
        if (f[kind_branch8].bits) {
            uint32_t d = f[kind_branch8].value;
            if (d == 0 || d == 0xff) continue;
            f[kind_data8] = f[kind_branch8];
        }

        std::string text = p.text;
        size_t blank = text.find(' ');
        std::string mnemonic = text.substr(0, blank);
        std::string operands;
        if (blank != std::string::npos) {
            size_t start = text.find_first_not_of(' ', blank);
            if (start != std::string::npos) operands = text.substr(start);
        }
        int size = 2;
        size_t dot = mnemonic.find('.');
        if (dot != std::string::npos) {
            std::string suffix = mnemonic.substr(dot + 1);
            mnemonic.erase(dot);
            if (suffix == "B") size = 0;
            else if (suffix == "W") size = 1;
            else if (suffix == "L") size = 2;
            else if (suffix == "z") size = int(f[kind_size].value);
            else return malformed(index, "bad size suffix");
        }
        for (char& ch : mnemonic) {
            if (ch != 'f') continue;
            if (f[kind_direction].value > 1 || !f[kind_direction].bits) return malformed(index, "bad direction field");
            ch = f[kind_direction].value ? 'L' : 'R';
        }

        op_info info;
        info.opcode = uint16_t(opcode);
        info.pattern = index;
        info.text = p.text;
        info.name = mnemonic;
        info.size = size;
        info.cond = cond;
        info.cpu_level = int(p.cpu_level);
        info.privilege = int(p.privilege);

        bool skip = false;
        if (!operands.empty()) {
            std::string first, second;
            split_operands(operands, first, second);
            parsed_operand s;
            parse_result r = parse_operand(first, f, false, s);
            if (r == parse_result::malformed) return malformed(index, "bad first operand");
            if (r == parse_result::skip) skip = true;
            if (!skip) {
                info.has_src = true;
                info.smode = s.mode;
                info.sreg = s.reg;
                info.skind = s.kind;
                info.spos = (s.mode <= mode_ad8r || s.mode == mode_immi) ? s.pos : -1;
                if (s.mode == mode_areg && size == 0) skip = true;
            }
            if (!skip && !second.empty()) {
                parsed_operand d;
                r = parse_operand(second, f, true, d);
                if (r == parse_result::malformed) return malformed(index, "bad second operand");
                if (r == parse_result::skip) skip = true;
                if (!skip) {
                    info.has_dst = true;
                    info.dmode = d.mode;
                    info.dreg = d.reg;
                    info.dpos = d.mode <= mode_ad8r ? d.pos : -1;
                    if (d.mode == mode_areg && size == 0) skip = true;
                }
            }
        }
        if (skip) continue;
        if (mnemonic == "BTST" || mnemonic == "BCHG" || mnemonic == "BCLR" || mnemonic == "BSET")
            info.size = info.dmode == mode_dreg ? 2 : 0;
        if (mnemonic == "ILLEGAL") {
            // Mnemonic 0: no instruction. A word described by this pattern stays free.
            out.words[opcode].valid = false;
            continue;
        }
        expanded_word& wd = out.words[opcode];
        if (wd.valid) {
            std::fprintf(stderr, "Double match: %x: %s\n", opcode, p.text);
            out.double_matches++;
        }
        wd.valid = true;
        wd.leader = -1;
        wd.info = info;
    }
    return true;
}

bool same_group(const op_info& a, const op_info& b) {
    if (a.name != b.name || a.size != b.size || a.has_src != b.has_src || a.has_dst != b.has_dst) return false;
    if (a.has_src && (a.spos != b.spos || a.smode != b.smode || a.skind != b.skind)) return false;
    if (a.has_dst && (a.dpos != b.dpos || a.dmode != b.dmode)) return false;
    return true;
}

void merge_group(expansion& out, int leader) {
    const op_info& r = out.words[leader].info;
    int swidth = 0, dwidth = 0;
    if (r.spos >= 0) swidth = r.skind == data_i ? 8 : r.skind == data_J ? 4 : r.skind == data_K ? 6 : 3;
    if (r.dpos >= 0) dwidth = 3;
    for (uint32_t sv = 0; sv < (1u << swidth); sv++) {
        for (uint32_t dv = 0; dv < (1u << dwidth); dv++) {
            uint32_t c = uint32_t(leader);
            if (swidth) c = (c & ~(((1u << swidth) - 1) << r.spos)) | (sv << r.spos);
            if (dwidth) c = (c & ~(7u << r.dpos)) | (dv << r.dpos);
            c &= 0xffff;
            if (int(c) == leader) continue;
            expanded_word& m = out.words[c];
            if (m.valid && same_group(r, m.info)) m.leader = leader;
        }
    }
}

}  // namespace

bool expand_patterns(expansion& out) {
    out.words.assign(65536, expanded_word{});
    out.leaders.clear();
    constexpr int count = int(std::size(instruction_pattern));
    for (int i = 0; i < count; i++)
        if (!expand_one(i, out)) return false;
    out.valid_words = 0;
    for (int op = 0; op < 65536; op++) {
        if (!out.words[op].valid) continue;
        out.valid_words++;
        if (out.words[op].leader != -1) continue;
        out.leaders.push_back(op);
        merge_group(out, op);
    }
    return true;
}
