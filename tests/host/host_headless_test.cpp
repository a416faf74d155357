// The headless picture in the window's three modes: rows handed over are recorded, dithered
// into 1- and 4-bit pixels, or compared and copied by their changed span.
#include <gtest/gtest.h>

#include <cstring>

#include "host/host.h"
#include "core/settings.h"

namespace {

// The settings and the picture sink are globals shared by the whole program, so each test sets
// them up before opening a display and puts them back afterwards.
struct HostHeadless : ::testing::Test {
    void SetUp() override {
        saved = current_settings;
        current_settings.gfx_width = 320;
        current_settings.gfx_height = 200;
        picture_sink = headless_picture_sink;
    }
    // Also runs when a test has closed its display itself, so closing must be harmless with no
    // display open. The display is closed while the headless sink is still in place.
    void TearDown() override {
        headless_display_close();
        picture_sink = x11_picture_sink;
        current_settings = saved;
    }
    settings_record saved;
};

// Valid only while a dithering display is open: its rows hold 16-bit colour numbers whatever the
// depth of the picture. The pointer is fetched on each call because every set-up may bring a new
// buffer.
uint16_t* colour_row() { return reinterpret_cast<uint16_t*>(display_buffer_info.line_buffer); }

TEST_F(HostHeadless, DitheringDescribesAColourNumberRow) {
    for (int bits : {1, 4, 8}) {
        ASSERT_EQ(headless_display_init_dither(bits), 1);
        const display_buffer_info_record& d = display_buffer_info;
        // There is no whole picture to draw into, only the one row that put_line converts.
        EXPECT_EQ(d.buffer, nullptr);
        ASSERT_NE(d.line_buffer, nullptr);
        EXPECT_EQ(d.pixel_bytes, 2);
        EXPECT_EQ(d.row_bytes, 2 * 320);
        EXPECT_EQ(d.line_grouping, 0);
        EXPECT_EQ(host_color_table[0xABC], 0xABCu) << "colour numbers";
        for (int x = 0; x < d.width; ++x) EXPECT_EQ(colour_row()[x], 0) << "starts zeroed";
        headless_display_close();
    }
    // Only 1, 4 and 8 bits can be dithered; other depths are refused with 0.
    EXPECT_EQ(headless_display_init_dither(2), 0);
    EXPECT_EQ(headless_display_init_dither(16), 0);
}

TEST_F(HostHeadless, OneBitRowsAreBlackAndWhite) {
    ASSERT_EQ(headless_display_init_dither(1), 1);
    // The last part is 0xFFFF and not 0xFFF, so it comes out white only if the bits above the
    // colour number are ignored.
    for (int x = 0; x < 320; ++x) colour_row()[x] = x < 100 ? 0xFFF : x < 200 ? 0x000 : 0xFFFF;
    picture_sink.put_line(5);
    for (int x : {0, 50, 99, 200, 319}) EXPECT_EQ(headless_pixel_rgb(x, 5), 0xFFFFFFu) << x;
    for (int x : {100, 150, 199}) EXPECT_EQ(headless_pixel_rgb(x, 5), 0u) << x;
    EXPECT_EQ(headless_pixel_rgb(0, 4), 0u) << "rows not handed over stay black";
    EXPECT_EQ(headless_output.put_line_calls, 1);
    EXPECT_EQ(headless_output.run_count, 1);
    // Half grey dithers by the matrix: row 0 white at matrix values 0 to 7.
    for (int x = 0; x < 320; ++x) colour_row()[x] = 0x981;
    picture_sink.put_line(0);
    // 0x981 is white where the matrix value is below 8, so 0 and 2 give white, 8 and 10 black,
    // repeating every four pixels.
    const bool white[4] = {true, false, true, false};  // matrix row 0: 0, 8, 2, 10
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(headless_pixel_rgb(x, 0), white[x & 3] ? 0xFFFFFFu : 0u) << x;
}

TEST_F(HostHeadless, FourBitRowsTakeTheNearestLevels) {
    ASSERT_EQ(headless_display_init_dither(4), 1);
    // Every component here lies exactly on a level, so no pixel depends on its position. Green has
    // the levels 0, 7 and 15, and 0x070 therefore reads back as 0x007700.
    const uint16_t colours[] = {0xF00, 0x0F0, 0x00F, 0xFFF, 0x000, 0x070};
    const uint32_t rgb[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x007700};
    for (int x = 0; x < 320; ++x) colour_row()[x] = colours[x % 6];
    picture_sink.put_line(199);
    for (int x = 0; x < 12; ++x) EXPECT_EQ(headless_pixel_rgb(x, 199), rgb[x % 6]) << x;
    // A row whose right end was never written since set-up and holds garbage above 12 bits.
    for (int x = 0; x < 320; ++x) colour_row()[x] = uint16_t(0xF000 | x);
    picture_sink.put_line(1);
    EXPECT_EQ(headless_output.put_line_calls, 2);
    picture_sink.put_line(200);  // outside the picture
    picture_sink.put_line(-1);
    // Rows 200 and -1 lie just outside the 200 lines and add no run to the two already recorded.
    EXPECT_EQ(headless_output.run_count, 2);
}

TEST_F(HostHeadless, LowBandwidthPutsOnlyTheChangedSpan) {
    for (int pixel_bytes : {1, 2, 3, 4}) {
        ASSERT_EQ(headless_display_init_low_bandwidth(pixel_bytes), 1);
        const display_buffer_info_record& d = display_buffer_info;
        ASSERT_NE(d.buffer, nullptr);
        // The emulator draws each row into the same buffer; put_line compares it with the
        // picture's row and copies what differs.
        EXPECT_EQ(d.buffer, d.line_buffer);
        EXPECT_EQ(d.line_grouping, 0);
        const size_t pb = size_t(pixel_bytes);
        struct step {
            const char* what;
            int changed_first, changed_last;  // pixels given colour 0xF80 (-1: none)
            bool put;
            int x, width;
        };
        // The steps build on each other: after a put the picture equals the row, so handing over
        // the same row again must put nothing. The span covers everything between the outermost
        // changes, so changing only pixels 10 and 20 puts 11 pixels.
        const step steps[] = {
            {"a row equal to the picture's", -1, -1, false, 0, 0},
            {"only the last pixel", 319, 319, true, 319, 1},
            {"the same row again", -1, -1, false, 0, 0},
            {"first and last", 0, 319, true, 0, 320},
            {"a span in the middle", 10, 20, true, 10, 11},
        };
        std::memset(d.line_buffer, 0, size_t(d.width) * pb);
        for (const step& s : steps) {
            const int64_t runs = headless_output.run_count;
            if (s.changed_first >= 0) {
                // The colour varies with the first pixel so that a later step really changes pixel
                // 319: it is 0xF8F after the second step, as 319 & 15 is 15, and 0xF80 after the
                // fourth. With one fixed colour that step would put pixel 0 alone.
                const uint32_t v = host_color_table[0xF80 + (s.changed_first & 15)];
                for (int x : {s.changed_first, s.changed_last})
                    std::memcpy(d.line_buffer + size_t(x) * pb, &v, pb);
            }
            picture_sink.put_line(7);
            // The counter keeps running over the steps, so only its growth is checked.
            EXPECT_EQ(headless_output.run_count - runs, s.put ? 1 : 0) << s.what << pixel_bytes;
            if (s.put) {
                EXPECT_EQ(headless_output.last_put_x, s.x) << s.what << pixel_bytes;
                EXPECT_EQ(headless_output.last_put_width, s.width) << s.what << pixel_bytes;
            }
        }
        EXPECT_EQ(headless_pixel_rgb(319, 7) != 0, true) << "the picture took the row";
        headless_display_close();
    }
}

TEST_F(HostHeadless, DirectRowsAreRecordedAsRuns) {
    ASSERT_EQ(headless_display_init(3), 1);
    const display_buffer_info_record& d = display_buffer_info;
    const uint32_t v = host_color_table[0x123];
    // Pixel 2 of row 5 starts 6 bytes into the row, at 3 bytes a pixel.
    std::memcpy(d.buffer + 5 * size_t(d.row_bytes) + 3 * 2, &v, 3);
    // Read back before any put: in this mode the buffer is the picture itself, and the calls that
    // follow are only counted.
    EXPECT_EQ(headless_pixel_rgb(2, 5), 0x112233u) << "3-byte pixels, low byte first";
    picture_sink.put_rows(10, 110);
    picture_sink.sync(10, 110);
    EXPECT_EQ(headless_output.put_rows_calls, 1);
    // Both ends belong to the range, so rows 10 to 110 are 101 rows.
    EXPECT_EQ(headless_output.rows_put, 101);
    EXPECT_EQ(headless_output.sync_calls, 1);
}

}  // namespace
