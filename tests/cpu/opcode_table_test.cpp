// The decoded opcode table, its handler groups, the MOVEM bit tables and the
// dispatch-table build.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/dispatch.h"
#include "cpu/opcode_table.h"
#include "gen/expected_counts.h"
#include "cpu/cpu_regs.h"
#include "core/settings.h"

namespace {

// The runtime table, built once for every test of this file.
const opcode_record* table() {
    // The static initialiser runs on the first call only, so any test can run alone or in any
    // order. Expansion has to come before merging, since the groups are formed from the expanded
    // records.
    static bool built = [] {
        build_opcode_table();
        merge_opcode_groups();
        return true;
    }();
    (void)built;
    return opcode_table;
}

// The index is the full 16-bit opcode word, so w must stay below opcode_word_count.
const opcode_record& rec(uint32_t w) { return table()[w]; }

int count_occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    // The search resumes one character after each hit, so overlapping matches would count too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Each opcode word may be described by one pattern at most. A silent log and a zero count together
// show that no pattern overlaps another.
TEST(OpcodeTable, ExpansionReportsNoDoubleMatch) {
    std::vector<opcode_record> t(opcode_word_count);
    testing::internal::CaptureStderr();
    int double_matches = opcode_expand_all(t.data());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    EXPECT_EQ(double_matches, 0);
}

// Expanding a pattern a second time describes every one of its words again: each
// is reported and counted (the count is what the handler generator refuses on).
TEST(OpcodeTable, ExpansionCountsAndReportsDoubleMatches) {
    std::vector<opcode_record> t(opcode_word_count);
    opcode_expand_all(t.data());
    // Counts the words that came from one pattern, which is the number of double matches to expect
    // when that pattern is expanded again.
    auto words_of = [&](int pattern) {
        int n = 0;
        for (const opcode_record& r : t)
            if (r.pattern == pattern) n++;
        return n;
    };
    // These are positions in the pattern list, so they must follow if the list is reordered. The
    // asserts below and the TRAPV text in the log catch a wrong number for the first.
    const int trapv = 74, ori = 3;  // ORI.z #imm,<ea>
    ASSERT_EQ(words_of(trapv), 1);
    const int ori_words = words_of(ori);
    ASSERT_GT(ori_words, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(opcode_expand_pattern(t.data(), trapv), 1);
    EXPECT_EQ(opcode_expand_pattern(t.data(), ori), ori_words);
    std::string err = testing::internal::GetCapturedStderr();
    // Each repeated word gets its own line: one for TRAPV plus one for each ORI word.
    EXPECT_EQ(count_occurrences(err, "Double match: "), 1 + ori_words);
    EXPECT_NE(err.find("Double match: 4e76: TRAPV\n"), std::string::npos) << err;
}

// A mnemonic of 0 marks a word that is no instruction. The totals are compared with generated
// numbers, so a changed pattern must go together with new expected counts.
TEST(OpcodeTable, WordAndGroupCounts) {
    const opcode_record* t = table();
    int words = 0;
    for (int w = 0; w < opcode_word_count; w++)
        if (t[w].mnemonic != 0) words++;
    EXPECT_EQ(words, expected_instruction_words);
    EXPECT_EQ(opcode_group_count, expected_handler_groups);

    // Level 4 lies above the highest level for which handlers are installed and adds the MMU words
    // to the count.
    for (uint32_t level = 0; level <= 4; level++) {
        const opcode_level_count& expected = expected_level_counts[level];
        EXPECT_EQ(opcode_count_words(t, level), expected.words) << "level " << level;
        EXPECT_EQ(opcode_count_groups(t, level), expected.groups) << "level " << level;
    }
}

TEST(OpcodeTable, ExpansionIsRepeatable) {
    // The generator expands into its own array: it must see the same records.
    std::vector<opcode_record> t(opcode_word_count);
    opcode_expand_all(t.data());
    // Merging must come before the comparison, because it fills in the leader fields that the
    // runtime table already has.
    EXPECT_EQ(opcode_merge_groups(t.data()), expected_handler_groups);
    // memcmp looks at the raw bytes of the records, so even a field that no other test reads has
    // to come out the same.
    EXPECT_EQ(std::memcmp(t.data(), table(), sizeof(opcode_record) * opcode_word_count), 0);
}

// Words of one group share a handler, so they must agree on mnemonic, size and both addressing
// modes. A member points straight at its leader, whose own leader is -1, so one lookup is enough
// and there are no chains.
TEST(OpcodeTable, GroupsAreConsistent) {
    const opcode_record* t = table();
    for (int w = 0; w < opcode_word_count; w++) {
        const opcode_record& r = t[w];
        if (r.mnemonic == 0) {
            EXPECT_EQ(r.leader, -1) << std::hex << w;
            continue;
        }
        // Here -1 means that the word leads a group or stands alone; it has no other record to be
        // compared with.
        if (r.leader == -1) continue;
        ASSERT_GE(r.leader, 0);
        ASSERT_LT(r.leader, w) << std::hex << w;  // the leader is the lowest word
        const opcode_record& l = t[r.leader];
        EXPECT_EQ(l.leader, -1) << std::hex << w;
        EXPECT_EQ(l.mnemonic, r.mnemonic) << std::hex << w;
        EXPECT_EQ(opcode_size(l), opcode_size(r)) << std::hex << w;
        EXPECT_EQ(opcode_smode(l), opcode_smode(r)) << std::hex << w;
        EXPECT_EQ(opcode_dmode(l), opcode_dmode(r)) << std::hex << w;
    }
}

TEST(OpcodeTable, NoInstructions) {
    // ILLEGAL, ADDQ.B to An, CMPI to an immediate, memory shift of Dn, the guard
    // word of the host memory blocks, MOVEQ with bit 8 set, BSR/Bcc byte 0x00/0xFF
    // are other forms, mode 7 with register 5.
    for (uint32_t w :
         {0x4AFCu, 0x5008u, 0x0C3Cu, 0xE1C0u, 0xFFFFu, 0x7100u, 0x7FFFu, 0x203Du, 0x4E7Cu}) {
        EXPECT_EQ(rec(w).mnemonic, 0) << std::hex << w;
        EXPECT_EQ(rec(w).leader, -1) << std::hex << w;
    }
}

TEST(OpcodeTable, RtsHasNoOperands) {
    const opcode_record& r = rec(0x4E75);
    EXPECT_EQ(r.mnemonic, mn_RTS);
    EXPECT_FALSE(opcode_has_src(r));
    EXPECT_FALSE(opcode_has_dst(r));
    EXPECT_EQ(opcode_smode(r), no_operand);
    EXPECT_EQ(opcode_dmode(r), no_operand);
    // Sizes are coded 0 for byte, 1 for word and 2 for long. An instruction without operands still
    // carries a size, here 2.
    EXPECT_EQ(opcode_size(r), 2u);
    EXPECT_EQ(r.leader, -1);
}

// MOVEQ is recorded as a MOVE with an immediate source. Neither the data byte nor the register
// splits the group, so 8 * 256 = 2048 words share the leader 0x7000.
TEST(OpcodeTable, MoveqIsOneGroup) {
    // Words from 0x7F00 up have bit 8 set and are not MOVEQ, so the last valid word is 0x7EFF.
    for (uint32_t w = 0x7000; w <= 0x7EFF; w++) {
        if (w & 0x100) {
            EXPECT_EQ(rec(w).mnemonic, 0) << std::hex << w;
            continue;
        }
        EXPECT_EQ(rec(w).mnemonic, mn_MOVE) << std::hex << w;
        EXPECT_EQ(rec(w).leader, w == 0x7000 ? -1 : 0x7000) << std::hex << w;
    }
    const opcode_record& r = rec(0x7E80);
    // sreg holds the immediate itself. The low byte of 0x7E80 is 0x80, which is -128 once it is
    // read as signed.
    EXPECT_EQ(int8_t(r.sreg), -128);
    EXPECT_EQ(r.spos, 0);
    EXPECT_EQ(opcode_smode(r), immi);
    EXPECT_EQ(opcode_skind(r), dk_i);
    EXPECT_EQ(opcode_dmode(r), Dreg);
    EXPECT_EQ(r.dreg, 7);
    // spos and dpos give the lowest bit of the operand's field in the opcode word: the data byte
    // starts at bit 0 and the register at bit 9, where 0x7E80 holds 7.
    EXPECT_EQ(r.dpos, 9);
    EXPECT_EQ(opcode_size(r), 2u);
}

// The low byte of a branch selects its form: 0x00 means a word displacement follows, 0xFF a long
// one, and other values are the displacement itself. Only the last form has a varying field, so
// only it forms a group, led by the word with displacement 1.
TEST(OpcodeTable, BranchForms) {
    struct branch_case {
        uint32_t word;
        mnemonic_id mnemonic;
        uint32_t cond, smode, size;
        int32_t leader;
    };
    const branch_case cases[] = {
        {0x6000, mn_Bcc, 0, imm1, 1, -1},  // BRA.W
        {0x60FF, mn_Bcc, 0, imm2, 2, -1},  // BRA.L
        {0x6001, mn_Bcc, 0, immi, 0, -1},  // BRA.B, leader of its group
        {0x6002, mn_Bcc, 0, immi, 0, 0x6001}, {0x6080, mn_Bcc, 0, immi, 0, 0x6001},
        {0x60FE, mn_Bcc, 0, immi, 0, 0x6001}, {0x6100, mn_BSR, 0, imm1, 1, -1},  // BSR.W
        {0x6101, mn_BSR, 0, immi, 0, -1},                                        // BSR.B
        {0x61FE, mn_BSR, 0, immi, 0, 0x6101}, {0x61FF, mn_BSR, 0, imm2, 2, -1},  // BSR.L
        {0x6700, mn_Bcc, 7, imm1, 1, -1},                                        // BEQ.W
        {0x67FE, mn_Bcc, 7, immi, 0, 0x6701},                                    // BEQ.B
    };
    for (const branch_case& c : cases) {
        const opcode_record& r = rec(c.word);
        EXPECT_EQ(r.mnemonic, c.mnemonic) << std::hex << c.word;
        EXPECT_EQ(opcode_cond(r), c.cond) << std::hex << c.word;
        EXPECT_EQ(opcode_smode(r), c.smode) << std::hex << c.word;
        EXPECT_EQ(opcode_size(r), c.size) << std::hex << c.word;
        EXPECT_EQ(r.leader, c.leader) << std::hex << c.word;
    }
    EXPECT_EQ(rec(0x6001).spos, 0);
    EXPECT_EQ(rec(0x6001).sreg, 1);
    EXPECT_EQ(opcode_skind(rec(0x6001)), dk_i);
    // -1 says that the operand is not in the opcode word; the displacement of BRA.W follows it.
    EXPECT_EQ(rec(0x6000).spos, -1);
    // The encoding with condition 1 (false) is taken by BSR, so a Bcc record with it would mean
    // that the two patterns overlap.
    for (int w = 0; w < opcode_word_count; w++) {
        if (rec(w).mnemonic == mn_Bcc) {
            EXPECT_NE(opcode_cond(rec(w)), 1u) << std::hex << w;
        }
    }
}

// A quick immediate has three bits, and 0 stands for 8. ADDQ.W #8,A0 is 0x5048 with a zero field
// but sreg 8, while 0x5248 has sreg 1. The leader is the lowest word, so the group is led by the
// #8 form.
TEST(OpcodeTable, QuickAndDecrementForms) {
    const opcode_record& addq = rec(0x5048);  // ADDQ.W #8,A0
    EXPECT_EQ(addq.mnemonic, mn_ADDA);
    EXPECT_EQ(opcode_smode(addq), immi);
    EXPECT_EQ(addq.sreg, 8);
    EXPECT_EQ(opcode_skind(addq), dk_j);
    EXPECT_EQ(addq.spos, 9);
    EXPECT_EQ(opcode_dmode(addq), Areg);
    EXPECT_EQ(addq.dpos, 0);
    EXPECT_EQ(rec(0x5248).sreg, 1);
    EXPECT_EQ(rec(0x5248).leader, 0x5048);

    // DBcc takes its counter register as source and the displacement word as destination. Unlike
    // Bcc it has conditions 0 and 1, since no other instruction claims those encodings.
    const opcode_record& dbt = rec(0x50C8);
    EXPECT_EQ(dbt.mnemonic, mn_DBcc);
    EXPECT_EQ(opcode_cond(dbt), 0u);
    EXPECT_EQ(opcode_smode(dbt), Dreg);
    EXPECT_EQ(dbt.spos, 0);
    EXPECT_EQ(opcode_dmode(dbt), imm1);
    EXPECT_EQ(dbt.dpos, -1);
    EXPECT_EQ(opcode_size(dbt), 1u);
    EXPECT_EQ(opcode_cond(rec(0x51C8)), 1u);
    EXPECT_EQ(rec(0x51C8).mnemonic, mn_DBcc);
}

// Further decodes the handler sets rely on: modes, sizes, levels, privilege.
TEST(OpcodeTable, SelectedRecords) {
    struct decode_case {
        uint32_t word;
        mnemonic_id mnemonic;
        // Privilege 2 marks supervisor instructions such as MOVE to SR. MOVE from SR has 1
        // instead, because user code may run it on the 68000 but not on later models.
        uint32_t size, smode, dmode, level, privilege;
        int32_t leader;
    };
    // The leader column shows which fields are left out of the grouping: 0x1E07 differs from
    // 0x1000 only in its two register numbers and so belongs to it. BTST appears twice because its
    // size depends on the destination, long for a data register and byte for memory.
    const decode_case cases[] = {
        {0x1000, mn_MOVE, 0, Dreg, Dreg, 0, 0, -1},            // MOVE.B D0,D0
        {0x1E07, mn_MOVE, 0, Dreg, Dreg, 0, 0, 0x1000},        // MOVE.B D7,D7
        {0x33FC, mn_MOVE, 1, Immd, absl, 0, 0, -1},            // MOVE.W #imm,abs.L
        {0x3040, mn_MOVEA, 1, Dreg, Areg, 0, 0, -1},           // MOVEA.W D0,A0
        {0x0800, mn_BTST, 2, imm1, Dreg, 0, 0, -1},            // BTST #n,D0: long
        {0x0810, mn_BTST, 0, imm1, Aind, 0, 0, -1},            // BTST #n,(A0): byte
        {0x0310, mn_BTST, 0, Dreg, Aind, 0, 0, 0x0110},        // BTST D1,(A0)
        {0x0108, mn_MVPMR, 1, Ad16, Dreg, 0, 0, -1},           // MOVEP.W d16(A0),D0
        {0x8108, mn_SBCD, 0, Apdi, Apdi, 0, 0, -1},            // SBCD -(A0),-(A0)
        {0xB108, mn_CMPM, 0, Aipi, Aipi, 0, 0, -1},            // CMPM.B (A0)+,(A0)+
        {0xC148, mn_EXG, 2, Areg, Areg, 0, 0, -1},             // EXG A0,A0
        {0xE108, mn_LSL, 0, immi, Dreg, 0, 0, -1},             // LSL.B #8,D0
        {0xE008, mn_LSR, 0, immi, Dreg, 0, 0, -1},             // LSR.B #8,D0
        {0xE0D0, mn_ASRW, 1, Aind, no_operand, 0, 0, -1},      // ASR.W (A0)
        {0xE1D0, mn_ASLW, 1, Aind, no_operand, 0, 0, -1},      // ASL.W (A0)
        {0x4E7A, mn_MOVEC2, 2, imm1, no_operand, 1, 2, -1},    // MOVEC Rc,Rn
        {0x4E7B, mn_MOVE2C, 2, imm1, no_operand, 1, 2, -1},    // MOVEC Rn,Rc
        {0x42C0, mn_MVSR2, 0, Dreg, no_operand, 1, 0, -1},     // MOVE CCR,D0
        {0x40C0, mn_MVSR2, 1, Dreg, no_operand, 0, 1, -1},     // MOVE SR,D0
        {0x46C0, mn_MV2SR, 1, Dreg, no_operand, 0, 2, -1},     // MOVE D0,SR
        {0x4848, mn_BKPT, 2, immi, no_operand, 2, 0, -1},      // BKPT #0
        {0x484F, mn_BKPT, 2, immi, no_operand, 2, 0, 0x4848},  // BKPT #7
        {0x4840, mn_SWAP, 1, Dreg, no_operand, 0, 0, -1},      // SWAP D0
        {0x4E40, mn_TRAP, 2, immi, no_operand, 0, 0, -1},      // TRAP #0
        {0x4E4F, mn_TRAP, 2, immi, no_operand, 0, 0, 0x4E40},  // TRAP #15
        {0x4808, mn_LINK, 2, Areg, imm2, 2, 0, -1},            // LINK.L A0,#
        {0x0AD0, mn_CAS, 0, imm1, Aind, 2, 0, -1},             // CAS.B
        {0x4C00, mn_MULL, 2, imm1, Dreg, 2, 0, -1},            // MULL.L
        {0xF200, mn_FPP, 2, imm1, Dreg, 3, 0, -1},             // FPP
        {0xF280, mn_FBcc, 2, immi, imm1, 3, 0, -1},            // FBcc.W
        {0xF310, mn_FSAVE, 2, Aind, no_operand, 3, 2, -1},     // FSAVE (A0)
        {0xF010, mn_MMUOP, 2, imm1, Aind, 4, 0, -1},           // MMU operation
    };
    for (const decode_case& c : cases) {
        const opcode_record& r = rec(c.word);
        EXPECT_EQ(r.mnemonic, c.mnemonic) << std::hex << c.word;
        EXPECT_EQ(opcode_size(r), c.size) << std::hex << c.word;
        EXPECT_EQ(opcode_smode(r), c.smode) << std::hex << c.word;
        EXPECT_EQ(opcode_dmode(r), c.dmode) << std::hex << c.word;
        EXPECT_EQ(opcode_level(r), c.level) << std::hex << c.word;
        EXPECT_EQ(opcode_privilege(r), c.privilege) << std::hex << c.word;
        EXPECT_EQ(r.leader, c.leader) << std::hex << c.word;
    }
    // A memory destination of MOVE never takes a PC-relative or immediate mode.
    EXPECT_EQ(rec(0x35C0).mnemonic, 0);  // MOVE.W D0,d16(PC)
}

// Handlers are built for levels 0 to 3, so giving the MMU words level 4 keeps them out of every
// dispatch table.
TEST(OpcodeTable, MmuWordsNeverInstalled) {
    int mmu = 0;
    for (int w = 0; w < opcode_word_count; w++) {
        const opcode_record& r = rec(w);
        if (r.mnemonic == mn_MMUOP) {
            mmu++;
            EXPECT_EQ(opcode_level(r), 4u);
        } else if (r.mnemonic != 0) {
            EXPECT_LE(opcode_level(r), 3u);
        }
    }
    // The expected counts are cumulative, so the difference between two neighbouring levels is
    // what the higher one adds.
    EXPECT_EQ(mmu, expected_level_counts[4].words - expected_level_counts[3].words);
}

TEST(OpcodeTable, MnemonicTable) {
    // The table ends with an entry whose name is empty, so the scan must stop exactly at
    // mnemonic_count.
    int entries = 0;
    while (mnemonic_table[entries].name[0]) entries++;
    EXPECT_EQ(entries, mnemonic_count);
    // Every name leads to its own number and back.
    for (int n = 0; n < mnemonic_count; n++) {
        const char* name = mnemonic_table[n].name;
        EXPECT_EQ(mnemonic_number(name, std::strlen(name)), n) << name;
        EXPECT_STREQ(mnemonic_name(n), name);
    }
    EXPECT_EQ(mnemonic_number("MOVE", 4), mn_MOVE);
    EXPECT_EQ(mnemonic_number("MOVEA", 5), mn_MOVEA);
    EXPECT_EQ(mnemonic_number("MOVEA", 4), mn_MOVE);  // a name is compared over its length
    // A mere prefix of a name does not match, and neither does a name in the wrong case.
    EXPECT_EQ(mnemonic_number("MOV", 3), -1);
    EXPECT_EQ(mnemonic_number("bcc", 3), -1);
    EXPECT_STREQ(mnemonic_name(mn_Bcc), "Bcc");
    EXPECT_STREQ(mnemonic_name(mn_FBcc), "FBcc");
    EXPECT_STREQ(mnemonic_name(mn_ILLEGAL), "ILLEGAL");
    // The index just past the last mnemonic and a negative one both give an empty string instead
    // of reading a wrong entry.
    EXPECT_STREQ(mnemonic_name(mnemonic_count), "");
    EXPECT_STREQ(mnemonic_name(-1), "");
    // Condition names are padded to two characters, so T has a trailing space.
    EXPECT_STREQ(condition_names[0], "T ");
    EXPECT_STREQ(condition_names[15], "LE");
}

// The tables are indexed by one byte of a register mask. The rev variants number the bits from the
// other end, 7 minus the bit: 0x96 has lowest bit 1, reversed 6, and leaves 0x94 when that bit is
// cleared. For an empty mask lowest is 8 and highest is -1.
TEST(MovemTables, EdgeValues) {
    struct movem_case {
        int v;
        int32_t lowest, lowest_rev, clear_lowest, highest, highest_rev, clear_highest;
    };
    const movem_case cases[] = {
        {0x00, 8, -1, 0x00, -1, 8, 0x00}, {0x01, 0, 7, 0x00, 0, 7, 0x00},
        {0x80, 7, 0, 0x00, 7, 0, 0x00},   {0x96, 1, 6, 0x94, 7, 0, 0x16},
        {0xFF, 0, 7, 0xFE, 7, 0, 0x7F},   {0x18, 3, 4, 0x10, 4, 3, 0x08},
    };
    for (const movem_case& c : cases) {
        EXPECT_EQ(movem_lowest_bit[c.v], c.lowest) << c.v;
        EXPECT_EQ(movem_lowest_bit_rev[c.v], c.lowest_rev) << c.v;
        EXPECT_EQ(movem_clear_lowest[c.v], c.clear_lowest) << c.v;
        EXPECT_EQ(movem_highest_bit[c.v], c.highest) << c.v;
        EXPECT_EQ(movem_highest_bit_rev[c.v], c.highest_rev) << c.v;
        EXPECT_EQ(movem_clear_highest[c.v], c.clear_highest) << c.v;
    }
    // Zero is left out because countr_zero gives 32 for it, while the table holds 8.
    for (unsigned v = 1; v < 256; v++) {
        EXPECT_EQ(movem_lowest_bit[v], std::countr_zero(v));
        EXPECT_EQ(movem_highest_bit[v], 31 - std::countl_zero(v));
    }
}

// ---- Dispatch-table build --------------------------------------------------

void stand_in_handler(uint32_t) {}
// Differs from stand_in_handler only by its address, which lets a test see which entry reached a
// word.
void moveq_stand_in(uint32_t) {}

// A complete stand-in handler table for a level: one entry per group leader.
std::vector<cpu_handler_entry> stand_in_table(uint32_t level, bool with_moveq = true) {
    std::vector<cpu_handler_entry> t;
    for (int w = 0; w < opcode_word_count; w++) {
        const opcode_record& r = rec(w);
        // Group members get no entry of their own; filling the table must copy the leader's
        // handler to them.
        if (!opcode_is_leader(r) || opcode_level(r) > level) continue;
        // Leaving out this one entry gives a table with exactly one missing group, for the tests
        // of incomplete sets.
        if (w == 0x7000 && !with_moveq) continue;
        t.push_back({w == 0x7000 ? moveq_stand_in : stand_in_handler, 0, uint16_t(w)});
    }
    // A null handler ends the table. Code that adds entries has to put them before this one.
    t.push_back({nullptr, 0, 0});
    return t;
}

// Counts words and not groups, since a group's handler is installed once for each of its words.
int installed_entries() {
    int n = 0;
    for (cpu_op_func f : cpu_function_table)
        if (f != illegal_opcode) n++;
    return n;
}

class DispatchBuild : public testing::Test {
protected:
    void SetUp() override {
        // Filling the function table reads the decoded records, so they must exist before any test
        // body runs.
        table();
        saved_current = current_settings;
        saved_changed = changed_settings;
    }
    void TearDown() override {
        // Strict mode has to be off before the rebuild, or a set with a missing handler would
        // abort the whole test program here.
        cpu_tables_strict = false;
        current_settings = saved_current;
        changed_settings = saved_changed;
        testing::internal::CaptureStderr();
        build_cpu_function_table();
        testing::internal::GetCapturedStderr();
    }
    settings_record saved_current{}, saved_changed{};
};

// The three numbers in the log are the CPU level, the compatible flag and the 24-bit address flag.
TEST_F(DispatchBuild, InitLogsAndBuildsForTheModel) {
    current_settings.cpu_level = 0;
    current_settings.cpu_compatible = 0;
    current_settings.address_space_24 = 1;
    testing::internal::CaptureStderr();
    init_cpu_tables();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Building CPU table... " + std::to_string(expected_handler_groups) +
                       " CPU functions\nBuilding CPU function table (0 0 1).\n");
    // The opcode table was already built in SetUp, so the group count must come out the same here
    // and not add up.
    EXPECT_EQ(opcode_group_count, expected_handler_groups);
    EXPECT_EQ(cpu_function_table[0x4E7A], illegal_opcode);  // MOVEC is a 68010 instruction
    for (uint32_t w = 0xF000; w <= 0xFFFF; w++)
        ASSERT_EQ(cpu_function_table[w], illegal_opcode) << std::hex << w;
    EXPECT_EQ(cpu_function_table[0x4AFC], illegal_opcode);
}

// Changes are requested in changed_settings and taken over by cpu_apply_changed_settings. Only a
// change of model costs a rebuild, which is counted through the log line.
TEST_F(DispatchBuild, ModelChangeRebuildsOnceSpeedChangeRebuildsNothing) {
    current_settings.cpu_level = 0;
    current_settings.cpu_compatible = 0;
    current_settings.cpu_speed = 4;
    current_settings.address_space_24 = 1;
    changed_settings = current_settings;

    changed_settings.cpu_level = 2;
    changed_settings.address_space_24 = 0;  // not taken over
    testing::internal::CaptureStderr();
    cpu_apply_changed_settings();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_occurrences(err, "Building CPU function table"), 1);
    EXPECT_NE(err.find("Building CPU function table (2 0 1).\n"), std::string::npos) << err;
    EXPECT_EQ(current_settings.cpu_level, 2);
    EXPECT_EQ(current_settings.address_space_24, 1);

    // Nothing changed: no rebuild.
    testing::internal::CaptureStderr();
    cpu_apply_changed_settings();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    changed_settings.cpu_speed = 7;
    testing::internal::CaptureStderr();
    cpu_apply_changed_settings();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(current_settings.cpu_speed, 7);

    // Level and compatible flag change together and must still give a single rebuild.
    changed_settings.cpu_level = 0;
    changed_settings.cpu_compatible = 1;
    testing::internal::CaptureStderr();
    cpu_apply_changed_settings();
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Building CPU function table (0 1 1).\n");
    EXPECT_EQ(current_settings.cpu_compatible, 1);
}

TEST_F(DispatchBuild, SettingsFromTheRunningMachineStayInRange) {
    current_settings.cpu_level = 2;
    current_settings.cpu_compatible = 0;
    current_settings.cpu_speed = 4;
    changed_settings = current_settings;
    changed_settings.cpu_level = 9;
    changed_settings.cpu_speed = 0;
    testing::internal::CaptureStderr();
    cpu_apply_changed_settings();
    // The second call must find nothing to do. That works because the level is also limited in
    // changed_settings; a 9 left there would go on differing from the 3 in use.
    cpu_apply_changed_settings();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Building CPU function table (3 0 " +
                       std::to_string(current_settings.address_space_24) + ").\n");
    EXPECT_EQ(current_settings.cpu_level, 3);
    EXPECT_EQ(changed_settings.cpu_level, 3);
    EXPECT_EQ(current_settings.cpu_speed, 1);
    // The other ends of the ranges: level -1 becomes 0 and speed 99 becomes 20.
    changed_settings.cpu_level = -1;
    changed_settings.cpu_speed = 99;
    testing::internal::CaptureStderr();
    cpu_apply_changed_settings();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(current_settings.cpu_level, 0);
    EXPECT_EQ(current_settings.cpu_speed, 20);
}

// A handler set with a handler for every group of its level builds in strict mode.
// The 68000, 68010, 68020, 68020-with-FPU and compatible 68000 sets must have them all:
// one of them losing a handler fails here.
TEST_F(DispatchBuild, CompleteHandlerSetsBuildStrictly) {
    struct model {
        int level, compatible;
        bool must_be_complete;
    };
    const model models[] = {{3, 0, true}, {2, 0, true}, {1, 0, true}, {0, 0, true}, {0, 1, true}};
    for (const model& m : models) {
        const cpu_handler_entry* t = cpu_handler_table_for(m.level, m.compatible);
        const int groups = expected_level_counts[m.level].groups;
        int entries = 0;
        while (t[entries].handler) entries++;
        if (m.must_be_complete) {
            EXPECT_EQ(entries, groups) << "level " << m.level;
        }
        // Filling from a short set in strict mode would abort the program, so a set that failed
        // the check above is skipped and the remaining models still get tested.
        if (entries < groups) continue;
        cpu_tables_strict = true;
        fill_cpu_function_table(t, m.level);
        EXPECT_EQ(cpu_function_table_missing, 0);
        EXPECT_EQ(installed_entries(), opcode_count_words(table(), uint32_t(m.level)));
    }
}

// The compatible flag selects another table at level 0 only; the higher levels checked here with
// the flag set still get their normal tables.
TEST_F(DispatchBuild, TableChoiceByModel) {
    EXPECT_EQ(cpu_handler_table_for(3, 0), op_table_68020_fpu);
    EXPECT_EQ(cpu_handler_table_for(3, 1), op_table_68020_fpu);
    EXPECT_EQ(cpu_handler_table_for(2, 1), op_table_68020);
    EXPECT_EQ(cpu_handler_table_for(1, 1), op_table_68010);
    EXPECT_EQ(cpu_handler_table_for(0, 0), op_table_68000);
    EXPECT_EQ(cpu_handler_table_for(0, 1), op_table_68000_compat);
}

TEST_F(DispatchBuild, CompleteStandInTablesFillEveryWordOfTheLevel) {
    cpu_tables_strict = true;
    for (uint32_t level = 0; level <= 3; level++) {
        std::vector<cpu_handler_entry> t = stand_in_table(level);
        fill_cpu_function_table(t.data(), int(level));
        EXPECT_EQ(installed_entries(), expected_level_counts[level].words) << "level " << level;
        EXPECT_EQ(cpu_function_table_missing, 0);
        // The leader, its neighbour and a word with another register must all end up with the
        // handler of the single MOVEQ entry.
        for (uint32_t w : {0x7000u, 0x7001u, 0x7E80u})
            EXPECT_EQ(cpu_function_table[w], moveq_stand_in) << std::hex << w;
        EXPECT_EQ(cpu_function_table[0x7100], illegal_opcode);
        EXPECT_EQ(cpu_function_table[0x4AFC], illegal_opcode);
        EXPECT_EQ(cpu_function_table[0xF010], illegal_opcode);  // MMU words: never
        // Each comparison holds in both directions: the word must be illegal below the level that
        // introduced it and have a handler from that level on.
        EXPECT_EQ(cpu_function_table[0x4E7A] != illegal_opcode, level >= 1) << level;
        EXPECT_EQ(cpu_function_table[0xF200] != illegal_opcode, level >= 3) << level;
        EXPECT_EQ(cpu_function_table[0x4C00] != illegal_opcode, level >= 2) << level;
    }
}

TEST_F(DispatchBuild, MissingLeaderKeepsIllegalUnlessStrict) {
    std::vector<cpu_handler_entry> t = stand_in_table(0, false);
    cpu_tables_strict = false;
    fill_cpu_function_table(t.data(), 0);
    EXPECT_EQ(cpu_function_table[0x7000], illegal_opcode);
    EXPECT_EQ(cpu_function_table[0x7E80], illegal_opcode);
    // The missing count is in words: one absent leader costs its whole group of 8 * 256 = 2048.
    EXPECT_EQ(cpu_function_table_missing, 2048);
    EXPECT_EQ(installed_entries(), expected_level_counts[0].words - 2048);
}

TEST_F(DispatchBuild, MissingLeaderAbortsInStrictMode) {
    // The threadsafe style starts the test program anew for the child process instead of
    // continuing in a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<cpu_handler_entry> t = stand_in_table(0, false);
    // The statement runs in the child, so strict mode is not switched on in this process. The
    // empty pattern accepts any output; only the abnormal end matters.
    EXPECT_DEATH(
        {
            cpu_tables_strict = true;
            fill_cpu_function_table(t.data(), 0);
        },
        "");
}

TEST_F(DispatchBuild, SpecificEntriesOverrideAfterTheGroups) {
    std::vector<cpu_handler_entry> t = stand_in_table(0);
    // The middle field set to 1 marks an entry for a single word. It goes in front of the null
    // terminator, because an entry behind that would not be reached.
    t.insert(t.end() - 1, {moveq_stand_in, 1, 0x4E71});
    cpu_tables_strict = true;
    fill_cpu_function_table(t.data(), 0);
    EXPECT_EQ(cpu_function_table[0x4E71], moveq_stand_in);
    // A neighbouring word keeps its group handler, so the override touches its own word and not
    // the ones around it.
    EXPECT_EQ(cpu_function_table[0x4E75], stand_in_handler);
}

}  // namespace
