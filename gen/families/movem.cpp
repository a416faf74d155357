// MOVEM: registers to memory (MVMLE) and memory to registers (MVMEL). The register
// mask is walked with the MOVEM bit tables (lowest set bit, and the byte with it
// cleared), so that unselected registers cost nothing.
//
// In op_info the first operand is the mask word (#1), the second the memory operand.
#include "gen/families.h"

void movem_mask_pass(handler_writer& w, const std::string& byte, const std::string& table,
                     const std::string& body) {
    w.open("for (uint32_t m = " + byte + "; m != 0; m = uint32_t(movem_clear_lowest[m]))");
    w.line("int r = " + table + "[m];");
    w.line(body);
    w.close();
}

namespace {

void emit_movem_store(handler_writer& w) {
    const int s = w.op.size_bytes();
    const std::string put = s == 2 ? "put_word" : "put_long";
    const std::string value_mask = s == 2 ? " & 0xffffu" : "";
    operand mem = dest_operand(w.op, s);
    w.line("uint32_t mask = " + w.next_word() + ";");
    if (mem.mode == Apdi) {
        // -(An): reversed mask (bit 0 = A7, bit 15 = D0), stores at descending
        // addresses from A7 down to D0; An itself is stored with its old value and
        // written once at the end.
        declare_register(w, mem);
        w.line("uint32_t a = " + address_register(mem) + ";");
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
    movem_mask_pass(w, "mask & 0xffu", "movem_lowest_bit",
                    put + "(a, m68k_dreg(r)" + value_mask + "); a += " + std::to_string(s) + ";");
    movem_mask_pass(w, "mask >> 8", "movem_lowest_bit",
                    put + "(a, m68k_areg(r)" + value_mask + "); a += " + std::to_string(s) + ";");
}

// Each register is written as soon as its value is read; words are sign-extended
// into the whole register, data and address registers alike. (An)+ writes back the
// address after the last load, replacing a value loaded into An.
void emit_movem_load(handler_writer& w) {
    const int s = w.op.size_bytes();
    const std::string get = s == 2 ? sext16("get_word(a)") : std::string("get_long(a)");
    operand mem = dest_operand(w.op, s);
    w.line("uint32_t mask = " + w.next_word() + ";");
    compute_address(w, mem);
    w.line("uint32_t a = " + mem.addr + ";");
    movem_mask_pass(w, "mask & 0xffu", "movem_lowest_bit",
                    "m68k_dreg(r) = " + get + "; a += " + std::to_string(s) + ";");
    movem_mask_pass(w, "mask >> 8", "movem_lowest_bit",
                    "m68k_areg(r) = " + get + "; a += " + std::to_string(s) + ";");
    if (mem.mode == Aipi) w.line(address_register(mem) + " = a;");
}

const family_entry entries[] = {
    {mn_MVMLE, nullptr, emit_movem_store},
    {mn_MVMEL, nullptr, emit_movem_load},
};

}  // namespace

extern const family family_movem{"movem", entries};
