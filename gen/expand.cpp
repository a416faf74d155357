/*
 * Expands the patterns into a scratch table indexed by opcode, merges the groups there, then
 * copies each record with a mnemonic into the caller's expansion, counting it and collecting the
 * leaders.
 */
#include "gen/expand.h"

#include "cpu/opcode_expand.h"

void expand_patterns(expansion& out) {
    std::vector<opcode_record> table(opcode_word_count);
    out.double_matches = opcode_expand_all(table.data());
    opcode_merge_groups(table.data());

    // Clears results of an earlier call. Words skipped below keep valid = false and leader = -1,
    // so leader == -1 marks a group leader only together with valid.
    out.words.assign(opcode_word_count, expanded_word{});
    out.leaders.clear();
    out.valid_words = 0;
    for (int w = 0; w < opcode_word_count; w++) {
        const opcode_record& r = table[w];
        if (r.mnemonic == 0) continue;
        expanded_word& e = out.words[w];
        e.valid = true;
        e.leader = r.leader;
        op_info& i = e.info;
        i.opcode = uint16_t(w);
        i.pattern = r.pattern;
        i.text = r.pattern < instruction_pattern_count ? instruction_pattern[r.pattern].text : "";
        i.mnemonic = mnemonic_id(r.mnemonic);
        i.size = int(opcode_size(r));
        i.cond = int(opcode_cond(r));
        i.cpu_level = int(opcode_level(r));
        i.privilege = int(opcode_privilege(r));
        i.has_src = opcode_has_src(r);
        i.has_dst = opcode_has_dst(r);
        i.smode = int(opcode_smode(r));
        i.dmode = int(opcode_dmode(r));
        i.spos = r.spos;
        i.dpos = r.dpos;
        i.skind = int(opcode_skind(r));
        // For kind dk_i the low byte is sign-extended, so 0xFF becomes -1; other kinds keep sreg
        // unchanged.
        i.sreg = i.skind == dk_i ? int(int8_t(r.sreg)) : int(r.sreg);
        i.dreg = r.dreg;
        out.valid_words++;
        if (r.leader == -1) out.leaders.push_back(w);
    }
}
