// Conditions and relative flow: Bcc and BRA, BSR, DBcc, Scc, TRAPcc.
// Each handler is generated for one fixed condition; relative branches go through
// branch_relative, which stays on pc_host inside the current host block and
// translates the target through the bank table when it leaves the block.
#include "gen/families.h"

namespace {

// "B" + "EQ" and the like, for comments.
std::string with_condition(const char* prefix, int cc) {
    std::string name = prefix;
    name.append(condition_name(cc));
    return name;
}

// Expression of the branch displacement plus 2 (the displacement counts from the
// word after the opcode), by the form: 8-bit in the opcode, 16-bit or 32-bit word.
std::string branch_offset(handler_writer& w) {
    switch (w.op.smode) {
    case immi: return "int32_t(uint32_t(int8_t(opcode)) + 2u)";
    case imm1: return "int32_t(" + sext16(w.next_word()) + " + 2u)";
    default: return "int32_t(" + w.next_long() + " + 2u)";
    }
}

// Bytes of the instruction after the opcode, by the form.
int branch_extension(const op_info& op) { return op.smode == immi ? 0 : op.smode == imm1 ? 2 : 4; }

void emit_bcc(handler_writer& w) {
    int cc = w.op.cond;
    w.comment(cc == 0 ? std::string("BRA") : with_condition("B", cc));
    if (cc != 0) {
        w.open("if (!(" + condition_expr(cc) + "))");
        w.line("cpu_regs.pc_host += " + std::to_string(2 + branch_extension(w.op)) + ";");
        w.line("return;");
        w.close();
    }
    w.line("branch_relative(" + branch_offset(w) + ");");
    w.flow_done();
}

void emit_bsr(handler_writer& w) {
    int length = 2 + branch_extension(w.op);
    w.line("uint32_t sp = m68k_areg(7) - 4;");
    w.line("m68k_areg(7) = sp;");
    w.line("put_long(sp, m68k_getpc() + " + std::to_string(length) + ");");
    w.line("branch_relative(" + branch_offset(w) + ");");
    w.flow_done();
}

// DBcc Dn,disp: condition true ends the loop; else the low word of Dn counts down
// and the branch is taken unless it was 0.
void emit_dbcc(handler_writer& w) {
    int cc = w.op.cond;
    w.comment(with_condition("DB", cc));
    if (cc == 0) {  // DBT: always falls through, 4 bytes
        w.skip(2);
        return;
    }
    operand counter = source_operand(w.op, 2);
    declare_register(w, counter);
    if (cc != 1) {
        w.open("if (" + condition_expr(cc) + ")");
        w.line("cpu_regs.pc_host += 4;");
        w.line("return;");
        w.close();
    }
    // A low word of 0 becomes 0xFFFF and ends the loop; any other low word counts
    // down without a borrow into the upper word.
    std::string reg = data_register(counter);
    w.line("uint32_t count = " + reg + ";");
    w.open("if ((count & 0xffffu) == 0)");
    w.line(reg + " = count | 0xffffu;");
    w.line("cpu_regs.pc_host += 4;");
    w.line("return;");
    w.close();
    w.line(reg + " = count - 1;");
    w.line("branch_relative(int32_t(" + sext16("get_iword(2)") + " + 2u));");
    w.flow_done();
}

void emit_scc(handler_writer& w) {
    int cc = w.op.cond;
    w.comment(with_condition("S", cc));
    operand dst = source_operand(w.op, 1);  // the pattern's only operand
    dst.prefix = "dst";
    begin_write(w, dst);
    std::string value = "0u";
    if (cc == 0) value = "0xffu";
    else if (cc != 1) value = "(" + condition_expr(cc).append(" ? 0xffu : 0u)");
    write_value(w, dst, value);
}

// TRAPcc: a true condition raises vector 7 with the next instruction as the
// stacked PC and the instruction's own address in the frame's address field (so an
// exception routine ending in RTE goes on after the TRAPcc). The operand is never read.
void emit_trapcc(handler_writer& w) {
    int cc = w.op.cond;
    w.comment(with_condition("TRAP", cc));
    int length = w.op.smode == imm1 ? 4 : w.op.smode == imm2 ? 6 : 2;
    if (cc == 1) {
        w.line("cpu_regs.pc_host += " + std::to_string(length) + ";");
        w.flow_done();
        return;
    }
    w.line("uint32_t oldpc = m68k_getpc();");
    w.line("cpu_regs.pc_host += " + std::to_string(length) + ";");
    if (cc == 0) {
        w.line("m68k_exception(7, oldpc);");
    } else {
        w.line("if (" + condition_expr(cc) + ") m68k_exception(7, oldpc);");
    }
    w.flow_done();
}

const family_entry entries[] = {
    {mn_Bcc, nullptr, emit_bcc}, {mn_BSR, nullptr, emit_bsr},       {mn_DBcc, nullptr, emit_dbcc},
    {mn_Scc, nullptr, emit_scc}, {mn_TRAPcc, nullptr, emit_trapcc},
};

}  // namespace

extern const family family_branch{"branch", entries};
