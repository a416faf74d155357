// Single-bit instructions BTST, BCHG, BCLR and BSET (bit number in an extension
// word or in a data register) and MOVEP, which moves a word or long between a data
// register and every other byte of memory.
//
// In op_info the first operand is the bit number (#1 or Dr), the second the tested
// operand. A data-register operand is long (bit number modulo 32), every other
// operand a byte (modulo 8). Only Z changes.
#include "gen/families.h"

namespace {

enum class bit_op { test, change, clear, set };

void emit_bit(handler_writer& w, bit_op kind) {
    const bool reg = w.op.dmode == Dreg;
    const int bytes = reg ? 4 : 1;
    operand number = source_operand(w.op, 4);
    operand dst = dest_operand(w.op, bytes);
    // The bit number comes first in the stream (the static form's word); of a
    // register the whole 32-bit value counts.
    read_value(w, number, "number");
    w.line(std::string("uint32_t mask = ") +
           (reg ? "1u << (number & 31);" : "1u << (number & 7);"));
    if (kind == bit_op::test) {
        read_operand(w, dst, "dst");
        w.line("cpu_flags.z = (dst & mask) == 0;");
        return;
    }
    read_operand(w, dst, "dst");
    w.line("cpu_flags.z = (dst & mask) == 0;");
    const char* t = utype(bytes);
    std::string res;
    switch (kind) {
    case bit_op::change: res = std::string(t) + "(dst ^ mask)"; break;
    case bit_op::clear: res = std::string(t) + "(dst & ~mask)"; break;
    default: res = std::string(t) + "(dst | mask)"; break;
    }
    // The PC-relative forms write the changed byte back to their address as well.
    if (dst.mode == PC16 || dst.mode == PC8r) {
        before_final_write(w);
        w.line("put_byte(" + dst.addr + ", " + res + ");");
    } else write_value(w, dst, res);
}

void emit_btst(handler_writer& w) { emit_bit(w, bit_op::test); }
void emit_bchg(handler_writer& w) { emit_bit(w, bit_op::change); }
void emit_bclr(handler_writer& w) { emit_bit(w, bit_op::clear); }
void emit_bset(handler_writer& w) { emit_bit(w, bit_op::set); }

// MOVEP (d16,Ay),Dx: bytes at a, a+2 (, a+4, a+6), most significant first; the
// word form keeps the upper word of Dx. No flags.
void emit_movep_to_register(handler_writer& w) {
    int bytes = w.op.size_bytes();
    operand mem = source_operand(w.op, bytes);
    operand reg = dest_operand(w.op, bytes);
    compute_address(w, mem);
    w.line("uint32_t value = get_byte(" + mem.addr + ") & 0xffu;");
    for (int k = 1; k < bytes; k++)
        w.line("value = (value << 8) | (get_byte(" + mem.addr + " + " + std::to_string(2 * k) +
               ") & 0xffu);");
    write_value(w, reg, bytes == 2 ? "uint16_t(value)" : "value");
}

// MOVEP Dx,(d16,Ay): the bytes of Dx, most significant first, to a, a+2 (, a+4,
// a+6); the bytes between are neither read nor written.
void emit_movep_to_memory(handler_writer& w) {
    int bytes = w.op.size_bytes();
    operand reg = source_operand(w.op, 4);
    operand mem = dest_operand(w.op, bytes);
    read_value(w, reg, "value");
    compute_address(w, mem);
    for (int k = 0; k < bytes; k++) {
        int shift = 8 * (bytes - 1 - k);
        std::string at = k == 0 ? mem.addr : mem.addr + " + " + std::to_string(2 * k);
        w.line("put_byte(" + at + ", " + "uint8_t(" +
               (shift ? "value >> " + std::to_string(shift) : std::string("value")) + "));");
    }
}

const family_entry entries[] = {
    {mn_BTST, nullptr, emit_btst},
    {mn_BCHG, nullptr, emit_bchg},
    {mn_BCLR, nullptr, emit_bclr},
    {mn_BSET, nullptr, emit_bset},
    {mn_MVPMR, nullptr, emit_movep_to_register},
    {mn_MVPRM, nullptr, emit_movep_to_memory},
};

}  // namespace

extern const family family_bitops{"bitops", entries};
