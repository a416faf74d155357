// The compatible 68000 set (op_XXXX_c) of opcode lines 5 to E, apart from the
// branches (families/compat_branch.cpp): ADDQ, SUBQ and Scc; MOVEQ; OR, DIVU, DIVS
// and SBCD; SUB, SUBA and SUBX; CMP, CMPA, CMPM and EOR; AND, MULU, MULS, ABCD and
// EXG; ADD, ADDA and ADDX; the shifts and rotates.
//
// Their operations are those of the plain handlers, in the same order of operand
// steps, so each handler is written by the group A emitter of its group under the
// compatible writer: word 1 from the prefetch, the odd test of every word and long
// memory operand before its access and its (An)+ or -(An) step (the source of ADDX,
// SUBX and CMPM is read and stepped before the destination is tested), the refill
// before the final memory write or at the end, and a divide by zero that refills
// before it raises its exception.
#include <vector>

#include "gen/families.h"

namespace {

bool in_lines(const op_info& op) {
    const int line = op.opcode >> 12;
    return line >= 5 && line <= 14;
}

bool is_branch(const op_info& op) {
    return op.mnemonic == mn_Bcc || op.mnemonic == mn_BSR || op.mnemonic == mn_DBcc;
}

bool has_group_a_emitter(const op_info& op) {
    for (const family* f : all_families)
        for (const family_entry& e : f->entries)
            if (e.set == handler_set::group_a && e.mnemonic == op.mnemonic &&
                (!e.accepts || e.accepts(op)))
                return true;
    return false;
}

bool takes_twin(const op_info& op) {
    return in_lines(op) && !is_branch(op) && has_group_a_emitter(op);
}

std::vector<family_entry> make_entries() {
    std::vector<family_entry> list;
    for (int n = 0; n < mnemonic_count; n++)
        list.push_back(
            {mnemonic_table[n].number, takes_twin, emit_group_a_twin, handler_set::compat});
    return list;
}

const std::vector<family_entry>& entries() {
    static const std::vector<family_entry> list = make_entries();
    return list;
}

}  // namespace

extern const family family_compat_lines5e{"compat_lines5e", entries()};
