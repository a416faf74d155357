// MOVEC per CPU level, and the 32/64-bit multiply and divide with their edge cases.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/memcpu_setup.h"

using namespace memcpu_test;

namespace {

// Target stored in vector 4 at address 0x10. It differs from the zero-divide target 0x4100, so the
// PC alone tells which exception was taken.
constexpr uint32_t illegal_handler = 0x4000;

// Puts the machine into a known state before each attempt. A7 equals ISP, as it must while the
// master bit is clear, and MSP and USP differ from both, so a MOVEC that picks the wrong stack
// register shows up in the value.
void setup_cpu(int level) {
    setup_machine({.level = level});
    put_long(0x10, illegal_handler);
    put_long(0x14, 0x4100);  // zero divide
    m68k_areg(7) = 0x6000;
    cpu_regs.ISP = 0x6000;
    cpu_regs.MSP = 0x5000;
    cpu_regs.USP = 0x7000;
    set_pc(0x2000);
}

// One control register at one CPU level. read_back differs from written where the register keeps
// only some bits: 0x0D written to register 0x000 reads back as 5, its low three bits. It is not
// looked at when valid is false.
struct movec_case {
    int level;
    uint32_t number;
    bool valid;
    uint32_t written;
    uint32_t read_back;
};

class Movec : public testing::TestWithParam<movec_case> {};

// A register the level has must return the bits it keeps. One it lacks must raise the illegal
// instruction exception in both directions, which is why the invalid branch tries the read as well
// as the write.
TEST_P(Movec, WriteThenReadPerLevel) {
    const movec_case c = GetParam();
    setup_cpu(c.level);
    uint32_t reg = c.written;
    testing::internal::CaptureStderr();
    bool ok = m68k_movec_write(c.number, &reg);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, c.valid);
    if (!c.valid) {
        EXPECT_EQ(err, "Illegal instruction: 4e7b at 00002000\n");
        EXPECT_EQ(m68k_getpc(), illegal_handler);
        // The exception frame starts with the 16-bit status register, so the stacked PC lies 2
        // bytes above A7.
        EXPECT_EQ(get_long(m68k_areg(7) + 2), 0x2000u);  // the MOVEC's own address
        // The refused write has moved the PC to the handler and pushed a frame. Without a new
        // setup the read would not be reported at 0x2000.
        setup_cpu(c.level);
        // A marker value: a refused read must not store anything, not even zero.
        uint32_t dest = 0x55;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(m68k_movec_read(c.number, &dest));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Illegal instruction: 4e7a at 00002000\n");
        EXPECT_EQ(dest, 0x55u);
        return;
    }
    EXPECT_EQ(err, "");
    uint32_t dest = 0;
    EXPECT_TRUE(m68k_movec_read(c.number, &dest));
    EXPECT_EQ(dest, c.read_back);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, Movec,
    testing::Values(
        // 68000: no MOVEC at all.
        movec_case{0, 0x000, false, 0, 0}, movec_case{0, 0x801, false, 0, 0},
        // 68010: SFC, DFC, USP, VBR only.
        movec_case{1, 0x000, true, 0xFFFFFFFF, 7}, movec_case{1, 0x001, true, 0x12, 2},
        movec_case{1, 0x800, true, 0x12345678, 0x12345678},
        movec_case{1, 0x801, true, 0x00080000, 0x00080000}, movec_case{1, 0x002, false, 0, 0},
        movec_case{1, 0x802, false, 0, 0}, movec_case{1, 0x803, false, 0, 0},
        movec_case{1, 0x804, false, 0, 0}, movec_case{1, 0x003, false, 0, 0},
        // 68020: all eight.
        movec_case{2, 0x000, true, 0x0D, 5}, movec_case{2, 0x002, true, 0xFFFFFFFF, 3},
        movec_case{2, 0x802, true, 0xFFFFFFFF, 0xFC}, movec_case{2, 0x800, true, 0xABCD, 0xABCD},
        movec_case{2, 0x803, true, 0x3000, 0x3000}, movec_case{2, 0x804, true, 0x3100, 0x3100},
        movec_case{2, 0x003, false, 0, 0}, movec_case{2, 0x805, false, 0, 0},
        movec_case{2, 0x7FF, false, 0, 0}, movec_case{3, 0x801, true, 0x400, 0x400},
        movec_case{3, 0x808, false, 0, 0}));

// The stack pointer selected by the master bit lives in A7, and the other one in its stored field.
// Each step gives A7 and the stored field different values, so the result shows which of the two
// MOVEC used.
TEST(Movec, IspAndMspFollowTheMasterBit) {
    setup_cpu(2);
    uint32_t v = 0x3000;
    ASSERT_TRUE(m68k_movec_write(0x804, &v));  // ISP with M = 0: A7 at once
    EXPECT_EQ(m68k_areg(7), 0x3000u);
    v = 0x2800;
    ASSERT_TRUE(m68k_movec_write(0x803, &v));  // MSP with M = 0: only the stored value
    EXPECT_EQ(m68k_areg(7), 0x3000u);
    EXPECT_EQ(cpu_regs.MSP, 0x2800u);
    uint32_t r;
    // A7 is changed behind the back of cpu_regs.ISP, so reading 0x3333 proves that the value came
    // from A7.
    m68k_areg(7) = 0x3333;
    ASSERT_TRUE(m68k_movec_read(0x804, &r));
    EXPECT_EQ(r, 0x3333u);  // the active stack
    // Only the bit is flipped, with no stack swap. From here A7 counts as the MSP, although the
    // stored MSP is still 0x2800, and the ISP has to come from its field.
    cpu_regs.m = 1;
    m68k_areg(7) = 0x4444;
    ASSERT_TRUE(m68k_movec_read(0x803, &r));
    EXPECT_EQ(r, 0x4444u);
    ASSERT_TRUE(m68k_movec_read(0x804, &r));
    EXPECT_EQ(r, cpu_regs.ISP);
    v = 0x1200;
    ASSERT_TRUE(m68k_movec_write(0x803, &v));
    EXPECT_EQ(m68k_areg(7), 0x1200u);
}

// Extension words: Dl/Dq in bits 14-12, signed bit 11, 64-bit bit 10, Dh/Dr in 2-0.
constexpr uint32_t ext(int dlq, bool is_signed, bool wide, int dhr) {
    // For example ext(1, true, true, 2) gives 0x1000 + 0x800 + 0x400 + 2 = 0x1C02.
    return uint32_t(dlq << 12) | (is_signed ? 0x800u : 0) | (wide ? 0x400u : 0) | uint32_t(dhr);
}

// In the 32-bit form high is not part of the dividend but just the old content of the remainder
// register; 0x99 there would spoil the quotient if it were used. The quotient, remainder, n and z
// fields are ignored when overflow is set.
struct div_case {
    const char* name;
    bool is_signed, wide;
    uint32_t high, low, divisor;
    bool overflow;
    uint32_t quotient, remainder;
    int n, z;
};

class Divl : public testing::TestWithParam<div_case> {};

TEST_P(Divl, QuotientRemainderAndFlags) {
    const div_case c = GetParam();
    setup_cpu(2);
    m68k_dreg(1) = c.low;
    m68k_dreg(2) = c.high;
    // C starts set because it must be cleared, and X because it must survive. N and V start clear
    // so that an overflow has to set them, while Z starts set so that a change to it would be
    // seen.
    cpu_flags = {1, 1, 0, 0, 1};  // C Z N V X
    m68k_divl(0x4C40, c.divisor, ext(1, c.is_signed, c.wide, 2), 0x2000);
    EXPECT_EQ(cpu_flags.c, 0) << c.name;
    EXPECT_EQ(cpu_flags.x, 1) << c.name;
    if (c.overflow) {
        EXPECT_EQ(cpu_flags.n, 1) << c.name;
        EXPECT_EQ(cpu_flags.v, 1) << c.name;
        EXPECT_EQ(cpu_flags.z, 1) << c.name;  // unchanged
        // On overflow neither half of the dividend may be replaced, so a truncated quotient must
        // not reach D1.
        EXPECT_EQ(m68k_dreg(1), c.low) << c.name;
        EXPECT_EQ(m68k_dreg(2), c.high) << c.name;
        return;
    }
    EXPECT_EQ(cpu_flags.v, 0) << c.name;
    EXPECT_EQ(m68k_dreg(1), c.quotient) << c.name;
    EXPECT_EQ(m68k_dreg(2), c.remainder) << c.name;
    EXPECT_EQ(cpu_flags.n, c.n) << c.name;
    EXPECT_EQ(cpu_flags.z, c.z) << c.name;
}

// Signed division truncates toward zero and the remainder takes the sign of the dividend: -7 / 2
// gives -3 and -1, 7 / -2 gives -3 and 1. A 64-bit dividend overflows once the quotient needs more
// than 32 bits, as 0x100000000 / 1 does.
INSTANTIATE_TEST_SUITE_P(
    Cases, Divl,
    testing::Values(
        div_case{"s64_min_by_minus1", true, true, 0x80000000, 0x00000000, 0xFFFFFFFF, true, 0, 0, 0,
                 0},
        div_case{"s32_min_by_minus1", true, false, 0x99, 0x80000000, 0xFFFFFFFF, true, 0, 0, 0, 0},
        div_case{"s_minus7_by_2", true, false, 0x99, uint32_t(-7), 2, false, uint32_t(-3),
                 uint32_t(-1), 1, 0},
        div_case{"s_7_by_minus2", true, false, 0x99, 7, uint32_t(-2), false, uint32_t(-3), 1, 1, 0},
        div_case{"s64_minus7_by_2", true, true, 0xFFFFFFFF, uint32_t(-7), 2, false, uint32_t(-3),
                 uint32_t(-1), 1, 0},
        div_case{"s64_too_big", true, true, 0x00000001, 0, 1, true, 0, 0, 0, 0},
        div_case{"s64_most_negative_quotient", true, true, 0xFFFFFFFF, 0x80000000, 1, false,
                 0x80000000, 0, 1, 0},
        div_case{"s_zero_quotient", true, false, 0, 5, 7, false, 0, 5, 0, 1},
        div_case{"u64_big", false, true, 0x80000000, 0x00000000, 0xC0000000, false, 0xAAAAAAAA,
                 0x80000000, 1, 0},
        div_case{"u64_overflow", false, true, 0x00000001, 0x00000000, 1, true, 0, 0, 0, 0},
        div_case{"u32_max_by_1", false, false, 0x99, 0xFFFFFFFF, 1, false, 0xFFFFFFFF, 0, 1, 0},
        div_case{"u32_small", false, false, 0x99, 100, 7, false, 14, 2, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The frame holds the status register at A7, the PC at +2, the word 0x2014 at +6 (format 2, vector
// offset 0x14) and the address of the dividing instruction at +8. That address is the last
// argument of m68k_divl.
TEST(Divl, ByZeroRaisesException5AndKeepsFlags) {
    setup_cpu(2);
    cpu_flags = {1, 0, 1, 1, 0};
    m68k_dreg(1) = 10;
    m68k_divl(0x4C40, 0, ext(1, false, false, 2), 0x1FFC);
    EXPECT_EQ(m68k_getpc(), 0x4100u);
    EXPECT_EQ(get_word(m68k_areg(7) + 6), 0x2014u);
    EXPECT_EQ(get_long(m68k_areg(7) + 8), 0x1FFCu);
    EXPECT_EQ(cpu_flags.c, 1);
    EXPECT_EQ(cpu_flags.n, 1);
    EXPECT_EQ(cpu_flags.v, 1);
    EXPECT_EQ(m68k_dreg(1), 10u);
}

// 100 / 7 leaves quotient 14 and remainder 2 for the same register, so a remainder stored last
// would leave 2.
TEST(Divl, SameRegisterForQuotientAndRemainderKeepsTheQuotient) {
    setup_cpu(2);
    m68k_dreg(3) = 100;
    m68k_divl(0x4C40, 7, ext(3, false, false, 3), 0);
    EXPECT_EQ(m68k_dreg(3), 14u);
}

struct mul_case {
    const char* name;
    bool is_signed, wide;
    uint32_t a, b;
    uint32_t high, low;  // high only for the 64-bit form
    int n, z, v;
};

class Mull : public testing::TestWithParam<mul_case> {};

TEST_P(Mull, ProductAndFlags) {
    const mul_case c = GetParam();
    setup_cpu(2);
    m68k_dreg(4) = c.a;
    // A marker for the high-half register, which the 32-bit form must not write.
    m68k_dreg(5) = 0x5555;
    // C and V start set so that stale flags are noticed; X starts set because a multiply must keep
    // it.
    cpu_flags = {1, 0, 0, 1, 1};
    m68k_mull(0x4C00, c.b, ext(4, c.is_signed, c.wide, 5));
    EXPECT_EQ(m68k_dreg(4), c.low) << c.name;
    EXPECT_EQ(m68k_dreg(5), c.wide ? c.high : 0x5555u) << c.name;
    EXPECT_EQ(cpu_flags.n, c.n) << c.name;
    EXPECT_EQ(cpu_flags.z, c.z) << c.name;
    EXPECT_EQ(cpu_flags.v, c.v) << c.name;
    EXPECT_EQ(cpu_flags.c, 0) << c.name;
    EXPECT_EQ(cpu_flags.x, 1) << c.name;
}

// Signedness decides V in the 32-bit form: 0x40000000 * 2 = 0x80000000 fits an unsigned long but
// not a signed one. In the 64-bit form 0x10000 * 0x10000 has a zero low half and still clears Z,
// because the high half is 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Mull,
    testing::Values(
        // 32-bit forms: N and Z describe the stored low half.
        mul_case{"u32_overflow_to_zero", false, false, 0x10000, 0x10000, 0, 0, 0, 1, 1},
        mul_case{"u32_bit31", false, false, 0x40000000, 2, 0, 0x80000000, 1, 0, 0},
        mul_case{"u32_overflow_nonzero", false, false, 0x10001, 0x10000, 0, 0x10000, 0, 0, 1},
        mul_case{"s32_minus1_by_1", true, false, 0xFFFFFFFF, 1, 0, 0xFFFFFFFF, 1, 0, 0},
        mul_case{"s32_positive_overflow", true, false, 0x40000000, 2, 0, 0x80000000, 1, 0, 1},
        mul_case{"s32_min_by_minus1", true, false, 0x80000000, 0xFFFFFFFF, 0, 0x80000000, 1, 0, 1},
        mul_case{"s32_zero", true, false, 0, 0xFFFFFFFF, 0, 0, 0, 1, 0},
        // 64-bit forms: flags from the whole product, V always 0.
        mul_case{"s64_minus1_by_1", true, true, 0xFFFFFFFF, 1, 0xFFFFFFFF, 0xFFFFFFFF, 1, 0, 0},
        mul_case{"s64_min_by_min", true, true, 0x80000000, 0x80000000, 0x40000000, 0, 0, 0, 0},
        mul_case{"u64_max", false, true, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE, 0x00000001, 1, 0, 0},
        mul_case{"u64_low_zero", false, true, 0x10000, 0x10000, 1, 0, 0, 0, 0},
        mul_case{"u64_zero", false, true, 0, 0x1234, 0, 0, 0, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The product is 0xFFFFFFFE00000001, so the register must end as 1 and not as 0xFFFFFFFE.
TEST(Mull, SameRegisterForBothHalvesKeepsTheLowHalf) {
    setup_cpu(2);
    m68k_dreg(2) = 0xFFFFFFFF;
    m68k_mull(0x4C00, 0xFFFFFFFF, ext(2, false, true, 2));
    EXPECT_EQ(m68k_dreg(2), 1u);
}

}  // namespace
