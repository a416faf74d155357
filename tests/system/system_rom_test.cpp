// A ROM that uses the chips together as a system ROM would (tests/asm/system_rom.s):
// copper list per frame, vertical-blank, copper and CIA-A interrupts, timer A, the
// keyboard with its handshake, the time of day and the battery clock, run through
// m68k-run with two keys waiting, its results read back from the memory dump.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/m68k_run_tool.h"

namespace {

TEST(SystemRom, ChipsWorkTogether) {
    const std::string rom = std::string(JOV_BINARY_DIR) + "/fixtures/system_rom.rom";
    tool_result r = run_m68k_run({"--rom", "--key", "0x20", "--key", "0x45", "--dump", "0x8000:48",
                                  "--dump", "0xDFF002:2", rom});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<uint8_t> res = parse_dump(r.out, 0x8000, 48);
    ASSERT_EQ(res.size(), 48u) << r.out;

    EXPECT_EQ(be_long(res, 0), 10u) << "vertical blanks";
    EXPECT_EQ(be_long(res, 4), 10u) << "one copper interrupt a frame";
    EXPECT_EQ(be_long(res, 24), 0x40u) << "the copper's WAIT line";
    // Timer A, latch 0x2000: one underflow every 8193 E ticks of 5 colour clocks, about
    // 17.3 in ten frames of 312 lines of 227 clocks.
    EXPECT_GE(be_long(res, 8), 16u);
    EXPECT_LE(be_long(res, 8), 18u);
    // The time of day counts frames from the 0 the ROM set.
    EXPECT_GE(be_long(res, 12), 9u);
    EXPECT_LE(be_long(res, 12), 11u);
    EXPECT_EQ(be_long(res, 16), 0u) << "clock digits out of range";
    EXPECT_EQ(be_long(res, 20), 4u) << "the clock's F register";
    // The keyboard's two power-up codes, then the two keys pressed, each complemented
    // and rotated as the keyboard sends them.
    ASSERT_EQ(be_long(res, 28), 4u);
    EXPECT_EQ(res[32], 0x04);
    EXPECT_EQ(res[33], 0x02);
    EXPECT_EQ(res[34], 0xBF);  // key 0x20 down
    EXPECT_EQ(res[35], 0x75);  // key 0x45 down

    // DMACONR in the dump: master and copper DMA on, read without side effects.
    const std::vector<uint8_t> dmacon = parse_dump(r.out, 0xDFF002, 2);
    ASSERT_EQ(dmacon.size(), 2u);
    EXPECT_EQ((dmacon[0] << 8) | dmacon[1], 0x0280);
}

}  // namespace
