// Line mode on a 320 by 128 bitmap against lines computed here: the eight octants and the
// axis and diagonal lines, textures, the single-dot rule, the registers a line leaves
// behind, a second line that continues from the first's last pixel, USED clear, and a
// line forced while blitter DMA is off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chipset/blitter.h"
#include "chipset/chipset.h"
#include "chipset/custom.h"
#include "cpu/cpu_regs.h"
#include "core/events.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "tools/test_machine.h"

namespace {

// Checks the blitter's line mode by comparing a line computed in a copy of chip memory with the
// one the custom registers produce. A case goes through draw_reference on the copy, setup_line to
// derive register values, load to write them and run to start the line; expect_same then compares
// memory and expect_after the registers left behind. The copy has to be taken before run, because
// both drawings must start from the same old pixels. Chip memory, registers and settings are
// global, so lines within one test pile up on each other.
constexpr uint32_t R = 0xDFF000;
constexpr uint32_t bitmap = 0x10000;
constexpr int stride = 40, rows = 128;
constexpr uint32_t bitmap_bytes = stride * rows;

// Rounds down where plain division would round towards zero: -1 gives -(16 / 16) = -1 and -17
// gives -(32 / 16) = -2.
int floor_div16(int x) { return x >= 0 ? x / 16 : -((15 - x) / 16); }
// Byte address of the 16-pixel word holding the pixel: (220, 89) gives 0x10000 + 89 * 40 + 2 * 13.
uint32_t word_address(int x, int y) {
    return uint32_t(int(bitmap) + y * stride + 2 * floor_div16(x));
}

struct line_case {
    const char* what;
    int x1, y1, x2, y2;
    uint8_t minterm = 0xCA;
    uint16_t texture = 0xFFFF;
    int bsh = 0;
    bool single = false;
};

// The registers of one line, as a program sets them up for the octant scheme.
struct line_regs {
    uint16_t con0, con1, amod, bmod, size;
    uint32_t apt, pt;
};

// Turns the end points into register values. For (160, 64) to (220, 89), dx = 60 and dy = 25, so x
// is the major axis, e = 100 - 120 = -20, amod = -140, bmod = 100 and the height is 61. The start
// is passed apart from the case so that it can be where an earlier line stopped.
line_regs setup_line(const line_case& c, int from_x, int from_y) {
    const int dx = std::abs(c.x2 - from_x), dy = std::abs(c.y2 - from_y);
    const bool sud = dx >= dy;
    const int dmax = sud ? dx : dy, dmin = sud ? dy : dx;
    // AUL is the direction along the major axis and SUL along the minor one, so x and y swap roles
    // with SUD. A zero distance counts as right or down, matching sx and sy in draw_reference.
    const bool aul = sud ? c.x2 < from_x : c.y2 < from_y;
    const bool sul = sud ? c.y2 < from_y : c.x2 < from_x;
    const int e = 4 * dmin - 2 * dmax;
    line_regs r;
    r.con0 = uint16_t((from_x & 15) << 12 | 0x0B00 | c.minterm);
    // Bit 6 holds the sign of the starting error, since the first minor step is decided before
    // anything has been added to it.
    r.con1 = uint16_t(c.bsh << 12 | (e < 0) << 6 | sud << 4 | sul << 3 | aul << 2 | c.single << 1 |
                      1);
    r.amod = uint16_t(4 * (dmin - dmax));
    r.bmod = uint16_t(4 * dmin);
    // Both end pixels are drawn, hence dmax + 1 rows.
    r.size = uint16_t((dmax + 1) << 6 | 2);
    // Sign-extended to 32 bits because expect_after compares the whole of bltapt. The value is
    // even, so the pointer's cleared bit 0 loses nothing.
    r.apt = uint32_t(e);
    r.pt = word_address(from_x, from_y);
    return r;
}

int bit(uint32_t v, int k) { return int((v >> k) & 1); }

// Draws the line in a copy of memory by Bresenham's rule on pixel coordinates: the
// error term decides the minor step before every major step; the word at each pixel
// gets the minterm of (pixel, texture, old word) bit by bit. Returns the position after
// the last pixel's moves and the final error term.
struct drawn {
    int x, y;
    int32_t error;
    int last_x, last_y;
};
// Changes mem in place and starts at x, y rather than at the case's own start. Coordinates are not
// range-checked, so callers keep lines inside the bitmap; k0 offsets the texture position.
drawn draw_reference(std::vector<uint8_t>& mem, const line_case& c, int x, int y, int k0 = 0) {
    const int dx = std::abs(c.x2 - x), dy = std::abs(c.y2 - y);
    const bool major_x = dx >= dy;
    const int dmax = major_x ? dx : dy, dmin = major_x ? dy : dx;
    const int sx = c.x2 < x ? -1 : 1, sy = c.y2 < y ? -1 : 1;
    int32_t e = 4 * dmin - 2 * dmax;
    bool row_has_dot = false;
    drawn out{};
    for (int k = 0; k <= dmax; k++) {
        const uint32_t at = word_address(x, y);
        const uint16_t old = uint16_t(mem[at] << 8 | mem[at + 1]);
        // A suppressed dot only zeroes the A input: the word still goes through the minterm, which
        // can change it.
        const uint16_t a = (c.single && row_has_dot) ? 0 : uint16_t(0x8000 >> (x & 15));
        // The texture is read downwards from bit BSH and wraps: with BSH 5, pixel 0 takes bit 5
        // and pixel 6 takes bit 15. The second % 16 keeps the index from going negative.
        const int tex = bit(c.texture, ((c.bsh - k - k0) % 16 + 16) % 16);
        uint16_t d = 0;
        // The minterm is a table indexed by 4A + 2B + C. 0xCA keeps the old bit where A is 0 and
        // takes the texture bit where A is 1; 0x4A instead inverts the old bit at texture 1 and
        // clears it at texture 0.
        for (int b = 0; b < 16; b++)
            d |= uint16_t(bit(c.minterm, 4 * bit(a, b) + 2 * tex + bit(old, b)) << b);
        mem[at] = uint8_t(d >> 8);
        mem[at + 1] = uint8_t(d);
        row_has_dot = true;
        out.last_x = x;
        out.last_y = y;
        const int old_y = y;
        // The two increments equal the amod and bmod of setup_line, so the final error can be
        // compared with bltapt.
        if (e >= 0) {
            e += 4 * (dmin - dmax);
            if (major_x) y += sy;
            else x += sx;
        } else {
            e += 4 * dmin;
        }
        if (major_x) x += sx;
        else y += sy;
        if (y != old_y) row_has_dot = false;
    }
    out.x = x;
    out.y = y;
    out.error = e;
    return out;
}

class BlitterLine : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine_config config;
        config.chipset = true;
        config.map = test_map::reuse;
        config.clear_size = 0x20000;
        ASSERT_TRUE(test_machine_reset(config).ok);
        chipset_reset();
        unset_special(~0u);
        current_settings.immediate_blits = 1;
        custom_wput(R + 0x096, 0x7FFF);
        custom_wput(R + 0x096, SETCLR | DMA_MASTER | DMA_BLITTER);
        std::mt19937 rng(7);
        // A fixed seed makes runs repeatable, and about one byte in eight gets random bits, so
        // minterms meet both set and clear old pixels.
        for (uint32_t i = 0; i < bitmap_bytes; i++)
            chipmemory[bitmap + i] = (rng() & 7) == 0 ? uint8_t(rng()) : 0;
    }
    void TearDown() override {
        current_settings.immediate_blits = 0;
        chipset_reset();
    }
    // Covers far more than the bitmap, so a stray write elsewhere in this range also fails
    // expect_same.
    static std::vector<uint8_t> memory() { return {chipmemory, chipmemory + 0x20000}; }
    // BLTCON1 goes before BLTBDAT because the data write shifts by the BSH in force at that
    // moment. With con0 false, BLTCON0 and the C and D pointers are left alone, so the line starts
    // from the state the previous one left.
    static void load(const line_regs& r, const line_case& c, bool con0 = true) {
        if (con0) custom_wput(R + 0x040, r.con0);
        custom_wput(R + 0x042, r.con1);
        custom_wput(R + 0x044, 0xFFFF);
        custom_wput(R + 0x046, 0xFFFF);
        custom_wput(R + 0x074, 0x8000);
        custom_wput(R + 0x072, c.texture);
        custom_wput(R + 0x064, r.amod);
        custom_wput(R + 0x062, r.bmod);
        custom_wput(R + 0x060, stride);
        custom_wput(R + 0x066, stride);
        custom_wput(R + 0x050, r.apt >> 16);
        custom_wput(R + 0x052, r.apt & 0xFFFF);
        if (con0) {
            custom_wput(R + 0x048, r.pt >> 16);
            custom_wput(R + 0x04A, r.pt & 0xFFFF);
            custom_wput(R + 0x054, r.pt >> 16);
            custom_wput(R + 0x056, r.pt & 0xFFFF);
        }
    }
    // The size write starts the line, so load must come first. A failed ASSERT returns only from
    // this helper; the caller still goes on to its comparisons.
    static void run(const line_regs& r) {
        custom_wput(R + 0x058, r.size);
        events_advance(2);
        ASSERT_EQ(blit_busy, 0);
    }
    static void expect_same(const std::vector<uint8_t>& model, const char* what) {
        for (uint32_t i = 0; i < model.size(); i++) {
            if (model[i] != chipmemory[i]) {
                const int off = int(i) - int(bitmap);
                ADD_FAILURE() << what << ": differs at x " << (off % stride) * 8 << ".."
                              << (off % stride) * 8 + 7 << ", y " << off / stride;
                return;
            }
        }
    }
    // The registers stand one step beyond the last pixel. The one-pixel line at (45, 45) ends at
    // (46, 46) with error 0, as its zero error also takes the minor step.
    static void expect_after(const drawn& d, const char* what) {
        EXPECT_EQ(bltcpt, word_address(d.x, d.y)) << what;
        EXPECT_EQ(bltdpt, word_address(d.x, d.y)) << what;
        EXPECT_EQ(blit_line_shift, d.x & 15) << what;
        EXPECT_EQ(bltapt, uint32_t(d.error)) << what;
    }
};

TEST_F(BlitterLine, OctantsTexturesAndSingleDots) {
    const line_case cases[] = {
        {"octant: right, shallow, down", 160, 64, 220, 89},
        {"octant: right, shallow, up", 160, 64, 220, 39},
        {"octant: left, shallow, down", 160, 64, 100, 89},
        {"octant: left, shallow, up", 160, 64, 100, 39},
        {"octant: down, steep, right", 160, 64, 185, 124},
        {"octant: down, steep, left", 160, 64, 135, 124},
        {"octant: up, steep, right", 160, 64, 185, 4},
        {"octant: up, steep, left", 160, 64, 135, 4},
        {"horizontal, across words", 3, 10, 300, 10},
        {"vertical", 77, 2, 77, 120},
        {"diagonal", 10, 10, 110, 110},
        {"one pixel", 45, 45, 45, 45},
        {"texture 0xF0F0 clears where the texture is 0", 20, 100, 250, 70, 0xCA, 0xF0F0, 0},
        {"texture under BSH 5", 30, 5, 200, 60, 0xCA, 0x8421, 5},
        {"XOR with texture", 300, 120, 10, 90, 0x4A, 0xCCCC, 11},
        {"single dots per row, XOR", 20, 20, 180, 60, 0x4A, 0xFFFF, 0, true},
        {"single dots on a steep line", 50, 10, 70, 110, 0x4A, 0xFFFF, 0, true},
        {"a minterm that changes the other bits too", 40, 40, 90, 60, 0x1B, 0xA5A5, 3},
    };
    for (const line_case& c : cases) {
        std::vector<uint8_t> model = memory();
        const drawn d = draw_reference(model, c, c.x1, c.y1);
        // Guards the reference itself: it must end on the requested pixel before it can judge the
        // blitter.
        ASSERT_EQ(d.last_x, c.x2) << c.what;
        ASSERT_EQ(d.last_y, c.y2) << c.what;
        const line_regs r = setup_line(c, c.x1, c.y1);
        load(r, c);
        run(r);
        expect_same(model, c.what);
        expect_after(d, c.what);
        EXPECT_EQ(blit_info.vblitsize, 0) << c.what;
    }
}

// Random lines in every direction and length, with random textures and minterms.
TEST_F(BlitterLine, RandomLines) {
    std::mt19937 rng(99);
    auto range = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 300; i++) {
        // The margin of one pixel leaves room for the step after the last pixel, which can reach x
        // 0 or 319 and y 0 or 127.
        line_case c{"random",        range(1, 318), range(1, 126),
                    range(1, 318),   range(1, 126), uint8_t(range(0, 255)),
                    uint16_t(rng()), range(0, 15),  range(0, 3) == 0};
        std::vector<uint8_t> model = memory();
        const drawn d = draw_reference(model, c, c.x1, c.y1);
        const line_regs r = setup_line(c, c.x1, c.y1);
        load(r, c);
        run(r);
        const std::string what = "line " + std::to_string(i);
        expect_same(model, what.c_str());
        expect_after(d, what.c_str());
        if (HasFailure()) break;
    }
}

// A second line without a BLTCON0 write starts at the pixel where the first ended: C, D
// and the pixel position carry over.
TEST_F(BlitterLine, SecondLineContinuesFromTheFirst) {
    const line_case first{"first", 10, 10, 60, 30};
    std::vector<uint8_t> model = memory();
    const drawn d1 = draw_reference(model, first, first.x1, first.y1);
    const line_regs r1 = setup_line(first, first.x1, first.y1);
    load(r1, first);
    run(r1);
    // The first line ends its moves at (61, 30), so this one runs to (101, 100) with shift 13.
    // BLTCON0 still holds the first line's start shift, 10, so the result is right only if the
    // carried position is used.
    const line_case second{"second", d1.x, d1.y, d1.x + 40, d1.y + 70};
    const drawn d2 = draw_reference(model, second, d1.x, d1.y, 0);
    const line_regs r2 = setup_line(second, d1.x, d1.y);
    load(r2, second, false);
    run(r2);
    expect_same(model, "two lines");
    expect_after(d2, "after the second line");
}

// USED clear: a line still writes D. With blitter DMA off a forced line moves the
// registers as if drawn and changes no memory.
TEST_F(BlitterLine, UsedClearAndDmaOff) {
    const line_case c{"line", 100, 20, 20, 50};
    {
        std::vector<uint8_t> model = memory();
        const drawn d = draw_reference(model, c, c.x1, c.y1);
        line_regs r = setup_line(c, c.x1, c.y1);
        r.con0 &= uint16_t(~BC0_USED);
        load(r, c);
        run(r);
        expect_same(model, "USED clear");
        expect_after(d, "USED clear");
    }
    {
        std::vector<uint8_t> model = memory();
        // The reference draws into scratch just to get the final registers; model stays untouched
        // for the memory comparison.
        std::vector<uint8_t> scratch = model;
        const drawn d = draw_reference(scratch, c, c.x1, c.y1);
        const line_regs r = setup_line(c, c.x1, c.y1);
        load(r, c);
        // Without SETCLR this write clears the blitter's DMA bit.
        custom_wput(R + 0x096, DMA_BLITTER);
        custom_wput(R + 0x058, r.size);
        events_advance(50);
        EXPECT_EQ(blit_busy, 1) << "waits for DMA";
        // Writes the value already there, so only the forcing has an effect.
        custom_wput(R + 0x042, r.con1);  // forces the line
        EXPECT_EQ(blit_busy, 0);
        expect_same(model, "DMA off");
        expect_after(d, "DMA off");
    }
}

// A line whose BLTSIZE width is not 2 logs it and is drawn all the same.
TEST_F(BlitterLine, OddWidthIsLoggedAndDrawn) {
    const line_case c{"width 1", 5, 5, 50, 9};
    std::vector<uint8_t> model = memory();
    draw_reference(model, c, c.x1, c.y1);
    line_regs r = setup_line(c, c.x1, c.y1);
    // Replaces the width field alone; the 46 rows that set the line's length stay.
    r.size = uint16_t((r.size & ~63) | 1);
    load(r, c);
    testing::internal::CaptureStderr();
    run(r);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("weird hblitsize in linemode: 1\n"), std::string::npos) << err;
    expect_same(model, "width 1");
}

}  // namespace
