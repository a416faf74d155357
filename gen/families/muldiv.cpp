// Word multiply and divide: MULU.W, MULS.W, DIVU.W, DIVS.W <ea>,Dn. The 32-bit
// forms (MULL, DIVL) go through the CPU core's 64-bit routines elsewhere.
#include "gen/families.h"

namespace {

// 16 x 16 -> 32 bits, the whole of Dn; the product cannot overflow.
void emit_mul(handler_writer& w, bool is_signed) {
    operand src = source_operand(w.op, 2);
    operand dst = dest_operand(w.op, 4);
    read_operand(w, src, "src");
    declare_register(w, dst);
    std::string d = data_register(dst);
    if (is_signed)
        w.line("uint32_t res = uint32_t(int32_t(int16_t(src)) * int32_t(int16_t(" + d + ")));");
    else w.line("uint32_t res = uint32_t(src) * uint32_t(uint16_t(" + d + "));");
    flags_logical(w, 4, "res");
    w.line(d + " = res;");
}

void emit_mulu(handler_writer& w) { emit_mul(w, false); }
void emit_muls(handler_writer& w) { emit_mul(w, true); }

// 32 / 16 bits: remainder in the upper word of Dn, quotient in the lower. A zero
// divisor raises vector 5 after the divisor's (An)+/-(An) update, with the next
// instruction as the stacked PC (an exception routine returns past the division) and
// the instruction's own address in the frame's address field; Dn and the flags stay.
// A quotient that does not fit in 16 bits sets V and N, clears C and leaves Dn. The
// division runs in 64-bit integers, so no dividend/divisor pair (0x80000000 / -1
// among them) can trap on the host.
void emit_div(handler_writer& w, bool is_signed) {
    operand src = source_operand(w.op, 2);
    operand dst = dest_operand(w.op, 4);
    w.line("uint32_t oldpc = m68k_getpc();");
    read_operand(w, src, "src");
    w.open("if (src == 0)");
    w.advance_now();
    w.line("m68k_exception(5, oldpc);");
    w.line("return;");
    w.close();
    declare_register(w, dst);
    std::string d = data_register(dst);
    if (is_signed) {
        w.line("int64_t dividend = int32_t(" + d + ");");
        w.line("int64_t divisor = int16_t(src);");
        w.line("int64_t quot = dividend / divisor;");
        w.line("int64_t rem = dividend - quot * divisor;");
        w.open("if (quot < -32768 || quot > 32767)");
    } else {
        w.line("uint64_t dividend = " + d + ";");
        w.line("uint64_t quot = dividend / src;");
        w.line("uint64_t rem = dividend % src;");
        w.open("if (quot > 0xffffu)");
    }
    w.line("cpu_flags.v = 1;");
    w.line("cpu_flags.n = 1;");
    w.line("cpu_flags.c = 0;");
    w.orelse();
    w.line("uint32_t res = (uint32_t(rem) << 16) | (uint32_t(quot) & 0xffffu);");
    w.line("cpu_flags.v = 0;");
    w.line("cpu_flags.c = 0;");
    w.line("cpu_flags.z = uint16_t(res) == 0;");
    w.line("cpu_flags.n = int16_t(res) < 0;");
    w.line(d + " = res;");
    w.close();
}

void emit_divu(handler_writer& w) { emit_div(w, false); }
void emit_divs(handler_writer& w) { emit_div(w, true); }

const family_entry entries[] = {
    {mn_MULU, nullptr, emit_mulu},
    {mn_MULS, nullptr, emit_muls},
    {mn_DIVU, nullptr, emit_divu},
    {mn_DIVS, nullptr, emit_divs},
};

}  // namespace

extern const family family_muldiv{"muldiv", entries};
