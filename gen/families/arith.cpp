// Two-operand integer arithmetic of lines 9, B and D: ADD, SUB and CMP in both
// directions, ADDA, SUBA and CMPA, ADDX and SUBX, CMPM. The immediate forms of line
// 0 share the operation template (families/immediate.cpp), and so do the logic
// operations (families/logic.cpp).
#include "gen/families.h"
#include "gen/families/two_operand.h"

void emit_two_operand(handler_writer& w, two_op kind) {
    int bytes = w.op.size_bytes();
    const char* t = utype(bytes);
    operand src = source_operand(w.op, bytes);
    operand dst = dest_operand(w.op, bytes);
    read_operand(w, src, "src");
    read_operand(w, dst, "dst");  // written back below, except by the comparisons
    const char* op = nullptr;
    switch (kind) {
    case two_op::add: op = " + "; break;
    case two_op::sub:
    case two_op::cmp: op = " - "; break;
    case two_op::and_: op = " & "; break;
    case two_op::or_: op = " | "; break;
    case two_op::eor: op = " ^ "; break;
    }
    w.line(std::string(t) + " res = " + t + "(dst" + op + "src);");
    switch (kind) {
    case two_op::add: flags_add(w, bytes, "src", "dst", "res"); break;
    case two_op::sub: flags_sub(w, bytes, "src", "dst", "res"); break;
    case two_op::cmp: flags_cmp(w, bytes, "src", "dst", "res"); break;
    default: flags_logical(w, bytes, "res"); break;
    }
    if (kind != two_op::cmp) write_value(w, dst, "res");
}

namespace {

// The quick forms (ADDQ, SUBQ: data in the opcode) belong to the quick family, the
// immediates of line 0 to the immediate family.
bool is_register_form(const op_info& op) { return op.opcode >> 12 != 0 && op.smode != immi; }

void emit_add(handler_writer& w) { emit_two_operand(w, two_op::add); }
void emit_sub(handler_writer& w) { emit_two_operand(w, two_op::sub); }
void emit_cmp(handler_writer& w) { emit_two_operand(w, two_op::cmp); }

// ADDA, SUBA, CMPA: a word source is sign-extended; the whole address register takes
// part, the source's (An)+/-(An) update comes first (so ADDA.L (A0)+,A0 adds to the
// stepped A0). ADDA and SUBA change no flag; CMPA compares at long size.
void emit_address(handler_writer& w, two_op kind) {
    int bytes = w.op.size_bytes();
    operand src = source_operand(w.op, bytes);
    operand dst = dest_operand(w.op, 4);
    read_operand(w, src, "src");
    w.line(std::string("uint32_t s = ") + (bytes == 2 ? sext16("src") : "src") + ";");
    declare_register(w, dst);
    std::string a = address_register(dst);
    if (kind == two_op::add) w.line(a + " += s;");
    else if (kind == two_op::sub) w.line(a + " -= s;");
    else {
        w.line("uint32_t d = " + a + ";");
        w.line("uint32_t res = d - s;");
        flags_cmp(w, 4, "s", "d", "res");
    }
}

void emit_adda(handler_writer& w) { emit_address(w, two_op::add); }
void emit_suba(handler_writer& w) { emit_address(w, two_op::sub); }
void emit_cmpa(handler_writer& w) { emit_address(w, two_op::cmp); }

// ADDX and SUBX, Dy,Dx or -(Ay),-(Ax): the source is taken (and Ay lowered) before
// the destination address is formed, so with Ax = Ay the destination is the next
// lower operand. X enters the operation; Z is only ever cleared.
void emit_extended(handler_writer& w, bool subtract) {
    int bytes = w.op.size_bytes();
    const char* t = utype(bytes);
    operand src = source_operand(w.op, bytes);
    operand dst = dest_operand(w.op, bytes);
    read_operand(w, src, "src");
    read_operand(w, dst, "dst");
    w.line(std::string(t) + " res = " + t + "(dst " + (subtract ? "-" : "+") + " src " +
           (subtract ? "-" : "+") + " uint32_t(cpu_flags.x));");
    if (subtract) flags_subx(w, bytes, "src", "dst", "res");
    else flags_addx(w, bytes, "src", "dst", "res");
    write_value(w, dst, "res");
}

void emit_addx(handler_writer& w) { emit_extended(w, false); }
void emit_subx(handler_writer& w) { emit_extended(w, true); }

// CMPM (Ay)+,(Ax)+: the source and its step first, then the destination at the
// stepped register (A0 with A0: the operands at A0 and A0 + step).
void emit_cmpm(handler_writer& w) { emit_two_operand(w, two_op::cmp); }

const family_entry entries[] = {
    {mn_ADD, is_register_form, emit_add},   {mn_SUB, is_register_form, emit_sub},
    {mn_CMP, is_register_form, emit_cmp},   {mn_ADDA, is_register_form, emit_adda},
    {mn_SUBA, is_register_form, emit_suba}, {mn_CMPA, nullptr, emit_cmpa},
    {mn_ADDX, nullptr, emit_addx},          {mn_SUBX, nullptr, emit_subx},
    {mn_CMPM, nullptr, emit_cmpm},
};

}  // namespace

extern const family family_arith{"arith", entries};
