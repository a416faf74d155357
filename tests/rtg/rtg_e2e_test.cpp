// The graphics card end to end: a 68020 ROM configures the card's board through the
// configuration area as expansion code does and then drives the card through the real
// host-service gate (tests/asm/rtg_e2e.i). In-process for each pixel size the board offers,
// through m68k-run, and under Xvfb in the emulator's window, where the picture after the
// switch is compared with the frame pixel for pixel and the switch back restores the
// chipset picture's size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/support/m68k_run_tool.h"
#include "tests/support/rtg_card_setup.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"
#include "tools/harness.h"

using namespace rtg_test;

namespace {

const std::string binary_dir = JOV_BINARY_DIR;
constexpr uint32_t results = 0x8000, card_size = 0x400000;
constexpr uint32_t frame_w = 1024, frame_h = 768;

uint32_t result(uint32_t offset) { return harness_read_long(results + offset); }
uint32_t answer(int n) { return result(0x40 + 4 * uint32_t(n)); }

// The frame the program leaves, bpp bytes a pixel: a 100 x 50 fill at (10, 20), a 20 x 10
// inversion inside it, a 40 x 40 copy of its corner to (200, 100), and CPU writes into
// rows 5 and 6.
std::vector<uint8_t> model_frame(uint32_t bpp) {
    const uint32_t pitch = frame_w * bpp;
    std::vector<uint8_t> f(size_t(pitch) * frame_h, 0);
    auto px = [&](uint32_t x, uint32_t y) { return &f[size_t(y) * pitch + size_t(x) * bpp]; };
    const uint32_t pen = 0x3366CC99;
    for (uint32_t y = 20; y < 70; y++)
        for (uint32_t x = 10; x < 110; x++)
            for (uint32_t k = 0; k < bpp; k++) px(x, y)[k] = uint8_t(pen >> (8 * (bpp - 1 - k)));
    for (uint32_t y = 30; y < 40; y++)
        for (uint32_t x = 30; x < 50; x++)
            for (uint32_t k = 0; k < bpp; k++) px(x, y)[k] ^= 0xFF;
    for (uint32_t y = 0; y < 40; y++) std::memcpy(px(200, 100 + y), px(10, 20 + y), 40 * bpp);
    const uint8_t cpu[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    std::memcpy(&f[5 * size_t(pitch) + 8], cpu, sizeof cpu);
    f[7 * size_t(pitch) - 1] = 0x77;
    return f;
}

struct screen_case {
    int bits, depth;
    uint32_t format, bpp;
};

TEST(RtgEndToEnd, RomConfiguresTheBoardAndDrivesTheCardThroughTheGate) {
    const screen_case cases[] = {{8, 8, 1, 1}, {16, 16, 4, 2}, {16, 15, 5, 2}, {32, 24, 9, 4}};
    for (const screen_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << "/" << c.depth);
        headless_card_screen = {1024, 768, c.bits, c.depth};
        picasso_forget_modes();
        harness_config config;
        config.cpu_level = 2;
        config.rom = true;
        config.gfxmem_size = card_size;        // the 32-bit address space
        config.machine_options = {"-U", "4"};  // the board and the gate, as at start-up
        std::string error;
        ASSERT_TRUE(harness_setup(config, (binary_dir + "/fixtures/rtg_e2e.rom").c_str(), error))
            << error;
        testing::internal::CaptureStdout();
        const harness_outcome out = harness_run();
        const std::string said = testing::internal::GetCapturedStdout();
        ASSERT_EQ(out.end, harness_end::stopped) << out.message;

        EXPECT_EQ(result(0x04), 0x40000000u) << "the card's base as the ROM gave it";
        EXPECT_EQ(gfxcard_base, 0x40000000u);
        EXPECT_EQ(result(0x18), 0x403F0000u) << "code runs from card memory";
        EXPECT_EQ(result(0x08), c.format);
        EXPECT_EQ(result(0x0C), c.bpp);
        EXPECT_EQ(host_mode_count, 9);
        EXPECT_EQ(answer(16), 0xFFFFFFFFu);
        EXPECT_EQ(answer(29), 0u);
        for (int n : {17, 31, 25}) EXPECT_EQ(answer(n), 1u) << n;
        // The nine resolutions, largest first, each with a ModeInfo of the screen's pixel size.
        uint32_t node = harness_read_long(0x6000 + 158);
        int count = 0;
        for (; node && count < 20; node = harness_read_long(node), count++) {
            if (count == 0) {
                EXPECT_EQ(get_word(node + 46), 1024u);
                EXPECT_EQ(get_word(node + 48), 768u);
            }
            const uint32_t mode = get_long(node + 52 + 4 * (c.bpp == 4 ? 4 : c.bpp));
            ASSERT_NE(mode, 0u) << count;
            EXPECT_EQ(get_byte(mode + 22), c.bpp * 8);
        }
        EXPECT_EQ(count, 9);
        const std::string gc = "SetGC(1024,768," + std::to_string(c.bpp * 8) + ")\n";
        EXPECT_NE(said.find(gc), std::string::npos) << said;
        EXPECT_NE(said.find("SetPanning(1024, 0, 0) Start 0x40000000, BPR " +
                            std::to_string(1024 * c.bpp) + "\n"),
                  std::string::npos)
            << said;

        const std::vector<uint8_t> f = model_frame(c.bpp);
        const size_t pitch = size_t(frame_w) * c.bpp;
        for (uint32_t y = 0; y < frame_h; y++)
            ASSERT_EQ(std::memcmp(card(y * uint32_t(pitch)), &f[y * pitch], pitch), 0)
                << "row " << y;
        EXPECT_EQ(rtg_screen_shown, 1);
        picasso_flush_dirty_row();
        for (uint32_t y = 0; y < frame_h; y++)
            ASSERT_EQ(std::memcmp(image_row(int(y)), &f[y * pitch], pitch), 0) << "image " << y;
    }
    headless_card_screen = {1024, 768, 8, 8};
    picasso_forget_modes();
}

TEST(RtgEndToEnd, ThroughM68kRun) {
    tool_result r = run_m68k_run({"--rom", "--cpu", "68020", "-U", "4", "--dump", "0x8000:0x100",
                                  "--dump", "0x40001400:0x10",
                                  binary_dir + "/fixtures/rtg_e2e.rom"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<uint8_t> res = parse_dump(r.out, 0x8000, 0x100);
    ASSERT_EQ(res.size(), 0x100u) << r.out;
    EXPECT_EQ(be_long(res, 0x04), 0x40000000u);
    EXPECT_EQ(be_long(res, 0x18), 0x403F0000u);
    EXPECT_EQ(be_long(res, 0x40 + 4 * 16), 0xFFFFFFFFu);
    for (int n : {17, 31, 25}) EXPECT_EQ(be_long(res, 0x40 + 4 * size_t(n)), 1u) << n;
    const std::vector<uint8_t> row5 = parse_dump(r.out, 0x40001400, 0x10);
    ASSERT_EQ(be_long(res, 0x0C), 1u) << "the headless screen's 1-byte pixels";
    const std::vector<uint8_t> f = model_frame(1);
    ASSERT_EQ(row5.size(), 0x10u) << r.out;
    EXPECT_EQ(row5, std::vector<uint8_t>(f.begin() + 0x1400, f.begin() + 0x1410));
}

// The emulator under Xvfb with the window ROM: the window shows the card frame after the
// switch, pixel for pixel (at depth 8 through the pens the ROM loaded), and the left button,
// on which the ROM switches back, gives the window the chipset picture's size again.
struct window_case {
    int depth;
    uint32_t bpp;
};

class RtgEndToEndWindow : public testing::TestWithParam<window_case> {};

// The number of pixels of the screenshot that differ from the frame (the first few listed
// in `first`); -1 when the screenshot is not of the frame's size.
int frame_differences(const screenshot& s, const std::vector<uint8_t>& f, const window_case& c,
                      std::string* first) {
    if (s.width != int(frame_w) || s.height != int(frame_h)) return -1;
    int wrong = 0;
    for (uint32_t y = 0; y < frame_h; y++)
        for (uint32_t x = 0; x < frame_w; x++) {
            const uint8_t* p = &f[(size_t(y) * frame_w + x) * c.bpp];
            uint32_t want, got;
            if (c.bpp == 1) {
                want = uint32_t(p[0]) << 16 | uint32_t(255 - p[0]) << 8 | uint32_t(p[0] / 2);
                got = s.at_rgb(int(x), int(y));
            } else if (c.bpp == 2) {
                want = uint32_t(p[0]) | uint32_t(p[1]) << 8;
                got = s.at_pixel(int(x), int(y)) & 0xFFFF;
            } else {
                want = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
                got = s.at_pixel(int(x), int(y)) & 0xFFFFFF;
            }
            if (want != got && ++wrong <= 5)
                *first += std::to_string(x) + "," + std::to_string(y) + " got " +
                          std::to_string(got) + " want " + std::to_string(want) + "\n";
        }
    return wrong;
}

TEST_P(RtgEndToEndWindow, ShowsTheCardFrameAndSwitchesBack) {
    const window_case c = GetParam();
    if (!have_program("Xvfb") || !have_program("xwd") || !have_program("xdotool"))
        GTEST_SKIP() << "Xvfb, xwd or xdotool is not installed";
    xvfb_server server;
    ASSERT_TRUE(server.start(1024, 768, c.depth));
    temp_dir home;
    child_process jov;
    ASSERT_TRUE(jov.start(
        {binary_dir + "/jov", "-C", "2", "-U", "4", "-r", binary_dir + "/fixtures/rtg_e2e_x11.rom"},
        {"DISPLAY=" + server.display, "HOME=" + home.path}));
    const unsigned long window = find_jov_window_by_name(server.display, jov);
    ASSERT_NE(window, 0u) << jov.err();

    const std::vector<uint8_t> f = model_frame(c.bpp);
    int wrong = -1;
    std::string first;
    screenshot s;
    for (const int64_t deadline = monotonic_ms() + 20000; monotonic_ms() < deadline;) {
        first.clear();
        if (take_screenshot(server.display, window, &s) &&
            (wrong = frame_differences(s, f, c, &first)) == 0)
            break;
        sleep_ms(100);
    }
    EXPECT_EQ(wrong, 0) << s.width << " x " << s.height << "\n" << first << jov.out() << jov.err();

    // The button is held until the window has changed: the program looks at it in its
    // own time.
    child_process press;
    ASSERT_TRUE(press.start(
        {"xdotool", "mousemove", "--window", std::to_string(window), "20", "20", "mousedown", "1"},
        {"DISPLAY=" + server.display}));
    ASSERT_TRUE(press.wait(20000));
    // The chipset picture of the default settings: 800 x 300 without line doubling.
    for (const int64_t deadline = monotonic_ms() + 20000; monotonic_ms() < deadline;) {
        if (take_screenshot(server.display, window, &s) && s.width == 800 && s.height == 300) break;
        sleep_ms(100);
    }
    EXPECT_EQ(s.width, 800) << jov.out() << jov.err();
    EXPECT_EQ(s.height, 300);
    EXPECT_TRUE(jov.running()) << jov.err();
    child_process release;
    ASSERT_TRUE(release.start({"xdotool", "mouseup", "1"}, {"DISPLAY=" + server.display}));
    ASSERT_TRUE(release.wait(20000));
}

INSTANTIATE_TEST_SUITE_P(Depths, RtgEndToEndWindow,
                         testing::Values(window_case{24, 4}, window_case{16, 2}, window_case{8, 1}),
                         [](const auto& info) {
                             return "depth" + std::to_string(info.param.depth);
                         });

}  // namespace
