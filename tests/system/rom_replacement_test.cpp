// The Kickstart replacement: its ROM table, the exec environment that its start-up
// builds, DoIO through the drive-0 sector reader (served here from an image in memory),
// the memory calls, boot blocks assembled for it and the demonstration disk, and the
// ends of the program it causes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "chipset/custom.h"
#include "machine/startup.h"
#include "tests/support/cpu_setup.h"
#include "chipset/entry_points.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "system/mount.h"
#include "core/settings.h"
#include "system/system.h"
#include "system/rom_replacement.h"
#include "tests/support/temp_dir.h"
#include "tools/harness.h"
#include "tools/test_machine.h"

namespace {

constexpr uint32_t results = 0x8000;  // RESULTS of the boot-block fixtures

// ---- A disk image in memory behind the drive-0 sector reader ------------------------

struct sector_call {
    int track, sector;
    uint32_t address;
    bool operator==(const sector_call&) const = default;
};
std::vector<uint8_t> disk;
std::vector<sector_call> sector_calls;

int read_test_sector(int track, int sector, uint32_t address) {
    sector_calls.push_back({track, sector, address});
    const uint64_t at = (uint64_t(track) * 11 + uint64_t(sector)) * 512;
    if (track < 0 || sector < 0 || at + 512 > disk.size()) return 0;
    for (uint32_t i = 0; i < 512; i++) put_byte(address + i, disk[at + i]);
    return 1;
}

// Serves `disk` to the replacement while it lives.
struct disk_in_drive {
    explicit disk_in_drive(std::vector<uint8_t> image) {
        disk = std::move(image);
        sector_calls.clear();
        rom_replacement_read_sector = read_test_sector;
    }
    ~disk_in_drive() { rom_replacement_read_sector = floppy_read_sector_df0; }
    disk_in_drive(const disk_in_drive&) = delete;
    disk_in_drive& operator=(const disk_in_drive&) = delete;
};

std::vector<uint8_t> load_image(const std::string& name) {
    const std::string data = read_file(std::string(JOV_BINARY_DIR) + "/" + name);
    return std::vector<uint8_t>(data.begin(), data.end());
}

// A disk whose every byte tells where it lies: byte i of sector n is n + i.
std::vector<uint8_t> numbered_disk(size_t sectors) {
    std::vector<uint8_t> image(sectors * 512);
    for (size_t i = 0; i < image.size(); i++) image[i] = uint8_t(i / 512 + i % 512);
    return image;
}

// The image with a boot block the boot strap starts: "DOS", a zero flags byte and the
// checksum that makes the 256 longs sum (with end-around carry) to 0xFFFFFFFF.
std::vector<uint8_t> bootable(std::vector<uint8_t> image) {
    image.resize(std::max<size_t>(image.size(), 1024));
    const uint8_t mark[8] = {'D', 'O', 'S', 0, 0, 0, 0, 0};
    std::memcpy(image.data(), mark, sizeof mark);
    uint32_t sum = 0;
    for (size_t i = 0; i < 1024; i += 4) {
        const uint32_t v = uint32_t(image[i]) << 24 | uint32_t(image[i + 1]) << 16 |
                           uint32_t(image[i + 2]) << 8 | image[i + 3];
        sum += v;
        if (sum < v) sum++;
    }
    sum = ~sum;
    for (int k = 0; k < 4; k++) image[4 + size_t(k)] = uint8_t(sum >> (24 - 8 * k));
    return image;
}

// The machine without a ROM image, so the replacement fills the ROM; chip RAM at 0.
void setup_replacement(uint32_t chip = 0x200000) {
    test_machine_config config;
    config.chip_size = chip;
    config.chipset = true;
    test_machine_status status = test_machine_reset(config);
    ASSERT_TRUE(status.ok) << status.error;
    ASSERT_EQ(rom_replacement_active, 1);
}

// The boot: the machine set up with the replacement, reset, and the first instruction
// (the start-up operation) executed.
void boot_first_instruction() {
    setup_replacement();
    m68k_reset();
    cpu_test::step();
}

// Boots through the harness (the replacement, since the ROM file is empty) and runs.
harness_outcome boot_and_run(uint64_t instructions) {
    harness_config config;
    config.rom = true;
    config.max_instructions = instructions;
    std::string error;
    EXPECT_TRUE(harness_setup(config, "", error)) << error;
    return harness_run();
}

TEST(RomReplacement, RomTableAndResetVectors) {
    setup_replacement();
    const uint8_t expected[] = {
        0x00, 0x08, 0x00, 0x00, 0x00, 0xF8, 0x00, 0x08, 0xFF, 0x0D, 0x00, 0x00,
        0xFF, 0x0D, 0x00, 0x01, 0xFF, 0x0D, 0x00, 0x03, 0x4E, 0x75, 0xFF, 0x0D,
        0x00, 0x02, 0x4E, 0x73, 0xFF, 0x0D, 0x00, 0x05, 0x4E, 0x75, 0xFF, 0x0D,
        0x00, 0x06, 0x4E, 0x75, 0xFF, 0x0D, 0x00, 0x07, 0x4E, 0x75,
    };
    for (uint32_t i = 0; i < sizeof expected; i++)
        EXPECT_EQ(get_byte(0xF80000 + i), expected[i]) << std::hex << 0xF80000 + i;
}

TEST(RomReplacement, StartUpBuildsTheExecEnvironment) {
    disk_in_drive drive(bootable(numbered_disk(22)));
    boot_first_instruction();
    EXPECT_EQ(m68k_getpc(), rom_replacement_boot_entry);
    EXPECT_EQ(get_word(0x4000), 0x444Fu);  // the first two bytes of the image
    EXPECT_EQ(get_byte(0x4000 + 12), 12u);
    EXPECT_EQ(get_byte(0x4000 + 2047), uint8_t(3 + 511));
    EXPECT_EQ(cpu_regs.prefetch[0], get_byte(0x400C));
    EXPECT_EQ(
        (sector_calls ==
         std::vector<sector_call>{{0, 0, 0x4000}, {0, 1, 0x4200}, {0, 2, 0x4400}, {0, 3, 0x4600}}),
        true);

    // The CPU: user mode, interrupts open, the boot block's registers.
    EXPECT_EQ(cpu_regs.s, 0);
    EXPECT_EQ(cpu_regs.intmask, 0);
    EXPECT_EQ(m68k_areg(7), rom_replacement_user_stack);
    EXPECT_EQ(cpu_regs.ISP, 0x800u);
    EXPECT_EQ(cpu_regs.MSP, 0x800u);
    EXPECT_EQ(m68k_areg(1), 0x800u);
    EXPECT_EQ(m68k_areg(6), 0x676u);

    // exec: vectors, ExecBase, the library vectors and the patched ones.
    EXPECT_EQ(get_long(4), 0x676u);
    for (uint32_t nr = 2; nr <= 47; nr++) EXPECT_EQ(get_long(4 * nr), 0xF80016u) << nr;
    EXPECT_EQ(get_long(48 * 4), 0u);
    EXPECT_EQ(get_byte(0x676 + 0x129), 0u);
    struct patched {
        int32_t offset;
        uint32_t target;
    };
    const patched patches[] = {
        {-456, 0xF80010}, {-216, 0xF8001C}, {-210, 0xF80026}, {-204, 0xF80028}, {-198, 0xF80022}};
    for (int32_t off = -6; off >= -624; off -= 6) {
        uint32_t target = 0xF8000C;
        for (const patched& p : patches)
            if (p.offset == off) target = p.target;
        EXPECT_EQ(get_word(0x676 + off), 0x4EF9u) << off;
        EXPECT_EQ(get_long(0x676 + off + 2), target) << off;
    }
    EXPECT_EQ(get_word(0x406 - 6), 0u);  // nothing below the 104 vectors

    // The I/O request.
    EXPECT_EQ(get_word(0x800 + 0x1C), 2u);
    EXPECT_EQ(get_long(0x800 + 0x24), 0x800u);
    EXPECT_EQ(get_long(0x800 + 0x28), 0x4000u);
    EXPECT_EQ(get_long(0x800 + 0x2C), 0u);

    // The chipset.
    EXPECT_EQ(get_long(0x3000), 0xFFFFFFFEu);
    EXPECT_EQ(chipset_registers.dmacon & 0x3FF, 0x390);
    EXPECT_EQ(chipset_registers.intena, 0x602C);
    EXPECT_EQ(custom_peek(0x80), 0u);
    EXPECT_EQ(custom_peek(0x82), 0x3000u);
    EXPECT_EQ(custom_peek(0x8E), 0x2C81u);
    EXPECT_EQ(custom_peek(0x90), 0xF4C1u);
    EXPECT_EQ(custom_peek(0x92), 0x38u);
    EXPECT_EQ(custom_peek(0x94), 0xD0u);
    // No overlay: chip RAM stays at address 0.
    EXPECT_EQ(bank_table[0], &chipmem_bank);
}

// Without a boot block that carries the "DOS" mark and a right checksum nothing is
// started: one message names the Kickstart image and drive 0's image, the close-down runs
// and the program fails.
TEST(RomReplacementDeathTest, NoBootableDiskEndsWithOneMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<uint8_t> wrong_sum = bootable(numbered_disk(4));
    wrong_sum[100] ^= 1;
    std::vector<uint8_t> no_mark = bootable(numbered_disk(4));
    no_mark[2] = 'X';
    struct no_boot_case {
        const char* what;
        std::vector<uint8_t> image;  // served to the replacement; empty: the drive's reader
        const char* reason;
    } cases[] = {
        {"empty drive", {}, "no disk"},
        {"zeros", std::vector<uint8_t>(2048, 0), "its boot block has no \"DOS\" mark"},
        {"no mark", no_mark, "its boot block has no \"DOS\" mark"},
        {"wrong checksum", wrong_sum, "its boot block has a wrong checksum"},
    };
    for (const no_boot_case& c : cases) {
        EXPECT_EXIT(
            {
                startup_steps.x11_shutdown = [] { std::fputs("host restored\n", stderr); };
                std::optional<disk_in_drive> drive;
                if (!c.image.empty()) drive.emplace(c.image);
                setup_replacement();
                std::snprintf(rom_file_name, sizeof rom_file_name, "%s", "my-kick.rom");
                m68k_reset();
                cpu_test::step();
            },
            testing::ExitedWithCode(rom_replacement_exit_status),
            std::string("\nCannot start: no Kickstart image \\(my-kick.rom\\) and no bootable "
                        "disk in drive 0 \\(df0.adf: ") +
                c.reason + "\\).\nhost restored\n$")
            << c.what;
    }
}

// Hardfiles and host directories need a DOS, which the replacement has not: they are
// named once, and the disk boots all the same.
TEST(RomReplacement, UnitsThatNeedADosAreNamedOnce) {
    const temp_dir dir;
    const std::string hardfile = dir / "hd.hdf";
    {
        std::FILE* f = std::fopen(hardfile.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::vector<uint8_t> zeros(32 * 512, 0);
        std::fwrite(zeros.data(), 1, zeros.size(), f);
        std::fclose(f);
    }
    disk_in_drive drive(bootable(numbered_disk(4)));
    setup_replacement();
    ASSERT_EQ(mount_add_unit("Work", dir.path.c_str(), 0, 0, 0, 0), nullptr);
    ASSERT_EQ(mount_add_unit(nullptr, hardfile.c_str(), 0, 32, 1, 2), nullptr);
    testing::internal::CaptureStderr();
    m68k_reset();
    cpu_test::step();
    m68k_reset();
    cpu_test::step();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string message =
        "The Kickstart replacement has no DOS: not mounted: directory Work:" + dir.path +
        ", hardfile " + hardfile + "\n";
    const size_t at = err.find(message);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find("not mounted", at + message.size()), std::string::npos) << "once: " << err;
    EXPECT_EQ(m68k_getpc(), rom_replacement_boot_entry);
    mount_remove_all();
}

TEST(RomReplacement, ResetReadsTheBootBlockAgain) {
    disk_in_drive drive(bootable(numbered_disk(4)));
    boot_first_instruction();
    EXPECT_EQ(get_byte(0x4000 + 12), 12u);
    disk = bootable(std::vector<uint8_t>(disk.size(), 0x5A));  // another disk in the drive
    m68k_reset();
    cpu_test::step();
    EXPECT_EQ(get_byte(0x4000 + 12), 0x5Au);
    EXPECT_EQ(m68k_getpc(), 0x400Cu);
}

// DoIO for a request at 0x900: where the data area lies decides what is stored; sectors
// the drive cannot give read as zeros; 11 sectors to a track.
TEST(RomReplacement, DoIOStoresOnlyInsideOneBlockOfRam) {
    struct doio_case {
        const char* what;
        uint32_t data, offset, length;
        bool stored;                     // the data area was written (with the disk or zeros)
        std::vector<sector_call> calls;  // the sectors asked for
    };
    const std::vector<doio_case> cases = {
        {"track 1 sectors 0 and 1",
         0x10000,
         11 * 512,
         1024,
         true,
         {{1, 0, 0x10000}, {1, 1, 0x10200}}},
        {"across a track", 0x10000, 10 * 512, 1024, true, {{0, 10, 0x10000}, {1, 0, 0x10200}}},
        {"partial sectors are not read", 0x10000, 5 * 512 + 100, 511, false, {}},
        {"up to the end of chip RAM",
         0x1FFC00,
         0,
         1024,
         true,
         {{0, 0, 0x1FFC00}, {0, 1, 0x1FFE00}}},
        {"past the end of chip RAM", 0x1FFE00, 0, 1024, false, {}},
        {"beyond 4 GB", 0xFFFFFE00, 0, 1024, false, {}},
        {"a length beyond memory", 0x10000, 0, 0xFFFFFE00, false, {}},
        {"into the ROM", 0xF80000, 0, 512, false, {}},
        {"into the trap area", 0xF00000, 0, 512, false, {}},
        {"into unmapped space", 0x300000, 0, 512, false, {}},
        {"into the custom chips", 0xDFF000, 0, 512, false, {}},
    };
    for (const doio_case& c : cases) {
        SCOPED_TRACE(c.what);
        setup_replacement();
        disk_in_drive drive(numbered_disk(12));  // track 1 has one sector only
        const uint8_t rom_before = get_byte(0xF80000);
        if (c.data < chipmem_size)
            for (uint32_t i = 0; i < 1024; i++) put_byte(c.data + i, 0xAA);
        put_word(0x900 + 0x1C, 2);
        put_byte(0x900 + 0x1F, 0);
        put_long(0x900 + 0x24, c.length);
        put_long(0x900 + 0x28, c.data);
        put_long(0x900 + 0x2C, c.offset);
        m68k_areg(1) = 0x900;
        m68k_dreg(0) = 0x77;
        testing::internal::CaptureStderr();
        rom_replacement_doio();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(sector_calls == c.calls, true);
        // A data area that is no RAM is refused with IOERR_BADADDRESS.
        EXPECT_EQ(get_byte(0x900 + 0x1F), !c.stored && c.length >= 512 ? 0xFBu : 0u);
        EXPECT_EQ(m68k_dreg(0), 0x77u);
        EXPECT_EQ(get_byte(0xF80000), rom_before);
        if (c.data >= chipmem_size) continue;
        if (!c.stored) {
            EXPECT_EQ(get_byte(c.data), 0xAAu);
            continue;
        }
        for (size_t k = 0; k < c.calls.size(); k++) {
            const sector_call& s = c.calls[k];
            const uint32_t n = uint32_t(s.track * 11 + s.sector);
            for (uint32_t i = 0; i < 512; i += 97) {
                const uint8_t want = n < 12 ? uint8_t(n + i) : 0;  // beyond the image: zeros
                ASSERT_EQ(get_byte(s.address + i), want) << k << " " << i;
            }
        }
    }
}

TEST(RomReplacement, DoIOOutsideMemoryIsReportedOnce) {
    setup_replacement();
    disk_in_drive drive(numbered_disk(4));
    put_word(0x900 + 0x1C, 2);
    put_long(0x900 + 0x24, 512);
    put_long(0x900 + 0x28, 0xF80000);
    m68k_areg(1) = 0x900;
    testing::internal::CaptureStderr();
    rom_replacement_doio();
    rom_replacement_doio();
    const std::string err = testing::internal::GetCapturedStderr();
    // Earlier tests of this process may have used up the one report.
    EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(err.empty() || err == "DoIO() buffer does not lie in memory: nothing read\n")
        << err;
}

TEST(RomReplacement, SectorsBeyondTheImageReadAsZeros) {
    setup_replacement();
    disk_in_drive drive(numbered_disk(1));  // a short image: one sector
    for (uint32_t i = 0; i < 1024; i++) put_byte(0x10000 + i, 0xAA);
    put_word(0x900 + 0x1C, 2);
    put_long(0x900 + 0x24, 1024);
    put_long(0x900 + 0x28, 0x10000);
    put_long(0x900 + 0x2C, 0);
    m68k_areg(1) = 0x900;
    rom_replacement_doio();
    EXPECT_EQ(get_byte(0x10000 + 5), 5u);
    for (uint32_t i = 512; i < 1024; i++) ASSERT_EQ(get_byte(0x10000 + i), 0u) << i;
}

TEST(RomReplacement, DoIOReadCommandsAndMemoryAnswers) {
    setup_replacement();
    disk_in_drive drive(numbered_disk(4));
    for (uint16_t command : {2, 9, 0x8002}) {
        sector_calls.clear();
        put_word(0x900 + 0x1C, command);
        put_long(0x900 + 0x24, 512);
        put_long(0x900 + 0x28, 0x10000);
        put_long(0x900 + 0x2C, 512);
        m68k_areg(1) = 0x900;
        rom_replacement_doio();
        EXPECT_EQ(sector_calls.size(), 1u) << command;
        EXPECT_EQ(get_byte(0x10000), 1u) << command;
    }
    struct memory_case {
        uint16_t op;
        uint32_t d1, a1, d0;
    };
    const memory_case memory_cases[] = {
        {5, 2, 0, 0x70000}, {5, 0, 0, 0x70000},       {5, 4, 0, 0},
        {5, 6, 0, 0},       {6, 2, 0, 0xF000},        {6, 0x10002, 0, 0xF000},
        {6, 4, 0, 0},       {7, 2, 0x30000, 0x30000}, {7, 4, 0x1234, 0x1234},
    };
    for (const memory_case& c : memory_cases) {
        m68k_dreg(0) = 0x12345;  // the size asked for: the answers do not depend on it
        m68k_dreg(1) = c.d1;
        m68k_areg(1) = c.a1;
        rom_replacement_op(c.op);
        EXPECT_EQ(m68k_dreg(0), c.d0) << c.op << " " << c.d1;
    }
}

TEST(RomReplacement, AcknowledgeClearsEveryInterruptRequest) {
    setup_replacement();
    put_word(0xDFF09A, 0x7FFF);  // nothing enabled: the requests stay pending
    put_word(0xDFF09C, 0xBFFF);
    ASSERT_EQ(get_word(0xDFF01E) & 0x3FFF, 0x3FFFu);
    rom_replacement_op(2);
    EXPECT_EQ(get_word(0xDFF01E) & 0x3FFF, 0u);
}

// The boot block of tests/asm/boot_services.s on its disk, with numbered sectors on
// track 1: what exec gave it, what it read, and its copper list and bitplane.
TEST(RomReplacement, BootBlockUsesTheExecServices) {
    std::vector<uint8_t> image = load_image("fixtures/boot_services.adf");
    ASSERT_EQ(image.size(), 901120u);
    for (uint32_t i = 0; i < 1024; i++) image[11 * 512 + i] = uint8_t(i * 7 + 3);
    disk_in_drive drive(image);
    const harness_outcome out = boot_and_run(2'000'000);
    ASSERT_EQ(out.end, harness_end::stopped) << out.message;

    EXPECT_EQ(harness_read_long(results + 0), 0x800u);    // A1: the I/O request
    EXPECT_EQ(harness_read_long(results + 4), 0x676u);    // A6: ExecBase
    EXPECT_EQ(harness_read_long(results + 8), 0x80000u);  // the user stack
    EXPECT_EQ(harness_read_word(results + 12) & 0x2700, 0u);
    EXPECT_EQ(harness_read_long(results + 16), 0xF000u);   // AllocMem, chip
    EXPECT_EQ(harness_read_long(results + 20), 0u);        // AllocMem, fast
    EXPECT_EQ(harness_read_long(results + 24), 0x70000u);  // AvailMem, chip
    EXPECT_EQ(harness_read_long(results + 28), 0u);        // AvailMem, fast
    EXPECT_EQ(harness_read_long(results + 32), 0x30000u);  // AllocAbs
    EXPECT_EQ(harness_read_long(results + 36), 0x46524545u);
    EXPECT_EQ(harness_read_long(results + 40), 0x800u - 6);  // the trap's frame
    EXPECT_EQ(harness_read_long(results + 44), 0x800u);
    for (uint32_t i = 0; i < 1024; i++)
        ASSERT_EQ(harness_read_byte(0x10000 + i), uint8_t(i * 7 + 3)) << i;
    // The boot block and what follows it as the start-up read them.
    EXPECT_EQ(harness_read_long(0x4000), 0x444F5300u);
    EXPECT_EQ((sector_calls[4] == sector_call{1, 0, 0x10000}), true);
    EXPECT_EQ((sector_calls[5] == sector_call{1, 1, 0x10200}), true);
    // The interrupts taken meanwhile left the I/O request above their frames alone.
    EXPECT_EQ(harness_read_word(0x800 + 0x1C), 2u);
    EXPECT_EQ(harness_read_long(0x800 + 0x28), 0x10000u);
    // The copper list ran through whole frames (the third wait ends in the third frame).
    EXPECT_GE(harness_frames(), 2u);
    EXPECT_EQ(custom_peek(0x100), 0x1200u);
    EXPECT_EQ(custom_peek(0x182), 0x0FFFu);
    EXPECT_EQ(custom_peek(0x180), 0x000Fu);
    EXPECT_EQ(harness_read_long(0xA000), 0xF0F0F0F0u);
}

// The demonstration disk boots, draws its letters and moves its bars from frame to
// frame while the upper part of the picture stays as it is.
TEST(RomReplacement, DemonstrationDiskShowsItsPicture) {
    constexpr uint32_t plane = 0x22000, program = 0x20000;
    std::vector<std::vector<uint8_t>> copper_lists;
    std::vector<uint8_t> first_plane;
    for (uint64_t instructions : {200'000u, 260'000u}) {
        disk_in_drive drive(load_image("demo/demo.adf"));
        const harness_outcome out = boot_and_run(instructions);
        ASSERT_EQ(out.end, harness_end::budget) << out.message;
        EXPECT_GE(harness_frames(), 5u);
        const uint32_t pc = m68k_getpc();
        EXPECT_TRUE(pc >= program && pc < program + 0x1000) << std::hex << pc;
        EXPECT_EQ(custom_peek(0x100), 0x1200u);
        EXPECT_EQ(custom_peek(0x182), 0x0FC0u);
        EXPECT_EQ(chipset_registers.dmacon & 0x380, 0x380);
        // J's top row: cells 2 to 4 of its five (each two bytes) from byte 3 of row 30.
        const uint32_t row30 = plane + 30 * 40 + 3;
        EXPECT_EQ(harness_read_byte(row30 + 3), 0u);
        EXPECT_EQ(harness_read_byte(row30 + 4), 0xFFu);
        EXPECT_EQ(harness_read_byte(row30 + 9), 0xFFu);
        EXPECT_EQ(harness_read_byte(row30 + 10), 0u);
        std::vector<uint8_t> copper, bitplane;
        const uint32_t list = (uint32_t(custom_peek(0x80)) << 16) | custom_peek(0x82);
        EXPECT_TRUE(list > program && list < program + 0x1000) << std::hex << list;
        for (uint32_t i = 0; i < 52 + 61 * 8 + 4; i++)
            copper.push_back(harness_read_byte(list + i));
        for (uint32_t i = 0; i < 40 * 200; i++) bitplane.push_back(harness_read_byte(plane + i));
        copper_lists.push_back(copper);
        if (first_plane.empty()) first_plane = bitplane;
        else EXPECT_EQ(bitplane == first_plane, true);
    }
    const std::vector<uint8_t>& a = copper_lists[0];
    const std::vector<uint8_t>& b = copper_lists[1];
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 52, b.begin()));  // the still set-up
    EXPECT_FALSE(a == b);                                           // the bars moved
    // Below the letters each line from 0xB8 on waits for its start and sets the
    // background colour, or a bar's: three bars of 8 lines, which may overlap.
    for (const std::vector<uint8_t>& list : copper_lists) {
        const auto word = [&list](size_t at) { return (list[at] << 8) | list[at + 1]; };
        int bar_lines = 0;
        for (int i = 0; i <= 60; i++) {
            const size_t at = 52 + size_t(i) * 8;
            ASSERT_EQ(word(at), ((0xB8 + i) << 8) | 1) << i;
            ASSERT_EQ(word(at + 2), 0xFFFE) << i;
            ASSERT_EQ(word(at + 4), 0x0180) << i;
            if (word(at + 6) != 0x0003) bar_lines++;
        }
        EXPECT_GE(bar_lines, 8);
        EXPECT_LE(bar_lines, 24);
        EXPECT_EQ(word(52 + 61 * 8), 0xFFFF);
    }
}

// Every end that the replacement causes runs the close-down (the host restored) and
// exits with a failure status.
TEST(RomReplacementDeathTest, EndsRunTheCloseDownAndFail) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto closing = [] {
        startup_steps.x11_shutdown = [] { std::fputs("host restored\n", stderr); };
    };
    EXPECT_EXIT(
        {
            closing();
            disk_in_drive drive(load_image("fixtures/boot_unimplemented.adf"));
            boot_and_run(1'000'000);
        },
        testing::ExitedWithCode(rom_replacement_exit_status),
        "Unimplemented Kickstart function called\n(.|\n)*host restored\n");
    EXPECT_EXIT(
        {
            closing();
            setup_replacement();
            put_word(0x900 + 0x1C, 3);  // CMD_WRITE
            m68k_areg(1) = 0x900;
            rom_replacement_doio();
        },
        testing::ExitedWithCode(rom_replacement_exit_status),
        "Only CMD_READ supported in DoIO\\(\\)\n(.|\n)*host restored\n");
    EXPECT_EXIT(
        {
            closing();
            setup_replacement();
            rom_replacement_op(4);
        },
        testing::ExitedWithCode(rom_replacement_exit_status),
        "Internal error. Giving up.\n(.|\n)*host restored\n");
}

}  // namespace
