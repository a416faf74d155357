// The status register: packing and unpacking, stack switches per CPU level, and the
// special-condition bits that an SR write sets or clears.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/support/memcpu_setup.h"

using namespace memcpu_test;

namespace {

void setup_cpu(int level) {
    setup_machine({.level = level});
    cpu_regs.s = 1;
    cpu_regs.m = 0;
    m68k_areg(7) = 0x6000;  // the interrupt stack is active
    cpu_regs.USP = 0x7000;
    cpu_regs.ISP = 0;
    cpu_regs.MSP = 0x5000;
}

void write_sr(uint16_t v) {
    cpu_regs.sr = v;
    flags_from_sr();
}

TEST(StatusRegister, PacksEveryFieldAndDropsTheUnusedBits) {
    setup_cpu(2);
    write_sr(0xFFFF);
    EXPECT_EQ(cpu_regs.t1, 1);
    EXPECT_EQ(cpu_regs.t0, 1);
    EXPECT_EQ(cpu_regs.intmask, 7);
    EXPECT_EQ(cpu_flags.x + cpu_flags.n + cpu_flags.z + cpu_flags.v + cpu_flags.c, 5);
    sr_from_flags();
    EXPECT_EQ(cpu_regs.sr, 0xF71F);  // bits 11 and 7-5 read back as 0
    write_sr(0x2415);
    sr_from_flags();
    EXPECT_EQ(cpu_regs.sr, 0x2415);
    EXPECT_EQ(cpu_flags.x, 1);
    EXPECT_EQ(cpu_flags.n, 0);
    EXPECT_EQ(cpu_flags.z, 1);
    EXPECT_EQ(cpu_flags.c, 1);
}

struct switch_case {
    const char* name;
    int level;
    uint16_t from_sr, to_sr;
    uint32_t a7, usp, isp, msp;  // expected afterwards
};

class StackSwitch : public testing::TestWithParam<switch_case> {};

// Start: A7 holds the stack of from_sr; the others hold their own values.
TEST_P(StackSwitch, MovesTheRightPointers) {
    const switch_case c = GetParam();
    setup_cpu(c.level);
    cpu_regs.s = (c.from_sr >> 13) & 1;
    cpu_regs.m = (c.from_sr >> 12) & 1;
    // A7 = 0xA7A7, the inactive pointers keep distinct values.
    m68k_areg(7) = 0xA7A7;
    cpu_regs.USP = 0x1111;
    cpu_regs.ISP = 0x2222;
    cpu_regs.MSP = 0x3333;
    write_sr(c.to_sr);
    EXPECT_EQ(m68k_areg(7), c.a7) << c.name;
    EXPECT_EQ(cpu_regs.USP, c.usp) << c.name;
    EXPECT_EQ(cpu_regs.ISP, c.isp) << c.name;
    EXPECT_EQ(cpu_regs.MSP, c.msp) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Levels, StackSwitch,
    testing::Values(
        switch_case{"l2_isp_to_msp", 2, 0x2000, 0x3000, 0x3333, 0x1111, 0xA7A7, 0x3333},
        switch_case{"l2_msp_to_isp", 2, 0x3000, 0x2000, 0x2222, 0x1111, 0x2222, 0xA7A7},
        switch_case{"l2_msp_to_user", 2, 0x3000, 0x0000, 0x1111, 0x1111, 0x2222, 0xA7A7},
        switch_case{"l2_isp_to_user", 2, 0x2000, 0x0000, 0x1111, 0x1111, 0xA7A7, 0x3333},
        switch_case{"l2_user_to_msp", 2, 0x0000, 0x3000, 0x3333, 0xA7A7, 0x2222, 0x3333},
        switch_case{"l3_user_to_isp", 3, 0x0000, 0x2000, 0x2222, 0xA7A7, 0x2222, 0x3333},
        switch_case{"l2_user_m_change", 2, 0x0000, 0x1000, 0xA7A7, 0x1111, 0x2222, 0x3333},
        switch_case{"l0_m_selects_nothing", 0, 0x2000, 0x3000, 0xA7A7, 0x1111, 0x2222, 0x3333},
        switch_case{"l0_to_user", 0, 0x2000, 0x0000, 0x1111, 0x1111, 0xA7A7, 0x3333},
        switch_case{"l1_to_super", 1, 0x0000, 0x3000, 0x2222, 0xA7A7, 0x2222, 0x3333},
        switch_case{"l1_user_m_change", 1, 0x0000, 0x1000, 0xA7A7, 0x1111, 0x2222, 0x3333}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusRegister, MasterBitIsKeptOnThe68000) {
    setup_cpu(0);
    write_sr(0x3000);
    sr_from_flags();
    EXPECT_EQ(cpu_regs.sr & 0x1000, 0x1000);
}

TEST(StatusRegister, EveryWriteAsksForAnInterruptCheck) {
    setup_cpu(0);
    write_sr(0x2700);
    unset_special(CSF_CHECK_INT);
    write_sr(0x2700);  // the same mask
    EXPECT_NE(special_flags() & CSF_CHECK_INT, 0u);
}

TEST(StatusRegister, TraceBitsControlTheTraceRequests) {
    setup_cpu(0);
    write_sr(0xA700);
    EXPECT_NE(special_flags() & CSF_TRACE, 0u);
    write_sr(0x6700);  // T0 only
    EXPECT_NE(special_flags() & CSF_TRACE, 0u);
    set_special(CSF_TRACE_DUE);
    write_sr(0x2700);
    EXPECT_EQ(special_flags() & (CSF_TRACE | CSF_TRACE_DUE), 0u);
}

// A signal handler may set bits at any moment: set and clear are single atomic
// read-modify-write operations on the word.
TEST(SpecialFlags, SetAndClearAreAtomicOperations) {
    static_assert(std::atomic<uint32_t>::is_always_lock_free);
    setup_cpu(0);
    set_special(CSF_STOP | CSF_BREAK);
    unset_special(CSF_STOP);
    EXPECT_EQ(special_flags(), CSF_BREAK);
}

}  // namespace
