// Assembled 680x0 programs: the fixture build step, the ROM builder and programs run
// on the emulated machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tools/rom_image.h"

namespace {

std::string fixture_path(const std::string& name) {
    return std::string(JOV_BINARY_DIR) + "/fixtures/" + name;
}

std::vector<uint8_t> read_fixture(const std::string& name) {
    std::vector<uint8_t> data;
    FILE* f = std::fopen(fixture_path(name).c_str(), "rb");
    if (!f) return data;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return data;
}

TEST(Fixtures, AssembledAt68020LevelAndLinkedAtOrg) {
    const std::vector<uint8_t> expected = {
        0x70, 0x2A,                         // moveq #42,d0
        0x22, 0x3C, 0x00, 0x00, 0x20, 0x0E, // move.l #here,d1 (linked at 0x2000)
        0x61, 0xFF, 0x00, 0x00, 0x00, 0x04, // bsr.l here (68020 only)
        0x4E, 0x72, 0x27, 0x00,             // stop #$2700
    };
    EXPECT_EQ(read_fixture("fixture_check.bin"), expected);
}

TEST(Fixtures, RomImageIsFullSizeWithVectorsAndVerifies) {
    std::vector<uint8_t> rom = read_fixture("rom_vblank.rom");
    ASSERT_EQ(rom.size(), rom_image_size);
    EXPECT_EQ(rom_checksum(rom.data(), rom.size()), 0xFFFFFFFFu);
    // The program is linked at 0xF80000: the reset PC points just past the two vectors.
    EXPECT_EQ(rom[4] << 24 | rom[5] << 16 | rom[6] << 8 | rom[7], 0x00F80008);
    // One word changed by 1 no longer verifies.
    rom[0x100] ^= 1;
    EXPECT_NE(rom_checksum(rom.data(), rom.size()), 0xFFFFFFFFu);
}

// The fix-up must verify for any content, including the extremes where the running
// sum is 0 (all zero) or never wraps back (all ones).
TEST(Fixtures, ChecksumFixUpVerifiesForAnyContent) {
    std::vector<uint8_t> rom(rom_image_size);
    std::mt19937 rng(1);
    for (int pattern = 0; pattern < 4; pattern++) {
        for (size_t i = 0; i < rom.size(); i++) {
            switch (pattern) {
            case 0: rom[i] = 0; break;
            case 1: rom[i] = 0xFF; break;
            case 2: rom[i] = uint8_t(rng()); break;
            default: rom[i] = i < 8 ? 0xFF : 0; break;
            }
        }
        rom_fix_checksum(rom.data());
        EXPECT_EQ(rom_checksum(rom.data(), rom.size()), 0xFFFFFFFFu) << "pattern " << pattern;
    }
}

} // namespace
