// The compatible 68000 set (op_XXXX_c): the relative branches of lines 5 and 6,
// Bcc, BRA, BSR and DBcc. A displacement word comes from the prefetch. A taken
// branch tests its displacement for bit 0 (an odd target raises the address error
// before anything changes; BSR pushes nothing then), moves the PC with
// branch_relative, which re-translates the target through the bank table when it
// leaves the current host block, and reloads the prefetch at the target. A branch
// that is not taken, and a DBcc that falls through, refill past the instruction.
#include <string>

#include "gen/families.h"

namespace {

bool compat_slot(const op_info& op) { return op.opcode >> 12 == 5 || op.opcode >> 12 == 6; }

// The displacement into `uint32_t disp`, by the form: the opcode's low byte, word 1
// (the prefetch), or words 1 and 2 of BSR's 32-bit form.
void displacement(handler_writer& w) {
    switch (w.op.smode) {
    case immi: w.line("uint32_t disp = uint32_t(int32_t(int8_t(opcode)));"); break;
    case imm1: w.line("uint32_t disp = " + sext16(w.next_word()) + ";"); break;
    default: w.line("uint32_t disp = " + w.next_long() + ";"); break;
    }
}

// An odd displacement: the address error with the target, fault PC after the opcode.
void odd_target(handler_writer& w, const std::string& fault_address) {
    w.open("if (disp & 1)");
    w.line("raise_address_error(" + fault_address + ", opcode, 0);");
    w.line("return;");
    w.close();
}

void take_branch(handler_writer& w) {
    w.line("branch_relative(int32_t(disp + 2u));");
    w.line("refill_prefetch();");
    w.flow_done();
}

// Length of the instruction, by the displacement form.
int branch_length(const op_info& op) { return op.smode == immi ? 2 : op.smode == imm1 ? 4 : 6; }

void not_taken(handler_writer& w, int length) {
    w.open("if (!(" + condition_expr(w.op.cond) + "))");
    w.line("refill_prefetch(" + std::to_string(length) + ");");
    w.line("return;");
    w.close();
}

void emit_bcc(handler_writer& w) {
    const int cc = w.op.cond;
    w.comment(cc == 0 ? std::string("BRA") : std::string("B") + condition_name(cc));
    if (w.op.smode == imm2) {
        // Displacement byte 0xFF: a 2-byte branch by -1, always to an odd target. The
        // frame records the target + 2 and the PC + 4.
        if (cc != 0) not_taken(w, 2);
        w.line("raise_address_error(m68k_getpc() + 3, opcode, 1);");
        w.flow_done();
        return;
    }
    if (cc != 0) not_taken(w, branch_length(w.op));
    displacement(w);
    odd_target(w, "m68k_getpc() + 2 + disp");
    take_branch(w);
}

// BSR: the odd test before the push; the push is one long write at A7 - 4, A7 itself
// is not tested. The 0xFF form takes a 32-bit displacement and returns to PC + 6.
void emit_bsr(handler_writer& w) {
    displacement(w);
    odd_target(w, "m68k_getpc() + 2 + disp");
    w.line("uint32_t sp = m68k_areg(7) - 4;");
    w.line("m68k_areg(7) = sp;");
    w.line("put_long(sp, m68k_getpc() + " + std::to_string(branch_length(w.op)) + ");");
    take_branch(w);
}

// DBcc Dn,disp: a true condition falls through with the counter untouched; else the
// low word counts down (0 wraps to 0xFFFF and falls through). An odd displacement
// then raises the address error with the target + 2, keeping the decremented counter.
void emit_dbcc(handler_writer& w) {
    const int cc = w.op.cond;
    w.comment(std::string("DB") + condition_name(cc));
    if (cc == 0) {  // DBT: always falls through
        w.skip(2);
        return;
    }
    operand counter = source_operand(w.op, 2);
    declare_register(w, counter);
    if (cc != 1) {
        w.open("if (" + condition_expr(cc) + ")");
        w.line("refill_prefetch(4);");
        w.line("return;");
        w.close();
    }
    const std::string reg = data_register(counter);
    w.line("uint32_t count = " + reg + ";");
    w.open("if ((count & 0xffffu) == 0)");
    w.line(reg + " = count | 0xffffu;");
    w.line("refill_prefetch(4);");
    w.line("return;");
    w.close();
    w.line(reg + " = count - 1;");
    w.line("uint32_t disp = " + sext16(w.next_word()) + ";");
    odd_target(w, "m68k_getpc() + 4 + disp");
    take_branch(w);
}

const family_entry entries[] = {
    {mn_Bcc, compat_slot, emit_bcc, handler_set::compat},
    {mn_BSR, compat_slot, emit_bsr, handler_set::compat},
    {mn_DBcc, compat_slot, emit_dbcc, handler_set::compat},
};

}  // namespace

extern const family family_compat_branch{"compat_branch", entries};
