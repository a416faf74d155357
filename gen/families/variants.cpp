// Handlers that only the 68010 and 68000 tables hold.
//
// - op_XXXX_b (both tables), op_XXXX_b1 (68010) and the MOVE from SR forms of
//   op_XXXX_b0 (68000): twins of the group A handler of the same opcode. They are
//   written by the group A handler's own emitter; the writer of a variant set
//   decodes (d8,An,Xn) and (d8,PC,Xn) in the brief extension format only (8-bit
//   displacement plus a word or long index, no scale, no full format) and reads
//   the extension word at its fixed place in the stream, so pc_host moves once, at
//   the end, as for every other mode. The 68000's MOVE from SR is the twin without
//   the privilege test (the generator leaves it out for that set).
// - op_60ff_b, op_62ff_b ... op_6fff_b: BRA and Bcc whose displacement byte is 0xFF,
//   which the 68000 and 68010 take as the 8-bit displacement -1: the target is the
//   odd address inside the opcode word, so a taken branch raises an address error.
// - op_4e73_b0: the 68000's RTE, which pops SR and PC only (no format word).
//
// The table slots each handler set fills are decided by the generator's membership
// rules; a twin is produced for every slot whose group A handler exists.
#include <string>
#include <vector>

#include "cpu/opcode_expand.h"
#include "gen/families.h"

namespace {

const char* const family_name = "variants";

// The group A entry that writes the handler of this group, if any.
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

bool has_group_a_twin(const op_info& op) {
    return op.mnemonic != mn_Bcc && op.mnemonic != mn_RTE && group_a_entry(op);
}

}  // namespace

void emit_group_a_twin(handler_writer& w) {
    const family_entry* e = group_a_entry(w.op);
    // The accept function made sure there is one.
    e->emit(w);
}

namespace {

// B<cc>.B *+1 on the 68000/68010: the branch goes to the instruction's address + 1.
void emit_odd_branch(handler_writer& w) {
    int cc = w.op.cond;
    w.comment(std::string("B") + (cc == 0 ? "RA" : condition_name(cc)) + ".B with displacement -1");
    w.line("uint32_t insn = m68k_getpc();");
    w.line("cpu_regs.pc_host += 2;");
    if (cc != 0) {
        w.open("if (!(" + condition_expr(cc) + "))");
        w.line("return;");
        w.close();
    }
    w.comment("the target is odd: address error, with the PC left after the opcode");
    w.line("address_error_info.fault_opcode = uint16_t(opcode);");
    w.line("address_error_info.fault_address = insn + 1;");
    w.line("address_error_info.fault_pc = insn + 2;");
    w.line("m68k_exception(3, 0);");
    w.flow_done();
}

bool is_odd_branch(const op_info& op) { return (op.opcode & 0xff) == 0xff && op.opcode != 0x61ff; }

// RTE of the 68000: SR word and PC long, six bytes; the privilege test comes first
// (the generator emits it).
void emit_rte_68000(handler_writer& w) {
    w.line("uint32_t sp = m68k_areg(7);");
    w.line("uint16_t newsr = uint16_t(get_word(sp));");
    w.line("uint32_t newpc = get_long(sp + 2);");
    w.line("m68k_areg(7) = sp + 6;");
    w.line("cpu_regs.sr = newsr;");
    w.line("set_pc(newpc);");
    w.line("flags_from_sr();");
    w.flow_done();
}

// One twin entry per mnemonic and variant set, plus the three handlers of their own.
std::vector<family_entry> make_entries() {
    std::vector<family_entry> list;
    for (int n = 0; n < mnemonic_count; n++) {
        mnemonic_id m = mnemonic_table[n].number;
        if (m == mn_Bcc || m == mn_RTE) continue;
        list.push_back({m, has_group_a_twin, emit_group_a_twin, handler_set::brief});
        if (m == mn_MVSR2) {
            list.push_back({m, has_group_a_twin, emit_group_a_twin, handler_set::brief_68010});
            list.push_back({m, has_group_a_twin, emit_group_a_twin, handler_set::only_68000});
        }
    }
    list.push_back({mn_Bcc, is_odd_branch, emit_odd_branch, handler_set::brief});
    list.push_back({mn_RTE, nullptr, emit_rte_68000, handler_set::only_68000});
    return list;
}

const std::vector<family_entry>& entries() {
    static const std::vector<family_entry> list = make_entries();
    return list;
}

}  // namespace

extern const family family_variants{family_name, entries()};
