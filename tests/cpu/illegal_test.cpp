// illegal_opcode: the illegal-instruction message and exception, line A and line F,
// emulator traps in the trap area, the Kickstart replacement's 0xFF0D operations, the
// 68020 Kickstart test, and the re-translation when code runs off its block.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/memcpu_setup.h"

using namespace memcpu_test;

namespace {

constexpr uint32_t handler_base = 0x4000;

void setup_cpu(int level = 0) {
    setup_machine({.level = level});
    for (uint32_t nr = 0; nr < 64; nr++) put_long(4 * nr, handler_base + 0x10 * nr);
    m68k_areg(7) = 0x6000;
    cpu_regs.ISP = 0x6000;
}

uint32_t stacked_pc() { return get_long(m68k_areg(7) + 2); }

TEST(IllegalOpcode, ReportsAndRaisesTheIllegalInstructionException) {
    setup_cpu();
    set_pc(0x00C00100);  // custom-chip space: the PC alone matters here
    testing::internal::CaptureStderr();
    illegal_opcode(0x4AFC);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Illegal instruction: 4afc at 00c00100\n"), std::string::npos) << err;
    EXPECT_EQ(m68k_getpc(), handler_base + 0x40);
    EXPECT_EQ(stacked_pc(), 0x00C00100u);
    quit_request = 0;
}

TEST(IllegalOpcode, EveryIllegalWordIsReported) {
    setup_cpu();
    for (int i = 0; i < 3; i++) {
        set_pc(0x1000);
        testing::internal::CaptureStderr();
        illegal_opcode(0x4AFC);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Illegal instruction: 4afc at 00001000\n");
    }
}

TEST(IllegalOpcode, LineAOutsideTheTrapAreaIsException10WithoutMessage) {
    setup_cpu();
    set_pc(0x00020000);
    testing::internal::CaptureStderr();
    illegal_opcode(0xA123);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(m68k_getpc(), handler_base + 0xA0);
    EXPECT_EQ(stacked_pc(), 0x00020000u);
}

TEST(IllegalOpcode, LineFIsException11) {
    setup_cpu();
    set_pc(0x1000);
    illegal_opcode(0xF200);
    EXPECT_EQ(m68k_getpc(), handler_base + 0xB0);
    EXPECT_EQ(stacked_pc(), 0x1000u);
}

uint32_t trap_seen_pc;
uint32_t test_trap() {
    trap_seen_pc = m68k_getpc();
    return 0x1234;
}

TEST(EmulatorTraps, LineAInTheTrapAreaRunsTheRegisteredFunction) {
    setup_cpu();
    register_trap(0x123, test_trap, 0, "");
    set_pc(0xF00010);
    illegal_opcode(0xA123);
    EXPECT_EQ(trap_seen_pc, 0xF00012u);
    EXPECT_EQ(m68k_dreg(0), 0x1234u);
    EXPECT_EQ(m68k_getpc(), 0xF00012u);
    EXPECT_EQ(cpu_regs.prefetch[0], trap_area[0x12]);
}

TEST(EmulatorTraps, NoRetvalFlagLeavesD0) {
    setup_cpu();
    register_trap(0x200, test_trap, TRAPFLAG_NO_RETVAL, "");
    m68k_dreg(0) = 77;
    set_pc(0xF00020);
    illegal_opcode(0xA200);
    EXPECT_EQ(m68k_dreg(0), 77u);
}

TEST(EmulatorTraps, DoRetFlagReturnsToTheCaller) {
    setup_cpu();
    register_trap(0x201, test_trap, TRAPFLAG_DORET, "");
    m68k_areg(7) = 0x5FFC;
    put_long(0x5FFC, 0x1236);  // as left by JSR from 0x1230
    set_pc(0xF00030);
    illegal_opcode(0xA201);
    EXPECT_EQ(m68k_getpc(), 0x1236u);
    EXPECT_EQ(m68k_areg(7), 0x6000u);
    EXPECT_EQ(m68k_dreg(0), 0x1234u);
}

TEST(EmulatorTraps, TheChipSizeGateReturnsTheChipSize) {
    setup_cpu();
    m68k_areg(7) = 0x5FFC;
    put_long(0x5FFC, 0x1236);
    set_pc(0xF0FF80);
    illegal_opcode(uint32_t(get_word(0xF0FF80)));
    EXPECT_EQ(m68k_dreg(0), chipmem_size);
    EXPECT_EQ(m68k_getpc(), 0x1236u);
}

TEST(EmulatorTraps, TrapZeroContinuesAtAddressZero) {
    setup_cpu();
    set_pc(0xF00040);
    illegal_opcode(0xA000);
    EXPECT_EQ(m68k_getpc(), 0u);
}

TEST(EmulatorTraps, UnregisteredNumberReportsAndClearsD0) {
    setup_cpu();
    m68k_dreg(0) = 5;
    set_pc(0xF00050);
    testing::internal::CaptureStderr();
    illegal_opcode(0xAFFF);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "illegal emulator trap\n");
    EXPECT_EQ(m68k_dreg(0), 0u);
    EXPECT_EQ(m68k_getpc(), 0xF00052u);
}

TEST(EmulatorTraps, NamedTrapsAreTraced) {
    setup_cpu();
    register_trap(0x202, test_trap, 0, "probe");
    set_pc(0xF00060);
    testing::internal::CaptureStderr();
    illegal_opcode(0xA202);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "TRAP: probe\n");
}

// The trap area is told by its bank, not by address bits: memory elsewhere whose
// address shares bits 23-19 with it (here chip RAM at 0xF10000 and a 32-bit address)
// gives the ordinary line-A exception.
TEST(EmulatorTraps, OnlyTheTrapAreaBankCounts) {
    setup_cpu();
    register_trap(0x123, test_trap, 0, "");
    for (uint32_t pc : {0xF10000u, 0xF70000u}) {
        set_pc(pc);
        illegal_opcode(0xA123);
        EXPECT_EQ(m68k_getpc(), handler_base + 0xA0) << std::hex << pc;
    }
    setup_machine({.a24 = false});
    for (uint32_t nr = 0; nr < 64; nr++) put_long(4 * nr, handler_base + 0x10 * nr);
    m68k_areg(7) = 0x6000;
    set_pc(0x12F00000);  // unmapped with 32-bit addresses
    testing::internal::CaptureStderr();
    illegal_opcode(0xA123);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(m68k_getpc(), handler_base + 0xA0);
    quit_request = 0;
}

TEST(RomReplacement, FF0DRunsAnOperationInTheReplacementRom) {
    setup_cpu();
    ASSERT_EQ(rom_replacement_active, 1);
    do_put_mem_word(kickmemory + 0x100, 0xFF0D);
    do_put_mem_word(kickmemory + 0x102, 0x0002);  // acknowledge all interrupts
    do_put_mem_word(kickmemory + 0x104, 0x4E75);
    set_pc(0xF80100);
    illegal_opcode(0xFF0D);
    EXPECT_EQ(m68k_getpc(), 0xF80104u);
    EXPECT_EQ(cpu_regs.prefetch[0], 0x4E);
    EXPECT_EQ(cpu_regs.prefetch[1], 0x75);
    EXPECT_EQ(quit_request, 0);
}

// The program ends after the close-down with a failure status, for an unimplemented
// function and for an unknown operation alike.
TEST(RomReplacement, UnimplementedOperationsEndTheProgramWithAFailure) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uint16_t op : {0x0001, 0x0004, 0x0999}) {
        setup_cpu();
        do_put_mem_word(kickmemory + 0x100, 0xFF0D);
        do_put_mem_word(kickmemory + 0x102, op);
        set_pc(0xF80100);
        EXPECT_EXIT(illegal_opcode(0xFF0D), testing::ExitedWithCode(1),
                    op == 1 ? "^Unimplemented Kickstart function called\n$"
                            : "^Internal error. Giving up.\n$")
            << op;
    }
    quit_request = 0;
}

TEST(RomReplacement, FF0DInARealRomIsLineF) {
    setup_cpu();
    rom_replacement_active = 0;  // as after loading a ROM image
    set_pc(0xF80100);
    illegal_opcode(0xFF0D);
    EXPECT_EQ(m68k_getpc(), handler_base + 0xB0);
    EXPECT_EQ(stacked_pc(), 0xF80100u);
}

TEST(RomReplacement, FF0DInTheTrapAreaWaitsForAnInterrupt) {
    setup_cpu();
    set_pc(0xF00200);
    illegal_opcode(0xFF0D);
    EXPECT_EQ(m68k_getpc(), 0xF00200u);
    EXPECT_EQ(cpu_regs.stopped, 1);
    EXPECT_NE(special_flags() & CSF_STOP, 0u);
}

TEST(RomReplacement, FF0DElsewhereIsLineF) {
    setup_cpu();
    set_pc(0x1000);
    illegal_opcode(0xFF0D);
    EXPECT_EQ(m68k_getpc(), handler_base + 0xB0);
    EXPECT_EQ(stacked_pc(), 0x1000u);
}

TEST(KickstartNeeds68020, MovecInTheRomWithEmptyVectorEndsTheRun) {
    setup_cpu(0);
    put_long(0x10, 0);
    set_pc(0xF80200);
    testing::internal::CaptureStderr();
    illegal_opcode(0x4E7B);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Your Kickstart requires a 68020 CPU. Giving up.\n"
              "Illegal instruction: 4e7b at 00f80200\n");
    EXPECT_EQ(quit_request, 1);
    EXPECT_NE(special_flags() & CSF_BREAK, 0u);
    EXPECT_EQ(m68k_getpc(), 0u);  // the vector at 0x10 is 0
    quit_request = 0;
}

TEST(KickstartNeeds68020, OnlyTheIllegalExceptionOtherwise) {
    setup_cpu(0);
    set_pc(0xF80200);  // vector at 0x10 is not 0
    testing::internal::CaptureStderr();
    illegal_opcode(0x4E7B);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Illegal instruction: 4e7b at 00f80200\n");
    EXPECT_EQ(quit_request, 0);
    setup_cpu(0);
    put_long(0x10, 0);
    set_pc(0x1000);  // not in the ROM
    testing::internal::CaptureStderr();
    illegal_opcode(0x4E7B);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(quit_request, 0);
    EXPECT_EQ(special_flags() & CSF_BREAK, 0u);
}

// Straight-line code that runs off the end of a host block reads the guard word and
// lands here: the PC is translated again and execution goes on at the mirror.
TEST(RunningOffABlock, ContinuesAtTheMirroredAddress) {
    setup_machine({.chip = 0x80000});
    chipmemory[0] = 0x4E;
    chipmemory[1] = 0x71;
    set_pc(0x7FFFE);
    cpu_regs.pc_host += 2;  // the last instruction of the block has run
    uint32_t opcode = do_get_mem_word(cpu_regs.pc_host);
    ASSERT_EQ(opcode, memory_guard_word);
    testing::internal::CaptureStderr();
    illegal_opcode(opcode);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(m68k_getpc(), 0x80000u);
    EXPECT_EQ(cpu_regs.pc_host, chipmemory);
    EXPECT_EQ(cpu_regs.prefetch[0], 0x4E);
}

TEST(RunningOffABlock, RomEndContinuesInChipRamThrough24BitWrap) {
    setup_machine({.chip = 0x200000});
    put_word(0, 0x4E71);
    set_pc(0xFFFFFE);
    cpu_regs.pc_host += 2;
    illegal_opcode(do_get_mem_word(cpu_regs.pc_host));
    EXPECT_EQ(m68k_getpc(), 0x1000000u);
    EXPECT_EQ(cpu_regs.pc_host, chipmemory);
}

}  // namespace
