// The memory map: bank table contents for several configurations, mirrors, the
// RAM/ROM banks' byte order and range checks, accesses that straddle the end of a
// block, the dummy bank's reports and the jump into unmapped space.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "chipset/chipset.h"
#include "chipset/custom.h"
#include "cpu/instruction_patterns.h"
#include "machine/memory_map.h"
#include "tests/support/memcpu_setup.h"

using namespace memcpu_test;

namespace {

// The bank that the start-up map puts on entry e of the first 16 MB.
memory_bank* expected_bank(uint32_t e, uint32_t chip, uint32_t slow) {
    uint32_t first_unmapped = chip >> 16 < 0x20 ? 0x20 : chip >> 16;
    if (e < first_unmapped) return &chipmem_bank;
    if (e < 0xA0) return &unmapped_bank;
    if (e < 0xC0) return &cia_bank;
    if (e < 0xE0) {
        if (e - 0xC0 < (slow >> 16)) return &bogomem_bank;
        if (e == 0xDC) return &clock_bank;
        return &custom_bank;
    }
    if (e == 0xE8) return &expamem_bank;
    if (e == 0xF0) return &trap_area_bank;
    if (e >= 0xF8) return &kickmem_bank;
    return &chipmem_bank;
}

const char* bank_name(const memory_bank* b) {
    if (b == &chipmem_bank) return "chip";
    if (b == &unmapped_bank) return "unmapped";
    if (b == &cia_bank) return "cia";
    if (b == &custom_bank) return "custom";
    if (b == &bogomem_bank) return "slow";
    if (b == &clock_bank) return "clock";
    if (b == &expamem_bank) return "expamem";
    if (b == &trap_area_bank) return "trap";
    if (b == &kickmem_bank) return "rom";
    return "?";
}

struct map_case {
    uint32_t chip, slow;
    bool a24;
};

class MemoryMapDump : public testing::TestWithParam<map_case> {};

TEST_P(MemoryMapDump, MatchesTheStartUpMap) {
    const map_case c = GetParam();
    setup_machine({.chip = c.chip, .slow = c.slow, .a24 = c.a24});
    for (uint32_t e = 0; e < 65536; e++) {
        memory_bank* want = (e < 256 || c.a24) ? expected_bank(e & 0xFF, c.chip, c.slow)
                                               : &unmapped_bank;
        ASSERT_EQ(bank_name(bank_table[e]), std::string(bank_name(want)))
            << std::hex << "entry 0x" << e;
    }
}

INSTANTIATE_TEST_SUITE_P(Configurations, MemoryMapDump,
                         testing::Values(map_case{0x80000, 0, true}, map_case{0x200000, 0, true},
                                         map_case{0x200000, 0x80000, true},
                                         map_case{0x400000, 0x100000, true},
                                         map_case{0x800000, 0x100000, true},
                                         map_case{0x200000, 0x80000, false}));

TEST(MemoryMap, FirstDummyEntryFollowsChipRamButNeverBelow2MB) {
    setup_machine({.chip = 0x80000});
    EXPECT_EQ(bank_table[0x1F], &chipmem_bank);
    EXPECT_EQ(bank_table[0x20], &unmapped_bank);
    setup_machine({.chip = 0x400000});
    EXPECT_EQ(bank_table[0x3F], &chipmem_bank);
    EXPECT_EQ(bank_table[0x40], &unmapped_bank);
}

TEST(MemoryMap, SmallChipRamRepeatsAndUnmappedReadsZero) {
    setup_machine({.chip = 0x80000});
    put_long(0x000010, 0xCAFEBABE);
    EXPECT_EQ(get_long(0x080010), 0xCAFEBABEu);
    EXPECT_EQ(get_long(0x100010), 0xCAFEBABEu);
    EXPECT_EQ(get_long(0x180010), 0xCAFEBABEu);
    EXPECT_EQ(get_long(0xE00010), 0xCAFEBABEu);  // the repeat above the custom chips
    put_long(0x200000, 0x12345678);
    EXPECT_EQ(get_long(0x200000), 0u);
}

TEST(MemoryMap, TwentyFourBitAddressingMirrorsEvery16MB) {
    setup_machine({.a24 = true});
    put_long(0x01000010, 0x11223344);
    EXPECT_EQ(get_long(0x000010), 0x11223344u);
    EXPECT_EQ(get_long(0xFF000010), 0x11223344u);
    EXPECT_EQ(bank_table[0x1F8], &kickmem_bank);
    setup_machine({.a24 = false});
    put_long(0x000010, 0x11223344);
    EXPECT_EQ(get_long(0x01000010), 0u);
}

TEST(MemoryMap, SlowRamCoversItsBanksOnly) {
    setup_machine({.slow = 0x100000});
    put_long(0xC00000, 0xA5A5A5A5);
    put_long(0xCFFFFC, 0x5A5A5A5A);
    EXPECT_EQ(get_long(0xC00000), 0xA5A5A5A5u);
    EXPECT_EQ(get_long(0xCFFFFC), 0x5A5A5A5Au);
    EXPECT_EQ(bogomemory[0], 0xA5);
    EXPECT_EQ(bank_table[0xD0], &custom_bank);
}

TEST(MemoryMap, MapMemoryBanksAboveTheFirst16MBDoesNotMirror) {
    setup_machine({.a24 = true});
    map_memory_banks(&chipmem_bank, 0x1F8, 2);
    EXPECT_EQ(bank_table[0x1F8], &chipmem_bank);
    EXPECT_EQ(bank_table[0x1F9], &chipmem_bank);
    EXPECT_EQ(bank_table[0x1FA], &kickmem_bank);
    EXPECT_EQ(bank_table[0x0F8], &kickmem_bank);
    EXPECT_EQ(bank_table[0x2F8], &kickmem_bank);
    // A range running past the top of the table wraps instead of writing past it.
    map_memory_banks(&chipmem_bank, 0xFFFF, 2);
    EXPECT_EQ(bank_table[0xFFFF], &chipmem_bank);
    EXPECT_EQ(bank_table[0x0000], &chipmem_bank);
    // Any first entry is taken modulo 65536, also one whose sum would overflow an int
    // (the sanitizer build checks that).
    map_memory_banks(&bogomem_bank, INT_MAX, 2);
    EXPECT_EQ(bank_table[0xFFFF], &bogomem_bank);
    EXPECT_EQ(bank_table[0x0000], &bogomem_bank);
    EXPECT_EQ(bank_table[0x0001], &chipmem_bank);
}

TEST(MemoryMap, ChipRamAllocationIsHalvedUntilItSucceeds) {
    setup_machine();
    set_default_settings();
    chipmem_size = 0x400000;
    memory_alloc_limit = 0x100000;
    testing::internal::CaptureStderr();
    init_memory_map();
    std::string err = testing::internal::GetCapturedStderr();
    memory_alloc_limit = 0;
    EXPECT_NE(err.find("Reducing chipmem size to 1024kb\n"), std::string::npos) << err;
    EXPECT_EQ(chipmem_size, 0x100000u);
    EXPECT_EQ(chip_mask, 0xFFFFFu);
    EXPECT_EQ(chipmem_check(0, 0x100000 - 1), 1);
    EXPECT_EQ(bank_table[0x20], &unmapped_bank);
}

TEST(MemoryMapDeathTest, ChipRamBelow512KBEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            set_default_settings();
            chipmem_size = 0x200000;
            memory_alloc_limit = 0x7FFFF;
            std::strcpy(rom_file_name, "/nonexistent/kick.rom");
            init_memory_map();
        },
        "virtual memory exhausted \\(chipmemory\\)!");
}

TEST(MemoryBanks, OddLongsKeepBigEndianOrder) {
    setup_machine();
    put_long(0x1001, 0x01020304);
    EXPECT_EQ(get_long(0x1001), 0x01020304u);
    EXPECT_EQ(get_byte(0x1001), 1u);
    EXPECT_EQ(get_byte(0x1002), 2u);
    EXPECT_EQ(get_byte(0x1003), 3u);
    EXPECT_EQ(get_byte(0x1004), 4u);
    EXPECT_EQ(get_word(0x1002), 0x0203u);
    put_word(0x1003, 0xAABB);
    EXPECT_EQ(get_long(0x1001), 0x0102AABBu);
}

TEST(MemoryBanks, RangeChecksKeepEveryByteInsideTheBlock) {
    setup_machine({.slow = 0x80000});
    // A range may end exactly at the block's end (a plane in the last bytes), not beyond.
    EXPECT_EQ(chipmem_check(0, chipmem_size + 1), 0);
    EXPECT_EQ(chipmem_check(0, chipmem_size), 1);
    EXPECT_EQ(chipmem_check(2, chipmem_size - 1), 0);
    EXPECT_EQ(chipmem_check(0, 0xFFFFFFFF), 0);  // no wrap-around
    EXPECT_EQ(valid_address(0xC00000, 0x80000), 1);
    EXPECT_EQ(valid_address(0xC00000, 0x80001), 0);
    EXPECT_EQ(valid_address(0xC00001, 0x80000), 0);
    EXPECT_EQ(valid_address(0xF80000, 0x80000), 1);
    EXPECT_EQ(valid_address(0xF80000, 0x80001), 0);
    EXPECT_EQ(valid_address(0xF80010, 0xFFFFFFF8), 0);
    EXPECT_EQ(valid_address(0x300000, 4), 0);
    EXPECT_EQ(valid_address(0xF00000, 4), 0);
}

TEST(MemoryBanks, RomIgnoresWrites) {
    setup_machine();
    uint32_t before = get_long(0xF80100);
    put_long(0xF80100, ~before);
    put_word(0xF80100, 0x1234);
    put_byte(0xF80100, 0x12);
    EXPECT_EQ(get_long(0xF80100), before);
}

// A word or long that starts in the last bytes of a block takes the rest from the
// block's start (its mirror), and never reads or writes past the allocation (the
// sanitizer build checks the latter).
struct straddle_case {
    const char* name;
    uint32_t block_end;  // first address after the block
    uint32_t block_start;
    bool writable;
};

class StraddlingAccess : public testing::TestWithParam<straddle_case> {};

TEST_P(StraddlingAccess, WrapsToTheBlockStartAndStaysInside) {
    const straddle_case c = GetParam();
    setup_machine({.chip = 0x80000, .slow = 0x80000});
    uint8_t* host = get_real_address(c.block_start);
    const uint32_t size = c.block_end - c.block_start;
    // Known bytes at both ends, written on the host side.
    for (uint32_t i = 0; i < 4; i++) {
        host[i] = uint8_t(0x10 + i);
        host[size - 4 + i] = uint8_t(0xE0 + i);
    }
    const uint32_t e = c.block_end;
    EXPECT_EQ(get_long(e - 3), 0xE1E2E310u) << c.name;
    EXPECT_EQ(get_long(e - 2), 0xE2E31011u) << c.name;
    EXPECT_EQ(get_long(e - 1), 0xE3101112u) << c.name;
    EXPECT_EQ(get_word(e - 1), 0xE310u) << c.name;
    EXPECT_EQ(get_byte(e - 1), 0xE3u) << c.name;
    put_long(e - 1, 0xA1A2A3A4);
    put_word(e - 1, 0xB1B2);
    if (c.writable) {
        EXPECT_EQ(host[size - 1], 0xB1) << c.name;
        EXPECT_EQ(host[0], 0xB2) << c.name;
        EXPECT_EQ(host[1], 0xA3) << c.name;
        EXPECT_EQ(host[2], 0xA4) << c.name;
    } else {
        EXPECT_EQ(host[size - 1], 0xE3) << c.name;
        EXPECT_EQ(host[0], 0x10) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, StraddlingAccess,
                         testing::Values(straddle_case{"chip", 0x80000, 0, true},
                                         straddle_case{"chip_mirror", 0x200000, 0x180000, true},
                                         straddle_case{"slow", 0xC80000, 0xC00000, true},
                                         straddle_case{"rom", 0x1000000, 0xF80000, false},
                                         straddle_case{"trap_area", 0xF10000, 0xF00000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryBanks, BlocksCarryAGuardTailOfIllegalWords) {
    uint8_t* b = allocate_memory_block(0x100);
    for (uint32_t i = 0; i < 0x100; i++) ASSERT_EQ(b[i], 0);
    for (uint32_t i = 0; i < memory_guard_size; i += 2)
        ASSERT_EQ(do_get_mem_word(b + 0x100 + i), memory_guard_word);
    free_memory_block(b);
}

// The guard word must reach illegal_opcode on every CPU: no instruction pattern may
// match it.
TEST(MemoryBanks, GuardWordMatchesNoInstructionPattern) {
    for (const auto& p : instruction_pattern)
        EXPECT_NE(memory_guard_word & p.fixed_mask, p.fixed_bits) << p.text;
}

TEST(MemoryBanks, HostBlocksAreFoundByPointer) {
    setup_machine({.chip = 0x80000});
    uint8_t* base;
    uint32_t size;
    ASSERT_TRUE(find_host_block(chipmemory + 0x7FFFF, &base, &size));
    EXPECT_EQ(base, chipmemory);
    EXPECT_EQ(size, 0x80000u);
    EXPECT_FALSE(find_host_block(chipmemory + 0x80000, &base, &size));
    ASSERT_TRUE(find_host_block(kickmemory, &base, &size));
    EXPECT_EQ(size, 0x80000u);
    ASSERT_TRUE(find_host_block(trap_area + 0xFFFF, &base, &size));
    EXPECT_EQ(base, trap_area);
}

TEST(UnmappedBank, ReportsEveryAccessWithOptionI) {
    setup_machine({.illegal_mem = true});
    testing::internal::CaptureStderr();
    get_long(0x300000);
    get_word(0x300002);
    get_byte(0x300003);
    put_long(0x9FFFFC, 1);
    put_word(0x400000, 1);
    put_byte(0x400001, 1);
    valid_address(0x500000, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Illegal lget at 00300000\n"
                                                      "Illegal wget at 00300002\n"
                                                      "Illegal bget at 00300003\n"
                                                      "Illegal lput at 009ffffc\n"
                                                      "Illegal wput at 00400000\n"
                                                      "Illegal bput at 00400001\n"
                                                      "Illegal check at 00500000\n");
}

TEST(UnmappedBank, SilentWithoutOptionI) {
    setup_machine();
    testing::internal::CaptureStderr();
    EXPECT_EQ(get_long(0x300000), 0u);
    put_long(0x300000, 5);
    EXPECT_EQ(valid_address(0x300000, 2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(UnmappedBank, JumpIntoUnmappedSpaceContinuesAtTheResetPC) {
    setup_machine();
    // Without a ROM image the replacement's vectors are in place: PC 0xF80008.
    ASSERT_EQ(get_long(0xF80004), 0x00F80008u);
    testing::internal::CaptureStderr();
    set_pc(0x300000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Your Amiga program just did something terribly stupid\n");
    EXPECT_EQ(quit_request, -2);  // a reset request
    EXPECT_EQ(cpu_regs.pc_host, kickmemory + 8);
    quit_request = 0;
}

TEST(UnmappedBank, RegisterBanksGiveNoHostPointerEither) {
    setup_machine();
    testing::internal::CaptureStderr();
    uint8_t* p = custom_bank.xlate(0xDFF000);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Your Amiga program just did something terribly stupid\n");
    EXPECT_EQ(p, kickmemory + 8);
    quit_request = 0;
}

// Relative moves of the PC stay on the host pointer only while both the host block
// and the run of entries that map the same bank allow it.
TEST(CodeRange, ClippedToTheBankRunAndTheBlock) {
    setup_machine({.chip = 0x200000});
    set_pc(0x1000);
    EXPECT_EQ(cpu_regs.pc_block_start, uintptr_t(chipmemory));
    EXPECT_EQ(cpu_regs.pc_block_end, uintptr_t(chipmemory + 0x200000));
    // The chip repeat at 0xE00000-0xE7FFFF ends where the autoconfig area begins.
    set_pc(0xE7FFF0);
    EXPECT_EQ(cpu_regs.pc_host, chipmemory + 0x7FFF0);
    EXPECT_EQ(cpu_regs.pc_block_start, uintptr_t(chipmemory));
    EXPECT_EQ(cpu_regs.pc_block_end, uintptr_t(chipmemory + 0x80000));
    // Code in the ROM: the whole block.
    set_pc(0xF80010);
    EXPECT_EQ(cpu_regs.pc_block_start, uintptr_t(kickmemory));
    EXPECT_EQ(cpu_regs.pc_block_end, uintptr_t(kickmemory + 0x80000));
}

// A block registered again with another size must not be served from a translation
// cached for the old size.
TEST(CodeRange, ReRegisteredBlockSizeIsSeenAtOnce) {
    setup_machine({.chip = 0x200000});
    set_pc(0x1000);
    ASSERT_EQ(cpu_regs.pc_block_end, uintptr_t(chipmemory + 0x200000));
    register_host_block(chipmemory, 0x100000);
    set_pc(0x1000);
    EXPECT_EQ(cpu_regs.pc_block_end, uintptr_t(chipmemory + 0x100000));
    register_host_block(chipmemory, 0x200000);
    set_pc(0x1000);
    EXPECT_EQ(cpu_regs.pc_block_end, uintptr_t(chipmemory + 0x200000));
}

TEST(CodeRange, BranchesLeavingTheRangeTranslateThroughTheBanks) {
    setup_machine({.chip = 0x80000});
    set_pc(0x7FFF0);
    branch_relative(0x20);  // beyond the block: the mirror at 0x80010
    EXPECT_EQ(m68k_getpc(), 0x80010u);
    EXPECT_EQ(cpu_regs.pc_host, chipmemory + 0x10);
    branch_relative(-0x20);  // back below the block's start: 0x7FFF0
    EXPECT_EQ(m68k_getpc(), 0x7FFF0u);
    EXPECT_EQ(cpu_regs.pc_host, chipmemory + 0x7FFF0);
    branch_relative(4);  // inside: only the host pointer moves
    EXPECT_EQ(cpu_regs.pc, 0x7FFF0u);
    EXPECT_EQ(m68k_getpc(), 0x7FFF4u);
}

}  // namespace
