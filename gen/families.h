// The registry of instruction families.
//
// Each file gen/families/<family>.cpp defines one `family`: a list of entries, each
// claiming the handler groups of one mnemonic (mnemonic_id of cpu/opcode_expand.h:
// mn_MOVE, mn_Bcc, mn_ADDA, ...) for which its accept function
// returns true (every group of the mnemonic when it is null), with the emitter
// that writes the handler body. Exactly one entry may claim a group; a group no
// entry claims gets no handler (its slot keeps illegal_opcode).
//
// ADDING A FAMILY: create gen/families/<family>.cpp defining
//     extern const family family_<name>;   const family family_<name>{"<name>", entries};
// and add `&family_<name>,` to all_families below (plus its extern line). CMake
// globs gen/families/*.cpp, so nothing else changes.
#pragma once
#include <span>

#include "gen/emit.h"
#include "gen/op_info.h"

using accept_fn = bool (*)(const op_info&);
using emit_fn = void (*)(handler_writer&);

struct family_entry {
    mnemonic_id mnemonic;
    accept_fn accepts;  // nullptr: every group of the mnemonic
    emit_fn emit;
    handler_set set = handler_set::group_a;  // the set whose slots the entry fills
};

struct family {
    const char* name;
    std::span<const family_entry> entries;
};

// The emitter of the variants family's twin entries: the group A emitter of the
// same group, run by the writer of the variant set. The family makes one such entry
// for every mnemonic and variant set, so most of them claim no group.
void emit_group_a_twin(handler_writer& w);

// One MOVEM pass over a mask byte: `body` handles register `r`, found by `table` (the
// lowest set bit, plain or reversed).
void movem_mask_pass(handler_writer& w, const std::string& byte, const std::string& table,
                     const std::string& body);

extern const family family_move;
extern const family family_flow;
extern const family family_branch;
extern const family family_quick;
extern const family family_single;
extern const family family_bitops;
extern const family family_sysctl;
extern const family family_movem;
extern const family family_mull;
extern const family family_line0_020;
extern const family family_shift;
extern const family family_bitfield;
extern const family family_variants;
extern const family family_arith;
extern const family family_logic;
extern const family family_immediate;
extern const family family_muldiv;
extern const family family_bcd;
extern const family family_fpu;
extern const family family_compat;
extern const family family_compat_branch;
extern const family family_compat_lines5e;

inline const family* const all_families[] = {
    &family_move,          &family_flow,           &family_branch, &family_quick,
    &family_single,        &family_bitops,         &family_sysctl, &family_movem,
    &family_mull,          &family_line0_020,      &family_arith,  &family_logic,
    &family_immediate,     &family_muldiv,         &family_bcd,    &family_shift,
    &family_bitfield,      &family_variants,       &family_fpu,    &family_compat,
    &family_compat_branch, &family_compat_lines5e,
};
