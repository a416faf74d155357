// The drawn picture: small plane fixtures in every playfield mode drawn into the
// headless picture and compared with pixels worked out here; change detection (a static
// picture hands over nothing), the speed-test redraw, colour changes within a row,
// BPLCON1 scrolling per line and within a line, the pixel sizes, and frames whose change
// lists overflow.
#include <random>
#include <vector>

#include "chipset/draw.h"
#include "tests/support/display_setup.h"

using namespace display_test;

namespace {

class Picture : public DisplayTest {};

// Colour number of a line pattern pixel with the odd planes delayed by d1 and the even
// ones by d2 output pixels, sx output pixels per lores pixel.
int delayed_pixel(const std::vector<uint8_t>& line, int x, int d1, int d2, int sx) {
    // Mask 0x15 keeps bits 0, 2 and 4 (planes 1, 3, 5) and 0x2A bits 1, 3 and 5 (planes 2, 4, 6),
    // so the two groups can be read from different places in the line. Outside the pattern both
    // give 0, the background.
    auto bits = [&](int d, unsigned mask) -> int {
        const int i = x - d;
        // The sign must be tested before the division: with sx 2, i = -1 would divide to 0 and
        // wrongly read the first pixel instead of the background.
        if (i < 0 || size_t(i / sx) >= line.size()) return 0;
        return int(line[size_t(i / sx)] & mask);
    };
    return bits(d1, 0x15) | bits(d2, 0x2A);
}

// Gives colour numbers 0-3, starting 0, 3, 2, 1, 1, 2, 3, 0. The i >> 2 term changes the order
// every four pixels, so the pattern repeats only after 16, and the delays of up to 5 lores pixels
// used here cannot land on an identical copy.
std::vector<uint8_t> two_plane_pattern() {
    std::vector<uint8_t> p(320);
    for (size_t i = 0; i < p.size(); i++) p[i] = uint8_t(((i * 7) ^ (i >> 2)) & 3);
    return p;
}

// Colours 0-7 all differ, so a pixel drawn with the wrong number from up to three planes is
// noticed. Entries 0 to 6 use only the digits 0 and F; entry 7, 0x888, is the one that shows how a
// host format rounds a middle value.
const std::vector<uint16_t> palette = {0x000, 0xF00, 0x0F0, 0x00F, 0xFF0, 0xF0F, 0x0FF, 0x888,
                                       0x111, 0x222, 0x333, 0x444, 0x555, 0x666, 0x777, 0x999,
                                       0xAAA, 0xBBB, 0xCCC, 0xDDD, 0xEEE, 0x123, 0x234, 0x345,
                                       0x456, 0x567, 0x678, 0x789, 0x89A, 0x9AB, 0xABC, 0xBCD};

TEST_F(Picture, PlayfieldModesGiveTheExpectedPixels) {
    struct Case {
        const char* what;
        uint16_t bplcon0, bplcon2;
        std::vector<uint16_t> colours;
        std::vector<uint8_t> pixels;
        std::vector<uint16_t> expected;
    };
    const uint16_t c1 = 0x456, c2 = 0xABC, c3 = 0x0E0, c9 = 0x900, c10 = 0xA0A, c11 = 0x0BB;
    // Playfield 1 (odd planes) takes colours 1-3 and playfield 2 (even planes) colours 9-11. The
    // other entries stay black, so treating the four planes as one number shows up: pixel 0xF
    // would read entry 15 and give 0 instead of c3 or c11.
    std::vector<uint16_t> dpf(32, 0);
    dpf[0] = 0x111, dpf[1] = c1, dpf[2] = c2, dpf[3] = c3, dpf[9] = c9, dpf[10] = c10;
    dpf[11] = c11;
    // Bit 5 of the pixel halves each component of the colour chosen by the low five bits: 33 is
    // colour 1 halved, 0x0EE to 0x077, and 37 is colour 5 halved, 0xF0F to 0x707.
    std::vector<uint16_t> ehb(32, 0);
    ehb[0] = 0x222, ehb[1] = 0x0EE, ehb[5] = 0xF0F;
    // In HAM6 the top two bits choose the action and the low four give the value. From 0x456,
    // pixel 0x25 sets red to 5 (0x556), 0x3A green to A (0x5A6), 0x1C blue to C (0x5AC). Pixel
    // 0x00 then loads colour 0, 0x123, and 0x10 clears its blue. In the dual playfield cases pixel
    // 0x3 has both playfields set, so it shows c1 or c9 depending on bit 0x40 of BPLCON2.
    const Case cases[] = {
        {"HAM6: set, red, green, blue, set, colour 0, blue",
         0x6A00,
         0,
         {0x123, c1, c2},
         {0x01, 0x25, 0x3A, 0x1C, 0x02, 0x00, 0x10},
         {c1, 0x556, 0x5A6, 0x5AC, c2, 0x123, 0x120}},
        {"extra half-brite", 0x6200, 0, ehb, {1, 33, 32, 37}, {0x0EE, 0x077, 0x111, 0x707}},
        {"dual playfield, playfield 1 in front",
         0x4600,
         0,
         dpf,
         {0x1, 0x2, 0x3, 0x4, 0x8, 0xF, 0x0},
         {c1, c9, c1, c2, c10, c3, 0x111}},
        {"dual playfield, playfield 2 in front",
         0x4600,
         0x40,
         dpf,
         {0x1, 0x2, 0x3, 0x4, 0x8, 0xF, 0x0},
         {c1, c9, c9, c2, c10, c11, 0x111}},
        {"five planes", 0x5200, 0, palette, {31, 17, 0, 5}, {0xBCD, 0xBBB, 0x000, 0xF0F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        screen(c.bplcon0);
        reg(0x104, c.bplcon2);
        colours(c.colours);
        line_pixels(c.pixels);
        frames(3);
        // First, middle and last row are compared with the same expected pixels, so a mode that
        // only goes wrong further down the picture is caught too.
        for (int y : {0, 100, 255})
            for (size_t x = 0; x < c.expected.size(); x++)
                EXPECT_EQ(headless_pixel_rgb(int(x), y), rgb(c.expected[x]))
                    << "pixel " << x << " of row " << y;
        TearDown();
    }
}

TEST_F(Picture, StaticPictureHandsOverNothingAndSpeedTestRedrawsEveryRow) {
    start();
    screen(0x5200);
    colours(palette);
    line_pixels(two_plane_pattern());
    frames(3);
    // The record is cleared only after the first frames have drawn the picture, so the counts
    // cover nothing but the unchanged frames that follow.
    headless_clear_record();
    frames(2);
    EXPECT_EQ(headless_output.rows_put, 0);
    EXPECT_EQ(headless_output.sync_calls, 0);

    current_settings.speed_test = 1;
    frames(1);  // the frame start takes the setting
    headless_clear_record();
    frames(2);
    EXPECT_EQ(headless_output.rows_put, 2 * 256);
    EXPECT_EQ(headless_output.sync_calls, 2);

    // A changed byte of one line's data redraws that row alone.
    current_settings.speed_test = 0;
    // This frame lets the cleared setting take hold. Without it the rows counted below could come
    // from the speed test instead of the changed modulos.
    frames(1);
    headless_clear_record();
    reg(0x10A, 0);  // plane 2 now advances: every line shows other data
    reg(0x108, 0);
    frames(1);
    EXPECT_GT(headless_output.rows_put, 0);
}

TEST_F(Picture, ColourWrittenAtCycle100SplitsTheRowAtPixel270) {
    // Outside the display window only colour 0's changes are kept, and only with the
    // highest accuracy setting; otherwise the row shows the colour at the line's end.
    struct Case {
        // At 2 the row is split and shows red between the writes. At 1 the whole row takes the
        // colour at its end, which the write at cycle 150 has already made 0x00F again.
        int accuracy;
        uint16_t split_colour;
    };
    for (const Case c : {Case{2, 0xF00}, Case{1, 0x00F}}) {
        SCOPED_TRACE(testing::Message() << "accuracy " << c.accuracy);
        start({808, 256, "y"});
        current_settings.accuracy = c.accuracy;
        // Bitplane DMA is left off, so no plane data covers the row and every pixel shows colour
        // 0.
        reg(0x096, SETCLR | DMA_MASTER);
        for (int f = 0; f < 3; f++) {
            reg(0x180, 0x00F);
            run_to(100, 100);
            reg(0x180, 0xF00);
            run_to(100, 150);
            reg(0x180, 0x00F);
            next_frame();
        }
        const int row = 100 - 21;
        EXPECT_EQ(headless_pixel_rgb(269, row), rgb(0x00F));
        EXPECT_EQ(headless_pixel_rgb(270, row), rgb(c.split_colour));
        EXPECT_EQ(headless_pixel_rgb(469, row), rgb(c.split_colour));
        EXPECT_EQ(headless_pixel_rgb(470, row), rgb(0x00F));
        EXPECT_EQ(headless_pixel_rgb(807, row), rgb(0x00F));
        EXPECT_EQ(headless_pixel_rgb(300, row - 1), rgb(0x00F));
        EXPECT_EQ(headless_pixel_rgb(300, row + 1), rgb(0x00F));
        current_settings.accuracy = accuracy_default;
        TearDown();
    }
}

TEST_F(Picture, Bplcon1ScrollsEachLineAndWithinALine) {
    struct Case {
        const char* what;
        picture_config pic;
        int sx;
    };
    const Case cases[] = {{"lores setting", {320, 256, "lxy"}, 1},
                          {"full resolution", {640, 256, "xy"}, 2}};
    // The low digit delays the odd planes and the high digit the even ones. 0x11 moves both
    // together, 0x30 moves only plane 2 by 3 and 0x05 only plane 1 by 5, so swapped digits would
    // give wrong pixels.
    const uint16_t per_line[4] = {0x00, 0x11, 0x30, 0x05};
    const std::vector<uint8_t> line = two_plane_pattern();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.pic);
        screen(0x2200);
        colours(palette);
        line_pixels(line);
        for (int f = 0; f < 3; f++) {
            pointers();
            // Lines 0x40-0x4F: a value per line, written before the window opens;
            // line 0x60: 0 at the start, 0x22 at cycle 96 inside the fetch.
            for (int v = 0x40; v < 0x50; v++) {
                run_to(v, 4);
                reg(0x102, per_line[v & 3]);
            }
            run_to(0x50, 4);
            reg(0x102, 0);
            run_to(0x60, 96);
            reg(0x102, 0x22);
            run_to(0x61, 4);
            reg(0x102, 0);
            next_frame();
        }
        const int width = 320 * c.sx;
        for (int v = 0x40; v < 0x50; v++) {
            const int d1 = (per_line[v & 3] & 15) * c.sx, d2 = (per_line[v & 3] >> 4) * c.sx;
            // bad++ runs only for a pixel that differs, so each one is counted but only the first
            // is reported, which keeps a shifted line from producing hundreds of messages.
            int bad = 0;
            for (int x = 0; x < width; x++)
                if (headless_pixel_rgb(x, v - 0x2C) !=
                        rgb(palette[size_t(delayed_pixel(line, x, d1, d2, c.sx))]) &&
                    bad++ == 0)
                    ADD_FAILURE() << "line " << std::hex << v << std::dec << " pixel " << x;
            EXPECT_EQ(bad, 0) << "line " << std::hex << v;
        }
        // Within the line: from output pixel (2 x 96 - 40) on, the data moves by 2.
        const int split = (2 * 96 - 40) * c.sx - (c.sx == 1 ? 72 : 144);
        int bad = 0;
        for (int x = 0; x < width; x++) {
            const int d = x >= split ? 2 * c.sx : 0;
            if (headless_pixel_rgb(x, 0x60 - 0x2C) !=
                    rgb(palette[size_t(delayed_pixel(line, x, d, d, c.sx))]) &&
                bad++ == 0)
                ADD_FAILURE() << "mid-line change, pixel " << x;
        }
        EXPECT_EQ(bad, 0);
        TearDown();
    }
}

TEST_F(Picture, HiresBplcon1DelaysMoveTwoPixelsAStep) {
    // Hires at full resolution: a delay step is two output pixels, so delay 9 starts the
    // data 16 pixels later and 2 more; a change within the line moves what follows it.
    std::vector<uint8_t> line(640);
    // Pixels alternate between 0 and 1, and the phase flips every 8, so the pattern repeats after
    // 16. Past the left edge a shift of 18 therefore looks like a shift of 2; the black pixels
    // before the data starts tell them apart.
    for (size_t i = 0; i < line.size(); i++) line[i] = uint8_t(((i * 5) ^ (i >> 3)) & 1);
    start({640, 256, "xy"});
    screen(0x9200);
    reg(0x092, 0x3C);
    reg(0x094, 0xD4);
    // A hires line of 640 pixels takes 80 bytes, so this modulo brings the pointer back and every
    // line shows the same data.
    reg(0x108, uint16_t(-80));
    colours({0x000, 0xFFF});
    line_pixels(line, 80);
    for (int f = 0; f < 3; f++) {
        pointers();
        run_to(0x40, 4);
        reg(0x102, 0x09);
        run_to(0x41, 4);
        reg(0x102, 0x0F);
        run_to(0x42, 4);
        reg(0x102, 0);
        run_to(0x60, 120);
        reg(0x102, 0x0F);
        run_to(0x61, 4);
        reg(0x102, 0);
        next_frame();
    }
    // Only the left side needs a bound: shift is never negative, so i cannot pass 639, the last
    // pixel of the line.
    auto want = [&](int x, int shift) {
        const int i = x - shift;
        return rgb(i >= 0 && line[size_t(i)] ? 0xFFF : 0x000);
    };
    const int split = (2 * 120 - 48) * 2 - 144;
    for (int x = 0; x < 640; x++) {
        ASSERT_EQ(headless_pixel_rgb(x, 0x40 - 0x2C), want(x, 18)) << "delay 9, pixel " << x;
        ASSERT_EQ(headless_pixel_rgb(x, 0x41 - 0x2C), want(x, 30)) << "delay 15, pixel " << x;
        ASSERT_EQ(headless_pixel_rgb(x, 0x60 - 0x2C), want(x, x >= split ? 30 : 0))
            << "delay 15 from the change on, pixel " << x;
    }
}

TEST_F(Picture, EveryPixelSizeShowsTheSameColours) {
    struct Case {
        int pixel_bytes;
        int msb_first;
    };
    const Case cases[] = {{1, 0}, {2, 0}, {3, 0}, {3, 1}, {4, 0}};
    // The picture's colours as the headless formats keep them.
    auto kept = [](int pb, uint16_t c) -> uint32_t {
        const unsigned r = (c >> 8) & 15, g = (c >> 4) & 15, b = c & 15;
        // One byte keeps 3 bits of red, 3 of green and 2 of blue, each stretched back to 0-255.
        // 0x888 becomes 4 x 255 / 7 = 145 for red and green and 2 x 255 / 3 = 170 for blue.
        if (pb == 1)
            return ((r >> 1) * 255 / 7) << 16 | ((g >> 1) * 255 / 7) << 8 | (b >> 2) * 255 / 3;
        if (pb == 2) {
            // The 4-bit components are widened by repeating their top bits, so 15 reaches the full
            // 31 or 63. An 8 becomes 17 of 31 in red and blue, and 34 of 63 in green, which read
            // back as 139 and 137.
            const unsigned r5 = r << 1 | r >> 3, g6 = g << 2 | g >> 2, b5 = b << 1 | b >> 3;
            return (r5 * 255 / 31) << 16 | (g6 * 255 / 63) << 8 | (b5 * 255 / 31);
        }
        return rgb(c);
    };
    const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixel_bytes << " bytes, msb first " << c.msb_first);
        host_image_msb_first = c.msb_first;
        start({320, 256, "lxy", c.pixel_bytes});
        screen(0x3200);
        colours(palette);
        line_pixels(pixels);
        frames(3);
        for (size_t x = 0; x < pixels.size(); x++) {
            uint32_t want = kept(c.pixel_bytes, palette[pixels[x]]);
            // Stored high byte first, the picture reads the bytes the other way round.
            if (c.msb_first) want = (want & 0xFF) << 16 | (want & 0xFF00) | (want >> 16);
            EXPECT_EQ(headless_pixel_rgb(int(x), 10), want) << "pixel " << x;
        }
        EXPECT_EQ(headless_pixel_rgb(319, 10), kept(c.pixel_bytes, palette[0]));
        // The byte order is a global, so it goes back to 0 before the next case or test.
        host_image_msb_first = 0;
        TearDown();
    }
}

TEST_F(Picture, OverfullChangeListsStayInBoundsAndRedrawTheFrame) {
    start();
    screen(0x5200);
    colours(palette);
    line_pixels(two_plane_pattern());
    frames(3);
    pointers();
    run_to(100, 80);
    // Far more changes than a frame's lists hold, all in one line.
    for (int i = 0; i < change_list_capacity + 1000; i++) {
        reg(0x182, uint16_t(i & 1 ? 0x0F0 : 0xF00));
        reg(0x102, uint16_t(i & 1 ? 0x11 : 0x22));
    }
    EXPECT_EQ(color_change_count, change_list_capacity);
    EXPECT_EQ(bplcon1_change_count, change_list_capacity);
    EXPECT_GE(redraw_counter, 2);
    // Both registers return to their earlier values, so the later frames show the original picture
    // again and the last one can be expected to hand over nothing.
    reg(0x102, 0);
    reg(0x182, palette[1]);
    headless_clear_record();
    next_frame();
    EXPECT_EQ(headless_output.rows_put, 256) << "the frame is drawn whole";
    headless_clear_record();
    frames(1);
    EXPECT_EQ(headless_output.rows_put, 256) << "and the next one, against the short lists";
    headless_clear_record();
    // By now the frame is compared with one whose lists were complete, so the still picture is
    // recognised again.
    frames(1);
    EXPECT_EQ(headless_output.rows_put, 0);
}

// There are no expectations on the pixels: the test passes if the drawing survives the traffic,
// and a write outside a buffer shows as a crash or a report from a memory checker. The fixed seed
// lets a failing run be repeated with the same build.
TEST_F(Picture, RandomRegisterTrafficStaysInsideTheBuffers) {
    std::mt19937 rng(1234);
    const uint32_t regs[] = {0x08E, 0x090, 0x092, 0x094, 0x100, 0x102, 0x104,
                             0x108, 0x10A, 0x180, 0x182, 0x1BE, 0x0E0, 0x0E2};
    for (const char* mods : {"lxy", "XYd", ""}) {
        SCOPED_TRACE(mods);
        start({mods[0] == 'l' ? 320 : 800, 300, mods});
        reg(0x096, SETCLR | DMA_MASTER | DMA_BITPLANE);
        for (int f = 0; f < 4; f++) {
            for (int i = 0; i < 3000; i++) {
                // Steps of 0 to 39 cycles let writes fall before, inside and after the fetch, and
                // several can share one cycle.
                events_advance(rng() % 40);
                reg(regs[rng() % std::size(regs)], uint16_t(rng()));
            }
            next_frame();
        }
        TearDown();
    }
}

}  // namespace

namespace {

// Pointers of plane 1 by field: the long field's lines show data_long, the short
// field's data_short (every line the same, modulo -40).
void field_pointer(uint32_t data_long, uint32_t data_short) {
    const uint32_t a = (beam_state.LOF & VPOS_LOF) ? data_long : data_short;
    reg(0x0E0, uint16_t(a >> 16));
    reg(0x0E2, uint16_t(a));
}

TEST_F(Picture, LineDoublingDrawsEachLineTwiceAndInterlaceOneFieldARow) {
    struct Case {
        const char* what;
        uint16_t bplcon0;
        uint16_t even_colour, odd_colour;  // of the rows' first pixel
    };
    // Colour 1 where plane 1 has data_long, colour 0 where it has data_short.
    const Case cases[] = {
        {"doubled", 0x1200, 0x0F0, 0x0F0},
        {"interlaced, doubled", 0x1204, 0x0F0, 0x00F},
    };
    constexpr uint32_t data_long = 0x30000, data_short = 0x31000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start({320, 512, "lxyd"});
        for (uint32_t i = 0; i < 40; i++) {
            chipmem_bank.bput(data_long + i, 0xFF);
            chipmem_bank.bput(data_short + i, 0x00);
        }
        screen(c.bplcon0);
        colours({0x00F, 0x0F0});
        // Six fields are three long and three short ones, so with interlace both the even and the
        // odd rows have been drawn when they are checked.
        for (int f = 0; f < 6; f++) {
            field_pointer(data_long, c.bplcon0 & 4 ? data_short : data_long);
            next_frame();
        }
        for (int y : {0, 2, 100, 300})
            EXPECT_EQ(headless_pixel_rgb(10, y), rgb(c.even_colour)) << "row " << y;
        for (int y : {1, 3, 101, 301})
            EXPECT_EQ(headless_pixel_rgb(10, y), rgb(c.odd_colour)) << "row " << y;
        headless_clear_record();
        // Two fields are needed, because in interlace one field covers only every second row.
        for (int f = 0; f < 2; f++) {
            field_pointer(data_long, c.bplcon0 & 4 ? data_short : data_long);
            next_frame();
        }
        EXPECT_EQ(headless_output.rows_put, 0) << "a still picture hands over nothing";
        TearDown();
    }
}

}  // namespace

namespace {

TEST_F(Picture, ColourChangesWithinARowReachEveryMode) {
    // COLOR01 changes at cycle 100 on line 0x60; with the lores setting the change shows
    // from output pixel 2 x 100 - 65 = 135 on, picture pixel 135 - 72.
    struct Case {
        const char* what;
        uint16_t bplcon0;
        uint8_t pixel;
        uint16_t before, after;
    };
    // The second case never uses COLOR01: each line starts from colour 0, 0x123, and the pixel
    // replaces blue with C, so 0x12C must stay on both sides of the split. For half-brite both
    // values are halved: 0x456 to 0x223 and 0xABC to 0x556.
    const Case cases[] = {
        {"HAM6 base colour", 0x6A00, 0x01, 0x456, 0xABC},
        {"HAM6 blue of the running colour", 0x6A00, 0x1C, 0x12C, 0x12C},
        {"extra half-brite", 0x6200, 33, 0x223, 0x556},
        {"plain", 0x1200, 1, 0x456, 0xABC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        screen(c.bplcon0);
        line_pixels(std::vector<uint8_t>(320, c.pixel));
        for (int f = 0; f < 3; f++) {
            // COLOR01 is set back at the start of every frame. Otherwise the 0xABC of the previous
            // frame would also colour the lines above 0x60.
            colours({0x123, 0x456});
            pointers();
            run_to(0x60, 100);
            reg(0x182, 0xABC);
            next_frame();
        }
        const int split = 135 - 72;
        EXPECT_EQ(headless_pixel_rgb(split - 1, 0x60 - 0x2C), rgb(c.before));
        EXPECT_EQ(headless_pixel_rgb(split, 0x60 - 0x2C), rgb(c.after));
        EXPECT_EQ(headless_pixel_rgb(319, 0x60 - 0x2C), rgb(c.after));
        EXPECT_EQ(headless_pixel_rgb(319, 0x5F - 0x2C), rgb(c.before)) << "the line above";
        TearDown();
    }
}

TEST_F(Picture, LineBufferModeHandsOverEveryRowAndItsCopy) {
    start({320, 256, "lxyd"});
    // Low-bandwidth mode: one row of host memory, every row put on its own.
    std::vector<uint8_t> row(size_t(display_buffer_info.row_bytes));
    // Both pointers lead to the same single row, so each row overwrites the one before and must be
    // handed over before the next is drawn. init_row_pointers() has to follow, as the row
    // addresses depend on the buffer.
    display_buffer_info.buffer = display_buffer_info.line_buffer = row.data();
    display_buffer_info.line_grouping = 0;
    init_row_pointers();
    screen(0x5200);
    colours(palette);
    line_pixels(two_plane_pattern());
    frames(4);
    headless_clear_record();
    current_settings.speed_test = 1;
    frames(2);
    headless_clear_record();
    frames(1);
    EXPECT_EQ(headless_output.put_rows_calls, 0);
    // With doubling, the 256 rows are 128 display lines and their copies, each put by its own
    // call.
    EXPECT_EQ(headless_output.put_line_calls, 256);
    bool both = false;
    for (int i = 0; i + 1 < headless_output.run_count; i++)
        if (headless_output.runs[i][0] == 2 * (0x60 - 0x2C) &&
            headless_output.runs[i + 1][0] == 2 * (0x60 - 0x2C) + 1)
            both = true;
    EXPECT_TRUE(both) << "a doubled row is followed by its copy";
    current_settings.speed_test = 0;
    frames(2);
    headless_clear_record();
    frames(1);
    EXPECT_EQ(headless_output.put_line_calls, 0);
    // The display is closed here and not left to the fixture, because its buffer is the local
    // vector, which is gone by the time TearDown() runs. The sink, settings and chipset are then
    // put back by hand for the tests that follow.
    headless_display_close();
    picture_sink = x11_picture_sink;
    started = false;
    set_default_settings();
    // Both copies of the settings must agree, or the difference could be taken for a change the
    // user asked for.
    changed_settings = current_settings;
    chipset_reset();
}

}  // namespace
