// The card picture under Xvfb at depths 24, 16, 15 and 8: the window takes the card mode's
// size at the switch, a screenshot after the frame-end put matches the card frame pixel for
// pixel (at depth 8 through the card's palette), and the switch back restores the chipset
// picture's size.
#include <gtest/gtest.h>

#include "host/x11_display.h"
#include "host/host.h"
#include "tests/support/rtg_card_setup.h"
#include "tests/support/xvfb.h"

using namespace rtg_test;

namespace {

// Runs the card against a real X server at four depths and reads the window back to see what
// reached it. The fixture starts the server and opens the window before each test, and undoes this
// in the opposite order. One test draws through card calls and a CPU write, then compares a
// screenshot with card memory; the other asks for a mode far larger than the image and checks that
// the connection survives.
struct depth_case {
    int depth;
    uint32_t format;
    uint32_t bpp;
    uint16_t formats_word;
};

class RtgX11 : public testing::TestWithParam<depth_case> {
protected:
    xvfb_server server;
    settings_record saved;
    void SetUp() override {
        // Saved before the skip, because TearDown runs even after a skipped SetUp and writes this
        // record back.
        saved = current_settings;
        if (!have_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(server.start(1024, 768, GetParam().depth));
        setup_card();
        set_default_settings();
        // Has to come before x11_open_display, so that the connection goes to this test's own
        // server.
        setenv("DISPLAY", server.display.c_str(), 1);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(x11_open_display());
        ASSERT_TRUE(x11_init_window());
        // The depth changes from case to case, so modes found for an earlier display must not be
        // kept.
        picasso_forget_modes();
        picasso_reset();
        testing::internal::GetCapturedStdout();
    }
    // The switch back comes first, while the display and the card memory both still exist.
    void TearDown() override {
        rtg_screen_shown = rtg_screen_requested = 0;
        picasso_display_switch(0);
        x11_close_display();
        detach_card();
        current_settings = saved;
    }
};

TEST_P(RtgX11, TheWindowShowsTheCardFrame) {
    const depth_case c = GetParam();
    // The word has the single bit 1 << format set: format 9 gives 0x0200.
    EXPECT_EQ(host_rgb_formats, c.formats_word);
    EXPECT_EQ(host_mode_count, 9);
    EXPECT_EQ(host_mode_list[0].bytes_per_pixel, c.bpp);
    // Pens for depth 8: pen n is red n, green 255 - n, blue 3n.
    const uint32_t board = 0x2000;
    // Three bytes per pen from offset 578. Blue keeps only its low byte: pen 100 gives 300, stored
    // as 44.
    for (uint32_t n = 0; n < 256; n++) {
        put_byte(board + 578 + 3 * n, n);
        put_byte(board + 579 + 3 * n, 255 - n);
        put_byte(board + 580 + 3 * n, 3 * n);
    }
    regs r;
    r.a[0] = board;
    r.d[1] = 256;
    call(19, r);
    const uint32_t start = card_base + 0x4000;
    // Without the i / 640 term the bytes would repeat every 256. Byte 640 is 8320 + 1, stored as
    // 0x81.
    for (uint32_t i = 0; i < 320 * 200 * c.bpp; i++) card(0x4000)[i] = uint8_t(i * 13 + i / 640);
    show_frame(start, 320, 200, c.format, c.bpp);
    // A fill drawn while shown reaches the window too.
    render_info(0x1000, start, uint16_t(320 * c.bpp), c.format);
    r = {};
    r.a[1] = 0x1000;
    r.d[0] = 100;
    r.d[1] = 50;
    r.d[2] = 60;
    r.d[3] = 30;
    r.d[4] = 0x12345678;
    r.d[5] = 0xFF;
    r.d[7] = c.format;
    EXPECT_EQ(call(17, r).d0, 1u);
    put_long(start + 10 * 320 * c.bpp + 8, 0xA1B2C3D4);  // a CPU write, left pending
    x11_poll_events();
    x11_display_record& x = x11_display;
    // Waits until the server has carried out the queued requests.
    XSync(x.display, False);
    Window root;
    int wx, wy;
    unsigned ww, wh, border, depth;
    XGetGeometry(x.display, x.window, &root, &wx, &wy, &ww, &wh, &border, &depth);
    EXPECT_EQ(ww, 320u);
    EXPECT_EQ(wh, 200u);
    XImage* shot = XGetImage(x.display, x.window, 0, 0, 320, 200, AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    // Stops after five wrong pixels, so that a wholly wrong picture does not flood the log.
    int wrong = 0;
    for (int y = 0; y < 200 && wrong < 5; y++)
        for (int xx = 0; xx < 320 && wrong < 5; xx++) {
            // Read from the card after all drawing, so the expected pixel includes the fill and
            // the CPU write.
            const uint8_t* p = card(0x4000 + (uint32_t(y) * 320 + uint32_t(xx)) * c.bpp);
            const unsigned long got = XGetPixel(shot, xx, y);
            if (c.bpp == 1) {
                XColor colour = {};
                colour.pixel = got;
                // At depth 8 the pixel is only a colormap index, so the colour behind it is
                // compared. X channels have 16 bits, hence the shifts by 8.
                XQueryColor(x.display, x.colormap, &colour);
                const int n = p[0];
                if (colour.red >> 8 != n || colour.green >> 8 != 255 - n ||
                    colour.blue >> 8 != ((3 * n) & 0xFF)) {
                    ADD_FAILURE() << "pixel " << xx << "," << y << " pen " << n;
                    wrong++;
                }
            } else {
                // The first byte in card memory is the lowest of the pixel: 0x11, 0x22 gives
                // 0x2211.
                unsigned long want = 0;
                for (uint32_t k = 0; k < c.bpp; k++)
                    want |= static_cast<unsigned long>(p[k]) << (8 * k);
                // The bits the visual holds: 24 of 32, 15 of 16.
                const unsigned long held = c.bpp == 4 ? 0xFFFFFF : c.depth == 15 ? 0x7FFF : 0xFFFF;
                want &= held;
                // Both sides are masked, so the unused bits of a pixel cannot cause a mismatch.
                if ((got & held) != want) {
                    ADD_FAILURE() << "pixel " << xx << "," << y << std::hex << " got " << got
                                  << " want " << want;
                    wrong++;
                }
            }
        }
    XDestroyImage(shot);
    // Back to the chipset picture: the window takes its size again.
    rtg_screen_shown = rtg_screen_requested = 0;
    picasso_display_switch(0);
    XSync(x.display, False);
    XGetGeometry(x.display, x.window, &root, &wx, &wy, &ww, &wh, &border, &depth);
    EXPECT_EQ(int(ww), current_settings.gfx_width);
    EXPECT_EQ(int(wh), current_settings.gfx_height);
}

TEST_P(RtgX11, AHugeModeWhileShownPutsOnlyTheImage) {
    const depth_case c = GetParam();
    show_frame(card_base, 320, 200, c.format, c.bpp);
    const uint32_t mode = 0x3000;
    // Width and height are the words at offsets 18 and 20, here the largest a word can hold.
    put_w(mode + 18, 65535);
    put_w(mode + 20, 65535);
    regs r;
    r.a[1] = mode;
    call(21, r);
    EXPECT_EQ(picasso_frame_valid, 0);
    // Forces a redraw while the frame is not valid; the poll after it must cope without a card
    // frame to show.
    x11_display.redraw_pending = 1;
    x11_poll_events();
    // The range runs far past the 768 rows of the image, so the put has to be limited to rows that
    // exist.
    picasso_mark_rows_dirty(0, 100000);
    x11_poll_events();
    XSync(x11_display.display, False);
    // An X error or a dropped connection would show here.
    EXPECT_FALSE(x11_display.lost);
    Window root;
    int wx, wy;
    unsigned ww, wh, border, depth;
    XGetGeometry(x11_display.display, x11_display.window, &root, &wx, &wy, &ww, &wh, &border,
                 &depth);
    EXPECT_EQ(ww, 1024u);
    EXPECT_EQ(wh, 768u);
}

// Depths 16 and 15 both use two bytes a pixel and differ in format and in the bits compared.
INSTANTIATE_TEST_SUITE_P(Depths, RtgX11,
                         testing::Values(depth_case{24, 9, 4, 0x0200}, depth_case{16, 4, 2, 0x0010},
                                         depth_case{15, 5, 2, 0x0020}, depth_case{8, 1, 1, 0x0002}),
                         [](const auto& info) {
                             return "depth" + std::to_string(info.param.depth);
                         });

}  // namespace
