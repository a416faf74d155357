// MULL and DIVL (MULU.L, MULS.L, DIVU.L, DIVS.L, DIVUL.L, DIVSL.L): the handlers
// fetch the extension word and the 32-bit source, move pc_host past the whole
// instruction and leave the arithmetic, the flags and the zero-divide exception to
// m68k_mull and m68k_divl.
//
// In op_info the first operand is the extension word (#1), the second the source.
#include "gen/families.h"

namespace {

void emit_long_muldiv(handler_writer& w, bool divide) {
    // The address of the extension word: the instruction-address field of a
    // zero-divide frame. Taken before an indexed source moves pc_host.
    if (divide) w.line("uint32_t oldpc = m68k_getpc() + 2;");
    w.line("uint32_t ext = " + w.next_word() + ";");
    operand src = dest_operand(w.op, 4);
    src.prefix = "src";
    read_operand(w, src, "src");
    w.advance_now();
    w.stream = 0;
    if (divide) w.line("m68k_divl(opcode, src, ext, oldpc);");
    else w.line("m68k_mull(opcode, src, ext);");
    w.flow_done();
}

void emit_mull(handler_writer& w) { emit_long_muldiv(w, false); }
void emit_divl(handler_writer& w) { emit_long_muldiv(w, true); }

const family_entry entries[] = {
    {mn_MULL, nullptr, emit_mull},
    {mn_DIVL, nullptr, emit_divl},
};

}  // namespace

extern const family family_mull{"mull", entries};
