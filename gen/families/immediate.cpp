// The immediates of line 0: ORI, ANDI, SUBI, ADDI, EORI, CMPI over their destination
// modes, and ORI, ANDI, EORI to CCR and to SR.
#include "gen/families.h"
#include "gen/families/two_operand.h"

namespace {

bool immediate_line(const op_info& op) { return op.opcode >> 12 == 0; }

void emit_ori(handler_writer& w) { emit_two_operand(w, two_op::or_); }
void emit_andi(handler_writer& w) { emit_two_operand(w, two_op::and_); }
void emit_eori(handler_writer& w) { emit_two_operand(w, two_op::eor); }
void emit_addi(handler_writer& w) { emit_two_operand(w, two_op::add); }
void emit_subi(handler_writer& w) { emit_two_operand(w, two_op::sub); }
void emit_cmpi(handler_writer& w) { emit_two_operand(w, two_op::cmp); }

// To CCR (byte size) the immediate's low byte meets the low byte of SR only: ANDI
// extends it with ones, so the system byte never changes. To SR (word size, the
// privilege test comes first) the whole word. Both unpack through flags_from_sr, which
// swaps stacks, asks for an interrupt check and re-evaluates tracing.
void emit_status(handler_writer& w, char op) {
    std::string imm = w.next_word();
    bool ccr = w.op.size == 0;
    std::string value;
    if (op == '&') value = ccr ? "((" + imm + " & 0xffu) | 0xff00u)" : imm;
    else value = ccr ? "(" + imm + " & 0xffu)" : imm;
    w.line("sr_from_flags();");
    w.line(std::string("cpu_regs.sr = uint16_t(cpu_regs.sr ") + op + " " + value + ");");
    w.line("flags_from_sr();");
}

void emit_orsr(handler_writer& w) { emit_status(w, '|'); }
void emit_andsr(handler_writer& w) { emit_status(w, '&'); }
void emit_eorsr(handler_writer& w) { emit_status(w, '^'); }

const family_entry entries[] = {
    {mn_OR, immediate_line, emit_ori},   {mn_AND, immediate_line, emit_andi},
    {mn_EOR, immediate_line, emit_eori}, {mn_ADD, immediate_line, emit_addi},
    {mn_SUB, immediate_line, emit_subi}, {mn_CMP, immediate_line, emit_cmpi},
    {mn_ORSR, nullptr, emit_orsr},       {mn_ANDSR, nullptr, emit_andsr},
    {mn_EORSR, nullptr, emit_eorsr},
};

}  // namespace

extern const family family_immediate{"immediate", entries};
