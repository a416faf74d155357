// The 68020 additions to line 0: CMP2 and CHK2, CAS and CAS2, MOVES, and CALLM and
// RTM (which take the illegal-instruction path).
//
// In op_info the first operand is the instruction's extension word (#1, #2 for
// CAS2), the second the memory operand.
#include "gen/families.h"

namespace {

std::string sign_extend(int bytes, const std::string& x) {
    return "int32_t(" + std::string(stype(bytes)) + "(" + x + "))";
}

std::string read_at(int bytes, const std::string& addr) {
    return bytes == 1   ? "get_byte(" + addr + ")"
           : bytes == 2 ? "get_word(" + addr + ")"
                        : "get_long(" + addr + ")";
}

std::string write_at(int bytes, const std::string& addr, const std::string& value) {
    return std::string(bytes == 1   ? "put_byte("
                       : bytes == 2 ? "put_word("
                                    : "put_long(") +
           addr + ", " + value + ");";
}

// Statement that loads a value of the size into the low bits of data register `reg`.
std::string load_low(int bytes, const std::string& reg, const std::string& value) {
    if (bytes == 4) return reg + " = " + value + ";";
    return reg + " = (" + reg + " & " + (bytes == 1 ? "~0xffu" : "~0xffffu") + ") | " + value + ";";
}

// CMP2 and CHK2 (bit 11 of the extension word): the value against the pair of
// signed bounds at the address, lower bound first. A data register contributes its
// low byte or word sign-extended, an address register always all 32 bits. Out of
// bounds, CHK2 raises vector 6 with the address of the next instruction stacked (so
// that an RTE from the handler goes on after the CHK2) and its own address in the
// frame's address field, as CHK does.
void emit_chk2(handler_writer& w) {
    const int bytes = w.op.size_bytes();
    operand mem = dest_operand(w.op, bytes);
    w.line("uint32_t oldpc = m68k_getpc();");
    w.line("uint32_t ext = " + w.next_word() + ";");
    compute_address(w, mem);
    w.line("int32_t lower = " + sign_extend(bytes, read_at(bytes, mem.addr)) + ";");
    w.line("int32_t upper = " +
           sign_extend(bytes, read_at(bytes, mem.addr + " + " + std::to_string(bytes))) + ";");
    w.line("uint32_t reg = cpu_regs.regs[ext >> 12];");
    if (bytes == 4) w.line("int32_t value = int32_t(reg);");
    else
        w.line("int32_t value = (ext & 0x8000u) ? int32_t(reg) : " + sign_extend(bytes, "reg") +
               ";");
    w.line("cpu_flags.z = value == lower || value == upper;");
    w.line("cpu_flags.c = value < lower || value > upper;");
    w.open("if (cpu_flags.c && (ext & 0x800u))");
    w.advance_now();
    w.line("m68k_exception(6, oldpc);");
    w.line("return;");
    w.close();
}

// CAS Dc,Du,<ea>: compare the operand with Dc (compare rule, X unchanged); equal
// writes Du, else the operand goes into Dc. One read and one separate write.
void emit_cas(handler_writer& w) {
    const int bytes = w.op.size_bytes();
    const char* t = utype(bytes);
    operand mem = dest_operand(w.op, bytes);
    w.line("uint32_t ext = " + w.next_word() + ";");
    read_operand(w, mem, "dst");
    w.line(std::string(t) + " cmp = " + t + "(m68k_dreg(ext & 7));");
    w.line(std::string(t) + " res = " + t + "(dst - cmp);");
    flags_cmp(w, bytes, "cmp", "dst", "res");
    w.open("if (cpu_flags.z)");
    write_value(w, mem, std::string(t) + "(m68k_dreg((ext >> 6) & 7))");
    w.orelse();
    w.line(load_low(bytes, "m68k_dreg(ext & 7)", "dst"));
    w.close();
}

// CAS2 Dc1:Dc2,Du1:Du2,(Rn1):(Rn2): both operands are read first; the second pair
// is compared only when the first is equal. Both equal: Du1 and Du2 are written,
// else both operands are loaded into Dc1 and then Dc2.
void emit_cas2(handler_writer& w) {
    const int bytes = w.op.size_bytes();
    const char* t = utype(bytes);
    w.line("uint32_t ext1 = " + w.next_word() + ";");
    w.line("uint32_t ext2 = " + w.next_word() + ";");
    w.line("uint32_t addr1 = cpu_regs.regs[ext1 >> 12];");
    w.line("uint32_t addr2 = cpu_regs.regs[ext2 >> 12];");
    w.line(std::string(t) + " dst1 = " + t + "(" + read_at(bytes, "addr1") + ");");
    w.line(std::string(t) + " dst2 = " + t + "(" + read_at(bytes, "addr2") + ");");
    w.line(std::string(t) + " cmp1 = " + t + "(m68k_dreg(ext1 & 7));");
    w.line(std::string(t) + " res1 = " + t + "(dst1 - cmp1);");
    flags_cmp(w, bytes, "cmp1", "dst1", "res1");
    w.open("if (cpu_flags.z)");
    w.line(std::string(t) + " cmp2 = " + t + "(m68k_dreg(ext2 & 7));");
    w.line(std::string(t) + " res2 = " + t + "(dst2 - cmp2);");
    flags_cmp(w, bytes, "cmp2", "dst2", "res2");
    w.close();
    w.open("if (cpu_flags.z)");
    w.line(write_at(bytes, "addr1", std::string(t) + "(m68k_dreg((ext1 >> 6) & 7))"));
    w.line(write_at(bytes, "addr2", std::string(t) + "(m68k_dreg((ext2 >> 6) & 7))"));
    w.orelse();
    w.line(load_low(bytes, "m68k_dreg(ext1 & 7)", "dst1"));
    w.line(load_low(bytes, "m68k_dreg(ext2 & 7)", "dst2"));
    w.close();
}

// MOVES: a privileged move through the ordinary bank table (the function codes of
// SFC and DFC play no part). Register to memory takes the register before the
// address register is updated; memory to an address register sign-extends.
void emit_moves(handler_writer& w) {
    const int bytes = w.op.size_bytes();
    const char* t = utype(bytes);
    operand mem = dest_operand(w.op, bytes);
    w.line("uint32_t ext = " + w.next_word() + ";");
    compute_address(w, mem);
    w.open("if (ext & 0x800u)");
    w.line(std::string(t) + " value = " + t + "(cpu_regs.regs[ext >> 12]);");
    update_register(w, mem);
    w.line(write_at(bytes, mem.addr, "value"));
    w.orelse();
    w.line(std::string(t) + " value = " + t + "(" + read_at(bytes, mem.addr) + ");");
    update_register(w, mem);
    w.open("if (ext & 0x8000u)");
    w.line("cpu_regs.regs[ext >> 12] = uint32_t(" + sign_extend(bytes, "value") + ");");
    w.orelse();
    w.line(load_low(bytes, "cpu_regs.regs[ext >> 12]", "value"));
    w.close();
    w.close();
}

// CALLM and RTM: past the opcode word, then the illegal-instruction path.
void emit_illegal_path(handler_writer& w) {
    w.line("cpu_regs.pc_host += 2;");
    w.line("illegal_opcode(opcode);");
    w.flow_done();
}

const family_entry entries[] = {
    {mn_CHK2, nullptr, emit_chk2},          {mn_CAS, nullptr, emit_cas},
    {mn_CAS2, nullptr, emit_cas2},          {mn_MOVES, nullptr, emit_moves},
    {mn_CALLM, nullptr, emit_illegal_path}, {mn_RTM, nullptr, emit_illegal_path},
};

}  // namespace

extern const family family_line0_020{"line0_020", entries};
