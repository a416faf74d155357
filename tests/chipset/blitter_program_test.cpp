// Assembled programs drive the blitter: a cookie cut of a masked shape into a 3-plane
// bitmap, waiting on BBUSY and on the BLIT interrupt; and a blitter-priority stall that
// the copper ends by switching DMA off.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "chipset/custom.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "tools/harness.h"

namespace {

std::string fixture(const char* name) { return std::string(JOV_BINARY_DIR) + "/fixtures/" + name; }

constexpr uint32_t shape = 0x20000, mask = 0x20100, bitmap = 0x10000;
constexpr int shape_words = 2, shape_rows = 16, planes = 3;
constexpr int bitmap_row = 8, bitmap_rows = 32, at_x = 13, at_y = 9;

int pixel(uint32_t base, int row_bytes, int x, int y) {
    const uint32_t byte = harness_read_byte(base + uint32_t(y * row_bytes + x / 8));
    return (byte >> (7 - x % 8)) & 1;
}

TEST(BlitterProgram, CookieCutOntoThreePlanes) {
    harness_config config;
    config.max_instructions = 200'000;
    std::string error;
    ASSERT_TRUE(harness_setup(config, fixture("blit_cookie.bin").c_str(), error)) << error;

    // A shape whose planes overlap partly, its mask the OR of the planes, and a busy
    // background.
    std::mt19937 rng(3);
    for (int y = 0; y < shape_rows; y++) {
        for (int w = 0; w < shape_words; w++) {
            uint16_t any = 0;
            for (int p = 0; p < planes; p++) {
                const uint16_t v = uint16_t(rng() & rng());
                put_word(shape + uint32_t(p * 64 + y * 4 + w * 2), v);
                any |= v;
            }
            put_word(mask + uint32_t(y * 4 + w * 2), any);
        }
    }
    int before[planes][bitmap_rows][64];
    for (int p = 0; p < planes; p++) {
        for (uint32_t i = 0; i < 0x100; i += 2)
            put_word(bitmap + uint32_t(p) * 0x100 + i, uint16_t(rng()));
        for (int y = 0; y < bitmap_rows; y++)
            for (int x = 0; x < 64; x++)
                before[p][y][x] = pixel(bitmap + uint32_t(p) * 0x100, bitmap_row, x, y);
    }

    const harness_outcome out = harness_run();
    ASSERT_EQ(int(out.end), int(harness_end::stopped)) << out.message;
    EXPECT_GT(m68k_dreg(4), 0u) << "the program saw the blitter busy";
    EXPECT_EQ(m68k_dreg(7), 1u) << "one BLIT interrupt";
    EXPECT_EQ(m68k_dreg(5) & DMA_BBUSY, 0u);

    for (int p = 0; p < planes; p++) {
        for (int y = 0; y < bitmap_rows; y++) {
            for (int x = 0; x < 64; x++) {
                const int sx = x - at_x, sy = y - at_y;
                int want = before[p][y][x];
                if (sx >= 0 && sx < 16 * shape_words && sy >= 0 && sy < shape_rows &&
                    pixel(mask, 4, sx, sy))
                    want = pixel(shape + uint32_t(p) * 64, 4, sx, sy);
                ASSERT_EQ(pixel(bitmap + uint32_t(p) * 0x100, bitmap_row, x, y), want)
                    << "plane " << p << " x " << x << " y " << y;
            }
        }
    }
}

// The copper switches DMAEN off while the CPU is stalled for a blit: the stall ends
// there, and the blit stays pending.
TEST(BlitterProgram, CopperEndsAStallBySwitchingDmaOff) {
    harness_config config;
    config.max_instructions = 2'000'000;
    std::string error;
    ASSERT_TRUE(harness_setup(config, fixture("blit_stall.bin").c_str(), error)) << error;
    const harness_outcome out = harness_run();
    ASSERT_EQ(int(out.end), int(harness_end::stopped)) << out.message;
    EXPECT_EQ((m68k_dreg(1) >> 8) & 0xFF, 0x40u) << "the CPU went on at the copper's write";
    EXPECT_EQ(m68k_dreg(2) & (DMA_BBUSY | DMA_MASTER | DMA_BLITTER), DMA_BBUSY | DMA_BLITTER);
}

}  // namespace
