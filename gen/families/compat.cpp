// The compatible 68000 set (op_XXXX_c) of opcode lines 0 to 4.
//
// Most of its handlers are written by the group A emitter of the same group, run by
// a writer of the compatible set (the twin entries, one per mnemonic, most of which
// claim no group): that writer takes extension word 1 from the
// prefetch, tests every word and long memory operand for an odd address before its
// access (before the (An)+ or -(An) step), and refills the prefetch before the final
// memory write or, with no memory write, at the end. The families whose stack
// accesses, prefetch reloads and odd tests come in an order of their own have
// emitters here: MOVEM, PEA, LINK, UNLK, JSR, JMP, the returns, TRAP, TRAPV and
// STOP.
//
// Lines 5 to E are in compat_branch.cpp (Bcc, BRA, BSR, DBcc) and compat_lines5e.cpp
// (the rest, through the same compatible writer).
#include <string>
#include <vector>

#include "gen/families.h"

namespace {

const char* const family_name = "compat";

bool compatible_line(const op_info& op) { return op.opcode >> 12 <= 4; }

// The group A entry of the group (the plain handler's emitter), if any.
const family_entry* group_a_entry(const op_info& op) {
    for (const family* f : all_families) {
        if (std::string(f->name) == family_name) continue;
        for (const family_entry& e : f->entries) {
            if (e.set != handler_set::group_a || op.mnemonic != e.mnemonic) continue;
            if (e.accepts && !e.accepts(op)) continue;
            return &e;
        }
    }
    return nullptr;
}

// Mnemonics with an emitter of their own below.
constexpr mnemonic_id own_emitters[] = {mn_MVMLE, mn_MVMEL, mn_PEA,   mn_LINK, mn_UNLK,
                                        mn_JSR,   mn_JMP,   mn_RTS,   mn_RTD,  mn_RTR,
                                        mn_RTE,   mn_TRAP,  mn_TRAPV, mn_STOP};

bool has_twin(const op_info& op) {
    if (!compatible_line(op)) return false;
    for (mnemonic_id m : own_emitters)
        if (op.mnemonic == m) return false;
    return group_a_entry(op) != nullptr;
}

// Odd test of a stack or transfer address: raise the address error and return.
void odd_test(handler_writer& w, const std::string& address, int words) {
    w.open("if (" + address + " & 1)");
    w.line("raise_address_error(" + address + ", opcode, " + std::to_string(words) + ");");
    w.line("return;");
    w.close();
}

// Words of the stream read so far after the opcode.
int words_read(const handler_writer& w) { return (w.stream - 2) / 2; }

// The jump: pc, pc_host and pc_host_base on the target, the prefetch from there.
void jump(handler_writer& w, const std::string& target) {
    w.line("set_pc(" + target + ");");
    w.line("refill_prefetch();");
}

// MOVEM registers to memory: the mask, the one odd test (of An itself for -(An)),
// the refill, then every write. -(An) stores A7 down to D0 at falling addresses and
// writes An back once at the end, so An in the list is stored with its old value.
void emit_movem_store(handler_writer& w) {
    const int s = w.op.size_bytes();
    const std::string put = s == 2 ? "put_word" : "put_long";
    const std::string value_mask = s == 2 ? " & 0xffffu" : "";
    operand mem = dest_operand(w.op, s);
    w.line("uint32_t mask = " + w.next_word() + ";");
    if (mem.mode == Apdi) {
        declare_register(w, mem);
        w.line("uint32_t a = " + address_register(mem) + ";");
        odd_test(w, "a", words_read(w));
        w.line(w.refill_statement());
        w.flow_done();
        movem_mask_pass(w, "mask & 0xffu", "movem_lowest_bit_rev",
                        "a -= " + std::to_string(s) + "; " + put + "(a, m68k_areg(r)" + value_mask +
                            ");");
        movem_mask_pass(w, "mask >> 8", "movem_lowest_bit_rev",
                        "a -= " + std::to_string(s) + "; " + put + "(a, m68k_dreg(r)" + value_mask +
                            ");");
        w.line(address_register(mem) + " = a;");
        return;
    }
    compute_address(w, mem);
    w.line("uint32_t a = " + mem.addr + ";");
    odd_test(w, "a", words_read(w));
    w.line(w.refill_statement());
    w.flow_done();
    movem_mask_pass(w, "mask & 0xffu", "movem_lowest_bit",
                    put + "(a, m68k_dreg(r)" + value_mask + "); a += " + std::to_string(s) + ";");
    movem_mask_pass(w, "mask >> 8", "movem_lowest_bit",
                    put + "(a, m68k_areg(r)" + value_mask + "); a += " + std::to_string(s) + ";");
}

// MOVEM memory to registers: the odd test, the loads (words sign-extended, each
// register written as soon as it is read), the (An)+ write-back, then the refill.
void emit_movem_load(handler_writer& w) {
    const int s = w.op.size_bytes();
    const std::string get = s == 2 ? sext16("get_word(a)") : std::string("get_long(a)");
    operand mem = dest_operand(w.op, s);
    w.line("uint32_t mask = " + w.next_word() + ";");
    compute_address(w, mem);
    w.line("uint32_t a = " + mem.addr + ";");
    odd_test(w, "a", words_read(w));
    movem_mask_pass(w, "mask & 0xffu", "movem_lowest_bit",
                    "m68k_dreg(r) = " + get + "; a += " + std::to_string(s) + ";");
    movem_mask_pass(w, "mask >> 8", "movem_lowest_bit",
                    "m68k_areg(r) = " + get + "; a += " + std::to_string(s) + ";");
    if (mem.mode == Aipi) w.line(address_register(mem) + " = a;");
}

// PEA: the address from the registers before the push, the push address tested,
// the refill, then the write.
void emit_pea(handler_writer& w) {
    operand src = source_operand(w.op, 4);
    compute_address(w, src);
    w.line("uint32_t sp = m68k_areg(7) - 4;");
    odd_test(w, "sp", words_read(w));
    w.line("m68k_areg(7) = sp;");
    w.line(w.refill_statement());
    w.flow_done();
    w.line("put_long(sp, " + src.addr + ");");
}

// LINK An,#d16: the push address tested, A7 lowered, An read after that (LINK A7
// pushes the lowered A7), a refill by 2 that brings the displacement into prefetch
// bytes 0-1, the push, An = A7, the displacement added, and a refill by 2.
void emit_link(handler_writer& w) {
    operand reg = source_operand(w.op, 4);
    declare_register(w, reg);
    w.line("uint32_t sp = m68k_areg(7) - 4;");
    odd_test(w, "sp", 0);
    w.line("m68k_areg(7) = sp;");
    w.line("uint32_t value = " + address_register(reg) + ";");
    w.line("refill_prefetch(2);");
    w.line("put_long(sp, value);");
    w.line(address_register(reg) + " = m68k_areg(7);");
    w.line("m68k_areg(7) += " +
           sext16("uint32_t(cpu_regs.prefetch[0]) << 8 | cpu_regs.prefetch[1]") + ";");
    w.line("refill_prefetch(2);");
    w.flow_done();
}

// UNLK An: An is tested before A7 takes it, so an odd An leaves A7 (and in user
// mode USP) as it was. UNLK A7 ends with the long read.
void emit_unlk(handler_writer& w) {
    operand reg = source_operand(w.op, 4);
    declare_register(w, reg);
    w.line("uint32_t sp = " + address_register(reg) + ";");
    odd_test(w, "sp", 0);
    w.line("m68k_areg(7) = sp;");
    w.line("uint32_t value = get_long(sp);");
    w.line("m68k_areg(7) = sp + 4;");
    w.line(address_register(reg) + " = value;");
}

// JSR: the target from the registers before the push; neither the stack nor the
// target is tested.
void emit_jsr(handler_writer& w) {
    operand src = source_operand(w.op, 4);
    compute_address(w, src);
    w.line("uint32_t sp = m68k_areg(7) - 4;");
    w.line("m68k_areg(7) = sp;");
    w.line("put_long(sp, " + w.stream_pc() + ");");
    jump(w, src.addr);
    w.flow_done();
}

void emit_jmp(handler_writer& w) {
    operand src = source_operand(w.op, 4);
    compute_address(w, src);
    jump(w, src.addr);
    w.flow_done();
}

void emit_rts(handler_writer& w) {
    w.line("uint32_t sp = m68k_areg(7);");
    w.line("uint32_t target = get_long(sp);");
    jump(w, "target");
    w.line("m68k_areg(7) = sp + 4;");
    w.flow_done();
}

void emit_rtd(handler_writer& w) {
    w.line("uint32_t sp = m68k_areg(7);");
    odd_test(w, "sp", 0);
    w.line("uint32_t target = get_long(sp);");
    w.line("m68k_areg(7) = sp + 4 + " + sext16(w.next_word()) + ";");
    jump(w, "target");
    w.flow_done();
}

// RTR: the popped word replaces the condition codes only.
void emit_rtr(handler_writer& w) {
    w.line("sr_from_flags();");
    w.line("uint32_t sp = m68k_areg(7);");
    odd_test(w, "sp", 0);
    w.line("uint16_t ccr = uint16_t(get_word(sp));");
    w.line("uint32_t target = get_long(sp + 2);");
    w.line("m68k_areg(7) = sp + 6;");
    w.line("cpu_regs.sr = uint16_t((cpu_regs.sr & 0xff00u) | (ccr & 0xffu));");
    jump(w, "target");
    w.line("flags_from_sr();");
    w.flow_done();
}

// RTE of the 68000 (SR and PC, no format word); the privilege test comes first. The
// new SR is unpacked last, after the jump, so a return to user mode saves the
// popped stack pointer in ISP.
void emit_rte(handler_writer& w) {
    w.line("uint32_t sp = m68k_areg(7);");
    odd_test(w, "sp", 0);
    w.line("uint16_t newsr = uint16_t(get_word(sp));");
    w.line("uint32_t target = get_long(sp + 2);");
    w.line("cpu_regs.sr = newsr;");
    w.line("m68k_areg(7) = sp + 6;");
    jump(w, "target");
    w.line("flags_from_sr();");
    w.flow_done();
}

// TRAP and TRAPV stack the next instruction's address.
void emit_trap(handler_writer& w) {
    w.line(w.refill_statement());
    w.line("m68k_exception(32 + (opcode & 15), 0);");
    w.flow_done();
}

void emit_trapv(handler_writer& w) {
    w.line(w.refill_statement());
    w.line("if (cpu_flags.v) m68k_exception(7, m68k_getpc());");
    w.flow_done();
}

// STOP #imm: the whole word becomes SR, the CPU stops, the PC goes past the STOP.
void emit_stop(handler_writer& w) {
    w.line("cpu_regs.sr = uint16_t(" + w.next_word() + ");");
    w.line("flags_from_sr();");
    w.line("cpu_regs.stopped = 1;");
    w.line("set_special(CSF_STOP);");
}

std::vector<family_entry> make_entries() {
    std::vector<family_entry> list;
    for (int n = 0; n < mnemonic_count; n++) {
        mnemonic_id m = mnemonic_table[n].number;
        bool own = false;
        for (mnemonic_id o : own_emitters) own = own || o == m;
        if (!own) list.push_back({m, has_twin, emit_group_a_twin, handler_set::compat});
    }
    const family_entry own[] = {
        {mn_MVMLE, compatible_line, emit_movem_store, handler_set::compat},
        {mn_MVMEL, compatible_line, emit_movem_load, handler_set::compat},
        {mn_PEA, compatible_line, emit_pea, handler_set::compat},
        {mn_LINK, compatible_line, emit_link, handler_set::compat},
        {mn_UNLK, compatible_line, emit_unlk, handler_set::compat},
        {mn_JSR, compatible_line, emit_jsr, handler_set::compat},
        {mn_JMP, compatible_line, emit_jmp, handler_set::compat},
        {mn_RTS, compatible_line, emit_rts, handler_set::compat},
        {mn_RTD, compatible_line, emit_rtd, handler_set::compat},
        {mn_RTR, compatible_line, emit_rtr, handler_set::compat},
        {mn_RTE, compatible_line, emit_rte, handler_set::compat},
        {mn_TRAP, compatible_line, emit_trap, handler_set::compat},
        {mn_TRAPV, compatible_line, emit_trapv, handler_set::compat},
        {mn_STOP, compatible_line, emit_stop, handler_set::compat},
    };
    for (const family_entry& e : own) list.push_back(e);
    return list;
}

const std::vector<family_entry>& entries() {
    static const std::vector<family_entry> list = make_entries();
    return list;
}

}  // namespace

extern const family family_compat{family_name, entries()};
