// Status register, USP and privileged control: MOVE from SR and CCR, MOVE to CCR
// and SR, MOVE USP, RESET, STOP, RTE and MOVEC. The generator puts the privilege
// test first in the privileged handlers.
//
// Every read of SR packs the flags first (sr_from_flags); every write stores the
// word in sr and unpacks it (flags_from_sr), which also switches the stack pointers
// and asks for an interrupt check.
#include "gen/families.h"

namespace {

// MOVE SR,<ea> (word pattern) and MOVE CCR,<ea> (byte pattern). Both move a word:
// (An)+ and -(An) step by 2 and memory gets one word write, the destination is not
// read. CCR is the low byte of SR zero-extended.
void emit_move_from_sr(handler_writer& w) {
    const bool ccr = w.op.size == 0;
    operand dst = source_operand(w.op, 2);
    dst.prefix = "dst";
    begin_write(w, dst);
    w.line("sr_from_flags();");
    write_value(w, dst, ccr ? "uint16_t(cpu_regs.sr & 0xffu)" : "uint16_t(cpu_regs.sr)");
}

// MOVE <ea>,CCR (byte pattern) and MOVE <ea>,SR (word pattern): the source is a word
// in both (of #imm to CCR only the second byte counts).
void emit_move_to_sr(handler_writer& w) {
    const bool ccr = w.op.size == 0;
    operand src = source_operand(w.op, 2);
    read_operand(w, src, "src");
    if (ccr) {
        w.line("sr_from_flags();");
        w.line("cpu_regs.sr = uint16_t((cpu_regs.sr & 0xff00u) | (src & 0xffu));");
    } else {
        w.line("cpu_regs.sr = src;");
    }
    w.line("flags_from_sr();");
}

void emit_move_to_usp(handler_writer& w) {
    operand reg = source_operand(w.op, 4);
    declare_register(w, reg);
    w.line("cpu_regs.USP = " + address_register(reg) + ";");
}

void emit_move_from_usp(handler_writer& w) {
    operand reg = source_operand(w.op, 4);
    declare_register(w, reg);
    w.line(address_register(reg) + " = cpu_regs.USP;");
}

// RESET resets the chipset (not the CPU) and goes on with the next instruction;
// the chipset reset may take over a changed CPU model for that instruction.
void emit_reset(handler_writer& w) { w.line("chipset_reset();"); }

// STOP #imm: the whole word becomes SR, then the CPU waits for an interrupt above
// the new mask; the interrupt stacks the address after the STOP.
void emit_stop(handler_writer& w) {
    w.line("cpu_regs.sr = uint16_t(" + w.next_word() + ");");
    w.line("flags_from_sr();");
    w.line("cpu_regs.stopped = 1;");
    w.line("set_special(CSF_STOP);");
}

// Throwaway frames an RTE unwinds before it leaves the instruction to be run again.
// A stack of nothing but throwaway frames (memory mirrored over the whole address
// space can hold one) must not keep the emulator inside one handler.
constexpr int rte_throwaway_limit = 64;

// RTE: SR, PC and the format word, then the rest of the frame by its format.
// Format 1 (throwaway) loads its SR, which selects the stack of the next frame, and
// starts again. An unknown format raises a format error with SR, PC and format word
// popped and the RTE's own address stacked.
void emit_rte(handler_writer& w) {
    w.open("for (int throwaway = 0; throwaway < " + std::to_string(rte_throwaway_limit) +
           "; throwaway++)");
    w.line("uint32_t sp = m68k_areg(7);");
    w.line("uint16_t newsr = uint16_t(get_word(sp));");
    w.line("uint32_t newpc = get_long(sp + 2);");
    w.line("uint16_t format = uint16_t(get_word(sp + 6));");
    w.line("sp += 8;");
    w.open("switch (format >> 12)");
    w.line("case 0x0: break;");
    w.open("case 0x1:");
    w.line("m68k_areg(7) = sp;");
    w.line("cpu_regs.sr = newsr;");
    w.line("flags_from_sr();");
    w.line("continue;");
    w.close();
    w.line("case 0x2: sp += 4; break;");
    w.line("case 0x8: sp += 50; break;");
    w.line("case 0x9: sp += 12; break;");
    w.line("case 0xa: sp += 24; break;");
    w.line("case 0xb: sp += 84; break;");
    w.open("default:");
    w.line("m68k_areg(7) = sp;");
    w.line("m68k_exception(14, 0);");
    w.line("return;");
    w.close();
    w.close();
    w.line("m68k_areg(7) = sp;");
    w.line("cpu_regs.sr = newsr;");
    w.line("flags_from_sr();");
    w.line("set_pc(newpc);");
    w.line("return;");
    w.close();
    w.comment("still throwaway frames: the RTE runs again as the next instruction");
    w.flow_done();
}

// MOVEC: register number in bits 15-12 of the extension word (D0-D7, A0-A7), the
// control register in bits 11-0. A refused number has raised the illegal-
// instruction exception with pc_host on the MOVEC, which is where the exception
// left the PC: nothing moves then.
void emit_movec(handler_writer& w, bool to_control) {
    w.line("uint32_t ext = " + w.next_word() + ";");
    std::string call = to_control ? "m68k_movec_write" : "m68k_movec_read";
    w.line("if (" + call + "(ext & 0xfffu, &cpu_regs.regs[ext >> 12])) cpu_regs.pc_host += 4;");
    w.flow_done();
}

void emit_movec_read(handler_writer& w) { emit_movec(w, false); }
void emit_movec_write(handler_writer& w) { emit_movec(w, true); }

const family_entry entries[] = {
    {mn_MVSR2, nullptr, emit_move_from_sr},
    {mn_MV2SR, nullptr, emit_move_to_sr},
    {mn_MVR2USP, nullptr, emit_move_to_usp},
    {mn_MVUSP2R, nullptr, emit_move_from_usp},
    {mn_RESET, nullptr, emit_reset},
    {mn_STOP, nullptr, emit_stop},
    {mn_RTE, nullptr, emit_rte},
    {mn_MOVEC2, nullptr, emit_movec_read},
    {mn_MOVE2C, nullptr, emit_movec_write},
};

}  // namespace

extern const family family_sysctl{"sysctl", entries};
