// An assembled 68020 driver calls the card through the host-service gate: the answers in
// D0, card memory against a model of every call, and the card image against the frame once
// the picture is switched.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/rtg_card_setup.h"
#include "system/traps.h"
#include "tools/harness.h"

using namespace rtg_test;

namespace {

// Runs an assembled driver in the harness against a card built by hand, then checks its traces in
// turn: printed text, stored answers, palette, card memory and host image. The card's memory,
// mask, base and banks have to be in place before picasso_reset, and the trap stub before
// harness_run. The expected frame is computed here pixel by pixel in the driver's drawing order,
// since later steps read or cover earlier ones.
constexpr uint32_t results = 0x8000, bits = 0x7100, base = 0x200000, size = 0x200000;

// The long at A7 is the return address into the driver, so the argument it pushed lies at A7 + 4.
uint32_t gate_trap() { return picasso_dispatch(get_long(m68k_areg(7) + 4)); }

TEST(RtgProgram, DriverCallsThroughTheGate) {
    harness_config config;
    config.cpu_level = 2;
    std::string error;
    ASSERT_TRUE(harness_setup(config, JOV_BINARY_DIR "/fixtures/rtg_driver.bin", error)) << error;
    detach_card();
    gfxmem_size = size;
    gfxcard_memory = allocate_memory_block(size);
    register_host_block(gfxcard_memory, size);
    // The mask works because size is a power of two: 0x200000 - 1 keeps the low 21 bits of an
    // offset.
    gfxcard_mask = size - 1;
    gfxcard_base = base;
    // Banks are 64 KB each, so this maps 0x20 banks from bank 0x20.
    map_memory_banks(&gfxcard_bank, int(base >> 16), int(size >> 16));
    headless_card_screen = {1024, 768, 8, 8};
    picasso_forget_modes();
    rtg_screen_shown = rtg_screen_requested = 0;
    picasso_display_switch(0);
    picasso_reset();
    // The trap area has one shared write position, so it is put back after the stub is written at
    // 0xF08100. The stub ends in 0x4E75, an RTS, which returns to the driver.
    const uint32_t saved = trap_area_here();
    trap_area_seek(0xF08100);
    emit_trap_call(uint32_t(register_plain_trap(gate_trap)));
    trap_area_word(0x4E75);
    trap_area_seek(saved);

    testing::internal::CaptureStdout();
    const harness_outcome out = harness_run();
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_EQ(out.end, harness_end::stopped) << out.message;
    EXPECT_NE(said.find("SetGC(1024,768,8)\n"), std::string::npos) << said;
    EXPECT_NE(said.find("SetPanning(1024, 0, 0) Start 0x200000, BPR 1024\n"), std::string::npos);
    EXPECT_NE(said.find("SetSwitch() - trying to show picasso96 screen\n"), std::string::npos);

    auto answer = [](int n) { return harness_read_long(results + 4 * uint32_t(n)); };
    EXPECT_EQ(answer(16), 0xFFFFFFFFu);
    EXPECT_EQ(answer(29), 0u);
    EXPECT_EQ(answer(18), 0u);
    for (int n : {17, 31, 25, 30, 27, 24, 28}) EXPECT_EQ(answer(n), 1u) << n;
    EXPECT_EQ(rtg_screen_requested, 1);
    for (int n = 0; n < 256; n++) {
        const picasso_pen& p = picasso_state.palette[n];
        EXPECT_EQ(p.red, n);
        EXPECT_EQ(p.green, 255 - n);
        EXPECT_EQ(p.blue, n / 2);
    }

    // The model of the frame: 1024 x 768 bytes from the card's start.
    std::vector<uint8_t> f(1024 * 768, 0);
    auto px = [&](uint32_t x, uint32_t y) -> uint8_t& { return f[y * 1024 + x]; };
    // Bits count from the most significant one: pos 11 is byte a + 1 shifted right by 4.
    auto bit = [](uint32_t a, uint32_t pos) { return get_byte(a + pos / 8) >> (7 - pos % 8) & 1; };
    for (uint32_t y = 20; y < 70; y++)
        for (uint32_t x = 10; x < 110; x++) px(x, y) = 0x33;
    // Only the low four bits are inverted: 0x33 becomes 0x3C.
    for (uint32_t y = 30; y < 40; y++)
        for (uint32_t x = 30; x < 50; x++) px(x, y) ^= 0x0F;
    std::vector<uint8_t> block;
    for (uint32_t y = 0; y < 40; y++)
        for (uint32_t x = 0; x < 40; x++) block.push_back(px(10 + x, 20 + y));
    for (uint32_t y = 0; y < 40; y++)
        for (uint32_t x = 0; x < 40; x++) px(200 + x, 100 + y) = block[y * 40 + x];
    // The rotation left by 4 makes bit 11 of the word the leftmost pixel. Set and clear bits both
    // write a pen.
    for (uint32_t i = 0; i < 20; i++) {  // pattern: 8 rows, x offset 4, JAM2
        uint32_t w = get_word(bits + 2 * (i & 7));
        w = ((w << 4) | (w >> 12)) & 0xFFFF;
        for (uint32_t j = 0; j < 40; j++)
            px(300 + j, 10 + i) = (w >> (15 - j % 16)) & 1 ? 0x44 : 0x55;
    }
    // Clear bits leave the pixel as it was, unlike in the pattern above.
    for (uint32_t i = 0; i < 16; i++)  // template: x offset 3, 4 bytes a row, JAM1
        for (uint32_t j = 0; j < 24; j++)
            if (bit(bits + 4 * i, 3 + j)) px(400 + j, 10 + i) = 0x66;
    // Each plane supplies one bit of the pen, so the values run from 0 to 3.
    for (uint32_t i = 0; i < 8; i++)  // planes at BITS and BITS + 1, 4 bytes a row, from (3, 1)
        for (uint32_t j = 0; j < 20; j++)
            px(500 + j, 10 + i) = uint8_t(bit(bits + 4 * (1 + i), 3 + j) |
                                          bit(bits + 1 + 4 * (1 + i), 3 + j) << 1);
    for (uint32_t i = 0; i < 4; i++)
        for (uint32_t j = 0; j < 8; j++) px(600 + j, 10 + i) = uint8_t(get_byte(bits + 8 * i + j));
    const uint8_t cpu[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    for (uint32_t j = 0; j < 6; j++) px(8 + j, 5) = cpu[j];
    px(1023, 6) = 0x77;
    // These test the model itself: (30, 30) lies at (20, 10) in the copied block and so lands on
    // (220, 110).
    EXPECT_EQ(px(10, 20), 0x33);
    EXPECT_EQ(px(30, 30), 0x3C);
    EXPECT_EQ(px(220, 110), 0x3C);
    for (uint32_t y = 0; y < 768; y++)
        ASSERT_EQ(std::memcmp(card(y * 1024), &px(0, y), 1024), 0) << "row " << y;

    // The switch came at a vertical blank before the drawing: every call and CPU write
    // reached the image.
    EXPECT_EQ(rtg_screen_shown, 1);
    EXPECT_NE(said.find("picasso_refresh() successful.\nSetSwitch() - showing picasso96 screen\n"),
              std::string::npos);
    // The last row written may still be pending, so it is flushed before the image is read.
    picasso_flush_dirty_row();
    for (int y = 0; y < 768; y++)
        ASSERT_EQ(std::memcmp(image_row(y), card(uint32_t(y) * 1024), 1024), 0) << y;
    rtg_screen_shown = rtg_screen_requested = 0;
    picasso_display_switch(0);
    detach_card();
}

}  // namespace
