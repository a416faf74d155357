// Single-operand instructions of line 4: NEGX, NEG, NOT, CLR, TST, TAS, EXT, EXTB
// and SWAP. The operand is the pattern's only one (the first, `src`, in op_info).
#include "gen/families.h"

namespace {

// The operand of a read-modify-write or write-only instruction, named "dst" in the
// generated code.
operand target(const op_info& op, int bytes) {
    operand o = source_operand(op, bytes);
    o.prefix = "dst";
    return o;
}

// NEG, NEGX and NOT: read the operand, compute `res` from `expression` (of dst, in
// the operand's type) and write it back; `flags` sets the condition codes.
template <typename Flags>
void emit_modify(handler_writer& w, const std::string& expression, Flags flags) {
    int bytes = w.op.size_bytes();
    const char* t = utype(bytes);
    operand dst = target(w.op, bytes);
    read_operand(w, dst, "dst");
    w.line(std::string(t) + " res = " + t + "(" + expression + ");");
    flags(bytes);
    write_value(w, dst, "res");
}

void emit_neg(handler_writer& w) {
    emit_modify(w, "0u - dst", [&](int bytes) { flags_neg(w, bytes, "dst", "res"); });
}

// NEGX: 0 - operand - X; Z is only ever cleared, so a chain over a multi-precision
// number keeps Z set exactly when every part was zero.
void emit_negx(handler_writer& w) {
    emit_modify(w, "0u - dst - uint32_t(cpu_flags.x)",
                [&](int bytes) { flags_negx(w, bytes, "dst", "res"); });
}

void emit_not(handler_writer& w) {
    emit_modify(w, "~dst", [&](int bytes) { flags_logical(w, bytes, "res"); });
}

// CLR writes 0 without reading the operand first (a custom register sees one write).
void emit_clr(handler_writer& w) {
    int bytes = w.op.size_bytes();
    operand dst = target(w.op, bytes);
    begin_write(w, dst);
    w.line("cpu_flags.n = 0;");
    w.line("cpu_flags.z = 1;");
    w.line("cpu_flags.v = 0;");
    w.line("cpu_flags.c = 0;");
    write_value(w, dst, "0u");
}

void emit_tst(handler_writer& w) {
    int bytes = w.op.size_bytes();
    operand src = source_operand(w.op, bytes);
    read_operand(w, src, "src");
    flags_logical(w, bytes, "src");
}

// TAS: an ordinary read and a separate write of the byte with bit 7 set.
void emit_tas(handler_writer& w) {
    operand dst = target(w.op, 1);
    read_operand(w, dst, "dst");
    flags_logical(w, 1, "dst");
    write_value(w, dst, "uint8_t(dst | 0x80u)");
}

// EXT.W (byte to word), EXT.L (word to long) and EXTB.L (byte to long, the pattern
// of byte size).
void emit_ext(handler_writer& w) {
    operand reg = source_operand(w.op, 4);
    declare_register(w, reg);
    std::string r = data_register(reg);
    switch (w.op.size) {
    case 1:
        w.line("uint16_t res = uint16_t(int16_t(int8_t(" + r + ")));");
        flags_logical(w, 2, "res");
        w.line(r + " = (" + r + " & ~0xffffu) | res;");
        break;
    case 2:
        w.line("uint32_t res = uint32_t(int32_t(int16_t(" + r + ")));");
        flags_logical(w, 4, "res");
        w.line(r + " = res;");
        break;
    default:
        w.line("uint32_t res = uint32_t(int32_t(int8_t(" + r + ")));");
        flags_logical(w, 4, "res");
        w.line(r + " = res;");
        break;
    }
}

void emit_swap(handler_writer& w) {
    operand reg = source_operand(w.op, 4);
    declare_register(w, reg);
    std::string r = data_register(reg);
    w.line("uint32_t res = (" + r + " >> 16) | (" + r + " << 16);");
    flags_logical(w, 4, "res");
    w.line(r + " = res;");
}

const family_entry entries[] = {
    {mn_NEG, nullptr, emit_neg}, {mn_NEGX, nullptr, emit_negx}, {mn_NOT, nullptr, emit_not},
    {mn_CLR, nullptr, emit_clr}, {mn_TST, nullptr, emit_tst},   {mn_TAS, nullptr, emit_tas},
    {mn_EXT, nullptr, emit_ext}, {mn_SWAP, nullptr, emit_swap},
};

}  // namespace

extern const family family_single{"single", entries};
