// The shared machine set-up: what the record selects reaches the settings, the map, the
// handler table and the registers; a reused map is only kept while it is the one the
// set-up built; the set-up's messages go where the record says, also inside a capture.
#include <gtest/gtest.h>

#include <string>

#include "cpu/dispatch.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "machine/memory_map.h"
#include "core/settings.h"
#include "system/traps.h"
#include "tools/test_machine.h"

namespace {

constexpr uint16_t movec_to_control = 0x4E7B;  // 68010 and up
constexpr uint16_t bfextu = 0xE9C0;            // 68020 and up

// One row pairs a record with what must be visible after test_machine_reset. Settings that the
// record carries itself are compared with config directly, so only the derived results need fields
// of their own.
struct record_case {
    const char* name;
    test_machine_config config;
    uint32_t expected_chip;
    memory_bank* bank_0x100;  // a 24-bit mirror of chip RAM, or not
    bool movec, bitfield;     // the handler table holds them
};

class TestMachineRecord : public testing::TestWithParam<record_case> {};

// Every row starts from a deliberately dirtied machine, so a passing check shows that the set-up
// wrote the value, not that a default happened to be there already.
TEST_P(TestMachineRecord, ReachesSettingsMapTablesAndRegisters) {
    const record_case& c = GetParam();
    // Leftovers of an earlier test, all of which the set-up takes back.
    current_settings.illegal_mem = !c.config.illegal_mem;
    // No row asks for 13, so a speed left over from here cannot pass the check below.
    current_settings.cpu_speed = 13;
    memory_alloc_limit = 0x1000;
    quit_request = 2;
    m68k_dreg(3) = 0x33;
    m68k_areg(7) = 0x77;
    cpu_regs.VBR = 0x1000;
    cpu_regs.s = 0;
    cpu_flags.x = 1;
    set_special(CSF_TRACE | CSF_STOP);

    test_machine_status status = test_machine_reset(c.config);
    ASSERT_TRUE(status.ok) << status.error;
    EXPECT_EQ(current_settings.cpu_level, c.config.cpu_level);
    EXPECT_EQ(current_settings.cpu_compatible, c.config.cpu_compatible ? 1 : 0);
    EXPECT_EQ(current_settings.address_space_24, c.config.address_space_24 ? 1 : 0);
    EXPECT_EQ(current_settings.illegal_mem, c.config.illegal_mem ? 1 : 0);
    // A speed of 0 in the record selects the default: Flat68020 passes 0 and must get
    // cpu_speed_default, while Small68010 passes 8 and must get 8.
    EXPECT_EQ(current_settings.cpu_speed,
              c.config.cpu_speed ? c.config.cpu_speed : cpu_speed_default);
    // The level has to reach both copies of the settings, not just the one in force.
    EXPECT_EQ(changed_settings.cpu_level, c.config.cpu_level);
    EXPECT_EQ(memory_alloc_limit, 0u);
    EXPECT_EQ(quit_request, 0);

    EXPECT_EQ(chipmem_size, c.expected_chip);
    EXPECT_EQ(bank_table[0x00], &chipmem_bank);
    EXPECT_EQ(bank_table[0xF0], &trap_area_bank);
    // The index is the address divided by 64 KB, so 0x100 stands for 0x01000000. With 24-bit
    // addresses the top byte is dropped and this is address 0 again, hence chip RAM; with 32-bit
    // addresses it is a place of its own with nothing mapped.
    EXPECT_EQ(bank_table[0x100], c.bank_0x100);
    EXPECT_EQ(rom_replacement_active, 1);

    // Comparing two truth values checks absence as well as presence: a level 0 table must hold
    // illegal_opcode for both words, level 1 a handler for MOVEC alone, level 2 handlers for both.
    EXPECT_EQ(cpu_function_table[movec_to_control] != illegal_opcode, c.movec);
    EXPECT_EQ(cpu_function_table[bfextu] != illegal_opcode, c.bitfield);

    EXPECT_EQ(m68k_dreg(3), 0u);
    EXPECT_EQ(m68k_areg(7), 0u);
    EXPECT_EQ(cpu_regs.VBR, 0u);
    // Supervisor state with interrupt mask 7 is how a 68000 leaves reset; s was cleared above, so
    // the set-up must have set it again.
    EXPECT_EQ(cpu_regs.s, 1);
    EXPECT_EQ(cpu_regs.intmask, 7);
    EXPECT_EQ(cpu_flags.x, 0);
    EXPECT_EQ(special_flags(), 0u);
    EXPECT_EQ(m68k_getpc(), 0u);
}

// Fields without a parameter here keep the defaults of test_machine_config.
test_machine_config record(uint32_t chip, int level, bool a24, bool illegal_mem, int speed) {
    test_machine_config c;
    c.chip_size = chip;
    c.cpu_level = level;
    c.address_space_24 = a24;
    c.illegal_mem = illegal_mem;
    c.cpu_speed = speed;
    return c;
}

// The last argument turns each row's name into the test's suffix, so names must be unique and made
// of characters that a test name may hold.
INSTANTIATE_TEST_SUITE_P(
    Records, TestMachineRecord,
    testing::Values(record_case{"Default", {}, 0x200000, &chipmem_bank, false, false},
                    record_case{"Small68010", record(0x80000, 1, true, true, 8), 0x80000,
                                &chipmem_bank, true, false},
                    record_case{"Flat68020", record(0x100000, 2, false, false, 0), 0x100000,
                                &unmapped_bank, true, true}),
    [](const testing::TestParamInfo<record_case>& info) { return std::string(info.param.name); });

// ---- The reused map -------------------------------------------------------------------

test_machine_config reused(uint32_t chip) {
    test_machine_config c;
    c.chip_size = chip;
    c.map = test_map::reuse;
    // Only the first 128 KB are cleared on reuse; the test below stores at 0x100, inside that
    // range, and at 0x30000, outside it.
    c.clear_size = 0x20000;
    return c;
}

TEST(TestMachineReuse, KeepsTheBlocksRestoresTheBanksAndClearsTheLowChipRam) {
    ASSERT_TRUE(test_machine_reset(reused(0x200000)).ok);
    const uint8_t* chip = chipmemory;
    put_long(0x100, 0x11223344);
    put_long(0x30000, 0x55667788);
    // This takes away the whole 2 MB of chip RAM, 0x20 banks of 64 KB, so it has to follow the two
    // stores, which go through those banks.
    map_memory_banks(&unmapped_bank, 0x00, 0x20);
    map_memory_banks(&chipmem_bank, 0xF8, 8);
    ASSERT_TRUE(test_machine_reset(reused(0x200000)).ok);
    // An unchanged pointer, together with the long that survives at 0x30000, shows that the memory
    // block was kept and only the bank table was restored.
    EXPECT_EQ(chipmemory, chip);
    EXPECT_EQ(bank_table[0x00], &chipmem_bank);
    EXPECT_EQ(bank_table[0xF8], &kickmem_bank);
    EXPECT_EQ(get_long(0x100), 0u);
    EXPECT_EQ(get_long(0x30000), 0x55667788u);  // above clear_size
}

TEST(TestMachineReuse, BuildsAfreshForAnotherSizeOrAMapBuiltElsewhere) {
    ASSERT_TRUE(test_machine_reset(reused(0x200000)).ok);
    ASSERT_TRUE(test_machine_reset(reused(0x80000)).ok);
    EXPECT_EQ(chipmem_size, 0x80000u);
    // The mask is the size less one, so it must shrink along with the size; a stale mask would let
    // addresses run past the smaller block.
    EXPECT_EQ(chip_mask, 0x7FFFFu);

    // Other code builds a map of another size: the next reuse does not take it.
    chipmem_size = 0x100000;
    testing::internal::CaptureStderr();
    init_memory_map();
    testing::internal::GetCapturedStderr();
    // The size asked for equals that of the set-up's own last map. Comparing it with the previous
    // request alone would therefore keep the foreign 1 MB map; the set-up must notice that the map
    // in place is not its own.
    ASSERT_TRUE(test_machine_reset(reused(0x80000)).ok);
    EXPECT_EQ(chipmem_size, 0x80000u);
    EXPECT_EQ(chip_mask, 0x7FFFFu);
}

TEST(TestMachineReuse, WithoutMapTheCallersBanksStay) {
    ASSERT_TRUE(test_machine_reset({}).ok);
    map_memory_banks(&unmapped_bank, 0x00, 1);
    test_machine_config c;
    // Without a map step the unmapped bank 0 must survive, yet the handler table is still built
    // for level 2.
    c.map = test_map::none;
    c.cpu_level = 2;
    ASSERT_TRUE(test_machine_reset(c).ok);
    EXPECT_EQ(bank_table[0x00], &unmapped_bank);
    EXPECT_NE(cpu_function_table[bfextu], illegal_opcode);
}

// ---- The configuration area ------------------------------------------------------------

// As after jov's own reset: the area offers no board (this machine has none), and the
// stores a program makes there (a board told to stay out, a base written) pass to the
// board list's entries without reaching one that was never set.
TEST(TestMachineConfigurationArea, IsSetUpAsAfterTheReset) {
    for (test_map map : {test_map::rebuild, test_map::reuse}) {
        test_machine_config c;
        c.map = map;
        ASSERT_TRUE(test_machine_reset(c).ok);
        EXPECT_EQ(get_byte(0xE80000), 0xFFu);
        testing::internal::CaptureStderr();
        for (int board = 0; board < 10; board++) put_byte(0xE8004C, 0);
        // A fresh set-up separates the two kinds of store, so the base write below does not follow
        // the ten stores above.
        ASSERT_TRUE(test_machine_reset(c).ok);
        put_byte(0xE80048, 0x20);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(get_byte(0xE80000), 0xFFu);
    }
}

// ---- Messages and failures ------------------------------------------------------------

TEST(TestMachineOutput, GoesWhereTheRecordSaysAlsoInsideACapture) {
    test_machine_config c;
    // GoogleTest allows one stderr capture at a time, so the set-up's own capture has to work
    // inside this one without starting another through GoogleTest.
    testing::internal::CaptureStderr();
    c.output = test_output::discard;
    test_machine_status discarded = test_machine_reset(c);
    c.output = test_output::capture;
    test_machine_status captured = test_machine_reset(c);
    c.map_messages_kept = true;
    test_machine_status split = test_machine_reset(c);
    const std::string outside = testing::internal::GetCapturedStderr();

    EXPECT_EQ(discarded.output, "");
    EXPECT_NE(captured.output.find("No Kickstart ROM found.\n"), std::string::npos)
        << captured.output;
    EXPECT_NE(captured.output.find("Building CPU function table"), std::string::npos)
        << captured.output;
    // The map's messages pass the capture, the table build's stay in it.
    EXPECT_EQ(split.output.find("No Kickstart ROM found.\n"), std::string::npos) << split.output;
    EXPECT_NE(split.output.find("Building CPU function table"), std::string::npos) << split.output;
    // The exact match covers all three runs: the discarded and the captured one must let nothing
    // through, and the split one just the map's two lines.
    EXPECT_EQ(outside, "No Kickstart ROM found.\nTrying to use Kickstart replacement.\n");
}

struct refused_case {
    uint32_t chip, slow;
    int level;
    const char* error;
};

// The sizes lie on both sides of the limits or between allowed values: 256 KB, 3 MB and 16 MB of
// chip RAM, 256 KB and 1.5 MB of slow RAM.
TEST(TestMachineFailure, ARecordOutsideTheSettingsChangesNothing) {
    const refused_case cases[] = {
        {0x40000, 0, 0, "chip RAM size must be a power of two from 512 KB to 8 MB"},
        {0x300000, 0, 0, "chip RAM size must be a power of two from 512 KB to 8 MB"},
        {0x1000000, 0, 0, "chip RAM size must be a power of two from 512 KB to 8 MB"},
        {0x200000, 0x40000, 0, "slow RAM size must be 0, 512 KB or 1 MB"},
        {0x200000, 0x180000, 0, "slow RAM size must be 0, 512 KB or 1 MB"},
        {0x200000, 0, 4, "CPU level must be 0 to 3"},
        {0x200000, 0, -1, "CPU level must be 0 to 3"},
    };
    for (const refused_case& r : cases) {
        ASSERT_TRUE(test_machine_reset({}).ok);
        const uint8_t* chip = chipmemory;
        // A successful set-up clears this to 0, so a 1 that survives shows that the record was
        // refused before any state was touched.
        quit_request = 1;
        test_machine_config c;
        c.chip_size = r.chip;
        c.slow_size = r.slow;
        c.cpu_level = r.level;
        test_machine_status status = test_machine_reset(c);
        EXPECT_FALSE(status.ok) << r.error;
        EXPECT_EQ(status.error, r.error);
        EXPECT_EQ(chipmemory, chip) << r.error;
        EXPECT_EQ(chipmem_size, 0x200000u) << r.error;
        EXPECT_EQ(current_settings.cpu_level, 0) << r.error;
        EXPECT_EQ(quit_request, 1) << r.error;
    }
    // Later tests in the same process must not find the request still pending.
    quit_request = 0;
}

TEST(TestMachineFailure, AMissingRomOrANameTooLongIsReported) {
    test_machine_config c;
    c.rom_file = "/nonexistent/jov-rom.rom";
    // Reuse comes twice because a failed set-up must not leave a map that the next reuse accepts
    // as good; the missing ROM has to be reported again.
    for (test_map map : {test_map::rebuild, test_map::reuse, test_map::reuse}) {
        c.map = map;
        test_machine_status status = test_machine_reset(c);
        EXPECT_FALSE(status.ok);
        EXPECT_EQ(status.error, "ROM image /nonexistent/jov-rom.rom could not be loaded");
        EXPECT_EQ(quit_request, 0);
    }
    // With its terminating NUL this name needs settings_name_size + 1 bytes, one more than that
    // size. The string must outlive the set-up call, since the record is given just a pointer to
    // its characters.
    const std::string long_name(settings_name_size, 'r');
    c.rom_file = long_name.c_str();
    test_machine_status status = test_machine_reset(c);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.error, "ROM file name too long");
}

}  // namespace
