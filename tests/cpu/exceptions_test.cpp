// Exception frames of every CPU level, byte by byte; interrupts with the throwaway
// frame; reset from the ROM vectors.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/memcpu_setup.h"

using namespace memcpu_test;

namespace {

// The stacked PC is expected at code_addr + 2 = 0x2002 and the new PC at 0x4000, so a frame
// holding the handler's address instead of the interrupted one fails the comparison.
constexpr uint32_t code_addr = 0x2000;
constexpr uint32_t handler_addr = 0x4000;

// Reads through get_byte, so the bytes come out in 68000 memory order and can be compared with
// be16 and be32 on a host of either byte order.
std::vector<uint8_t> bytes_at(uint32_t addr, uint32_t n) {
    std::vector<uint8_t> v;
    for (uint32_t i = 0; i < n; i++) v.push_back(uint8_t(get_byte(addr + i)));
    return v;
}

// A machine of the given level, supervisor mode on the interrupt stack at 0x6000,
// the PC two bytes past code_addr, every vector pointing at handler_addr.
void setup_cpu(int level) {
    setup_machine({.level = level});
    // The 64 vectors fill addresses 0 to 0xFF, enough for the highest number used here, 47 at
    // 0xBC. A test that needs another target overwrites its own entry after this call.
    for (uint32_t nr = 0; nr < 64; nr++) put_long(4 * nr, handler_addr);
    set_pc(code_addr);
    cpu_regs.pc_host += 2;
    m68k_areg(7) = 0x6000;
    cpu_regs.USP = 0x7000;
    // ISP equals the active A7 here. Tests that start in user mode or on the master stack change
    // A7 and rely on this value being loaded when the interrupt stack is selected.
    cpu_regs.ISP = 0x6000;
    cpu_regs.MSP = 0x5000;
    cpu_regs.s = 1;
    cpu_regs.m = 0;
    cpu_regs.intmask = 2;
    cpu_flags = {1, 0, 1, 0, 1};  // C, Z, N, V, X
}

// SR of setup_cpu: S, mask 2, X N C.
constexpr uint16_t base_sr = 0x2000 | 0x0200 | 0x10 | 0x08 | 0x01;

// Expected values are built as big-endian bytes: be16(0x2219) gives 22 19. Higher bits are cut off
// by the casts.
std::vector<uint8_t> be16(uint32_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
std::vector<uint8_t> be32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> r;
    for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

TEST(Exceptions, Trap68000FromUserModeSwitchesToTheInterruptStack) {
    setup_cpu(0);
    cpu_regs.s = 0;
    m68k_areg(7) = 0x7000;  // user stack
    // Vector 35 lies at 4 * 35 = 0x8C; its own target 0x4800 shows that this entry was read and
    // not a neighbour.
    put_long(0x8C, 0x4800);
    m68k_exception(35, 0);  // TRAP #3
    EXPECT_EQ(cpu_regs.USP, 0x7000u);
    EXPECT_EQ(m68k_areg(7), 0x6000u - 6);
    // The SR is captured before S is set for the handler: 0x2219 without 0x2000 is 0x0219. With
    // the PC 0x2002 the six bytes are 02 19 00 00 20 02.
    EXPECT_EQ(bytes_at(0x6000 - 6, 6), cat({be16(base_sr & ~0x2000), be32(code_addr + 2)}));
    EXPECT_EQ(m68k_getpc(), 0x4800u);
    EXPECT_EQ(cpu_regs.s, 1);
}

struct frame_case {
    int level;
    uint32_t nr;
    uint32_t size;
};

class FormatZeroFrame : public testing::TestWithParam<frame_case> {};

TEST_P(FormatZeroFrame, PushesSRPCAndVectorOffset) {
    const frame_case c = GetParam();
    setup_cpu(c.level);
    m68k_exception(c.nr, 0);
    // ASSERT ends the case on a wrong stack pointer, as the bytes compared below would then not be
    // the frame.
    ASSERT_EQ(m68k_areg(7), 0x6000 - c.size);
    std::vector<uint8_t> want = cat({be16(base_sr), be32(code_addr + 2)});
    // From the 68010 on, a fourth word follows: format in the top four bits, vector offset below.
    // Format 0 leaves just the offset, so vector 47 gives 0x00BC and the frame grows from 6 to 8
    // bytes.
    if (c.level > 0) want = cat({want, be16(4 * c.nr)});
    EXPECT_EQ(bytes_at(0x6000 - c.size, c.size), want);
    EXPECT_EQ(m68k_getpc(), handler_addr);
}

// Vectors 5 and 9 appear here for level 0 only; from level 1 on they take the 12-byte frame tested
// below.
INSTANTIATE_TEST_SUITE_P(Levels, FormatZeroFrame,
                         testing::Values(frame_case{0, 4, 6}, frame_case{0, 5, 6},
                                         frame_case{0, 9, 6}, frame_case{0, 35, 6},
                                         frame_case{0, 27, 6}, frame_case{1, 4, 8},
                                         frame_case{1, 8, 8}, frame_case{1, 10, 8},
                                         frame_case{1, 27, 8}, frame_case{2, 35, 8},
                                         frame_case{2, 11, 8}, frame_case{3, 14, 8},
                                         frame_case{3, 47, 8}));

class FormatTwoFrame : public testing::TestWithParam<frame_case> {};

TEST_P(FormatTwoFrame, HoldsTheInstructionAddress) {
    const frame_case c = GetParam();
    setup_cpu(c.level);
    // The second argument is the address of the instruction that caused the exception and ends up
    // in the frame's last long. 0x1FFE differs from the stacked PC 0x2002, so swapping the two
    // would show.
    m68k_exception(c.nr, 0x1FFE);
    ASSERT_EQ(m68k_areg(7), 0x6000u - 12);
    // The format word is 0x2000 plus the offset: vector 9 gives 0x2024.
    EXPECT_EQ(bytes_at(0x6000 - 12, 12),
              cat({be16(base_sr), be32(code_addr + 2), be16(0x2000 + 4 * c.nr), be32(0x1FFE)}));
}

INSTANTIATE_TEST_SUITE_P(Levels, FormatTwoFrame,
                         testing::Values(frame_case{1, 5, 12}, frame_case{1, 6, 12},
                                         frame_case{1, 7, 12}, frame_case{1, 9, 12},
                                         frame_case{2, 5, 12}, frame_case{2, 6, 12},
                                         frame_case{2, 7, 12}, frame_case{2, 9, 12},
                                         frame_case{3, 5, 12}, frame_case{3, 9, 12}));

TEST(Exceptions, AddressErrorFrameOfThe68010And68020) {
    for (int level = 1; level <= 3; level++) {
        setup_cpu(level);
        m68k_exception(3, 0);
        ASSERT_EQ(m68k_areg(7), 0x6000u - 32) << level;
        // 0xA00C is format 10 with offset 4 * 3. SR, PC and this word take 8 bytes, and 24 zero
        // bytes fill the frame up to 32.
        EXPECT_EQ(bytes_at(0x6000 - 32, 32), cat({be16(base_sr), be32(code_addr + 2), be16(0xA00C),
                                                  std::vector<uint8_t>(24, 0)}))
            << level;
    }
}

TEST(Exceptions, AddressErrorFrameOfThe68000) {
    setup_cpu(0);
    // The frame starts at 0x6000 - 14, so its offset 8 is this word. The marker makes the test
    // fail if the second SR is not actually written.
    put_word(0x6000 - 6, 0xDEAD);  // what offset 8 held before
    // Fields in order: access address, PC, instruction word. The PC 0x2004 differs from the
    // current 0x2002, which proves that the frame takes it from here.
    address_error_info = {0x00001235, 0x00002004, 0x3010};
    testing::internal::CaptureStderr();
    m68k_exception(3, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Exception!\n");
    ASSERT_EQ(m68k_areg(7), 0x6000u - 14);
    // SR, access address, instruction word, SR (as the hardware stores it), PC.
    EXPECT_EQ(bytes_at(0x6000 - 14, 14),
              cat({be16(base_sr), be32(0x1235), be16(0x3010), be16(base_sr), be32(0x2004)}));
    EXPECT_EQ(m68k_getpc(), handler_addr);
}

TEST(Exceptions, ClearTracingButKeepFlagsAndMask) {
    setup_cpu(2);
    cpu_regs.t1 = 1;
    // CSF_CHECK_INT is set along with the trace bits to show that the exception clears those two
    // and leaves a pending interrupt check alone.
    set_special(CSF_TRACE | CSF_TRACE_DUE | CSF_CHECK_INT);
    m68k_exception(4, 0);
    EXPECT_EQ(cpu_regs.t1, 0);
    EXPECT_EQ(cpu_regs.t0, 0);
    EXPECT_EQ(special_flags() & (CSF_TRACE | CSF_TRACE_DUE), 0u);
    EXPECT_NE(special_flags() & CSF_CHECK_INT, 0u);
    EXPECT_EQ(bytes_at(0x6000 - 8, 2), be16(0x8000 | base_sr));  // T1 stacked
    EXPECT_EQ(cpu_regs.intmask, 2);
    EXPECT_EQ(cpu_flags.n, 1);
    EXPECT_EQ(cpu_flags.x, 1);
}

// The prefetch buffer holds four bytes in memory order, so after the jump it must contain both
// words at the handler, not what followed the old PC.
TEST(Exceptions, RefillPrefetchAtTheVector) {
    setup_cpu(0);
    poke_words(handler_addr, {0x4E71, 0x4E75});
    m68k_exception(4, 0);
    EXPECT_EQ(cpu_regs.prefetch[0], 0x4E);
    EXPECT_EQ(cpu_regs.prefetch[1], 0x71);
    EXPECT_EQ(cpu_regs.prefetch[2], 0x4E);
    EXPECT_EQ(cpu_regs.prefetch[3], 0x75);
}

TEST(Exceptions, VectorBaseIsHonoured) {
    setup_cpu(1);
    cpu_regs.VBR = 0x10000;
    // The table at address 0 still sends vector 32 to handler_addr, so 0x4444 can only come from
    // 0x10000 + 0x80.
    put_long(0x10000 + 4 * 32, 0x4444);
    m68k_exception(32, 0);
    EXPECT_EQ(m68k_getpc(), 0x4444u);
}

TEST(Interrupts, MasterStackGivesAThrowawayFrame) {
    setup_cpu(2);
    cpu_regs.m = 1;
    m68k_areg(7) = 0x5000;  // the master stack is active
    // MSP is stale while A7 holds the master stack. The expected 0x4FF8 therefore has to be saved
    // from A7 when the stacks switch.
    cpu_regs.MSP = 0;
    Interrupt(3);
    const uint16_t sr = base_sr | 0x1000;
    EXPECT_EQ(cpu_regs.MSP, 0x5000u - 8);
    // Level 3 uses vector 24 + 3 = 27, offset 0x6C. The first frame is format 0 on the master
    // stack; the second, on the interrupt stack, repeats SR and PC with format 1, hence 0x106C.
    EXPECT_EQ(bytes_at(0x5000 - 8, 8), cat({be16(sr), be32(code_addr + 2), be16(0x006C)}));
    EXPECT_EQ(m68k_areg(7), 0x6000u - 8);
    EXPECT_EQ(bytes_at(0x6000 - 8, 8), cat({be16(sr | 0x2000), be32(code_addr + 2), be16(0x106C)}));
    EXPECT_EQ(cpu_regs.m, 0);
    EXPECT_EQ(cpu_regs.intmask, 3);
    EXPECT_NE(special_flags() & CSF_CHECK_INT, 0u);
    EXPECT_EQ(m68k_getpc(), handler_addr);
}

TEST(Interrupts, FromUserModeWithMasterBitUsesTheMasterStackFirst) {
    setup_cpu(3);
    cpu_regs.s = 0;
    cpu_regs.m = 1;
    m68k_areg(7) = 0x7000;
    Interrupt(5);
    EXPECT_EQ(cpu_regs.USP, 0x7000u);
    EXPECT_EQ(cpu_regs.MSP, 0x5000u - 8);
    // Vector 29 gives offset 0x74. S was clear but M set, so entering supervisor mode selects the
    // master stack for this frame, and only then does the interrupt stack receive the format 1
    // copy.
    EXPECT_EQ(get_word(0x5000 - 2), 0x0074u);
    EXPECT_EQ(m68k_areg(7), 0x6000u - 8);
    EXPECT_EQ(get_word(0x6000 - 2), 0x1074u);
    EXPECT_EQ(cpu_regs.intmask, 5);
}

TEST(Interrupts, WithoutMasterBitAPlainFrame) {
    setup_cpu(2);
    Interrupt(6);
    EXPECT_EQ(m68k_areg(7), 0x6000u - 8);
    EXPECT_EQ(get_word(0x6000 - 2), 0x0078u);
    EXPECT_EQ(cpu_regs.intmask, 6);
}

// The master bit selects no stack below the 68020: no throwaway frame, no switch to
// a stale interrupt stack pointer.
TEST(Interrupts, MasterBitOnThe68010SelectsNoStack) {
    setup_cpu(1);
    cpu_regs.m = 1;
    Interrupt(3);
    EXPECT_EQ(m68k_areg(7), 0x6000u - 8);
    EXPECT_EQ(get_word(0x6000 - 2), 0x006Cu);
    // MSP keeps its setup value, so nothing was saved to it, although M is still cleared by the
    // interrupt.
    EXPECT_EQ(cpu_regs.MSP, 0x5000u);
    EXPECT_EQ(cpu_regs.m, 0);
}

// Other exceptions taken on the master stack keep M set, so the stack pointers stay
// where the next SR write expects them.
TEST(Exceptions, TrapOnTheMasterStackKeepsTheMasterBit) {
    setup_cpu(2);
    cpu_regs.m = 1;
    m68k_areg(7) = 0x5000;
    m68k_exception(32, 0);
    EXPECT_EQ(m68k_areg(7), 0x5000u - 8);
    EXPECT_EQ(cpu_regs.m, 1);
    // RTE-like restore of the stacked SR leaves the stacks consistent.
    cpu_regs.sr = uint16_t(get_word(m68k_areg(7)));
    // The 8-byte frame is popped before flags_from_sr, because a stack switch there would save
    // whatever A7 holds at that moment.
    m68k_areg(7) += 8;
    flags_from_sr();
    EXPECT_EQ(m68k_areg(7), 0x5000u);
    // Had the trap cleared M, restoring it would count as a switch from the interrupt to the
    // master stack and save A7 = 0x5000 into ISP. A7 would still read 0x5000, reloaded from MSP,
    // so this check is the one that notices.
    EXPECT_EQ(cpu_regs.ISP, 0x6000u);
}

TEST(InterruptsDeathTest, LevelAboveSevenIsAProgramFault) {
    // The threadsafe style runs the test again from its start in a new process, so the setup below
    // is repeated there before the expected abort.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setup_cpu(0);
    EXPECT_DEATH(Interrupt(8), "nr < 8 && nr >= 0");
}

TEST(Reset, LoadsStackAndPCFromTheRomVectors) {
    setup_cpu(2);
    // The ROM image begins with the initial stack pointer and PC. kickmemory backs address
    // 0xF80000, which is why PC 0xF80100 must map to kickmemory + 0x100.
    do_put_mem_long(kickmemory, 0x0007FFF0);
    do_put_mem_long(kickmemory + 4, 0x00F80100);
    put_long(0, 0x11111111);  // never read from address 0
    put_long(4, 0x22222222);
    cpu_regs.s = 0;
    cpu_regs.m = 1;
    cpu_regs.t1 = 1;
    cpu_regs.stopped = 1;
    cpu_regs.intmask = 0;
    cpu_regs.VBR = 0x1000;
    // Every register set from here to the special flags starts nonzero, so a reset that skipped
    // one would be seen; D3 is the counterexample that must keep its value.
    cpu_regs.SFC = cpu_regs.DFC = 5;
    cpu_regs.FPCR = cpu_regs.FPSR = cpu_regs.FPIAR = 9;
    m68k_dreg(3) = 0x33;
    set_special(CSF_TRACE | CSF_TRACE_DUE | CSF_STOP);
    m68k_reset();
    EXPECT_EQ(m68k_areg(7), 0x0007FFF0u);
    EXPECT_EQ(m68k_getpc(), 0x00F80100u);
    EXPECT_EQ(cpu_regs.pc_host, kickmemory + 0x100);
    EXPECT_EQ(cpu_regs.s, 1);
    EXPECT_EQ(cpu_regs.m, 0);
    EXPECT_EQ(cpu_regs.t1, 0);
    EXPECT_EQ(cpu_regs.stopped, 0);
    EXPECT_EQ(cpu_regs.intmask, 7);
    EXPECT_EQ(cpu_regs.VBR, 0u);
    EXPECT_EQ(cpu_regs.SFC, 0u);
    EXPECT_EQ(cpu_regs.DFC, 0u);
    EXPECT_EQ(cpu_regs.FPCR | cpu_regs.FPSR | cpu_regs.FPIAR, 0u);
    EXPECT_EQ(special_flags() & (CSF_TRACE | CSF_TRACE_DUE | CSF_STOP), 0u);
    EXPECT_EQ(cpu_flags.c | cpu_flags.z | cpu_flags.n | cpu_flags.v, 0);
    EXPECT_EQ(cpu_flags.x, 1);  // X survives
    EXPECT_EQ(m68k_dreg(3), 0x33u);
    EXPECT_EQ(cpu_regs.ISP, 0x6000u);  // not updated from A7
}

TEST(Reset, WithoutRomImageStartsTheReplacement) {
    std::string err = setup_machine();
    EXPECT_NE(err.find("Trying to use Kickstart replacement.\n"), std::string::npos) << err;
    EXPECT_EQ(rom_replacement_active, 1);
    m68k_reset();
    EXPECT_EQ(m68k_areg(7), 0x00080000u);
    EXPECT_EQ(m68k_getpc(), 0x00F80008u);
    // These two bytes are the first word at the start address 0xF80008, which shows that reset
    // refills the prefetch from the replacement ROM.
    EXPECT_EQ(cpu_regs.prefetch[0], 0xFF);
    EXPECT_EQ(cpu_regs.prefetch[1], 0x0D);
}

}  // namespace
