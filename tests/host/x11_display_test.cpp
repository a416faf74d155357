// The window under Xvfb at the depths a server offers: the visual chosen, the size clamps,
// the picture buffer described to the drawing code, and rows handed over read back by
// screenshot pixel for pixel.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <X11/Xatom.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "host/x11_display.h"
#include "host/host.h"
#include "core/settings.h"
#include "tests/support/xvfb.h"

namespace {

// Xvfb is the server under test and xwd takes the screenshots, so one without the other is of no
// use.
bool have_x_tools() { return have_program("Xvfb") && have_program("xwd"); }

// A window on a fresh server, closed again at the end of the test.
struct x11_window : ::testing::Test {
    // The server outlives TearDown, which closes the window first. A client whose server vanishes
    // gets an I/O error from Xlib, and that ends the whole test program.
    xvfb_server server;
    settings_record saved;
    void SetUp() override {
        // Saved before the skip, because TearDown also runs for a skipped test and would otherwise
        // write an unfilled record back over the settings.
        saved = current_settings;
        if (!have_x_tools()) GTEST_SKIP() << "Xvfb or xwd is not installed";
        set_default_settings();
    }
    void TearDown() override {
        // Also reached when the test was skipped or has closed its window itself, so closing
        // relies on being allowed with nothing open.
        x11_close_display();
        current_settings = saved;
    }
    // Starts the server and opens the window with the current settings.
    // host: connect over TCP to that host (the server must listen there).
    bool open(int depth, const std::vector<std::string>& extra = {}, const std::string& host = "") {
        // The steps build on each other and stop at the first failure: the server supplies the
        // display name, the environment passes it to the program, and the window needs the open
        // display. With a host the name has the form host:number, without one it starts at the
        // colon and stays local.
        if (!server.start(800, 700, depth, extra)) return false;
        setenv("DISPLAY", (host + server.display).c_str(), 1);
        if (!x11_open_display()) return false;
        if (!x11_init_window()) return false;
        // Waits until the server has handled the window's requests, so errors from them turn up
        // here. False keeps the events that have arrived.
        XSync(x11_display.display, False);
        return true;
    }
    bool shot(screenshot* s) {
        // The screenshot is taken over another connection, which would miss drawing requests still
        // waiting in this one's buffer.
        XSync(x11_display.display, False);
        return take_screenshot(server.display, x11_display.window, s);
    }
};

// The test pattern's colour at x, y.
uint32_t pattern(int x, int y) { return uint32_t(x * 37 ^ y * 101) & 0xFFF; }

// Draws the pattern into the picture buffer as the drawing code would.
void draw_pattern() {
    // Rows are addressed by row_bytes, which can be larger than width times pixel_bytes when the
    // image pads its rows. Copying the first pixel_bytes of the 32-bit value takes its low-order
    // part on a little-endian host.
    const display_buffer_info_record& d = display_buffer_info;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const uint32_t v = host_color_table[pattern(x, y)];
            std::memcpy(d.buffer + size_t(y) * size_t(d.row_bytes) +
                            size_t(x) * size_t(d.pixel_bytes),
                        &v, size_t(d.pixel_bytes));
        }
}

// The row hand-off of direct mode: runs of at most 101 rows, then the frame's sync.
void hand_over_frame() {
    // The last row of a run is inclusive, hence the - 1. A height of 300 gives 0 to 100, 101 to
    // 201 and 202 to 299; the final run is cut at the picture's edge.
    const int h = display_buffer_info.height;
    for (int first = 0; first < h; first += 101) x11_put_rows(first, std::min(h, first + 101) - 1);
    x11_sync(0, h - 1);
}

// 0xRRGGBB of a 12-bit colour.
uint32_t rgb_of(uint32_t c) {
    // Multiplying by 0x11 repeats a 4-bit value in both halves of its byte, so 15 becomes the full
    // 255: 0xF80 turns into 0xFF8800.
    return (c >> 8 & 15) * 0x110000u | (c >> 4 & 15) * 0x1100u | (c & 15) * 0x11u;
}

// The top four bits of each component.
uint32_t nibbles(uint32_t rgb) {
    // Undoes rgb_of: 0xFF8800 gives 0xF80 again. Screens of 15 and 16 bits keep 5 or 6 bits per
    // component, so their low bits may differ from the ideal colour while the top four still
    // identify it.
    return (rgb >> 12 & 0xF00) | (rgb >> 8 & 0xF0) | (rgb >> 4 & 0xF);
}

// The same request of 641 by 700 goes to servers of four depths. Depth and pixel size are separate
// things: 24-bit colour takes 4 bytes per pixel and 15-bit colour takes 2.
TEST_F(x11_window, VisualSizeAndPictureBufferByDepth) {
    struct depth_case {
        int server_depth, depth, bits_per_pixel, pixel_bytes;
        int class_;
    };
    const depth_case cases[] = {
        {24, 24, 32, 4, TrueColor},
        {16, 16, 16, 2, TrueColor},
        {15, 15, 16, 2, TrueColor},
        {8, 8, 8, 1, PseudoColor},
    };
    for (const depth_case& c : cases) {
        set_default_settings();
        current_settings.gfx_width = 641;
        current_settings.gfx_height = 700;
        ASSERT_TRUE(open(c.server_depth)) << c.server_depth;
        EXPECT_EQ(x11_display.visual_info.depth, c.depth);
        EXPECT_EQ(x11_display.visual_info.c_class, c.class_);
        EXPECT_EQ(x11_display.bits_per_pixel, c.bits_per_pixel);
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(x11_display.display, x11_display.window, &a));
        EXPECT_EQ(a.width, 648) << "641 rounded up to a multiple of 8";
        EXPECT_EQ(a.height, 300) << "700 rows without line doubling";
        char* name = nullptr;
        ASSERT_TRUE(XFetchName(x11_display.display, x11_display.window, &name));
        EXPECT_STREQ(name, "JOV");
        XFree(name);
        const display_buffer_info_record& d = display_buffer_info;
        XImage* image = x11_display.chipset_image;
        ASSERT_NE(image, nullptr);
        // The drawing code writes straight into the image's memory, so address, row length and
        // pixel size must agree with the image, or the picture comes out skewed.
        EXPECT_EQ(d.buffer, reinterpret_cast<uint8_t*>(image->data));
        EXPECT_EQ(d.line_buffer, nullptr);
        EXPECT_EQ(d.row_bytes, image->bytes_per_line);
        EXPECT_EQ(d.pixel_bytes, c.pixel_bytes);
        EXPECT_EQ(image->bits_per_pixel, c.bits_per_pixel);
        EXPECT_EQ(d.width, 648);
        EXPECT_EQ(d.height, 300);
        EXPECT_EQ(image->width, 648);
        EXPECT_EQ(image->height, 300);
        // Fits the runs of up to 101 rows used by hand_over_frame: a first row and 100 more. The
        // modes that hand over line by line report 0 here.
        EXPECT_EQ(d.line_grouping, 100);
        // Compares addresses: callers must get the shared record itself, not a copy that goes
        // stale when the window changes.
        EXPECT_EQ(&host_display_buffer_info(), &display_buffer_info);
        // The window is closed before its server stops, since a lost connection would end the
        // process. The next depth then starts with a new server.
        x11_close_display();
        server.stop();
    }
}

// The window manager is told the window's one size as its minimum and maximum, again when
// the graphics card's screen sets another, and which process on which host owns it.
TEST_F(x11_window, TheWindowManagerIsToldTheFixedSizeAndTheOwner) {
    ASSERT_TRUE(open(24));
    Display* d = x11_display.display;
    const Window w = x11_display.window;
    struct size_case {
        const char* what;
        int width, height;
    };
    const size_case cases[] = {
        {"the chipset picture", current_settings.gfx_width, current_settings.gfx_height},
        {"the card's screen", 640, 480},
        {"back", current_settings.gfx_width, current_settings.gfx_height},
    };
    for (const size_case& c : cases) {
        // The first case already has the window's size, so no resize is made and the hints from
        // the window's creation are what is checked.
        if (c.width != x11_display.window_width || c.height != x11_display.window_height)
            x11_card_resize_window(c.width, c.height);
        XSync(d, False);
        XSizeHints hints = {};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(d, w, &hints, &supplied)) << c.what;
        // Sizes count only if their flag is set, so all three flags are required along with the
        // values.
        EXPECT_EQ(hints.flags & (PSize | PMinSize | PMaxSize), PSize | PMinSize | PMaxSize)
            << c.what;
        EXPECT_EQ(hints.min_width, c.width) << c.what;
        EXPECT_EQ(hints.max_width, c.width) << c.what;
        EXPECT_EQ(hints.min_height, c.height) << c.what;
        EXPECT_EQ(hints.max_height, c.height) << c.what;
        XWindowAttributes a;
        XGetWindowAttributes(d, w, &a);
        EXPECT_EQ(a.width, c.width) << c.what;
        EXPECT_EQ(a.height, c.height) << c.what;
    }

    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // Asks for one 32-bit item and not for deletion of the property.
    ASSERT_EQ(XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False,
                                 XA_CARDINAL, &type, &format, &count, &after, &data),
              Success);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(format, 32);
    // Xlib returns items of format 32 as an array of long, even where a long has 64 bits, so the
    // data is read through that type.
    EXPECT_EQ(*reinterpret_cast<long*>(data), long(getpid()));
    XFree(data);
    XTextProperty machine;
    ASSERT_TRUE(XGetWMClientMachine(d, w, &machine));
    char host[256] = "";
    // One byte less than the array is offered, so the zero at the end survives a name that fills
    // the space.
    gethostname(host, sizeof host - 1);
    // The value's length comes from nitems, so the comparison needs no closing zero in the
    // property.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(machine.value), machine.nitems), host);
    XFree(machine.value);
    XClassHint class_hint;
    ASSERT_TRUE(XGetClassHint(d, w, &class_hint));
    EXPECT_STREQ(class_hint.res_name, "jov");
    EXPECT_STREQ(class_hint.res_class, "Jov");
    XFree(class_hint.res_name);
    XFree(class_hint.res_class);
}

// Works on the settings alone and opens no window. Widths stay within 320 to 4096 and go up to a
// multiple of 8, as 641 becomes 648. The height is at least 200 without line doubling, and at most
// 300, or 600 with doubling. The negative width and the largest int show that extremes end at the
// limits too.
TEST_F(x11_window, SizeClamps) {
    struct clamp_case {
        int width, height, linedbl, out_width, out_height;
    };
    const clamp_case cases[] = {
        {300, 150, 0, 320, 200},
        {641, 700, 1, 648, 600},
        {9000, 250, 0, 4096, 250},
        {-5, 0x7FFFFFFF, 1, 320, 600},
    };
    for (const clamp_case& c : cases) {
        current_settings.gfx_width = c.width;
        current_settings.gfx_height = c.height;
        current_settings.gfx_linedbl = c.linedbl;
        x11_clamp_window_size();
        EXPECT_EQ(current_settings.gfx_width, c.out_width) << c.width;
        EXPECT_EQ(current_settings.gfx_height, c.out_height) << c.height;
    }
}

TEST_F(x11_window, TrueColorPatternReadsBackPixelForPixel) {
    struct pattern_case {
        int depth, mitshm;
    };
    const pattern_case cases[] = {{24, 0}, {24, 1}, {16, 0}, {15, 1}};
    for (const pattern_case& c : cases) {
        set_default_settings();
        current_settings.gfx_width = 320;
        current_settings.gfx_height = 200;
        current_settings.use_mitshm = c.mitshm;
        ASSERT_TRUE(open(c.depth)) << c.depth;
        // An image in shared memory keeps its segment's description in obdata; a plain image has a
        // null pointer there. This shows that the case really uses the path it names.
        EXPECT_EQ(x11_display.chipset_image->obdata != nullptr, c.mitshm == 1);
        draw_pattern();
        hand_over_frame();
        screenshot s;
        ASSERT_TRUE(shot(&s));
        ASSERT_EQ(s.width, 320);
        ASSERT_EQ(s.height, 200);
        // Limits the comparison to the bits the depth uses: 0x7FFF for 15 and 0xFFFF for 16. The
        // 32-bit units of depth 24 carry a byte that is not part of the colour.
        const uint32_t mask = c.depth == 24 ? 0xFFFFFFu : (1u << c.depth) - 1;
        int wrong = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const uint32_t want = pattern(x, y);
                // The raw pixel checks the colour table and the byte layout, and the colour read
                // back checks what the user sees. Mismatches are counted, so that a bad picture
                // gives one message and not up to 64000.
                if ((s.at_pixel(x, y) & mask) != (host_color_table[want] & mask) ||
                    nibbles(s.at_rgb(x, y)) != want)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "depth " << c.depth << (c.mitshm ? " with MIT-SHM" : "");
        x11_close_display();
        server.stop();
    }
}

// The whole pattern is in the buffer but just rows 10 to 13 and 20 are handed over. The rows on
// either side of each run are looked at, to catch a range that is one row too long or short.
TEST_F(x11_window, OnlyTheRowsHandedOverShow) {
    for (int mitshm : {0, 1}) {
        set_default_settings();
        current_settings.use_mitshm = mitshm;
        ASSERT_TRUE(open(24));
        draw_pattern();
        x11_put_rows(10, 12);
        x11_put_rows(13, 13);
        x11_put_rows(20, 20);
        // The synced range covers rows 14 to 19, which were never put; they must stay black, so a
        // sync may not draw rows by itself.
        x11_sync(10, 20);
        screenshot s;
        ASSERT_TRUE(shot(&s));
        for (int y : {9, 10, 12, 13, 14, 19, 20, 21}) {
            const bool shown = (y >= 10 && y <= 13) || y == 20;
            EXPECT_EQ(s.at_rgb(7, y), shown ? rgb_of(pattern(7, y)) : 0u)
                << "row " << y << " " << mitshm;
        }
        x11_close_display();
        server.stop();
    }
}

// Reads the segment's state from the system while the window is open. Mode 0600 bars other users,
// and the removal mark makes the system free the segment at the last detach, even if the program
// dies without closing down.
TEST_F(x11_window, SharedSegmentIsPrivateToTheUser) {
    current_settings.use_mitshm = 1;
    ASSERT_TRUE(open(24));
    XImage* image = x11_display.chipset_image;
    ASSERT_NE(image->obdata, nullptr);
    const auto* info = reinterpret_cast<XShmSegmentInfo*>(image->obdata);
    shmid_ds stat;
    ASSERT_EQ(shmctl(info->shmid, IPC_STAT, &stat), 0);
    EXPECT_EQ(stat.shm_perm.mode & 0777, 0600u);
    EXPECT_TRUE(stat.shm_perm.mode & SHM_DEST) << "removed once both sides are attached";
}

TEST_F(x11_window, WithoutMitShmThePlainImageServes) {
    current_settings.use_mitshm = 1;
    testing::internal::CaptureStdout();
    const bool opened = open(24, {"-extension", "MIT-SHM"});
    // The capture ends before the assertion, which would leave the test with stdout still
    // redirected.
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opened);
    EXPECT_EQ(x11_display.chipset_image->obdata, nullptr);
    EXPECT_EQ(out, "MIT-SHM extension not available, using normal image buffer.\n");
    draw_pattern();
    hand_over_frame();
    screenshot s;
    ASSERT_TRUE(shot(&s));
    EXPECT_EQ(nibbles(s.at_rgb(319, 199)), pattern(319, 199));
}

TEST_F(x11_window, OverTcpTheServerRefusesTheSegmentAndThePlainImageServes) {
    // Without the client's credentials the server may attach only a segment that everybody
    // may read and write; the program's own is private to its user.
    current_settings.use_mitshm = 1;
    // The server has to be told to listen on TCP, and the host in front of the display name makes
    // the connection go that way. The server offers the extension, so it is the attach that fails
    // and must lead to the same message and picture as a missing extension.
    testing::internal::CaptureStdout();
    const bool opened = open(24, {"-listen", "tcp"}, "127.0.0.1");
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opened);
    EXPECT_EQ(x11_display.chipset_image->obdata, nullptr);
    EXPECT_EQ(out, "MIT-SHM extension not available, using normal image buffer.\n");
    draw_pattern();
    hand_over_frame();
    screenshot s;
    ASSERT_TRUE(shot(&s));
    EXPECT_EQ(nibbles(s.at_rgb(5, 7)), pattern(5, 7));
    // The far corner of the default picture of 648 by 300, so the last row and column must have
    // arrived as well.
    EXPECT_EQ(nibbles(s.at_rgb(647, 299)), pattern(647, 299));
}

TEST_F(x11_window, PseudoColorPixelsAreTheNearestCubePointOrExact) {
    current_settings.gfx_width = 320;
    current_settings.gfx_height = 200;
    ASSERT_TRUE(open(8));
    ASSERT_EQ(display_buffer_info.pixel_bytes, 1);
    draw_pattern();
    hand_over_frame();
    screenshot s;
    ASSERT_TRUE(shot(&s));
    // Rounds each 4-bit component to the nearest multiple of 3, which leaves six levels from 0 to
    // 15. For 0x47E, 4 becomes 3, 7 becomes 6 and 14 becomes 15, giving 0x36F. Six levels in three
    // components make 216 cube points; with the 40 exact colours that is 256, the number of pixel
    // values at depth 8.
    auto nearest = [](uint32_t c) {
        uint32_t n = 0;
        for (int shift : {8, 4, 0}) n |= uint32_t((int(c >> shift & 15) + 1) / 3 * 3) << shift;
        return n;
    };
    int wrong = 0, exact = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint32_t c = pattern(x, y), got = s.at_rgb(x, y);
            // Counts as exact a colour shown unchanged although it is not on the cube. Colours on
            // the cube go to the second test and match there, so they don't inflate the count.
            if (got == rgb_of(c) && nearest(c) != c) ++exact;
            else if (got != rgb_of(nearest(c))) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(exact, 0) << "the 40 exact colours show too";
}

// Here the drawing code sees 16-bit values holding 12-bit colours, although the window has 8-bit
// pixels; x11_put_line makes the conversion. An X error on the way would end the program, as the
// last test shows.
TEST_F(x11_window, PseudoColorDitheringShowsWithoutAnXError) {
    current_settings.gfx_width = 320;
    current_settings.gfx_height = 200;
    current_settings.color_mode = 3;
    current_settings.low_bandwidth = 1;
    ASSERT_TRUE(open(8));
    const display_buffer_info_record& d = display_buffer_info;
    EXPECT_EQ(current_settings.low_bandwidth, 0) << "dithering switches -L off";
    EXPECT_EQ(d.pixel_bytes, 2);
    EXPECT_EQ(d.buffer, nullptr);
    ASSERT_NE(d.line_buffer, nullptr);
    EXPECT_EQ(d.line_grouping, 0);
    auto* row = reinterpret_cast<uint16_t*>(d.line_buffer);
    for (int y = 0; y < d.height; ++y) {
        // The line buffer holds a single row and is used again for the next, so each row is put
        // before it is overwritten. The left half is a red the palette has exactly, the right half
        // a grey it lacks.
        for (int x = 0; x < d.width; ++x) row[x] = x < 160 ? 0xF00 : 0x888;
        x11_put_line(y);
    }
    x11_sync(0, d.height - 1);
    screenshot s;
    ASSERT_TRUE(shot(&s));
    std::set<uint32_t> grey;
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint32_t got = s.at_rgb(x, y);
            if (x < 160) {
                // Pure red is at the end of the scale, so dithering has nothing to mix and any
                // other colour is an error.
                wrong += got != 0xFF0000;
                continue;
            }
            // Red and blue between levels 2 and 3 of 6, green between 3 and 4 of 7.
            const uint32_t r = got >> 16, g = got >> 8 & 0xFF, b = got & 0xFF;
            // The wanted 0x88 lies between the two permitted levels of each component, 0x66 and
            // 0x99, or 0x77 and 0xAA for green. Anything else would mean a level further away was
            // chosen.
            wrong += !((r == 0x66 || r == 0x99) && (g == 0x77 || g == 0xAA) &&
                       (b == 0x66 || b == 0x99));
            grey.insert(got);
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(grey.size(), 1u) << "dithered, not one flat colour";
}

TEST_F(x11_window, LowBandwidthRowsReadBack) {
    current_settings.gfx_width = 320;
    current_settings.gfx_height = 200;
    current_settings.low_bandwidth = 1;
    ASSERT_TRUE(open(16));
    const display_buffer_info_record& d = display_buffer_info;
    ASSERT_NE(d.buffer, nullptr);
    // Both pointers name the same one-row buffer, so code that draws through either ends up in the
    // row that x11_put_line sends.
    EXPECT_EQ(d.buffer, d.line_buffer);
    EXPECT_EQ(d.line_grouping, 0);
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            const uint16_t v = uint16_t(host_color_table[pattern(x, y)]);
            std::memcpy(d.line_buffer + size_t(x) * 2, &v, 2);
        }
        // Sends the row before the loop overwrites it. No x11_sync follows in this test; the XSync
        // inside shot() is enough to get the rows on the screen.
        x11_put_line(y);
    }
    screenshot s;
    ASSERT_TRUE(shot(&s));
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) wrong += nibbles(s.at_rgb(x, y)) != pattern(x, y);
    EXPECT_EQ(wrong, 0);
}

TEST_F(x11_window, AnExposureRepaintsThePicture) {
    current_settings.gfx_width = 320;
    current_settings.gfx_height = 200;
    ASSERT_TRUE(open(24));
    draw_pattern();
    hand_over_frame();
    // Zero width and height mean up to the window's edges, and True asks the server for an
    // exposure event, as when another window had covered this one.
    XClearArea(x11_display.display, x11_display.window, 0, 0, 0, 0, True);
    screenshot before, after;
    // The XSync in shot() also brings the exposure event into the queue and leaves it there, since
    // it does not discard events. The poll below then finds it; until that poll the window stays
    // black.
    ASSERT_TRUE(shot(&before));
    EXPECT_EQ(before.at_rgb(100, 100), 0u) << "cleared by the exposure";
    x11_poll_events();
    ASSERT_TRUE(shot(&after));
    EXPECT_EQ(x11_display.redraw_pending, 0);
    EXPECT_EQ(nibbles(after.at_rgb(100, 100)), pattern(100, 100));
    EXPECT_EQ(nibbles(after.at_rgb(319, 199)), pattern(319, 199));
}

// Starts the server without opening a window here, so that the display connection belongs to the
// child alone and is not shared across the fork.
TEST_F(x11_window, AnUnexpectedXErrorEndsTheProgramWithStatusOne) {
    ASSERT_TRUE(server.start(640, 480, 24));
    char err_name[] = "/tmp/jov-x11-err-XXXXXX";
    const int err_fd = mkstemp(err_name);
    ASSERT_GE(err_fd, 0);
    unlink(err_name);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err_fd, 2);
        setenv("DISPLAY", server.display.c_str(), 1);
        // The exit codes tell the outcomes apart: 3 for a failed set-up, 2 for an error that went
        // unnoticed, and 1 for the expected end.
        if (!x11_open_display() || !x11_init_window()) _exit(3);
        XMapWindow(x11_display.display, x11_display.root + 0x123456);  // no such window
        // Xlib reports errors late, when the server's answer is read. Waiting for the server here
        // makes the error arrive before the next line.
        XSync(x11_display.display, False);
        _exit(2);  // the error was not noticed
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::string err(4096, '\0');
    // Reads from offset 0 regardless of where the child's writes left the shared offset. A failed
    // read returns -1, which is raised to 0 so that the string becomes empty and not enormous.
    err.resize(size_t(std::max<ssize_t>(0, pread(err_fd, err.data(), err.size(), 0))));
    close(err_fd);
    EXPECT_NE(err.find("X error: BadWindow"), std::string::npos) << err;
}

}  // namespace
