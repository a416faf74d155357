// Handlers of the 68000 and 68010 tables that differ from the 68020's: every brief-
// format twin against its 68020 handler on the same state, the brief decoding
// itself, the odd short branches, the 68000's MOVE from SR and RTE, and the strict
// table build of levels 0 to 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "cpu/dispatch.h"
#include "cpu/handlers/support.h"
#include "cpu/opcode_table.h"
#include "gen/expected_counts.h"
#include "cpu/cpu_regs.h"
#include "tests/support/cpu_setup.h"
#include "core/memory/memory.h"

using namespace cpu_test;

namespace {

// ---- twins on the same state ----

const cpu_handler_entry* find_entry(const cpu_handler_entry* table, uint16_t opcode) {
    for (const cpu_handler_entry* e = table; e->handler; ++e)
        if (e->opcode == opcode) return e;
    return nullptr;
}

// Everything a handler can change.
struct machine_state {
    uint32_t regs[16];
    uint32_t usp, isp, msp;
    uint16_t sr;
    uint32_t pc;
    std::vector<uint8_t> ram;
};

machine_state capture() {
    machine_state s;
    std::memcpy(s.regs, cpu_regs.regs, sizeof s.regs);
    s.usp = cpu_regs.USP;
    s.isp = cpu_regs.ISP;
    s.msp = cpu_regs.MSP;
    sr_from_flags();
    s.sr = cpu_regs.sr;
    s.pc = m68k_getpc();
    s.ram.assign(chipmemory, chipmemory + 0x20000);
    return s;
}

// A state on which no twin raises an exception: every stream word and every memory
// word is the scale-free brief extension word (D1.W index, displacement 4), so
// immediates, absolute addresses, bounds and divisors are all 0x1004.
constexpr uint16_t brief_word = 0x1004;

void twin_state(uint16_t opcode) {
    for (uint32_t a = 0x400; a < 0x20000; a += 2) put_word(a, brief_word);  // past the vectors
    put_word(code, opcode);
    for (int n = 0; n < 8; n++) m68k_dreg(n) = 0x10 * uint32_t(n) + 2;
    for (int n = 0; n < 7; n++) m68k_areg(n) = 0x4000 + 0x800 * uint32_t(n);
    m68k_areg(7) = stack_top;
    cpu_regs.USP = 0x6000;
    cpu_regs.ISP = stack_top;
    cpu_regs.s = 1;
    cpu_regs.m = 0;
    cpu_regs.intmask = 7;
    cpu_flags = {};
    cpu_flags.x = 1;
    cpu_flags.z = 1;
    set_pc(code);
}

TEST(BriefTwins, EveryVariantMatchesItsTwinWithAScaleFreeWord) {
    prepare(1);
    int compared = 0;
    for (const cpu_handler_entry* table : {op_table_68010, op_table_68000}) {
        for (const cpu_handler_entry* e = table; e->handler; ++e) {
            const cpu_handler_entry* twin = find_entry(op_table_68020, e->opcode);
            ASSERT_NE(twin, nullptr) << std::hex << e->opcode;
            if (twin->handler == e->handler) continue;
            const opcode_record& r = opcode_table[e->opcode];
            // The odd branches and the 68000 RTE do other work than their twins.
            if ((e->opcode & 0xf0ff) == 0x60ff || e->opcode == 0x4e73) continue;
            uint16_t opcode = e->opcode;
            twin_state(opcode);
            e->handler(opcode);
            machine_state variant = capture();
            twin_state(opcode);
            twin->handler(opcode);
            machine_state group_a = capture();
            char what[48];
            std::snprintf(what, sizeof what, "opcode %04x (%s)", unsigned(opcode),
                          mnemonic_name(r.mnemonic));
            for (int n = 0; n < 16; n++)
                EXPECT_EQ(variant.regs[n], group_a.regs[n]) << what << " register " << n;
            EXPECT_EQ(variant.usp, group_a.usp) << what;
            EXPECT_EQ(variant.isp, group_a.isp) << what;
            EXPECT_EQ(variant.sr, group_a.sr) << what;
            EXPECT_EQ(variant.pc, group_a.pc) << what;
            EXPECT_TRUE(variant.ram == group_a.ram) << what << ": memory differs";
            compared++;
        }
    }
    // Every variant slot of the two tables but the odd branches (0x60FF, 0x62FF ...
    // 0x6FFF in each) and the 68000's RTE.
    const int odd_branches = 15;
    EXPECT_EQ(compared, expected_variant_slots[1] - odd_branches + expected_variant_slots[0] -
                            odd_branches - 1);
}

// ---- the brief decoding ----

class BriefLevels : public testing::TestWithParam<int> {};

// LEA (5,A0,D1.W*2),A1: no scale on the 68000 and 68010.
TEST_P(BriefLevels, ScaleBitsAreIgnored) {
    prepare(GetParam());
    m68k_areg(0) = 0x3000;
    m68k_dreg(1) = 0x100;
    run({0x43f0, 0x1205});
    EXPECT_EQ(m68k_areg(1), GetParam() >= 2 ? 0x3000u + 5 + 0x200 : 0x3000u + 5 + 0x100);
    EXPECT_EQ(m68k_getpc(), code + 4);
}

// Bit 8 set: a full-format word on the 68020, a brief word (same length) before it.
TEST_P(BriefLevels, FullFormatBitIsReadAsBrief) {
    if (GetParam() >= 2) GTEST_SKIP() << "the 68020 decodes the full format";
    prepare(GetParam());
    m68k_areg(0) = 0x3000;
    m68k_dreg(1) = 0x10;
    run({0x43f0, 0x1130, 0x4e71});  // LEA ($30,A0,D1.W),A1 with bit 8 set
    EXPECT_EQ(m68k_areg(1), 0x3000u + 0x30 + 0x10);
    EXPECT_EQ(m68k_getpc(), code + 4);
}

TEST_P(BriefLevels, WordIndexIsSignExtendedLongIndexIsWhole) {
    prepare(GetParam());
    m68k_areg(0) = 0x40000;
    m68k_dreg(3) = 0x00018000;
    run({0x43f0, 0x3000});  // LEA (0,A0,D3.W),A1
    EXPECT_EQ(m68k_areg(1), 0x40000u - 0x8000);
    run({0x43f0, 0x3800});  // LEA (0,A0,D3.L),A1
    EXPECT_EQ(m68k_areg(1), 0x40000u + 0x18000);
    m68k_areg(2) = 0xfffffff0;
    run({0x43f0, 0xa8fe});  // LEA (-2,A0,A2.L),A1
    EXPECT_EQ(m68k_areg(1), 0x40000u - 0x10 - 2);
}

// CMPI.W #imm,(d8,PC,Xn): the base is the index word, after the immediate.
TEST_P(BriefLevels, PcIndexedBaseIsTheExtensionWord) {
    prepare(GetParam());
    m68k_dreg(0) = 0;
    poke_words(code + 4 + 0x10, {0x1234});
    run({0x0c7b, 0x1234, 0x0010});  // CMPI.W #$1234,($10,PC,D0.W)
    EXPECT_EQ(cpu_flags.z, 1);
    EXPECT_EQ(m68k_getpc(), code + 6);
}

// MOVE.L (d8,A0,D0.W),(d8,A1,D1.W): source word first, destination word second.
TEST_P(BriefLevels, MoveWithTwoIndexedOperands) {
    prepare(GetParam());
    m68k_areg(0) = 0x3000;
    m68k_areg(1) = 0x5000;
    m68k_dreg(0) = 2;
    m68k_dreg(1) = 4;
    poke_words(0x3000 + 2 + 8, {0xcafe, 0xf00d});
    run({0x23b0, 0x0008, 0x1010});
    EXPECT_EQ(get_long(0x5000 + 4 + 0x10), 0xcafef00du);
    EXPECT_EQ(m68k_getpc(), code + 6);
}

INSTANTIATE_TEST_SUITE_P(Levels, BriefLevels, testing::Values(0, 1, 2));

// DIVU.W by zero through (d8,An,Xn) on the 68000 stacks the PC in the same place
// as through (An): the brief twin moves pc_host as the (An) form does, relative to
// the end of the instruction (the index word is no special case).
TEST(BriefExceptions, DivideByZeroStacksThePcAsAnIndirectDoes) {
    uint32_t stacked[2];
    const std::initializer_list<uint16_t> programs[] = {{0x80d0}, {0x80f0, 0x0000}};
    int i = 0;
    for (auto words : programs) {
        prepare(0);
        m68k_areg(0) = 0x3000;
        run(words);
        EXPECT_EQ(m68k_getpc(), vector_base + 16 * 5);
        stacked[i++] = get_long(m68k_areg(7) + 2);
    }
    EXPECT_EQ(stacked[1] - stacked[0], 2u);  // the index word's length, nothing else
}

// ---- short branches with displacement byte 0xFF ----

TEST(OddBranches, TakenBranchRaisesAnAddressError) {
    for (int level : {0, 1}) {
        prepare(level);
        address_error_info = {};
        run({0x60ff, 0x0000, 0x0010});
        EXPECT_EQ(address_error_info.fault_address, code + 1) << level;
        EXPECT_EQ(address_error_info.fault_pc, code + 2) << level;
        EXPECT_EQ(address_error_info.fault_opcode, 0x60ffu) << level;
        EXPECT_EQ(m68k_getpc(), vector_base + 16 * 3) << level;
    }
    // The 68020 reads the next long as the displacement.
    prepare(2);
    run({0x60ff, 0x0000, 0x0010});
    EXPECT_EQ(m68k_getpc(), code + 2 + 0x10);
}

TEST(OddBranches, ConditionDecides) {
    prepare(0);
    cpu_flags.z = 1;
    run({0x66ff});  // BNE.B *+1 with Z set: falls through
    EXPECT_EQ(m68k_getpc(), code + 2);
    cpu_flags.z = 0;
    run({0x66ff});
    EXPECT_EQ(m68k_getpc(), vector_base + 16 * 3);
    // Every condition: taken exactly when it holds.
    for (int cc = 2; cc < 16; cc++) {
        for (int flags = 0; flags < 16; flags++) {
            prepare(1);
            cpu_flags.c = flags & 1;
            cpu_flags.v = (flags >> 1) & 1;
            cpu_flags.z = (flags >> 2) & 1;
            cpu_flags.n = (flags >> 3) & 1;
            bool holds = cctrue(cc);
            run({uint16_t(0x60ff | (cc << 8))});
            EXPECT_EQ(m68k_getpc(), holds ? vector_base + 16 * 3 : code + 2) << cc << " " << flags;
        }
    }
}

TEST(OddBranches, BsrKeepsTheLongForm) {
    prepare(0);
    run({0x61ff, 0x0000, 0x0100});
    EXPECT_EQ(m68k_getpc(), code + 2 + 0x100);
    EXPECT_EQ(get_long(m68k_areg(7)), code + 6);
}

TEST(OddBranches, OddByteDisplacementJumpsWithoutException) {
    prepare(0);
    run({0x6001});
    EXPECT_EQ(m68k_getpc(), code + 3);
}

// ---- MOVE from SR and RTE of the 68000 ----

TEST(Move68000, MoveFromSrWorksInUserMode) {
    prepare(0);
    cpu_regs.USP = 0x6000;
    cpu_regs.sr = 0x0013;
    flags_from_sr();
    m68k_dreg(0) = 0xabcd0000;
    run({0x40c0});
    EXPECT_EQ(m68k_dreg(0), 0xabcd0013u);
    EXPECT_EQ(m68k_getpc(), code + 2);
    prepare(1);
    cpu_regs.USP = 0x6000;
    cpu_regs.sr = 0x0013;
    flags_from_sr();
    run({0x40c0});
    EXPECT_EQ(m68k_getpc(), vector_base + 16 * 8);
}

TEST(Move68000, MoveFromSrPredecrementAndIndexed) {
    prepare(0);
    cpu_regs.sr = 0x2704;
    flags_from_sr();
    run({0x40e7});  // MOVE SR,-(A7)
    EXPECT_EQ(m68k_areg(7), stack_top - 2);
    EXPECT_EQ(get_word(stack_top - 2), 0x2704u);
    m68k_areg(2) = 0x3000;
    m68k_dreg(1) = 0x10;
    run({0x40f2, 0x1206});  // MOVE SR,(6,A2,D1.W)
    EXPECT_EQ(get_word(0x3000 + 6 + 0x10), 0x2704u);
    EXPECT_EQ(m68k_getpc(), code + 4);
}

TEST(Rte68000, PopsSixBytesAndEntersUserMode) {
    prepare(0);
    cpu_regs.USP = 0x6000;
    m68k_areg(7) = 0x7ff0;
    poke_words(0x7ff0, {0x0000, 0x0000, 0x2000, 0xffff});
    poke_words(0x2000, {0x4e71});
    run({0x4e73});
    EXPECT_EQ(m68k_getpc(), 0x2000u);
    EXPECT_EQ(cpu_regs.s, 0);
    EXPECT_EQ(cpu_regs.ISP, 0x7ff6u);
    EXPECT_EQ(m68k_areg(7), 0x6000u);
}

TEST(Rte68000, UserModeRaisesPrivilegeViolation) {
    prepare(0);
    cpu_regs.USP = 0x6000;
    cpu_regs.sr = 0x0000;
    flags_from_sr();
    run({0x4e73});
    EXPECT_EQ(m68k_getpc(), vector_base + 16 * 8);
    EXPECT_EQ(get_long(m68k_areg(7) + 2), code);
}

// ---- strict table build ----

// Levels 0 to 2 are complete: a group without a handler would abort the build.
TEST(StrictTables, LevelsZeroToTwoBuildStrictly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    prepare(0);
    for (int level = 0; level <= 2; level++) {
        const cpu_handler_entry* t = cpu_handler_table_for(level, 0);
        cpu_tables_strict = false;
        fill_cpu_function_table(t, level);
        std::string missing;
        for (uint32_t j = 0; j < 65536; j++) {
            const opcode_record& r = opcode_table[j];
            if (opcode_is_leader(r) && int(opcode_level(r)) <= level &&
                cpu_function_table[j] == illegal_opcode)
                missing.append(" ").append(std::to_string(j));
        }
        EXPECT_EQ(cpu_function_table_missing, 0)
            << "level " << level << " lacks the groups" << missing;
        EXPECT_EXIT(
            {
                cpu_tables_strict = true;
                fill_cpu_function_table(t, level);
                std::exit(0);
            },
            testing::ExitedWithCode(0), "")
            << "level " << level;
    }
    cpu_tables_strict = false;
    prepare(0);
}

// The bit-field instructions belong to the 68020 only.
TEST(StrictTables, BitFieldsAreIllegalBeforeThe68020) {
    for (int level : {0, 1}) {
        prepare(level);
        m68k_dreg(0) = 0x12345678;
        run({0xe9c0, 0x1008});  // BFEXTU D0{0:8},D1
        EXPECT_EQ(m68k_getpc(), vector_base + 16 * 4) << level;
        EXPECT_EQ(m68k_dreg(1), 0u);
    }
}

}  // namespace

// ---- an assembled program on the 68010 table ----

#include "tools/harness.h"

namespace {

TEST(Program68010, MoveFromCcrFramesAndBriefIndex) {
    harness_config config;
    config.cpu_level = 1;
    config.max_instructions = 10'000;
    std::string error;
    const std::string file = std::string(JOV_BINARY_DIR) + "/fixtures/m68010_program.bin";
    ASSERT_TRUE(harness_setup(config, file.c_str(), error)) << error;
    harness_outcome out = harness_run();
    ASSERT_EQ(int(out.end), int(harness_end::stopped)) << out.message;
    const uint32_t r = 0x8000;
    const uint32_t after_trap = harness_read_long(r + 48), chk_insn = harness_read_long(r + 52),
                   priv_insn = harness_read_long(r + 56);
    EXPECT_EQ(harness_read_word(r + 0), 0x0008u);  // MOVE CCR,D1
    EXPECT_EQ(harness_read_long(r + 2), 0x3015u);  // no scale
    EXPECT_EQ(harness_read_word(r + 6), 0x001fu);  // MOVE CCR,(d8,A2,D2.W)
    EXPECT_EQ(harness_read_word(r + 8), 0x2710u);  // TRAP #3: format 0
    EXPECT_EQ(harness_read_long(r + 10), after_trap);
    EXPECT_EQ(harness_read_word(r + 14), 0x008cu);
    EXPECT_EQ(harness_read_long(r + 18), chk_insn + 2);  // CHK: format 2, vector 6, the next insn
    EXPECT_EQ(harness_read_word(r + 22), 0x2018u);
    EXPECT_EQ(harness_read_long(r + 24), chk_insn);   // the instruction's address
    EXPECT_EQ(harness_read_long(r + 28), 0x7000u);    // both RTEs unwound their frames
    EXPECT_EQ(harness_read_long(r + 34), priv_insn);  // MOVE SR in user mode: on the insn
    EXPECT_EQ(harness_read_word(r + 38), 0x0020u);
    EXPECT_EQ(harness_read_word(r + 40), 0x001fu);  // and nothing written
}

}  // namespace
