// The disassembler: prints instructions of emulated memory from the decoded opcode table
// (the table the dispatch table is built from), with the effective addresses that the
// operands give with the current registers and whether a condition holds with the
// current flags. Every word is read through the memory banks.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "cpu/dispatch.h"
#include "cpu/opcode_table.h"
#include "debugger/debugger.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"

// Turns words of emulated memory into text, one instruction per line. The listing loop fetches an
// opcode, looks up its record, and has the operand formatter print source, then destination. Both
// sides share one cursor, disasm_address: each fetch moves it on, so operands must be formatted in
// the order their extension words lie in memory, and a skipped or extra fetch would shift the rest
// of the listing. Addresses and conditions come from the registers and flags as they are now, so
// for instructions further on they hold only if nothing changes before they run.
uint32_t disasm_address;

namespace {

// Index of the record shown for opcodes without a handler.
constexpr uint32_t illegal_word = 0x4AFC;

uint32_t next_word() {
    // The mask keeps the value within 16 bits, because the caller uses it as a table index.
    const uint32_t w = get_word(disasm_address) & 0xFFFF;
    disasm_address += 2;
    return w;
}

uint32_t next_long() {
    const uint32_t l = get_long(disasm_address);
    disasm_address += 4;
    return l;
}

// Widens to 32 bits so that a plain unsigned addition also subtracts: $FFFE becomes $FFFFFFFE, and
// adding that to $1002 wraps to $1000.
uint32_t sign_word(uint32_t w) { return uint32_t(int32_t(int16_t(uint16_t(w)))); }
uint32_t sign_byte(uint32_t b) { return uint32_t(int32_t(int8_t(uint8_t(b)))); }

// Indexed operand (d8,An,Xn) or (d8,PC,Xn) and the 68020 full format; base is An or the
// address of the extension word.
void format_indexed(FILE* out, int reg, bool pc_relative) {
    // Taken before the fetch moves the cursor, since PC-relative operands count from the extension
    // word itself.
    const uint32_t ext_address = disasm_address;
    const uint32_t e = next_word();
    const int index_reg = int((e >> 12) & 7);
    const bool index_is_a = (e & 0x8000) != 0;
    const bool index_long = (e & 0x800) != 0;
    const int scale = int((e >> 9) & 3);
    uint32_t index = cpu_regs.regs[(index_is_a ? 8 : 0) + index_reg];
    // The sign extension must precede the scaling: a word index of $FFFF with scale 2 becomes
    // $FFFFFFFF, then $FFFFFFFC, which is -4.
    if (!index_long) index = sign_word(index);
    index <<= scale;
    const char index_letter = index_is_a ? 'A' : 'D';
    const char size_letter = index_long ? 'L' : 'W';
    const int factor = 1 << scale;
    uint32_t base = pc_relative ? ext_address : cpu_regs.regs[8 + reg];

    // Bit 8 clear selects the brief format, whose displacement is the low byte of this same word,
    // so nothing more is fetched.
    if (!(e & 0x100)) {
        const uint32_t disp = sign_byte(e & 0xFF);
        const uint32_t address = base + disp + index;
        if (pc_relative)
            fprintf(out, "(PC, %c%d.%c*%d, $%02" PRIx32 ") == $%08" PRIx32, index_letter, index_reg,
                    size_letter, factor, disp, address);
        else
            fprintf(out, "(A%d, %c%d.%c*%d, $%02" PRIx32 ") == $%08" PRIx32, reg, index_letter,
                    index_reg, size_letter, factor, disp, address);
        return;
    }

    char base_text[8] = "";
    if (pc_relative) snprintf(base_text, sizeof base_text, "PC, ");
    else snprintf(base_text, sizeof base_text, "A%d, ", reg & 7);
    // A suppressed base counts as zero and also disappears from the printed text.
    if (e & 0x80) {
        base = 0;
        base_text[0] = 0;
    }
    if (e & 0x40) index = 0;
    uint32_t base_disp = 0;
    // The base displacement precedes the outer one in memory, so this switch has to run first.
    // Selectors other than 2 and 3 fetch nothing and leave zero.
    switch ((e >> 4) & 3) {
    case 2: base_disp = sign_word(next_word()); break;
    case 3: base_disp = next_long(); break;
    default: break;
    }
    uint32_t outer_disp = 0;
    switch (e & 3) {
    case 2: outer_disp = sign_word(next_word()); break;
    case 3: outer_disp = next_long(); break;
    default: break;
    }
    uint32_t address = base + base_disp;
    // Bit 2 decides whether the index is added before or after the pointer is read. With base
    // $1000, displacement $10 and index 8, the long is read at $1018 when the bit is clear; when
    // it is set, it is read at $1010 and 8 is added to the result.
    if (!(e & 4)) address += index;
    // Any non-zero selector means memory indirect, including 1, which has no outer displacement.
    if (e & 3) address = get_long(address);
    if (e & 4) address += index;
    address += outer_disp;
    fprintf(out, "(%s%c%d.%c*%d+%" PRId32 ")+%" PRId32 " == $%08" PRIx32, base_text, index_letter,
            index_reg, size_letter, factor, int32_t(base_disp), int32_t(outer_disp), address);
}

// True when condition cc holds with the current integer flags.
bool condition_holds(uint32_t cc) {
    const int c = cpu_flags.c, z = cpu_flags.z, n = cpu_flags.n, v = cpu_flags.v;
    switch (cc & 15) {
    case 0: return true;
    case 1: return false;
    case 2: return !c && !z;
    case 3: return c || z;
    case 4: return !c;
    case 5: return c;
    case 6: return !z;
    case 7: return z;
    case 8: return !v;
    case 9: return v;
    case 10: return !n;
    case 11: return n;
    // Comparing N with V gives the signed result even after overflow: the byte comparison 127 -
    // (-1) yields $80 with N and V both set, so "greater or equal" holds.
    case 12: return n == v;
    case 13: return n != v;
    case 14: return !z && n == v;
    default: return z || n != v;
    }
}

}  // namespace

uint32_t format_effective_address(int reg, int mode, int size) {
    FILE* out = debugger_output;
    reg &= 0xFF;
    switch (mode) {
    case Dreg: fprintf(out, "D%d", reg & 7); return 0;
    case Areg: fprintf(out, "A%d", reg & 7); return 0;
    case Aind: fprintf(out, "(A%d)", reg & 7); return 0;
    case Aipi: fprintf(out, "(A%d)+", reg & 7); return 0;
    case Apdi: fprintf(out, "-(A%d)", reg & 7); return 0;
    case Ad16: {
        const uint32_t disp = next_word();
        fprintf(out, "(A%d,$%04" PRIx32 ") == $%08" PRIx32, reg & 7, disp,
                cpu_regs.regs[8 + (reg & 7)] + sign_word(disp));
        return 0;
    }
    case Ad8r: format_indexed(out, reg & 7, false); return 0;
    case absw: fprintf(out, "$%08" PRIx32, sign_word(next_word())); return 0;
    case absl: fprintf(out, "$%08" PRIx32, next_long()); return 0;
    case PC16: {
        // The displacement counts from its own extension word, so the address is saved before the
        // fetch.
        const uint32_t at = disasm_address;
        const uint32_t disp = next_word();
        fprintf(out, "(PC,$%04" PRIx32 ") == $%08" PRIx32, disp, at + sign_word(disp));
        return 0;
    }
    case PC8r: format_indexed(out, 0, true); return 0;
    case Immd:
        switch (size) {
        case 0: fprintf(out, "#$%02" PRIx32, next_word() & 0xFF); break;
        case 2: fprintf(out, "#$%08" PRIx32, next_long()); break;
        default: fprintf(out, "#$%04" PRIx32, next_word()); break;
        }
        return 0;
    case imm0: {
        // A byte immediate still occupies a whole word; only its low half counts.
        const uint32_t b = next_word() & 0xFF;
        fprintf(out, "#$%02" PRIx32, b);
        return sign_byte(b);
    }
    case imm1: {
        const uint32_t w = next_word();
        fprintf(out, "#$%04" PRIx32, w);
        return sign_word(w);
    }
    case imm2: {
        const uint32_t l = next_long();
        fprintf(out, "#$%08" PRIx32, l);
        return l;
    }
    case immi: {
        // The value sits in the opcode record's register field, so no extension word is fetched.
        const uint32_t v = sign_byte(uint32_t(reg));
        fprintf(out, "#$%08" PRIx32, v);
        return v;
    }
    default: fputs("?", out); return 0;
    }
}

void m68k_disassemble(uint32_t address, uint32_t* next, uint32_t lines) {
    FILE* out = debugger_output;
    disasm_address = address;
    // An interruption is noticed between lines, so a line once begun is finished.
    for (uint32_t line = 0; line < lines && !debugger_interrupted; line++) {
        const uint32_t a = disasm_address;
        fprintf(out, "%08" PRIx32 ": ", a);
        // Shows five raw words whatever the instruction's length, without moving the cursor; the
        // next line may therefore repeat some of them.
        for (uint32_t i = 0; i < 5; i++)
            fprintf(out, "%04" PRIx32 " ", get_word(a + 2 * i) & 0xFFFF);
        uint32_t opcode = next_word();
        // Only the opcode word has been consumed here, so after an illegal one the listing resumes
        // two bytes on. The raw words above still show the real value.
        if (!opcode_table || cpu_function_table[opcode] == illegal_opcode) opcode = illegal_word;
        const opcode_record& r = opcode_table
                                     ? opcode_table[opcode]
                                     : opcode_record{-1, 255, 255, -1, -1, 0, 255, 3u << 24};

        char name[16];
        snprintf(name, sizeof name, "%s", mnemonic_name(r.mnemonic));
        char* cc = strstr(name, "cc");
        // Overwrites exactly two letters, so the name keeps its length and terminator. The pointer
        // stays set and later marks the instruction as conditional.
        if (cc) memcpy(cc, condition_names[opcode_cond(r)], 2);
        fputs(name, out);
        static const char* const size_text[4] = {".B ", ".W ", ".L ", "   "};
        fputs(size_text[opcode_size(r)], out);

        // CALLM's argument count comes before the operand's extension words.
        uint32_t trailing = 0;
        const bool callm = r.mnemonic == mn_CALLM;
        const bool pack = r.mnemonic == mn_PACK || r.mnemonic == mn_UNPK;
        if (callm) trailing = next_word();

        uint32_t target = disasm_address;
        if (opcode_has_src(r)) {
            // Branch displacements count from here, before any extension word is fetched: a branch
            // at $1000 with byte displacement $FE gives $1002 - 2 = $1000.
            target = disasm_address;
            target += format_effective_address(r.sreg, int(opcode_smode(r)), int(opcode_size(r)));
        }
        if (opcode_has_src(r) && opcode_has_dst(r)) fputs(",", out);
        if (opcode_has_dst(r)) {
            // Replaces the source's result, so an instruction with a register source and a
            // displacement as destination counts from the displacement word.
            target = disasm_address;
            target += format_effective_address(r.dreg, int(opcode_dmode(r)), int(opcode_size(r)));
        }
        // PACK and UNPK carry their adjustment, CALLM its argument count.
        if (pack) trailing = next_word();
        if (pack || callm) fprintf(out, ",#$%04" PRIx32, trailing);

        if (cc) {
            fprintf(out, " == %08" PRIx32 " (%s)", target,
                    condition_holds(opcode_cond(r)) ? "TRUE" : "FALSE");
        } else if ((opcode >> 8) == 0x61) {
            fprintf(out, " == %08" PRIx32, target);
        }
        fputs("\n", out);
    }
    // After an interruption this is the first instruction not listed, so a later call can continue
    // there.
    if (next) *next = disasm_address;
}
