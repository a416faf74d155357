// Packed decimal arithmetic: ABCD, SBCD (Dy,Dx and -(Ay),-(Ax)), NBCD <ea>, and the
// 68020's PACK and UNPK. Operands of ABCD, SBCD and NBCD are single bytes holding two
// decimal digits; X takes part and Z is only ever cleared, so a chain over several
// bytes begun with Z = 1 ends with Z = 1 exactly when every result byte was zero.
#include "gen/families.h"

namespace {

// Decimal sum of the bytes s and d plus X into `uint8_t res`, with C and X.
void decimal_add(handler_writer& w) {
    w.line("uint32_t lo = (src & 0xfu) + (dst & 0xfu) + uint32_t(cpu_flags.x);");
    w.line("if (lo > 9) lo += 6;");
    w.line("uint32_t sum = (src & 0xf0u) + (dst & 0xf0u) + lo;");
    w.line("int carry = (sum & 0x1f0u) > 0x90u;");
    w.line("if (carry) sum += 0x60;");
    w.line("uint8_t res = uint8_t(sum);");
    w.line("cpu_flags.c = cpu_flags.x = carry;");
}

// Decimal difference d - s - X into `uint8_t res`, with C and X. A low digit out of
// 0..9 (a borrow, or a digit that is no decimal digit) borrows from the high digit.
void decimal_sub(handler_writer& w, const std::string& d) {
    w.line("int lo = int(" + d + " & 0xfu) - int(src & 0xfu) - int(cpu_flags.x);");
    w.line("int low_borrow = lo < 0 || lo > 9;");
    w.line("int digit = low_borrow ? ((lo - 6) & 0xf) : lo;");
    w.line("int hi = int(" + d + " & 0xf0u) - int(src & 0xf0u) - (low_borrow ? 0x10 : 0);");
    w.line("int borrow = hi < 0 || hi > 0x90;");
    w.line("uint8_t res = uint8_t(((hi & 0xf0) | digit) - (borrow ? 0x60 : 0));");
    w.line("cpu_flags.c = cpu_flags.x = borrow;");
}

void decimal_nz(handler_writer& w) {
    w.line("if (res != 0) cpu_flags.z = 0;");
    w.line("cpu_flags.n = int8_t(res) < 0;");
}

void emit_bcd_pair(handler_writer& w, bool subtract) {
    operand src = source_operand(w.op, 1);
    operand dst = dest_operand(w.op, 1);
    read_operand(w, src, "src");
    read_operand(w, dst, "dst");
    if (subtract) decimal_sub(w, "dst");
    else decimal_add(w);
    decimal_nz(w);
    w.line("cpu_flags.v = int8_t((src ^ dst) & (res ^ dst)) < 0;");
    write_value(w, dst, "res");
}

void emit_abcd(handler_writer& w) { emit_bcd_pair(w, false); }
void emit_sbcd(handler_writer& w) { emit_bcd_pair(w, true); }

// NBCD: 0 - operand - X by the subtraction above; V keeps its value.
void emit_nbcd(handler_writer& w) {
    operand dst = source_operand(w.op, 1);
    dst.prefix = "dst";
    read_operand(w, dst, "src");
    decimal_sub(w, "0u");
    decimal_nz(w);
    write_value(w, dst, "res");
}

// PACK: two unpacked digits (bits 11-8 and 3-0 of the 16-bit value plus the
// adjustment word) become one packed byte. Register form: the low byte of Dx;
// memory form: two bytes read downwards from Ay, one byte written below Ax.
void emit_pack(handler_writer& w) {
    operand src = source_operand(w.op, 1);
    operand dst = dest_operand(w.op, 1);
    std::string adj = w.next_word();
    declare_register(w, src);
    declare_register(w, dst);
    if (src.mode == Dreg) {
        w.line("uint32_t s = " + data_register(src) + " + " + adj + ";");
    } else {
        std::string ay = address_register(src);
        w.line(ay + " -= addr_reg_byte_step[" + src.reg + "];");
        w.line("uint32_t low = uint8_t(get_byte(" + ay + "));");
        w.line(ay + " -= addr_reg_byte_step[" + src.reg + "];");
        w.line("uint32_t high = uint8_t(get_byte(" + ay + "));");
        w.line("uint32_t s = " + adj + " + ((high << 8) | low);");
    }
    w.line("uint32_t res = ((s >> 4) & 0xf0u) | (s & 0x0fu);");
    if (dst.mode == Dreg) {
        w.line(data_register(dst) + " = (" + data_register(dst) + " & ~0xffu) | res;");
    } else {
        std::string ax = address_register(dst);
        w.line(ax + " -= addr_reg_byte_step[" + dst.reg + "];");
        w.line("put_byte(" + ax + ", res);");
    }
}

// UNPK: the two digits of a packed byte spread to bits 11-8 and 3-0, plus the
// adjustment word. Register form: the low word of Dx; memory form: one byte read
// below Ay, the low then the high byte of the word written downwards from Ax.
void emit_unpk(handler_writer& w) {
    operand src = source_operand(w.op, 1);
    operand dst = dest_operand(w.op, 1);
    std::string adj = w.next_word();
    declare_register(w, src);
    declare_register(w, dst);
    if (src.mode == Dreg) {
        w.line("uint32_t b = " + data_register(src) + " & 0xffu;");
    } else {
        std::string ay = address_register(src);
        w.line(ay + " -= addr_reg_byte_step[" + src.reg + "];");
        w.line("uint32_t b = uint8_t(get_byte(" + ay + "));");
    }
    w.line("uint32_t res = ((((b & 0xf0u) << 4) | (b & 0x0fu)) + " + adj + ") & 0xffffu;");
    if (dst.mode == Dreg) {
        w.line(data_register(dst) + " = (" + data_register(dst) + " & ~0xffffu) | res;");
    } else {
        std::string ax = address_register(dst);
        w.line(ax + " -= addr_reg_byte_step[" + dst.reg + "];");
        w.line("put_byte(" + ax + ", res & 0xffu);");
        w.line(ax + " -= addr_reg_byte_step[" + dst.reg + "];");
        w.line("put_byte(" + ax + ", res >> 8);");
    }
}

const family_entry entries[] = {
    {mn_ABCD, nullptr, emit_abcd}, {mn_SBCD, nullptr, emit_sbcd}, {mn_NBCD, nullptr, emit_nbcd},
    {mn_PACK, nullptr, emit_pack}, {mn_UNPK, nullptr, emit_unpk},
};

}  // namespace

extern const family family_bcd{"bcd", entries};
