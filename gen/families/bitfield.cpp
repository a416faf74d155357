// The 68020 bit-field instructions BFTST, BFEXTU, BFCHG, BFEXTS, BFCLR, BFFFO,
// BFSET and BFINS, on a data register or on memory.
//
// The extension word after the opcode gives the offset (bits 10-6, or the whole
// signed Dn of bits 8-6 when bit 11 is set) and the width (bits 4-0, or Dn of bits
// 2-0 when bit 5 is set; modulo 32, 0 meaning 32); bits 14-12 name the data
// register of BFEXTU/BFEXTS/BFFFO/BFINS. The field is numbered from its most
// significant bit.
//
// Register: the field starts offset mod 32 bits below bit 31 and does not wrap; the
// part that would lie beyond bit 0 reads as 0 and is never written.
// Memory: the byte at ea + (offset >> 3) (arithmetic, so negative offsets reach
// backwards) and the four after it hold the field; the long and the fifth byte are
// always read, the long always written back, the fifth byte only when the field
// reaches into it. The 40 bits are handled as one 64-bit value, so that no shift
// reaches the width of its type.
//
// In op_info the extension word is the first operand (#1), the field's operand
// the second.
#include "gen/families.h"

namespace {

enum class bf_op { tst, extu, chg, exts, clr, ffo, set, ins };

void emit_bitfield(handler_writer& w, bf_op kind) {
    operand ea = dest_operand(w.op, 4);
    w.line("uint32_t ext = " + w.next_word() + ";");
    w.line("uint32_t offset = (ext & 0x800u) ? m68k_dreg((ext >> 6) & 7) : ((ext >> 6) & 31u);");
    w.line("uint32_t width = ((((ext & 0x20u) ? m68k_dreg(ext & 7) : ext) - 1u) & 31u) + 1u;");
    const bool writes = kind == bf_op::chg || kind == bf_op::clr || kind == bf_op::set ||
                        kind == bf_op::ins;
    const bool reg = ea.mode == Dreg;
    const bool uses_field = kind != bf_op::ins;  // BFINS only replaces it
    if (!reg || writes) w.line("uint32_t low_mask = uint32_t((uint64_t(1) << width) - 1u);");
    if (reg) {
        declare_register(w, ea);
        w.line("uint32_t dy = " + data_register(ea) + ";");
        w.line("uint32_t bit = offset & 31u;");
        if (uses_field) w.line("uint32_t field = ((dy << bit) & 0xffffffffu) >> (32u - width);");
    } else {
        compute_address(w, ea);
        w.line("uint32_t base = " + ea.addr + " + uint32_t(int32_t(offset) >> 3);");
        w.line("uint32_t bit = offset & 7u;");
        w.line("uint64_t data = (uint64_t(get_long(base)) << 8) | (get_byte(base + 4) & 0xffu);");
        w.line("uint32_t shift = 40u - bit - width;");
        if (uses_field) w.line("uint32_t field = uint32_t(data >> shift) & low_mask;");
    }

    std::string field_value = "field";
    if (kind == bf_op::ins) {
        w.line("uint32_t value = m68k_dreg((ext >> 12) & 7) & low_mask;");
        field_value = "value";
    }
    w.line("cpu_flags.n = int((" + field_value + " >> (width - 1u)) & 1u);");
    w.line("cpu_flags.z = " + field_value + " == 0;");
    w.line("cpu_flags.v = 0;");
    w.line("cpu_flags.c = 0;");

    switch (kind) {
    case bf_op::extu: w.line("m68k_dreg((ext >> 12) & 7) = field;"); break;
    case bf_op::exts:
        w.line("m68k_dreg((ext >> 12) & 7) = uint32_t(int32_t(field << (32u - width)) >> (32u - "
               "width));");
        break;
    case bf_op::ffo:
        // Leading zeros from the field's most significant bit; all zeros: width.
        w.line("uint32_t zeros = 0;");
        w.line("while (zeros < width && !((field >> (width - 1u - zeros)) & 1u)) zeros++;");
        w.line("m68k_dreg((ext >> 12) & 7) = offset + zeros;");
        break;
    case bf_op::chg: w.line("uint32_t value = ~field & low_mask;"); break;
    case bf_op::clr: w.line("uint32_t value = 0;"); break;
    case bf_op::set: w.line("uint32_t value = low_mask;"); break;
    default: break;
    }
    if (!writes) return;
    if (reg) {
        // The field's bits inside the register; the part past bit 0 is cut off.
        w.line("uint32_t in_reg = uint32_t(uint64_t(low_mask) << (32u - width)) >> bit;");
        w.line("uint32_t placed = uint32_t(uint64_t(value) << (32u - width)) >> bit;");
        w.line(data_register(ea) + " = (dy & ~in_reg) | (placed & in_reg);");
    } else {
        w.line("uint64_t in_data = uint64_t(low_mask) << shift;");
        w.line("data = (data & ~in_data) | (uint64_t(value) << shift);");
        w.line("put_long(base, uint32_t(data >> 8));");
        w.line("if (bit + width > 32u) put_byte(base + 4, uint8_t(data));");
    }
}

template <bf_op K> void emit(handler_writer& w) { emit_bitfield(w, K); }

const family_entry entries[] = {
    {mn_BFTST, nullptr, emit<bf_op::tst>}, {mn_BFEXTU, nullptr, emit<bf_op::extu>},
    {mn_BFCHG, nullptr, emit<bf_op::chg>}, {mn_BFEXTS, nullptr, emit<bf_op::exts>},
    {mn_BFCLR, nullptr, emit<bf_op::clr>}, {mn_BFFFO, nullptr, emit<bf_op::ffo>},
    {mn_BFSET, nullptr, emit<bf_op::set>}, {mn_BFINS, nullptr, emit<bf_op::ins>},
};

}  // namespace

extern const family family_bitfield{"bitfield", entries};
