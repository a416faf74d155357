// Shifts and rotates of opcode line E: ASL/ASR, LSL/LSR, ROXL/ROXR and ROL/ROR on
// a byte, word or long in a data register (count 1-8 from the opcode, or Dx modulo
// 64), and the memory forms, which shift one word by one bit.
//
// Counts as large as or larger than the operand width are handled with explicit
// cases and 64-bit arithmetic: no C++ shift ever reaches the width of its type.
// Rotates use the closed form (two shifts) instead of stepping bit by bit.
//
// In op_info the register forms have the count as first operand (quick data or
// Dr) and Dy as second; the memory forms have their one operand first.
#include "gen/families.h"

namespace {

enum class shift_op { asl, asr, lsl, lsr, rol, ror, roxl, roxr };

// Statements computing `res` (uint32_t, within the size) and the flags C, V and X
// from `val` (the operand, zero-extended) and `cnt` (1 to 63, or 0 when the count
// comes from a register). `min_count`/`max_count` bound the count at generation
// time, so an immediate count gets no code for cases that cannot happen.
void emit_shift_core(handler_writer& w, shift_op kind, int bytes, int min_count, int max_count) {
    const int bits = 8 * bytes;
    const std::string b = std::to_string(bits);
    const std::string mask = size_mask(bytes);
    const bool may_be_zero = min_count == 0;
    w.line("uint32_t res;");

    // Count 0: operand unchanged, V = 0, X kept, C = 0 (C = X for ROXL/ROXR).
    if (may_be_zero) {
        w.open("if (cnt == 0)");
        w.line("res = val;");
        w.line(kind == shift_op::roxl || kind == shift_op::roxr ? "cpu_flags.c = cpu_flags.x;"
                                                                : "cpu_flags.c = 0;");
        w.line("cpu_flags.v = 0;");
        w.orelse();
    }
    const std::string sval = "int64_t(" + std::string(stype(bytes)) + "(val))";  // sign-extended
    switch (kind) {
    case shift_op::lsl:
    case shift_op::asl:
        // Bits shifted past the top land in bit `bits` of the 64-bit value (the count
        // is at most 63, so nothing of interest leaves it).
        w.line("uint64_t wide = uint64_t(val) << cnt;");
        w.line("res = uint32_t(wide) & " + mask + ";");
        w.line("cpu_flags.c = cpu_flags.x = int((wide >> " + b + ") & 1u);");
        if (kind == shift_op::lsl) {
            w.line("cpu_flags.v = 0;");
        } else if (max_count < bits) {
            // The msb changes at some step when the top cnt+1 bits are mixed.
            w.line("int64_t top = " + sval + " >> (" + std::to_string(bits - 1) + " - cnt);");
            w.line("cpu_flags.v = top != 0 && top != -1;");
        } else {
            w.open("if (cnt < " + b + ")");
            w.line("int64_t top = " + sval + " >> (" + std::to_string(bits - 1) + " - cnt);");
            w.line("cpu_flags.v = top != 0 && top != -1;");
            w.orelse();
            w.line("cpu_flags.v = val != 0;");
            w.close();
        }
        break;
    case shift_op::lsr:
        // val has `bits` significant bits, so counts up to 63 shift all of them out.
        w.line("res = uint32_t(uint64_t(val) >> cnt);");
        w.line("cpu_flags.c = cpu_flags.x = int((uint64_t(val) >> (cnt - 1)) & 1u);");
        w.line("cpu_flags.v = 0;");
        break;
    case shift_op::asr:
        w.line("int64_t sv = " + sval + ";");
        w.line("res = uint32_t(sv >> cnt) & " + mask + ";");
        w.line("cpu_flags.c = cpu_flags.x = int((sv >> (cnt - 1)) & 1);");
        w.line("cpu_flags.v = 0;");
        break;
    case shift_op::rol:
    case shift_op::ror: {
        const bool left = kind == shift_op::rol;
        w.line("uint32_t r = cnt & " + std::to_string(bits - 1) + "u;");
        std::string a = left ? "<<" : ">>", c = left ? ">>" : "<<";
        std::string rot = "((val " + a + " r) | (val " + c + " (" + b + " - r)))";
        if (bytes == 4 && (may_be_zero || max_count >= bits)) {
            // r = 0 would shift a 32-bit value by 32.
            w.line("res = r ? " + rot + " : val;");
        } else if (bytes == 4) {
            w.line("res = " + rot + ";");
        } else {
            w.line("res = " + rot + " & " + mask + ";");
        }
        w.line(left ? "cpu_flags.c = int(res & 1u);"
                    : "cpu_flags.c = int((res >> " + std::to_string(bits - 1) + ") & 1u);");
        w.line("cpu_flags.v = 0;");
        break;
    }
    case shift_op::roxl:
    case shift_op::roxr: {
        // X:operand as a (bits+1)-bit value; X is its top bit.
        const bool left = kind == shift_op::roxl;
        const std::string b1 = std::to_string(bits + 1);
        w.line("uint32_t r = cnt % " + b1 + "u;");
        w.line("uint64_t wide = (uint64_t(cpu_flags.x & 1) << " + b + ") | val;");
        std::string a = left ? "<<" : ">>", c = left ? ">>" : "<<";
        std::string rot = "((wide " + a + " r) | (wide " + c + " (" + b1 + " - r)))";
        if (max_count > bits) {
            // A multiple of bits+1 brings operand and X back unchanged.
            w.open("if (r != 0)");
            w.line("wide = " + rot + ";");
            w.close();
        } else {
            w.line("wide = " + rot + ";");
        }
        w.line("res = uint32_t(wide) & " + mask + ";");
        w.line("cpu_flags.c = cpu_flags.x = int((wide >> " + b + ") & 1u);");
        w.line("cpu_flags.v = 0;");
        break;
    }
    }
    if (may_be_zero) w.close();
    w.line("cpu_flags.n = int((res >> " + std::to_string(bits - 1) + ") & 1u);");
    w.line("cpu_flags.z = res == 0;");
}

// Register form: count from the opcode (1-8) or from Dx modulo 64, read before Dy
// is written; only the low byte or word of Dy changes for those sizes.
void emit_shift_register(handler_writer& w, shift_op kind) {
    int bytes = w.op.size_bytes();
    operand count = source_operand(w.op, 4);
    operand dy = dest_operand(w.op, bytes);
    bool immediate = count.mode != Dreg;
    if (immediate) {
        read_value(w, count, "cnt");
    } else {
        read_value(w, count, "dx");
        w.line("uint32_t cnt = dx & 63u;");
    }
    read_value(w, dy, "dval");
    w.line("uint32_t val = dval;");
    emit_shift_core(w, kind, bytes, immediate ? 1 : 0, immediate ? 8 : 63);
    write_value(w, dy, bytes == 4 ? "res" : std::string(utype(bytes)) + "(res)");
}

// Memory form: one word, shifted by one bit, written back to the same address.
void emit_shift_memory(handler_writer& w, shift_op kind) {
    operand dst = source_operand(w.op, 2);
    dst.prefix = "dst";
    read_operand(w, dst, "dval");
    w.line("uint32_t val = dval;");
    w.line("constexpr uint32_t cnt = 1;");
    emit_shift_core(w, kind, 2, 1, 1);
    write_value(w, dst, "uint16_t(res)");
}

template <shift_op K> void emit_reg(handler_writer& w) { emit_shift_register(w, K); }
template <shift_op K> void emit_mem(handler_writer& w) { emit_shift_memory(w, K); }

const family_entry entries[] = {
    {mn_ASL, nullptr, emit_reg<shift_op::asl>},    {mn_ASR, nullptr, emit_reg<shift_op::asr>},
    {mn_LSL, nullptr, emit_reg<shift_op::lsl>},    {mn_LSR, nullptr, emit_reg<shift_op::lsr>},
    {mn_ROL, nullptr, emit_reg<shift_op::rol>},    {mn_ROR, nullptr, emit_reg<shift_op::ror>},
    {mn_ROXL, nullptr, emit_reg<shift_op::roxl>},  {mn_ROXR, nullptr, emit_reg<shift_op::roxr>},
    {mn_ASLW, nullptr, emit_mem<shift_op::asl>},   {mn_ASRW, nullptr, emit_mem<shift_op::asr>},
    {mn_LSLW, nullptr, emit_mem<shift_op::lsl>},   {mn_LSRW, nullptr, emit_mem<shift_op::lsr>},
    {mn_ROLW, nullptr, emit_mem<shift_op::rol>},   {mn_RORW, nullptr, emit_mem<shift_op::ror>},
    {mn_ROXLW, nullptr, emit_mem<shift_op::roxl>}, {mn_ROXRW, nullptr, emit_mem<shift_op::roxr>},
};

}  // namespace

extern const family family_shift{"shift", entries};
