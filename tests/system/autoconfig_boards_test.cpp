// Autoconfig expansion boards: the configuration area as expansion code reads and writes
// it, the board list at each reset, the board memory and its banks, the allocation under
// a failing host allocator and the filesystem board's ROM. The whole protocol runs in a
// ROM (tests/asm/autoconfig_rom.s) through m68k-run and in-process.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/banks.h"
#include "core/memory/memory.h"
#include "rtg/rtg.h"
#include "core/settings.h"
#include "system/system.h"
#include "tests/support/m68k_run_tool.h"
#include "system/filesys.h"
#include "tools/harness.h"
#include "tools/test_machine.h"

namespace {

const std::string rom_fixture = std::string(JOV_BINARY_DIR) + "/fixtures/autoconfig_rom.rom";

// A machine with the boards of the sizes given, allocated and offered.
class Autoconfig : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine_config c;
        c.address_space_24 = false;
        c.cpu_level = 2;
        ASSERT_TRUE(test_machine_reset(c).ok);
    }
    void TearDown() override {
        memory_alloc_limit = 0;
        fastmem_size = z3fastmem_size = gfxmem_size = 0;
        autoconfig_alloc_memory();
    }
    void boards(uint32_t fast, uint32_t z3, uint32_t gfx) {
        fastmem_size = fast;
        z3fastmem_size = z3;
        gfxmem_size = gfx;
        autoconfig_alloc_memory();
        autoconfig_reset();
    }
};

// The identity byte at offset r as expansion code reads it.
uint32_t identity(uint32_t r) {
    uint32_t b = (get_byte(0xE80000 + r) & 0xF0) | (get_byte(0xE80002 + r) >> 4);
    if (r != 0x00 && r != 0x40) b = ~b & 0xFF;
    return b;
}

TEST_F(Autoconfig, IdentityOfEachBoardAndSize) {
    struct row {
        uint32_t fast, z3, gfx;
        uint32_t type, product, flags;
    };
    // 0xFF (no type byte for a size without an entry) reads back as 0xFF.
    const row rows[] = {
        {0x100000, 0, 0, 0xE5, 1, 0x80},    {0x200000, 0, 0, 0xE6, 1, 0x80},
        {0x400000, 0, 0, 0xE7, 1, 0x80},    {0x800000, 0, 0, 0xE0, 1, 0x80},
        {0, 0x100000, 0, 0xA5, 3, 0x51},    {0, 0x800000, 0, 0xA0, 3, 0x51},
        {0, 0x1000000, 0, 0xA0, 3, 0x70},   {0, 0x4000000, 0, 0xA2, 3, 0x70},
        {0, 0x300000, 0, 0xA6, 3, 0x51},    {0, 0, 0x100000, 0x80, 0x60, 0x56},
        {0, 0, 0x200000, 0x80, 0x60, 0x57}, {0, 0, 0x400000, 0x80, 0x60, 0x58},
        {0, 0, 0x800000, 0x80, 0x60, 0x5A},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.fast << " " << r.z3 << " " << r.gfx);
        boards(r.fast, r.z3, r.gfx);
        EXPECT_EQ(identity(0x00), r.type);
        EXPECT_EQ(identity(0x04), r.product);
        EXPECT_EQ(identity(0x08), r.flags);
        EXPECT_EQ(identity(0x10), 0x07u);
        EXPECT_EQ(identity(0x14), 0xDBu);
        EXPECT_EQ(
            identity(0x18) << 24 | identity(0x1C) << 16 | identity(0x20) << 8 | identity(0x24), 1u);
        EXPECT_EQ(identity(0x28) << 8 | identity(0x2C), 0u);
        EXPECT_EQ(identity(0x40), 0u);
    }
    // The raw bytes of the 2 MB board: type nibbles plain, product nibbles inverted.
    boards(0x200000, 0, 0);
    EXPECT_EQ(get_byte(0xE80000), 0xE0u);
    EXPECT_EQ(get_byte(0xE80002), 0x60u);
    EXPECT_EQ(get_byte(0xE80004), 0xFFu);
    EXPECT_EQ(get_byte(0xE80006), 0xEFu);
}

TEST_F(Autoconfig, AreaReadsAndWritesOtherThanBytes) {
    boards(0x200000, 0, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(get_word(0xE80000), 0xFFFFu);
    EXPECT_EQ(get_long(0xE80000), 0xFFFFFFFFu);
    put_word(0xE80048, 0x20);  // a Zorro II board takes no word
    put_long(0xE80048, 0x20);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("warning: READ.W from address $e80000 \n"), std::string::npos) << err;
    EXPECT_NE(err.find("warning: READ.L from address $e80000 \n"), std::string::npos) << err;
    EXPECT_NE(err.find("warning: WRITE.W to address $e80048 : value $20\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find("warning: WRITE.L to address $e80048 : value $20\n"), std::string::npos)
        << err;
    EXPECT_EQ(autoconfig_index, 0) << "nothing configured";
    // Offsets 0x30/0x32 clear the base and write 0 at 0x48.
    put_byte(0xE8004A, 0x50);
    put_byte(0xE80030, 0);
    EXPECT_EQ(get_byte(0xE80048), 0xFFu);
    EXPECT_EQ(get_byte(0xE8004A), 0xFFu);
    put_byte(0xE80048, 0x20);
    EXPECT_EQ(fastmem_start, 0x200000u) << "the low nibble was cleared";
}

TEST_F(Autoconfig, BoardListOrderAndConfiguration) {
    current_settings.expansion_devices = 1;
    rom_replacement_active = 0;
    testing::internal::CaptureStderr();
    boards(0x200000, 0x1000000, 0x100000);
    put_byte(0xE8004A, 0x00);
    put_byte(0xE80048, 0x20);  // Zorro II at 0x200000
    EXPECT_EQ(bank_table[0x20], &fastmem_bank);
    EXPECT_EQ(bank_table[0x3F], &fastmem_bank);
    EXPECT_NE(bank_table[0x40], &fastmem_bank);
    put_byte(0xE80048, 0x00);  // Zorro III at 0x40000000
    put_word(0xE80044, 0x4000);
    EXPECT_EQ(bank_table[0x4000], &z3fastmem_bank);
    EXPECT_EQ(bank_table[0x40FF], &z3fastmem_bank);
    EXPECT_NE(bank_table[0x4100], &z3fastmem_bank);
    put_byte(0xE80048, 0x00);  // the card at 0x41000000
    put_word(0xE80044, 0x4100);
    EXPECT_EQ(gfxcard_base, 0x41000000u);
    EXPECT_EQ(bank_table[0x410F], &gfxcard_bank);
    EXPECT_EQ(identity(0x00), 0xD1u) << "the filesystem board last";
    EXPECT_EQ(identity(0x28) << 8 | identity(0x2C), 0x1000u);
    put_byte(0xE8004A, 0x90);
    put_byte(0xE80048, 0xE9);
    EXPECT_EQ(bank_table[0xE9], &filesys_bank);
    EXPECT_EQ(autoconfig_index, 4);
    EXPECT_EQ(identity(0x10), 0u) << "the area is empty after";
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* line :
         {"Fastcard: mapped @$200000: 2MB fast memory\n", "   Card 1 (ZorroII) done.\n",
          "Fastmem (32bit): mapped @$40000000: 16 MB Zorro III fast memory \n",
          "   Card 2 (ZorroIII) done.\n", "RODURA-card: mapped @$41000000 \n",
          "   Card 3 (ZorroIII) done.\n", "Filesystem: mapped memory.\n",
          "   Card 4 (ZorroII) done.\n"})
        EXPECT_NE(err.find(line), std::string::npos) << line << err;
    EXPECT_EQ(do_get_mem_long(trap_area + 0xFFFC), 0xE92000u);
    EXPECT_EQ(get_long(0xE91000), 0x9000010Cu);
    EXPECT_EQ(get_long(0xE91004), 0x01000106u);

    // The memory is there, kept over a reset, and the boards are offered again.
    put_long(0x200000, 0x12345678);
    put_long(0x40FFFFFC, 0xCAFEF00D);
    autoconfig_reset();
    EXPECT_EQ(autoconfig_index, 0);
    EXPECT_EQ(identity(0x00), 0xE6u);
    EXPECT_EQ(get_long(0x200000), 0x12345678u);
    EXPECT_EQ(get_long(0x40FFFFFC), 0xCAFEF00Du);

    // Without expansion devices, or with the Kickstart replacement, no filesystem board.
    for (int variant = 0; variant < 2; variant++) {
        current_settings.expansion_devices = variant == 0 ? 0 : 1;
        rom_replacement_active = variant == 0 ? 0 : 1;
        boards(0, 0, 0);
        EXPECT_EQ(identity(0x10), 0u) << variant;
        EXPECT_EQ(filesys_rom_image(), nullptr) << variant;
    }
    rom_replacement_active = 0;
}

// Every shut-up moves on; past the last entry the area stays empty and the index stays
// inside the board list.
TEST_F(Autoconfig, ShutUpsLeaveTheAreaEmpty) {
    for (int count : {1, 2, 7, 8, 9, 40, 1000}) {
        boards(0x100000, 0, 0);
        testing::internal::CaptureStderr();
        for (int i = 0; i < count; i++) put_byte(0xE8004C, 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(autoconfig_index, count < autoconfig_slots ? count : autoconfig_slots) << count;
        EXPECT_NE(err.find("   Card 1 (Zorro II) had no success.\n"), std::string::npos);
        EXPECT_EQ(err.find("Card 9"), std::string::npos) << err;
        EXPECT_EQ(identity(0x10), 0u);
        EXPECT_NE(bank_table[0x20], &fastmem_bank) << "a shut-up board is not mapped";
        // Configuration writes to the empty area map nothing.
        testing::internal::CaptureStderr();
        put_byte(0xE80048, 0x20);
        put_word(0xE80044, 0x4000);
        testing::internal::GetCapturedStderr();
        EXPECT_NE(bank_table[0x20], &fastmem_bank);
        EXPECT_NE(bank_table[0x4000], &fastmem_bank);
    }
    // An empty slot that is configured says so and moves on.
    boards(0, 0, 0);
    testing::internal::CaptureStderr();
    put_byte(0xE80048, 0x20);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("expamem_map_clear() got called. Shouldn't happen.\n"), std::string::npos);
    EXPECT_EQ(autoconfig_index, 1);
}

TEST_F(Autoconfig, FailingAllocationsShrinkOrLeaveTheBoardOut) {
    struct row {
        uint64_t limit;
        uint32_t fast_asked, fast_got;
        const char* message;
    };
    const row rows[] = {
        {0, 0x800000, 0x800000, nullptr},
        {0x400000, 0x800000, 0x400000, nullptr},
        {0x200000, 0x800000, 0x200000, nullptr},
        {0x100000, 0x800000, 0x100000, nullptr},
        {0xFFFFF, 0x800000, 0, "Out of memory for fastmem card.\n"},
        {0xFFFFF, 0x100000, 0, "Out of memory for fastmem card.\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.limit);
        memory_alloc_limit = r.limit;
        testing::internal::CaptureStderr();
        boards(r.fast_asked, 0, 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(fastmem_size, r.fast_got);
        EXPECT_EQ(fastmem_memory != nullptr, r.fast_got != 0);
        if (r.message) EXPECT_NE(err.find(r.message), std::string::npos) << err;
        else EXPECT_EQ(err, "");
        // A board left out is not offered.
        EXPECT_EQ(identity(0x10), r.fast_got ? 0x07u : 0u);
    }
    // Zorro III and the card get one try; the card's size becomes 0.
    memory_alloc_limit = 0x100000;
    testing::internal::CaptureStderr();
    boards(0, 0x200000, 0x200000);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Out of memory for Fastmem.(32bit)\n"), std::string::npos);
    EXPECT_NE(err.find("Out of memory for RODURA-card.\n"), std::string::npos);
    EXPECT_EQ(z3fastmem_size, 0u);
    EXPECT_EQ(gfxmem_size, 0u);
    EXPECT_EQ(gfxcard_memory, nullptr);
}

// The banks keep every byte inside the block: a long at the last bytes takes the rest
// from the start, and a range check never wraps.
TEST_F(Autoconfig, FastRamBanksStayInsideTheirBlock) {
    boards(0x100000, 0x100000, 0);
    put_byte(0xE80048, 0x20);
    put_byte(0xE80048, 0x00);
    put_word(0xE80044, 0x4000);
    struct bank_case {
        uint32_t base;
        memory_bank* bank;
        uint8_t* memory;
    };
    for (const bank_case& b : {bank_case{0x200000, &fastmem_bank, fastmem_memory},
                               bank_case{0x40000000, &z3fastmem_bank, z3fastmem_memory}}) {
        const uint32_t end = b.base + 0x100000;
        put_long(end - 2, 0x11223344);
        EXPECT_EQ(b.memory[0xFFFFE], 0x11);
        EXPECT_EQ(b.memory[0xFFFFF], 0x22);
        EXPECT_EQ(b.memory[0], 0x33);
        EXPECT_EQ(b.memory[1], 0x44);
        EXPECT_EQ(get_long(end - 2), 0x11223344u);
        put_word(end - 1, 0xABCD);
        EXPECT_EQ(b.memory[0xFFFFF], 0xAB);
        EXPECT_EQ(b.memory[0], 0xCD);
        EXPECT_EQ(get_word(end - 1), 0xABCDu);
        EXPECT_EQ(b.bank->xlate(b.base + 0x10), b.memory + 0x10);
        struct check_case {
            uint32_t address, size;
            int ok;
        };
        for (const check_case& c :
             {check_case{b.base, 0x100000, 1}, check_case{end - 4, 4, 1}, check_case{end - 4, 5, 0},
              check_case{end - 1, 0xFFFFFFFF, 0}, check_case{b.base + 0x800, 0xFFFFF900, 0}}) {
            EXPECT_EQ(b.bank->check(c.address, c.size), c.ok)
                << std::hex << c.address << " " << c.size;
        }
    }
}

TEST_F(Autoconfig, FilesystemRomRefusesWrites) {
    current_settings.expansion_devices = 1;
    rom_replacement_active = 0;
    boards(0, 0, 0);
    testing::internal::CaptureStderr();
    put_byte(0xE8004A, 0x90);
    put_byte(0xE80048, 0xE9);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(bank_table[0xE9], &filesys_bank);
    const uint32_t before = get_long(0xE91000);
    quit_request = 0;
    testing::internal::CaptureStderr();
    put_long(0xE91000, 0);
    put_word(0xE91000, 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "filesys_lput called\nfilesys_wput called\n");
    EXPECT_EQ(quit_request, 0);
    testing::internal::CaptureStderr();
    put_byte(0xE91000, 0);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "filesys_bput called. This usually means that you are using\n"
                   "Kickstart 1.2. Please give JOV the \"-a\" option next time\n"
                   "you start it. If you are _not_ using Kickstart 1.2, then\n"
                   "there's a bug somewhere.\n"
                   "Exiting...\n");
    EXPECT_EQ(quit_request, -1);
    EXPECT_EQ(get_long(0xE91000), before);
    quit_request = 0;
}

// Expansion code in a ROM, through m68k-run: every board read nibble by nibble, given
// its base, tested and run from; the reset offers them again.
TEST(AutoconfigRom, ExpansionCodeConfiguresEveryBoard) {
    tool_result r = run_m68k_run(
        {"--rom", "--cpu", "68020", "-F", "2", "-Z", "16", "--dump", "0x8000:0xB0", rom_fixture});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<uint8_t> res = parse_dump(r.out, 0x8000, 0xB0);
    ASSERT_EQ(res.size(), 0xB0u) << r.out;
    struct board {
        uint8_t type, product, flags;
        uint16_t rom_vector;
        uint32_t base;
    };
    const board expected[3] = {{0xE6, 1, 0x80, 0, 0x200000},
                               {0xA0, 3, 0x70, 0, 0x40000000},
                               {0xD1, 2, 0x40, 0x1000, 0xE90000}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const size_t at = size_t(16 * i);
        EXPECT_EQ(res[at], expected[i].type);
        EXPECT_EQ(res[at + 1], expected[i].product);
        EXPECT_EQ(res[at + 2], expected[i].flags);
        EXPECT_EQ(res[at + 3] << 8 | res[at + 4], 0x07DB);
        EXPECT_EQ(be_long(res, at + 5), 1u);
        EXPECT_EQ(res[at + 9] << 8 | res[at + 10], expected[i].rom_vector);
        EXPECT_EQ(be_long(res, at + 12), expected[i].base);
    }
    EXPECT_EQ(be_long(res, 0x30), 0u) << "no fourth board";
    EXPECT_EQ(be_long(res, 0x40), 3u);
    EXPECT_EQ(be_long(res, 0x44), 0u) << "the area is empty after";
    const std::vector<uint8_t> diag(res.begin() + 0x48, res.begin() + 0x50);
    EXPECT_EQ(diag, (std::vector<uint8_t>{0x90, 0x00, 0x01, 0x0C, 0x01, 0x00, 0x01, 0x06}));
    EXPECT_EQ(res[0x50] << 8 | res[0x51], 0x4EF9);
    EXPECT_EQ(res[0x56] << 8 | res[0x57], 0x4EF9);
    EXPECT_EQ(be_long(res, 0x5C), 0xE92000u);
    EXPECT_EQ(be_long(res, 0x60), 0xE6u) << "the reset offers the first board again";
    EXPECT_EQ(be_long(res, 0x64), 3u) << "shut-ups until the area was empty";
    EXPECT_EQ(be_long(res, 0x68), 0u);
    // The RAM boards: size, memory-test errors, where the copied routine ran.
    EXPECT_EQ(be_long(res, 0x80), 0x200000u);
    EXPECT_EQ(be_long(res, 0x84), 0u);
    EXPECT_EQ(be_long(res, 0x88), 0x200100u);
    EXPECT_EQ(be_long(res, 0x90), 0x1000000u);
    EXPECT_EQ(be_long(res, 0x94), 0u);
    EXPECT_EQ(be_long(res, 0x98), 0x40000100u);
}

// The same ROM in-process with the filesystem installed: the board's jumps go to the
// filesystem's diag and boot code.
TEST(AutoconfigRom, FilesystemBoardJumpsToTheFilesystem) {
    harness_config config;
    config.cpu_level = 2;
    config.rom = true;
    config.fastmem_size = 0x100000;
    std::string error;
    ASSERT_TRUE(harness_setup(config, rom_fixture.c_str(), error)) << error;
    fs_install();
    const harness_outcome out = harness_run();
    fastmem_size = 0;
    const uint32_t diag = harness_read_long(0x8052), boot = harness_read_long(0x8058);
    autoconfig_alloc_memory();
    ASSERT_EQ(out.end, harness_end::stopped) << out.message;
    EXPECT_NE(fs_diag_stub_address(), 0u);
    EXPECT_EQ(diag, fs_diag_stub_address());
    EXPECT_EQ(boot, fs_boot_routine_address());
}

}  // namespace
