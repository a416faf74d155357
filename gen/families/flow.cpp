// Program flow: LEA, PEA, JMP, JSR, RTS, RTD, RTR, LINK, UNLK, TRAP, TRAPV, CHK,
// BKPT, NOP. Absolute jumps go through set_pc (bank translation of the target).
#include "gen/families.h"

namespace {

// Pushes a long expression on the active stack.
void push_long(handler_writer& w, const std::string& value) {
    w.line("uint32_t sp = m68k_areg(7) - 4;");
    w.line("m68k_areg(7) = sp;");
    w.line("put_long(sp, " + value + ");");
}

void emit_lea(handler_writer& w) {
    operand src = source_operand(w.op, 4);
    operand dst = dest_operand(w.op, 4);
    compute_address(w, src);
    write_value(w, dst, src.addr);
}

void emit_pea(handler_writer& w) {
    operand src = source_operand(w.op, 4);
    compute_address(w, src);
    push_long(w, src.addr);
}

void emit_jmp(handler_writer& w) {
    operand src = source_operand(w.op, 4);
    compute_address(w, src);
    w.line("set_pc(" + src.addr + ");");
    w.flow_done();
}

// The return address is the address after the whole instruction, indexed
// extension words included.
void emit_jsr(handler_writer& w) {
    operand src = source_operand(w.op, 4);
    compute_address(w, src);
    push_long(w, w.stream_pc());
    w.line("set_pc(" + src.addr + ");");
    w.flow_done();
}

void emit_rts(handler_writer& w) {
    w.line("uint32_t sp = m68k_areg(7);");
    w.line("uint32_t target = get_long(sp);");
    w.line("m68k_areg(7) = sp + 4;");
    w.line("set_pc(target);");
    w.flow_done();
}

void emit_rtd(handler_writer& w) {
    w.line("uint32_t sp = m68k_areg(7);");
    w.line("uint32_t target = get_long(sp);");
    w.line("m68k_areg(7) = sp + 4 + " + sext16(w.next_word()) + ";");
    w.line("set_pc(target);");
    w.flow_done();
}

// RTR: the popped word replaces only the condition codes; the system byte stays.
void emit_rtr(handler_writer& w) {
    w.line("sr_from_flags();");
    w.line("uint32_t sp = m68k_areg(7);");
    w.line("uint16_t ccr = uint16_t(get_word(sp));");
    w.line("uint32_t target = get_long(sp + 2);");
    w.line("m68k_areg(7) = sp + 6;");
    w.line("cpu_regs.sr = uint16_t((cpu_regs.sr & 0xff00u) | (ccr & 0xffu));");
    w.line("set_pc(target);");
    w.line("flags_from_sr();");
    w.flow_done();
}

// LINK An,#d: the register is stored after the decrement (LINK A7 stores the new A7).
void emit_link(handler_writer& w) {
    operand reg = source_operand(w.op, 4);
    operand disp = dest_operand(w.op, 4);
    declare_register(w, reg);
    std::string displacement = disp.mode == imm1 ? sext16(w.next_word()) : w.next_long();
    w.line("uint32_t sp = m68k_areg(7) - 4;");
    w.line("m68k_areg(7) = sp;");
    w.line("put_long(sp, " + address_register(reg) + ");");
    w.line(address_register(reg) + " = sp;");
    w.line("m68k_areg(7) = sp + " + displacement + ";");
}

void emit_unlk(handler_writer& w) {
    operand reg = source_operand(w.op, 4);
    declare_register(w, reg);
    w.line("uint32_t sp = " + address_register(reg) + ";");
    w.line("uint32_t value = get_long(sp);");
    w.line("m68k_areg(7) = sp + 4;");
    w.line(address_register(reg) + " = value;");
}

void emit_nop(handler_writer&) {}

void emit_trap(handler_writer& w) {
    w.line("cpu_regs.pc_host += 2;");
    w.line("m68k_exception(32 + (opcode & 15), 0);");
    w.flow_done();
}

void emit_trapv(handler_writer& w) {
    w.line("cpu_regs.pc_host += 2;");
    w.line("if (cpu_flags.v) m68k_exception(7, m68k_getpc());");
    w.flow_done();
}

// CHK <ea>,Dn: the bound and Dn compare as signed numbers of the size. Out of
// bounds raises vector 6 with the next instruction as the stacked PC (so an
// exception routine ending in RTE goes on after the CHK) and the instruction's own
// address in the frame's address field. Only N changes.
void emit_chk(handler_writer& w) {
    int bytes = w.op.size_bytes();
    operand bound = source_operand(w.op, bytes);
    operand reg = dest_operand(w.op, bytes);
    w.line("uint32_t oldpc = m68k_getpc();");
    read_operand(w, bound, "src");
    declare_register(w, reg);
    const char* s = stype(bytes);
    w.line(std::string(s) + " value = " + s + "(" + data_register(reg) + ");");
    w.open("if (value < 0)");
    w.line("cpu_flags.n = 1;");
    w.advance_now();
    w.line("m68k_exception(6, oldpc);");
    w.line("return;");
    w.close();
    w.open("if (value > " + std::string(s) + "(src))");
    w.line("cpu_flags.n = 0;");
    w.advance_now();
    w.line("m68k_exception(6, oldpc);");
    w.line("return;");
    w.close();
}

// BKPT (and other instructions run as illegal ones): past the word, then the
// illegal-instruction path.
void emit_bkpt(handler_writer& w) {
    w.line("cpu_regs.pc_host += 2;");
    w.line("illegal_opcode(opcode);");
    w.flow_done();
}

const family_entry entries[] = {
    {mn_LEA, nullptr, emit_lea}, {mn_PEA, nullptr, emit_pea},   {mn_JMP, nullptr, emit_jmp},
    {mn_JSR, nullptr, emit_jsr}, {mn_RTS, nullptr, emit_rts},   {mn_RTD, nullptr, emit_rtd},
    {mn_RTR, nullptr, emit_rtr}, {mn_LINK, nullptr, emit_link}, {mn_UNLK, nullptr, emit_unlk},
    {mn_NOP, nullptr, emit_nop}, {mn_TRAP, nullptr, emit_trap}, {mn_TRAPV, nullptr, emit_trapv},
    {mn_CHK, nullptr, emit_chk}, {mn_BKPT, nullptr, emit_bkpt},
};

}  // namespace

extern const family family_flow{"flow", entries};
