// Logic of lines 8, B and C: OR and AND in both directions, EOR from a data
// register, and EXG. The immediate forms of line 0 are in families/immediate.cpp.
#include "gen/families.h"
#include "gen/families/two_operand.h"

namespace {

bool not_immediate_line(const op_info& op) { return op.opcode >> 12 != 0; }

void emit_or(handler_writer& w) { emit_two_operand(w, two_op::or_); }
void emit_and(handler_writer& w) { emit_two_operand(w, two_op::and_); }
void emit_eor(handler_writer& w) { emit_two_operand(w, two_op::eor); }

// EXG Dx,Dy / Ax,Ay / Dx,Ay: the whole registers change places; no flags.
void emit_exg(handler_writer& w) {
    operand first = source_operand(w.op, 4);
    operand second = dest_operand(w.op, 4);
    declare_register(w, first);
    declare_register(w, second);
    std::string a = first.mode == Dreg ? data_register(first) : address_register(first);
    std::string b = second.mode == Dreg ? data_register(second) : address_register(second);
    w.line("uint32_t tmp = " + a + ";");
    w.line(a + " = " + b + ";");
    w.line(b + " = tmp;");
}

const family_entry entries[] = {
    {mn_OR, not_immediate_line, emit_or},
    {mn_AND, not_immediate_line, emit_and},
    {mn_EOR, not_immediate_line, emit_eor},
    {mn_EXG, nullptr, emit_exg},
};

}  // namespace

extern const family family_logic{"logic", entries};
