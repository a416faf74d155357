// The disassembler against GNU objdump: every opcode word, at the 68020 level, in its own
// 64-byte slot with extension words suited to it and NOPs after, once with brief-format
// index words and once (for the opcodes with an indexed operand) with full-format ones.
// Both listings are brought to one notation (registers, displacements and immediates as
// 32-bit values, PC-relative and branch targets as offsets in the slot) and compared:
// instruction or not, length, mnemonic and size, operands. Every difference that remains
// falls in a class; tests/disasm_objdump_differences.txt lists the expected classes with
// their counts and reasons, and any other class, or another count, fails.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cpu/dispatch.h"
#include "cpu/opcode_table.h"
#include "debugger/debugger.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "tests/support/temp_dir.h"
#include "tools/harness.h"

// Each opcode becomes a slot of words that goes both into an image file for objdump and into chip
// memory for the disassembler. list_ours and run_objdump parse the two texts, and our_operand and
// mit_operand rewrite the operands into one canonical notation, so that plain string comparison is
// enough. compare_slot counts what still differs under a class name, and the test checks those
// counts against the expected list. The disassembler's side depends on shared state: set_registers
// must run before a listing, and debugger_output is redirected while one is made.
extern char** environ;

namespace {

// A slot holds 32 words. run_objdump finds the start of a slot by address % 64 == 0 and its index
// by address / 64, so the image must be laid out with this same stride.
constexpr uint32_t slot_size = 64;
constexpr uint32_t slot_address = 0x10000;  // where each slot is listed by the disassembler
constexpr uint16_t nop_word = 0x4E71;

// Selects what operand_words appends for the indexed modes: one brief word, or the two or three
// words from full_index_words. Other modes get the same words in both runs.
enum class index_format { brief, full };

// The registers while listing: every index and base has a value of its own, and the
// word and long sizes of an index differ.
void set_registers() {
    // D3 becomes 0x00020030 and A1 becomes 0x00031000. The upper half of a data register is not
    // zero, so D3 as a word index gives 0x30 but as a long index 0x20030, and a listing that mixes
    // up the two sizes prints a different address.
    for (int n = 0; n < 8; n++) {
        m68k_dreg(n) = 0x00020000u + 0x10u * uint32_t(n);
        m68k_areg(n) = 0x00030000u + 0x1000u * uint32_t(n);
    }
}

// The name must be in lower case, as "d3" or "a1": whatever does not begin with 'd' is read as an
// address register, so callers pass it through lower() first.
uint32_t register_value(const std::string& name) {
    const int n = name[1] - '0';
    return name[0] == 'd' ? m68k_dreg(n) : m68k_areg(n);
}

// An opcode whose handler is illegal_opcode at the current CPU level gets the record of 4AFC, the
// ILLEGAL instruction. The handler table therefore has to be built for the level before this is
// called, and callers tell the real ILLEGAL apart by its opcode.
const opcode_record& record_of(uint32_t opcode) {
    if (cpu_function_table[opcode] == illegal_opcode) return opcode_table[0x4AFC];
    return opcode_table[opcode];
}

// Index words of the full format, chosen by the opcode so that each kind appears: memory
// indirect pre- and post-indexed, base suppressed, index suppressed, no indirection.
void full_index_words(uint32_t opcode, std::vector<uint16_t>& w) {
    // The remainder makes the choice repeatable: opcode 0x2030 is 8240, which leaves 0, and takes
    // the three words of the first case in every run. Changing the cases or the divisor moves
    // opcodes between difference classes and so changes the expected counts.
    switch (opcode % 5) {
    case 0: w.insert(w.end(), {0x3922, 0x0004, 0x0008}); break;  // ([4,Xn,D3.L],8)
    case 1: w.insert(w.end(), {0x3916, 0x0010}); break;          // ([Xn],D3.L,$10)
    case 2: w.insert(w.end(), {0x11A1, 0x0100}); break;          // ([$100,ZXn,D1.W])
    case 3: w.insert(w.end(), {0x3970, 0x0001, 0x2345}); break;  // ($12345,Xn,ZD3.L)
    default: w.insert(w.end(), {0x0720, 0x1000}); break;         // ($1000,Xn,D0.W*8)
    }
}

// Extension words of one operand, as the record names it.
void operand_words(const opcode_record& r, uint32_t opcode, uint32_t mode, int size,
                   index_format format, std::vector<uint16_t>& w) {
    // Words are appended in the order the operands are handled, so the caller must pass the source
    // before the destination. Modes that need no extension word, such as plain registers, reach
    // the default and add nothing.
    switch (mode) {
    case Ad16:
    case PC16: w.push_back(0x0124); break;
    case Ad8r:
    case PC8r:
        if (format == index_format::brief) w.push_back(0x3AF0);  // D3.L*2, -16
        else full_index_words(opcode, w);
        break;
    // Odd opcodes get an address with the sign bit set and even ones a positive address, so both
    // kinds of short absolute address are covered: FF80 stands for FFFFFF80 once sign-extended.
    case absw: w.push_back(opcode & 1 ? 0xFF80 : 0x1234); break;
    case absl: w.insert(w.end(), {0x0001, 0x2345}); break;
    case Immd:
        // The size code is 0 for byte, 1 for word and anything else for long. A byte immediate
        // still takes a whole extension word, with its value in the low half.
        if (size == 0) w.push_back(0x00A5);
        else if (size == 1) w.push_back(0x8123);
        else w.insert(w.end(), {0x8123, 0x4567});
        break;
    case imm0: w.push_back(0x0012); break;
    case imm1:
        switch (r.mnemonic) {
        case mn_MOVEC2:
        case mn_MOVE2C: w.push_back(0x1801); break;  // D1 and VBR
        case mn_MULL:
        case mn_DIVL: w.push_back(opcode & 1 ? 0x3C02 : 0x3402); break;
        case mn_CHK2: w.push_back(opcode & 1 ? 0x2000 : 0x2800); break;  // CMP2 and CHK2
        case mn_CAS: w.push_back(0x0041); break;
        case mn_MOVES: w.push_back(opcode & 1 ? 0x9000 : 0x1800); break;
        // Offset 4, width 8; the register (D1) only where the instruction has one.
        case mn_BFTST:
        case mn_BFCHG:
        case mn_BFCLR:
        case mn_BFSET: w.push_back(0x0108); break;
        case mn_BFEXTU:
        case mn_BFEXTS:
        case mn_BFFFO:
        case mn_BFINS: w.push_back(0x1108); break;
        case mn_MVMLE:
        case mn_MVMEL: w.push_back(0x0101); break;
        case mn_LINK: w.push_back(0xFFF8); break;
        case mn_STOP: w.push_back(0x2000); break;
        case mn_ORSR:
        case mn_ANDSR:
        // Bit 6 of the opcode separates the SR form, a word operation such as 007C, from the CCR
        // form, a byte operation such as 003C, which takes a value that fits in the low byte.
        case mn_EORSR: w.push_back(opcode & 0x40 ? 0x2700 : 0x001F); break;
        case mn_BTST:
        case mn_BCHG:
        case mn_BCLR:
        case mn_BSET: w.push_back(0x0003); break;
        default: w.push_back(0x0040); break;
        }
        break;
    case imm2:
        switch (r.mnemonic) {
        case mn_LINK: w.insert(w.end(), {0xFFFF, 0xFFF0}); break;
        case mn_CAS2: w.insert(w.end(), {0x8042, 0x9083}); break;
        default: w.insert(w.end(), {0x0000, 0x0040}); break;
        }
        break;
    default: break;
    }
}

// The words follow the order of the encoding: opcode, the argument count of CALLM, source
// extension, destination extension, and the adjustment word of PACK and UNPK last. An opcode that
// is illegal at this level gets no extension words, only 31 NOPs. The NOPs let objdump's linear
// sweep fall back into step before the next slot begins.
std::vector<uint16_t> slot_words(uint32_t opcode, index_format format) {
    std::vector<uint16_t> w = {uint16_t(opcode)};
    const opcode_record& r = record_of(opcode);
    if (r.mnemonic != 0 && cpu_function_table[opcode] != illegal_opcode) {
        const int size = int(opcode_size(r));
        if (r.mnemonic == mn_CALLM) w.push_back(0x0005);
        if (opcode_has_src(r)) operand_words(r, opcode, opcode_smode(r), size, format, w);
        if (opcode_has_dst(r)) operand_words(r, opcode, opcode_dmode(r), size, format, w);
        if (r.mnemonic == mn_PACK || r.mnemonic == mn_UNPK) w.push_back(0x1234);
    }
    while (w.size() < slot_size / 2) w.push_back(nop_word);
    return w;
}

// Selects the opcodes for the second run. Without an indexed operand the slot would be the same as
// in the brief run, so listing it again would add nothing.
bool has_indexed_operand(uint32_t opcode) {
    if (cpu_function_table[opcode] == illegal_opcode) return false;
    const opcode_record& r = opcode_table[opcode];
    auto indexed = [](uint32_t m) { return m == Ad8r || m == PC8r; };
    return (opcode_has_src(r) && indexed(opcode_smode(r))) ||
           (opcode_has_dst(r) && indexed(opcode_dmode(r)));
}

// ---- Text helpers -------------------------------------------------------------------

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Prints without leading zeros, so a value has one spelling whatever width it was listed in:
// "$000c" and "$0000000c" both end as "c".
std::string hex32(uint32_t v) {
    char buf[16];
    snprintf(buf, sizeof buf, "%x", v);
    return buf;
}

// Splits at the commas outside parentheses.
std::vector<std::string> split_operands(const std::string& text) {
    // An empty text gives no operands rather than one empty operand, so instructions without
    // operands compare equal. The depth count keeps "(A1, D2.W*4, $fffffff0),D3" at two operands,
    // though it contains three commas.
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    int depth = 0;
    std::string cur;
    for (char c : text) {
        if (c == '(') depth++;
        if (c == ')') depth--;
        if (c == ',' && depth == 0) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

// The kind of a canonical operand: what names a class.
std::string kind(const std::string& o) {
    // The values are dropped so that differences of the same sort share one class: "#8" and
    // "#ffff" are both "#", and "d16:124(a1)" is "d16:". The tests run in order, and the register
    // test comes before the prefixes.
    if (o.empty()) return "none";
    if (o[0] == '#') return "#";
    if (o.find_first_not_of("0123456789") == std::string::npos) return "N";
    if (o.size() == 2 && (o[0] == 'd' || o[0] == 'a') && std::isdigit((unsigned char)o[1]))
        return std::string(1, o[0]) + "n";
    static const char* const prefixes[] = {"d16:", "x(", "abs:", "pc:", "to:", "(", "-("};
    for (const char* p : prefixes)
        if (o.rfind(p, 0) == 0) return o.back() == '+' ? "(an)+" : p[0] == '(' ? "(an)" : p;
    return o;  // special registers, lists and the rest as they stand
}

// Operands that agree show as "=", the others by their kind.
std::string shapes(const std::vector<std::string>& mine, const std::vector<std::string>& their) {
    // An operand counts as agreeing if it occurs anywhere on the other side, not only at the same
    // place. "#8,d2" against "#10,d2" gives "#,= | #,=", while the same two operands in swapped
    // order give "=,= | =,=".
    auto side = [](const std::vector<std::string>& ops, const std::vector<std::string>& other) {
        std::string text;
        for (size_t i = 0; i < ops.size(); i++) {
            if (i) text += ",";
            bool found = false;
            for (const std::string& o : other) found = found || o == ops[i];
            text += found ? std::string("=") : kind(ops[i]);
        }
        return text;
    };
    return side(mine, their) + " | " + side(their, mine);
}


// ---- The disassembler's side ----------------------------------------------------------

struct listed {
    bool instruction;
    uint32_t length;
    std::string name;  // mnemonic with its size, "MOVE.L"
    std::vector<std::string> operands;
    bool address_wrong;               // an "== $address" that the registers do not give
    std::vector<std::string> digits;  // the hex digits of each immediate operand, else ""
};

// An index "D3.L*2" and its scaled value.
std::string our_index(const std::string& text, uint32_t* value) {
    // text like "D3.L*2"
    const std::string reg = lower(text.substr(0, 2));
    // The positions are fixed: register at 0, size letter at 3, factor from 5, where atoi stops at
    // the first character that is not a digit. Text may therefore follow the index, as in
    // "D3.L*2+4)+8".
    const bool is_long = text[3] == 'L';
    const uint32_t factor = uint32_t(std::atoi(text.c_str() + 5));
    uint32_t v = register_value(reg);
    // A word index is sign-extended before it is scaled, as the CPU does. With D3 = 0x00020030,
    // "D3.W*2" gives 0x60 and "D3.L*2" gives 0x40060.
    if (!is_long) v = uint32_t(int32_t(int16_t(uint16_t(v))));
    *value = v * factor;
    return reg + (is_long ? ".l" : ".w") + "*" + std::to_string(factor);
}

// Splits off the " == $address" annotation, then tries the forms from the simplest to the indexed
// ones. The order matters, because the indexed case at the end takes for granted that whatever is
// left has an index. Where the printed address can be recomputed from the registers, a mismatch
// sets wrong but still returns the operand.
std::string our_operand(const std::string& raw, uint32_t slot, int, uint32_t ext_offset,
                        bool* wrong) {
    std::string text = raw, annotation;
    const size_t eq = raw.find(" == $");
    if (eq != std::string::npos) {
        text = raw.substr(0, eq);
        annotation = raw.substr(eq + 5);
    }
    const uint32_t addr = annotation.empty() ? 0
                                             : uint32_t(strtoul(annotation.c_str(), nullptr, 16));
    if (text.size() == 2 && (text[0] == 'D' || text[0] == 'A')) return lower(text);
    if (text[0] == '#') return "#" + hex32(uint32_t(strtoul(text.c_str() + 2, nullptr, 16)));
    if (text[0] == '$') return "abs:" + hex32(uint32_t(strtoul(text.c_str() + 1, nullptr, 16)));
    if (text[0] == '-' || text.back() == '+' || (text.size() == 4 && text[0] == '('))
        return lower(text);
    // The offset comes from the printed address, not from the displacement. With 0124 in the word
    // after the opcode, the address is 0x10002 + 0x124 = 0x10126, which gives "pc:126", the form
    // that objdump's absolute target also reduces to.
    if (text.rfind("(PC,$", 0) == 0) return "pc:" + hex32(addr - slot);
    // The '$' right after the comma marks a displacement, since the indexed forms have a blank
    // there. "(A1,$0124)" must come with the address 0x31000 + 0x124 = 0x31124, and becomes
    // "d16:124(a1)".
    if (text[0] == '(' && text[3] == ',' && text[4] == '$') {  // (An,$dddd)
        const uint32_t disp = uint32_t(
            int32_t(int16_t(uint16_t(strtoul(text.c_str() + 5, nullptr, 16)))));
        const std::string reg = lower(text.substr(1, 2));
        if (register_value(reg) + disp != addr) *wrong = true;
        return "d16:" + hex32(disp) + "(" + reg + ")";
    }
    // Indexed: "(A1, D2.W*4, $fffffff0)", "(PC, D2.W*4, $f0)", full "(A2, D3.L*2+4)+8",
    // "(D1.W*1+256)+0", "(PC, D0.W*8+4096)+0".
    std::string body = text.substr(1);
    // "-" stands for no base, as in "(D1.W*1+256)+0". An address register is a base only if a
    // comma follows it; in "A3.L*1" it is the index, with a '.' at that place.
    std::string base = "-";
    if (body.rfind("PC, ", 0) == 0) {
        base = "pc";
        body = body.substr(4);
    } else if (body[0] == 'A' && body[2] == ',') {
        base = lower(body.substr(0, 2));
        body = body.substr(4);
    }
    uint32_t index_value = 0;
    const std::string index = our_index(body, &index_value);
    const std::string rest = body.substr(6);
    uint32_t bd = 0, od = 0;
    if (rest.rfind(", $", 0) == 0) {  // brief
        bd = uint32_t(strtoul(rest.c_str() + 3, nullptr, 16));
        if (base == "pc") {
            // Taking the index back out of the address leaves base plus displacement relative to
            // the slot. For D3.L*2 and -16 the address is 0x10002 - 0x10 + 0x40060 = 0x50052; less
            // 0x40060 and 0x10000 that is fffffff2, or -14, which is -16 counted from the word at
            // offset 2.
            bd = addr - index_value - slot;
        } else if (register_value(base) + bd + index_value != addr) {
            *wrong = true;
        }
    } else {  // full: "+bd)+od"
        // The full format prints its displacements in decimal: "+4)+8" gives bd 4 and od 8. For a
        // PC base the offset of the index word is added, so 4096 with the index word at offset 2
        // becomes 1002. The printed address plays no part in this branch.
        bd = uint32_t(strtol(rest.c_str() + 1, nullptr, 10));
        const size_t close = rest.find(")+");
        od = uint32_t(strtol(rest.c_str() + close + 2, nullptr, 10));
        if (base == "pc") bd += ext_offset;  // PC-relative to the index word
    }
    return "x(" + base + "," + index + "," + hex32(bd) + "," + hex32(od) + ")";
}

listed list_ours(uint32_t opcode, const std::vector<uint16_t>& words) {
    uint8_t* chip = chipmemory + slot_address;
    // All 32 words are written, so nothing of the slot listed before remains behind a shorter
    // instruction.
    for (size_t i = 0; i < words.size(); i++) do_put_mem_word(chip + 2 * i, words[i]);
    set_registers();
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    FILE* saved = debugger_output;
    // The disassembler writes to this global stream, so it is redirected for the one call and put
    // back before the stream is closed. The text and size of open_memstream are read only after
    // fclose has flushed them, and the buffer is freed here once it has been copied.
    debugger_output = out;
    uint32_t end = 0;
    m68k_disassemble(slot_address, &end, 1);
    debugger_output = saved;
    fclose(out);
    std::string line(text, size);
    free(text);
    if (!line.empty() && line.back() == '\n') line.pop_back();

    listed l{};
    l.length = end - slot_address;
    // The address takes 8 characters, ": " takes 2, and five words of four digits with a blank
    // each take 25, which makes 35. A change in the layout of the listing breaks every slot here.
    const std::string body = line.substr(35);  // after the address and the five words
    const size_t blank = body.find(' ');
    l.name = body.substr(0, blank);
    // "DBF .W" and "BT .B": the condition's blank belongs to the name.
    size_t ops_at = blank;
    // In "DBF .W D1,..." the first blank is at 3 and the '.' at 4, so the name becomes "DBF.W" and
    // the operands start at 6.
    if (body.size() > blank + 1 && body[blank + 1] == '.') {
        l.name += body.substr(blank + 1, 2);
        ops_at = blank + 3;
    }
    std::string ops = body.size() > ops_at ? body.substr(ops_at) : "";
    // Keep one blank before a condition's " == " when there is no operand.
    while (ops.size() > 1 && ops[0] == ' ' && ops[1] == ' ') ops.erase(0, 1);
    if (!ops.empty() && ops[0] == ' ' && ops.rfind(" == ", 0) != 0) ops.erase(0, 1);
    const opcode_record& r = record_of(opcode);
    // record_of returns the ILLEGAL record for every opcode that the level lacks, so only 4AFC
    // itself counts as a decoded instruction under that record.
    l.instruction = !(r.mnemonic == mn_ILLEGAL && opcode != 0x4AFC);
    // The target of a branch, and the condition's verdict, follow " == " without "$".
    std::string target;
    // An " == $" belongs to an operand's address and is passed over; the first one without '$'
    // starts the target. Eight digits are taken and the rest of the text is cut, so the TRUE or
    // FALSE verdict never enters the comparison.
    for (size_t at = ops.find(" == "); at != std::string::npos; at = ops.find(" == ", at + 1)) {
        if (ops[at + 4] != '$') {
            target = ops.substr(at + 4, 8);
            ops = ops.substr(0, at);
            break;
        }
    }
    const int sz = int(opcode_size(r));
    // Where each operand's extension words begin, as the slot was filled.
    uint32_t offsets[2] = {2, 2};
    // The argument count of CALLM sits between the opcode and the operand, so its operand's words
    // begin at offset 4 rather than 2. An immediate word before a PC-indexed destination moves
    // that destination to 4 in the same way.
    if (r.mnemonic == mn_CALLM) offsets[0] = offsets[1] = 4;
    if (opcode_has_src(r)) {
        std::vector<uint16_t> src;
        operand_words(r, opcode, opcode_smode(r), sz, index_format::full, src);
        if (words.size() > 1 && opcode_smode(r) != Ad8r && opcode_smode(r) != PC8r)
            offsets[1] += uint32_t(src.size()) * 2;
    }
    const std::vector<std::string> texts = split_operands(ops);
    for (const std::string& t : texts) l.digits.push_back(t.rfind("#$", 0) == 0 ? t.substr(2) : "");
    for (size_t i = 0; i < texts.size(); i++)
        l.operands.push_back(
            our_operand(texts[i], slot_address, sz, offsets[i < 2 ? i : 1], &l.address_wrong));
    const bool branch = r.mnemonic == mn_Bcc || r.mnemonic == mn_BSR || r.mnemonic == mn_DBcc;
    // The displacement operand of a branch is replaced by its target as an offset in the slot,
    // because objdump shows only the target. A target of 00010126 becomes "to:126"; the counter
    // register of DBcc before it stays.
    if (branch && !l.operands.empty() && !target.empty())
        l.operands.back() = "to:" +
                            hex32(uint32_t(strtoul(target.c_str(), nullptr, 16)) - slot_address);
    return l;
}

// ---- objdump's side -------------------------------------------------------------------

struct dumped {
    bool instruction;
    uint32_t length;
    std::string name;
    std::string operands_text;
};

std::string mit_register(const std::string& r) {  // without the %
    if (r == "sp") return "a7";
    if (r == "fp") return "a6";
    return r;
}

// Size and scale may be absent: "%d0:l:8" gives "d0.l*8" and "%d1:w" gives "d1.w*1", the same
// spelling that our_index produces.
std::string mit_index(const std::string& text) {  // "%d0:l:8", "%d1:w"
    std::string reg = mit_register(text.substr(1, 2));
    size_t at = 1 + (text[1] == 's' || text[1] == 'f' ? 2 : 2);
    char size = 'w';
    int factor = 1;
    if (at < text.size() && text[at] == ':') {
        size = text[at + 1];
        at += 2;
        if (at < text.size() && text[at] == ':') factor = std::atoi(text.c_str() + at + 1);
    }
    return reg + "." + size + "*" + std::to_string(factor);
}

// Reads the digits as hex with or without "0x". The 64-bit read followed by the cut to 32 bits
// keeps the low half of a sign-extended value: fffffffffffffff0 becomes fffffff0.
uint32_t mit_hex(const std::string& t) {
    const char* p = t.c_str();
    if (t.rfind("0x", 0) == 0) p += 2;
    return uint32_t(strtoull(p, nullptr, 16));
}

// Brings one objdump operand to the notation of our_operand. Text that fits no known form is
// returned as it stands, so it appears as a difference instead of being lost. slot is the address
// of the slot in the image, and indexed settles how a lone "(n)" is read.
std::string mit_operand(const std::string& raw, uint32_t slot, uint32_t mask, bool branch,
                        bool indexed) {
    const std::string t = raw;
    if (t.empty()) return t;
    if (t[0] == '#') {
        const char* p = t.c_str() + 1;
        // Without "0x" the number is signed decimal, so "#-8" becomes fffffff8 and can be compared
        // with a value listed in hex.
        const uint32_t v = t.rfind("#0x", 0) == 0 ? uint32_t(strtoull(p + 2, nullptr, 16))
                                                  : uint32_t(strtoll(p, nullptr, 10));
        return "#" + hex32(v & mask);
    }
    if (t.rfind("0x", 0) == 0) {
        const uint32_t v = mit_hex(t);
        return branch ? "to:" + hex32(v - slot) : "abs:" + hex32(v);
    }
    if (t[0] != '%' && t[0] != '@') return t;
    // Register forms.
    const size_t at = t.find('@');
    const std::string reg =
        t[0] == '@'
            ? "-"
            : mit_register(t.substr(1, at == std::string::npos ? std::string::npos : at - 1));
    if (at == std::string::npos) return reg;
    const std::string rest = t.substr(at + 1);
    if (rest.empty()) return "(" + reg + ")";
    if (rest == "+") return "(" + reg + ")+";
    if (rest == "-") return "-(" + reg + ")";
    // "(d)" with a decimal displacement, or index groups "(bd,%x)@(od,%x)".
    std::vector<std::string> groups;
    for (size_t p = 0; p < rest.size();) {
        if (rest[p] == '@') {
            p++;
            continue;
        }
        const size_t close = rest.find(')', p);
        if (rest[p] != '(' || close == std::string::npos) return t;
        groups.push_back(rest.substr(p + 1, close - p - 1));
        p = close + 1;
    }
    // A lone group is ambiguous. "%a1@(292)" as a displacement is decimal and gives "d16:124(a1)";
    // with indexed set it falls through to the code below, which reads the same digits as hex 292.
    if (groups.size() == 1 && groups[0].find(',') == std::string::npos) {
        if (reg == "pc" && !indexed) return "pc:" + hex32(mit_hex(groups[0]) - slot);
        // "(n)" is decimal for (d16,An), hex for the full format with the index suppressed.
        if (reg[0] == 'a' && rest.find('@') == std::string::npos && !indexed)
            return "d16:" + hex32(uint32_t(std::atoi(groups[0].c_str()))) + "(" + reg + ")";
    }
    std::string index = "-";
    uint32_t bd = 0, od = 0;
    for (size_t g = 0; g < groups.size(); g++) {
        const std::string& s = groups[g];
        const size_t comma = s.find(',');
        const std::string num = s.substr(0, comma);
        // The index may stand in the first group (pre-indexed) or in the second (post-indexed).
        // The canonical text records only the register, as our_operand does, with the first
        // group's number as bd and the second's as od.
        if (comma != std::string::npos) index = mit_index(s.substr(comma + 1));
        const uint32_t v = num.empty() ? 0 : mit_hex(num);
        if (g == 0) bd = v;
        else od = v;
    }
    // A suppressed PC is no base at all, as a suppressed address register.
    std::string base = reg == "zpc" ? "-" : reg;
    // objdump has already added the PC to the number it prints, so taking off the slot's address
    // leaves the same slot offset that our_operand computes.
    if (base == "pc") bd -= slot;
    return "x(" + base + "," + index + "," + hex32(bd) + "," + hex32(od) + ")";
}

// Runs objdump over the image; fills one record per slot.
bool run_objdump(const std::string& image, size_t slots, std::vector<dumped>& result,
                 std::string& error) {
    const std::string listing = image + ".txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens the listing file as the child's standard output, so no shell or pipe is needed.
    posix_spawn_file_actions_addopen(&actions, 1, listing.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // "-b binary" lays the raw image out from address 0, which is what makes address / 64 the slot
    // index. "-z" keeps runs of zero bytes from being skipped, and "-D" disassembles all of the
    // data.
    const char* argv[] = {"m68k-linux-gnu-objdump",
                          "-z",
                          "-D",
                          "-b",
                          "binary",
                          "-m",
                          "m68k:68020",
                          image.c_str(),
                          nullptr};
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv),
                                environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = "cannot run objdump";
        return false;
    }
    int status = 0;
    // Waiting for the child to end comes before the file is opened, so the listing is complete
    // when it is read.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "objdump failed";
        return false;
    }
    FILE* f = fopen(listing.c_str(), "r");
    if (!f) {
        error = "no listing";
        return false;
    }
    // A slot where no line of the listing begins keeps length 0 and instruction false.
    result.assign(slots, dumped{false, 0, "", ""});
    std::vector<uint32_t> starts;  // address of every line with text, in order
    std::vector<std::string> texts;
    char buf[512];
    while (fgets(buf, sizeof buf, f)) {
        std::string line(buf);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        const size_t colon = line.find(":\t");
        if (colon == std::string::npos) continue;
        // A line is address, ":\t", the words, a second tab, then the text. Headers lack the ":\t"
        // and are passed over.
        const size_t tab = line.find('\t', colon + 2);
        if (tab == std::string::npos) continue;  // continuation of the words
        starts.push_back(uint32_t(strtoul(line.c_str(), nullptr, 16)));
        texts.push_back(line.substr(tab + 1));
    }
    fclose(f);
    for (size_t i = 0; i < starts.size(); i++) {
        const uint32_t a = starts[i];
        if (a % slot_size) continue;
        const size_t slot = a / slot_size;
        if (slot >= slots) continue;
        dumped& d = result[slot];
        // objdump prints no lengths, so the length is the distance to the next line with text:
        // lines at 0x140 and 0x146 give 6 bytes. The last line has no successor and is given 2.
        // Lines inside a slot, such as its NOPs, serve only as this end mark.
        d.length = (i + 1 < starts.size() ? starts[i + 1] : a + 2) - a;
        std::string text = texts[i];
        while (!text.empty() && text.back() == ' ') text.pop_back();
        const size_t blank = text.find(' ');
        d.name = text.substr(0, blank);
        d.operands_text = blank == std::string::npos ? "" : text.substr(blank + 1);
        // objdump writes ".short" for a word that it cannot decode.
        d.instruction = d.name != ".short";
    }
    return true;
}

// ---- Comparison -------------------------------------------------------------------------

void compare_slot(uint32_t opcode, const listed& ours, const dumped& theirs, uint32_t slot,
                  const char* run, std::map<std::string, int>& classes,
                  std::map<std::string, std::string>& examples) {
    // Counts one occurrence of a class, named with the run in front, so brief and full are counted
    // apart. The operand comparison below stores its bracketed text with a blank at the end before
    // it calls this, and the opcode and both names are then appended to it.
    auto note = [&](const std::string& what) {
        const std::string key = std::string(run) + " " + what;
        classes[key]++;
        if (!examples.count(key) || examples[key].back() == ' ') {
            char buf[16];
            snprintf(buf, sizeof buf, "%04x", unsigned(opcode));
            examples[key] += std::string(buf) + ": " + ours.name + " | " + theirs.name + " " +
                             theirs.operands_text;
        }
    };
    if (ours.instruction != theirs.instruction) {
        note(ours.instruction ? "only jov decodes " + ours.name
                              : "only objdump decodes " + theirs.name);
        return;
    }
    // Neither side decodes the opcode, which is agreement; the lengths are not compared.
    if (!ours.instruction) return;
    if (ours.address_wrong) note("address wrong " + ours.name);
    // With different lengths the two sides have read different words as operands, so the
    // comparison ends here and one cause does not show up under several classes.
    if (ours.length != theirs.length) {
        note("length " + ours.name + " " + theirs.name);
        return;
    }
    // Mnemonic and size.
    const size_t dot = ours.name.find('.');
    std::string base = lower(ours.name.substr(0, dot));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    const char size = char(std::tolower(ours.name[dot + 1]));
    const std::string& m = theirs.name;
    // objdump joins the size to the name, so MOVE.L is "movel", and it writes the short branches
    // with 's': BEQ.B is "beqs".
    if (m == base + size || (size == 'b' && m == base + 's')) {
        // the same
    } else if (m == base) {
        note("size where objdump shows none");
    } else if (!m.empty() && m.back() == size && m.size() > 1) {
        // Only the name differs, so the size is left out and all sizes share one class: ADD.L
        // against "addql" gives "name ADD for addq".
        note("name " + ours.name.substr(0, dot) + " for " + m.substr(0, m.size() - 1));
    } else {
        note("name " + ours.name + " for " + m);
    }
    const opcode_record& r = record_of(opcode);
    const bool branch = r.mnemonic == mn_Bcc || r.mnemonic == mn_BSR || r.mnemonic == mn_DBcc;
    std::vector<std::string> mine = ours.operands, their;
    const std::vector<std::string> texts = split_operands(theirs.operands_text);
    // objdump writes "(n)" for (d16,An) in decimal and for a full-format index with the
    // index suppressed in hex: ours at the same place, or ours at all, tells which.
    bool any_indexed = false, any_d16 = false;
    for (const std::string& o : mine) {
        any_indexed = any_indexed || o.rfind("x(", 0) == 0;
        any_d16 = any_d16 || o.rfind("d16:", 0) == 0 || o.rfind("pc:", 0) == 0;
    }
    for (size_t i = 0; i < texts.size(); i++) {
        // This guess serves only when the two sides have different numbers of operands. With equal
        // numbers, our operand at the same place decides.
        bool indexed = any_indexed && !any_d16;
        if (texts.size() == mine.size()) {
            if (mine[i].rfind("x(", 0) == 0) indexed = true;
            if (mine[i].rfind("d16:", 0) == 0 || mine[i].rfind("pc:", 0) == 0) indexed = false;
        }
        const bool target = branch && i + 1 == texts.size();
        std::string o = mit_operand(texts[i], slot, 0xFFFFFFFF, target, indexed);
        // Immediates compare in the width ours prints: the narrowest that ours has.
        if (!target && o[0] == '#') {
            // v keeps the full value while both masks are tried. A byte listed as "#a5" against
            // "#-91", which is ffffffa5, matches after the mask FF, and o takes our spelling. If
            // neither mask gives one of our operands, o stays at 32 bits.
            const uint32_t v = uint32_t(strtoul(o.c_str() + 1, nullptr, 16));
            for (uint32_t mask : {0xFFu, 0xFFFFu})
                for (const std::string& m : mine)
                    if (m == "#" + hex32(v & mask)) o = m;
        }
        their.push_back(o);
    }
    // The full format names its index also when the index is suppressed: the same
    // operand otherwise.
    for (std::string& b : their) {
        // The search starts after "x(", so cb is the comma behind the base. For "x(a0,-,12345,0)"
        // and our "x(a0,d3.l*1,12345,0)" the base and everything after the index agree; the
        // difference is noted as a class of its own, and b takes our text so that it is not
        // reported a second time.
        const size_t cb = b.find(',', 2);
        if (b.rfind("x(", 0) != 0 || cb == std::string::npos || b.compare(cb, 3, ",-,") != 0)
            continue;
        for (const std::string& a : mine) {
            const size_t ca = a.find(',', 2);
            if (a.rfind("x(", 0) == 0 && ca != std::string::npos &&
                a.substr(0, ca) == b.substr(0, cb) &&
                a.substr(a.find(',', ca + 1)) == b.substr(cb + 2)) {
                note("index named though suppressed");
                b = a;
                break;
            }
        }
    }
    if (mine != their) {
        std::string both;
        for (const std::string& o : mine) both += " " + o;
        both += " |";
        for (const std::string& o : their) both += " " + o;
        // This must be built exactly as note builds its key, or the operand text would be stored
        // under a class that is never counted.
        const std::string key = std::string(run) + " operands " + ours.name.substr(0, dot) + ": " +
                                shapes(mine, their);
        if (!examples.count(key)) examples[key] = "[" + both + " ] ";
        note("operands " + ours.name.substr(0, dot) + ": " + shapes(mine, their));
    }
}

std::map<std::string, int> read_expected(const std::string& path) {
    std::map<std::string, int> expected;
    // A list that cannot be opened gives an empty map, so every class found is then reported as
    // not listed.
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return expected;
    char buf[512];
    while (fgets(buf, sizeof buf, f)) {
        std::string line(buf);
        if (line.empty() || line[0] == '#' || line[0] == '\n') continue;
        // class TAB count TAB reason
        const size_t t1 = line.find('\t');
        const size_t t2 = line.find('\t', t1 + 1);
        if (t1 == std::string::npos) continue;
        // Only the class name and the count are used; the reason is for the reader. The name must
        // match the text of note exactly, with the run in front. If a class is listed twice, the
        // later count holds.
        expected[line.substr(0, t1)] = std::atoi(line.substr(t1 + 1, t2 - t1 - 1).c_str());
    }
    fclose(f);
    return expected;
}

bool have_objdump() {
    // Only these two directories are looked at, although posix_spawnp later searches PATH, so the
    // test is skipped when objdump is installed elsewhere.
    return access("/usr/bin/m68k-linux-gnu-objdump", X_OK) == 0 ||
           access("/usr/local/bin/m68k-linux-gnu-objdump", X_OK) == 0;
}

TEST(DisasmObjdump, EveryOpcodeAgreesButForTheListedClasses) {
    if (!have_objdump()) GTEST_SKIP() << "m68k-linux-gnu-objdump is missing (scripts/setup.sh)";
    harness_config config;
    // Level 2 is the 68020, matching the m68k:68020 that objdump is given. Setup has to come
    // first, because slot_words and has_indexed_operand read the handler table and list_ours
    // writes to chip memory.
    config.cpu_level = 2;
    std::string error;
    static const uint8_t stop[] = {0x4E, 0x72, 0x27, 0x00};
    ASSERT_TRUE(harness_setup_bytes(config, stop, sizeof stop, error)) << error;
    cpu_flags = {0, 0, 0, 0, 0};

    temp_dir dir;
    std::map<std::string, int> classes;
    std::map<std::string, std::string> examples;
    for (index_format format : {index_format::brief, index_format::full}) {
        std::vector<uint32_t> opcodes;
        for (uint32_t op = 0; op < 65536; op++)
            if (format == index_format::brief || has_indexed_operand(op)) opcodes.push_back(op);
        // The brief run has all 65536 opcodes and so an image of 4 MB. There the slot index equals
        // the opcode, so 4E71 lies at 0x139C40; in the full run it is only the position in
        // opcodes.
        std::vector<uint8_t> image(opcodes.size() * slot_size);
        std::vector<std::vector<uint16_t>> slots;
        for (size_t i = 0; i < opcodes.size(); i++) {
            // The words are kept, because list_ours later lists the very same ones that objdump
            // read from the image.
            slots.push_back(slot_words(opcodes[i], format));
            for (size_t k = 0; k < slots[i].size(); k++)
                do_put_mem_word(&image[i * slot_size + 2 * k], slots[i][k]);
        }
        const std::string path = dir.path +
                                 (format == index_format::brief ? "/brief.bin" : "/full.bin");
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(image.data(), 1, image.size(), f), image.size());
        fclose(f);
        std::vector<dumped> theirs;
        ASSERT_TRUE(run_objdump(path, opcodes.size(), theirs, error)) << error;
        const char* run = format == index_format::brief ? "brief" : "full";
        for (size_t i = 0; i < opcodes.size(); i++) {
            // The disassembler lists every slot at 0x10000 while objdump sees it at i * 64; each
            // side subtracts its own base, which is why compare_slot is given the image address.
            const listed ours = list_ours(opcodes[i], slots[i]);
            compare_slot(opcodes[i], ours, theirs[i], uint32_t(i * slot_size), run, classes,
                         examples);
        }
    }

    const std::map<std::string, int> expected = read_expected(
        std::string(JOV_SOURCE_DIR) + "/tests/disasm_objdump_differences.txt");
    std::string report;
    // A listed class with another count is reported as well as a new one, so neither more nor
    // fewer differences pass unnoticed. Each report line begins with class, tab and count, the
    // layout that read_expected parses.
    for (const auto& [name, count] : classes) {
        const auto it = expected.find(name);
        if (it == expected.end() || it->second != count)
            report += name + "\t" + std::to_string(count) + "\t(listed: " +
                      (it == expected.end() ? std::string("no") : std::to_string(it->second)) +
                      ") e.g. " + examples[name] + "\n";
    }
    // A listed class that no longer occurs also fails the test, so the list has to be updated when
    // a difference disappears.
    for (const auto& [name, count] : expected)
        if (!classes.count(name)) report += name + "\t0\t(listed: " + std::to_string(count) + ")\n";
    EXPECT_TRUE(report.empty())
        << "classes of differences that the list does not hold as counted:\n"
        << report;
}

}  // namespace
