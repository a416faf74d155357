// The colour tables of every visual kind, the ordered dithering and the low-bandwidth row
// comparison, without an X server.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/x11_colors.h"
#include "host/host.h"

namespace {

// The colours a set-up allocates, in order; pixel i for the i-th.
struct allocation {
    // Components are 4-bit values from 0 to 15, as in a 12-bit colour number, so white is 15, 15,
    // 15.
    int r, g, b;
};
// Shared by the tests below. Each set-up needs it cleared first, because pixel numbers come from
// its size and would otherwise carry on from the previous set-up.
std::vector<allocation> allocated;
// Stands in for a display's colour allocator. The pixel is the list's size before the push, so the
// first colour gets 0 and a table entry can be used directly as an index into the list. Equal
// colours are not merged: each call makes a new entry, which lets the tests check the exact count.
int record_color(int r, int g, int b, uint32_t* pixel) {
    *pixel = uint32_t(allocated.size());
    allocated.push_back({r, g, b});
    return 1;
}

TEST(HostColors, SpreadRepeatsTheFourBitsOverTheField) {
    struct spread_case {
        uint32_t v, bits, shift, field;
    };
    // The four bits are repeated from the top of the field downwards and cut off at its width. 8
    // in 5 bits is 1000 followed by 1, so 10001 or 0x11; 1 in 5 bits is 0001 followed by 0, so 2.
    // With 1 bit only the top bit of 9 is left, shifted by 3 to give 8. A field of 0 bits gives 0,
    // and one of 32 bits must not overflow.
    const spread_case cases[] = {
        {15, 8, 0, 0xFF},  {8, 8, 16, 0x880000},   {8, 5, 0, 0x11}, {1, 5, 0, 0x02},
        {15, 6, 5, 0x7E0}, {7, 4, 0, 7},           {9, 1, 3, 8},    {5, 12, 0, 0x555},
        {0xA, 0, 4, 0},    {3, 32, 0, 0x33333333},
    };
    for (const spread_case& c : cases)
        EXPECT_EQ(spread_color_bits(c.v, c.bits, c.shift), c.field)
            << c.v << " in " << c.bits << " bits at " << c.shift;
}

TEST(HostColors, TrueColorTablesAndTheServersByteOrder) {
    struct table_case {
        const char* what;
        int bits[3], shift[3], pixel_bytes;
        bool swap;
        uint32_t color, pixel;
    };
    // Red 8 in 5-6-5 becomes 10001, which is 17, and 17 shifted by 11 is 0x8800; swapped in 2
    // bytes it is 0x0088. The 8-8-8 pixel 0x112233 shows why the swap needs the pixel size: in 4
    // bytes the zero top byte moves to the bottom, in 3 bytes it stays out of the result.
    const table_case cases[] = {
        {"5-6-5 white", {5, 6, 5}, {11, 5, 0}, 2, false, 0xFFF, 0xFFFF},
        {"5-6-5 red 8", {5, 6, 5}, {11, 5, 0}, 2, false, 0x800, 0x8800},
        {"5-6-5 red 8, swapped", {5, 6, 5}, {11, 5, 0}, 2, true, 0x800, 0x0088},
        {"5-5-5 green 15", {5, 5, 5}, {10, 5, 0}, 2, false, 0x0F0, 0x03E0},
        {"8-8-8", {8, 8, 8}, {16, 8, 0}, 4, false, 0x123, 0x112233},
        {"8-8-8, swapped in 4 bytes", {8, 8, 8}, {16, 8, 0}, 4, true, 0x123, 0x33221100},
        {"8-8-8, swapped in 3 bytes", {8, 8, 8}, {16, 8, 0}, 3, true, 0x123, 0x332211},
        {"4-4-4", {4, 4, 4}, {8, 4, 0}, 2, false, 0xABC, 0xABC},
        {"8-bit pixels stay", {3, 3, 2}, {5, 2, 0}, 1, true, 0xFFF, 0xFF},
    };
    for (const table_case& c : cases) {
        build_rgb12_pixel_table(c.bits[0], c.bits[1], c.bits[2], c.shift[0], c.shift[1],
                                c.shift[2]);
        // The swap changes the finished table in place, so it has to follow the build, and each
        // case builds the table anew so that no swap carries over to the next one.
        if (c.swap) swap_color_table_bytes(c.pixel_bytes);
        EXPECT_EQ(host_color_table[c.color], c.pixel) << c.what;
    }
}

// The nearest point of the 6-level cube (levels 0, 3, ..., 15) of a component.
int nearest_cube_level(int v) { return (v + 1) / 3; }

TEST(HostColors, PaletteCubeThenExactColoursForTheFarthest) {
    allocated.clear();
    colors_alloc_cube(record_color);
    ASSERT_EQ(allocated.size(), 256u) << "216 cube colours and 40 exact ones";
    for (int i = 0; i < 216; ++i) {
        // Blue runs fastest, then green, then red, in steps of 3. Colour 100 has red level 2,
        // green level 4 and blue level 4, so it is 6, 12, 12, and (2 * 6 + 4) * 6 + 4 leads back
        // to 100.
        const allocation expect = {i / 36 * 3, i / 6 % 6 * 3, i % 6 * 3};
        EXPECT_TRUE(allocated[i].r == expect.r && allocated[i].g == expect.g &&
                    allocated[i].b == expect.b)
            << "cube colour " << i;
    }
    // The farthest colours lie 1 off the cube in every component; from white downwards the
    // first 40 of them are 0xEE? and 0xED?, 0xEB?, 0xEA? with blue 14, 13, 11, ..., 1.
    const int blues[10] = {14, 13, 11, 10, 8, 7, 5, 4, 2, 1};
    const int greens[4] = {14, 13, 11, 10};
    for (int i = 0; i < 40; ++i) {
        // The exact colours follow the 216 of the cube. For i = 13 the green is 13 and the blue
        // 10, so colour 0xEDA must have pixel 229.
        const allocation& a = allocated[216 + size_t(i)];
        EXPECT_TRUE(a.r == 14 && a.g == greens[i / 10] && a.b == blues[i % 10]) << "exact " << i;
        EXPECT_EQ(host_color_table[(a.r << 8) | (a.g << 4) | a.b], uint32_t(216 + i));
    }
    // Everything else maps to its nearest cube point.
    for (uint32_t c : {0x000u, 0xFFFu, 0x123u, 0x9A5u, 0xE81u, 0x0F7u}) {
        // 0x9A5 has the levels 3, 3 and 2, which gives pixel (3 * 6 + 3) * 6 + 2 = 128. 0xE81 is
        // also 1 off the cube in every component, but it comes after the 40 exact colours and so
        // stays on the cube, at pixel 198.
        const int r = nearest_cube_level(int(c >> 8)), g = nearest_cube_level(int(c >> 4 & 15)),
                  b = nearest_cube_level(int(c & 15));
        EXPECT_EQ(host_color_table[c], uint32_t((r * 6 + g) * 6 + b)) << std::hex << c;
    }
}

TEST(HostColors, BlackAndWhiteDithering) {
    allocated.clear();
    dither_setup_grey(1, record_color);
    ASSERT_EQ(allocated.size(), 2u);
    EXPECT_TRUE(allocated[0].r == 0 && allocated[0].g == 0 && allocated[0].b == 0);
    EXPECT_TRUE(allocated[1].r == 15 && allocated[1].g == 15 && allocated[1].b == 15);
    // A row keeps its colour numbers until it is dithered, since the pixel depends on the position
    // as well as the colour.
    EXPECT_EQ(host_color_table[0x5A3], 0x5A3u) << "the table holds the colour numbers";
    // 0x981 has luminance 128 of 256: white at matrix values 0 to 7, black at 8 to 15.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(dither_table[y][x][0x981], dither_matrix[y][x] < 8 ? 1 : 0)
                << "phase " << y << "," << x;
            // Full white and full black must not pick up any pattern, whatever the matrix value.
            EXPECT_EQ(dither_table[y][x][0xFFF], 1);
            EXPECT_EQ(dither_table[y][x][0x000], 0);
        }
}

TEST(HostColors, ColourDitheringLevelsFor16And256Colours) {
    struct level_case {
        int bits;
        size_t colours;
        allocation second, last;
    };
    // The counts are the products of the levels: 2 * 3 * 2 = 12 and 6 * 7 * 6 = 252. Blue runs
    // fastest, so the second colour is one blue step above black: 15 with two levels, 3 with six.
    const level_case cases[] = {
        {4, 12, {0, 0, 15}, {15, 15, 15}},  // red 2, green 3, blue 2
        {8, 252, {0, 0, 3}, {15, 15, 15}},  // 6, 7, 6
    };
    for (const level_case& c : cases) {
        allocated.clear();
        dither_setup_color(c.bits, record_color);
        ASSERT_EQ(allocated.size(), c.colours) << c.bits << " bits";
        EXPECT_EQ(size_t(dither_color_count(c.bits)), c.colours);
        EXPECT_TRUE(allocated[1].r == c.second.r && allocated[1].g == c.second.g &&
                    allocated[1].b == c.second.b);
        EXPECT_TRUE(allocated.back().r == 15 && allocated.back().g == 15 &&
                    allocated.back().b == 15);
        // A colour on the levels is the same at every phase.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // Black is allocated first and white last, so their pixels are 0 and the count
                // less one.
                EXPECT_EQ(dither_table[y][x][0xFFF], c.colours - 1);
                EXPECT_EQ(dither_table[y][x][0x000], 0);
            }
    }
    // 16 colours: green 8 (level 1 at 7, remainder 1) rises to level 2 only at matrix 0.
    allocated.clear();
    dither_setup_color(4, record_color);
    // The pixel is (red * 3 + green) * 2 + blue, so a green level counts 2.
    EXPECT_EQ(dither_table[0][0][0x080], 2 * 2) << "green level 2";
    EXPECT_EQ(dither_table[0][1][0x080], 1 * 2) << "green level 1";
}

TEST(HostColors, DitherLinePacksAnyPixelCountInEitherBitOrder) {
    allocated.clear();
    dither_setup_grey(1, record_color);
    // White, black, white... with garbage above the 12 bits of a colour.
    const uint16_t row[11] = {0xFFFF, 0x0000, 0xFFFF, 0xF000, 0x0FFF, 0x0FFF,
                              0x0FFF, 0x0FFF, 0x0FFF, 0x0000, 0xFFFF};
    struct pack_case {
        int count;
        bool lsb_first;
        uint8_t bytes[2];
    };
    // The first eight pixels are 10101111, which is 0xAF with the first pixel in the top bit and
    // 0xF5 with it in the lowest. The last three of 11 are 101: 0xA0 or 0x05, with the other five
    // bits of that byte kept from the buffer.
    const pack_case cases[] = {
        {1, false, {0x80 | 0x7F, 0xFF}},  // one pixel: the rest of the byte kept (0xFF)
        {3, false, {0xA0 | 0x1F, 0xFF}},  {8, false, {0xAF, 0xFF}},
        {11, false, {0xAF, 0xA0 | 0x1F}}, {3, true, {0x05 | 0xF8, 0xFF}},
        {11, true, {0xF5, 0x05 | 0xF8}},
    };
    for (const pack_case& c : cases) {
        // Set bits in the first two bytes show whether unused bits are kept; the third byte
        // catches a write past the longest row.
        uint8_t out[3] = {0xFF, 0xFF, 0xEE};
        dither_line(out, row, 0, 0, c.count, 1, c.lsb_first);
        EXPECT_EQ(out[0], c.bytes[0]) << c.count << (c.lsb_first ? " lsb" : " msb");
        EXPECT_EQ(out[1], c.bytes[1]) << c.count << (c.lsb_first ? " lsb" : " msb");
        EXPECT_EQ(out[2], 0xEE) << "nothing past the row";
    }
    // 4 bits: two pixels a byte.
    allocated.clear();
    dither_setup_color(4, record_color);
    const uint16_t colours[3] = {0xFFF, 0x00F, 0xF00};  // pixels 11, 1, 6
    // The third pixel fills only half of the second byte, so the E is placed in the other half,
    // where it must survive: the low one for msb first, the high one for lsb first.
    uint8_t msb[2] = {0, 0x0E}, lsb[2] = {0, 0xE0};
    dither_line(msb, colours, 0, 0, 3, 4, false);
    EXPECT_EQ(msb[0], 0xB1);
    EXPECT_EQ(msb[1], 0x6E);
    dither_line(lsb, colours, 0, 0, 3, 4, true);
    EXPECT_EQ(lsb[0], 0x1B);
    EXPECT_EQ(lsb[1], 0xE6);
    // 8 bits: one pixel a byte, the column phase from x0.
    allocated.clear();
    dither_setup_grey(1, record_color);
    uint16_t grey[5] = {0x981, 0x981, 0x981, 0x981, 0x981};
    uint8_t bytes[5];
    dither_line(bytes, grey, 1, 2, 5, 8, false);
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(bytes[j], dither_matrix[2][(1 + j) & 3] < 8 ? 1 : 0) << "pixel " << j;
}

TEST(HostColors, ChangedSpanOfARowInThePixelsOwnWidth) {
    struct span_case {
        const char* what;
        int pixel_bytes, width;
        std::vector<int> changed_bytes;  // byte offsets that differ
        bool differs;
        int first, last;
    };
    // The span is in pixels, so a byte offset is divided by the pixel size: with 3-byte pixels,
    // bytes 5 and 12 belong to pixels 1 and 4. Both ends are inclusive.
    const span_case cases[] = {
        {"equal rows", 2, 8, {}, false, 0, 0},
        {"only the last pixel", 2, 8, {15}, true, 7, 7},
        {"first and last", 4, 5, {0, 19}, true, 0, 4},
        {"the middle byte of a 3-byte pixel", 3, 6, {7}, true, 2, 2},
        {"two 3-byte pixels", 3, 6, {5, 12}, true, 1, 4},
        {"1-byte pixels", 1, 9, {3, 4}, true, 3, 4},
    };
    for (const span_case& c : cases) {
        std::vector<uint8_t> p(size_t(c.width * c.pixel_bytes), 0x55), q = p;
        // Flipping a single bit makes the smallest possible difference, in just the listed bytes.
        for (int b : c.changed_bytes) q[size_t(b)] ^= 1;
        int first = -1, last = -1;
        EXPECT_EQ(row_changed_span(p.data(), q.data(), c.width, c.pixel_bytes, &first, &last),
                  c.differs)
            << c.what;
        // For equal rows only the false answer is checked, so callers should not rely on the span
        // then.
        if (c.differs) {
            EXPECT_EQ(first, c.first) << c.what;
            EXPECT_EQ(last, c.last) << c.what;
        }
    }
}

TEST(HostAnswers, CompareAndCopy) {
    uint8_t dst[4] = {1, 2, 3, 4};
    const uint8_t same[4] = {1, 2, 3, 4}, other[4] = {1, 2, 9, 4};
    EXPECT_EQ(compare_and_copy(dst, same, 4), 0);
    EXPECT_EQ(std::memcmp(dst, same, 4), 0);
    // The sign is that of the old contents against the new: 3 is less than 9 at the third byte, so
    // it is negative. The comparison must therefore come before the copy.
    EXPECT_LT(compare_and_copy(dst, other, 4), 0);
    EXPECT_EQ(std::memcmp(dst, other, 4), 0) << "copied";
    // The buffer still holds the 9 here, so 0 shows that a length of 0 compares nothing.
    EXPECT_EQ(compare_and_copy(dst, same, 0), 0);
    EXPECT_EQ(mouse_pointer_absolute(), 1);
}

}  // namespace
