// Sprites drawn into the headless picture: DMA sprites at their positions and lines, each
// line with its own data, attached pairs, sprite and playfield priorities, collisions in
// CLXDAT under each CLXCON setting, the fetch decision that leaves the last sprites
// without DMA, sprites on lines without bitplanes, manual sprites and moving sprites.
#include <random>
#include <string>
#include <vector>

#include "chipset/sprites.h"
#include "tests/support/display_setup.h"

using namespace display_test;

namespace {

constexpr uint32_t list_base = 0x30000;  // sprite n's list at list_base + n * list_step
constexpr uint32_t list_step = 0x400;

const std::vector<uint16_t> palette = {0x000, 0xF00, 0x0F0, 0x00F, 0xFF0, 0xF0F, 0x0FF, 0x888,
                                       0x111, 0x222, 0x333, 0x444, 0x555, 0x666, 0x777, 0x999,
                                       0xAAA, 0xBBB, 0xCCC, 0xDDD, 0xEEE, 0x123, 0x234, 0x345,
                                       0x456, 0x567, 0x678, 0x789, 0x89A, 0x9AB, 0xABC, 0xBCD};

void put_words(uint32_t addr, const std::vector<uint16_t>& words) {
    for (size_t i = 0; i < words.size(); i++) chipmem_bank.wput(addr + 2 * uint32_t(i), words[i]);
}

// A sprite's control words for lines start to stop - 1 at sprite coordinate hstart.
uint16_t pos_word(int start, int hstart) {
    return uint16_t(((start & 0xFF) << 8) | ((hstart >> 1) & 0xFF));
}
uint16_t ctl_word(int start, int stop, int hstart, bool attach = false) {
    return uint16_t(((stop & 0xFF) << 8) | (attach ? 0x80 : 0) | ((start >> 8) & 1) << 2 |
                    ((stop >> 8) & 1) << 1 | (hstart & 1));
}
// One appearance: control words and the same DATA/DATB on every line.
std::vector<uint16_t> appearance(int start, int stop, int hstart, uint16_t data, uint16_t datb,
                                 bool attach = false) {
    std::vector<uint16_t> w = {pos_word(start, hstart), ctl_word(start, stop, hstart, attach)};
    for (int l = start; l < stop; l++) {
        w.push_back(data);
        w.push_back(datb);
    }
    return w;
}
std::vector<uint16_t> ended(std::vector<uint16_t> w) {
    w.push_back(0);
    w.push_back(0);
    return w;
}

class Sprites : public DisplayTest {
protected:
    // Lores setting with the window at the left edge (column = sprite coordinate - 128 on
    // this screen) and the first shown line 21 (row = line - 21).
    void start_screen(const picture_config& p = {320, 256, "lx"}, uint16_t bplcon0 = 0x1200) {
        start(p);
        screen(bplcon0);
        colours(palette);
        line_pixels({});
        reg(0x096, SETCLR | DMA_SPRITE);
    }
    // Frames with the plane pointers and the pointers of the listed sprites set in each
    // vertical blank.
    void sprite_frames(int n, const std::vector<int>& used, uint32_t low_bits = 0) {
        for (int i = 0; i < n; i++) {
            pointers();
            for (int s : used) {
                const uint32_t a = list_base + uint32_t(s) * list_step + low_bits;
                reg(0x120 + 4 * uint32_t(s), uint16_t(a >> 16));
                reg(0x122 + 4 * uint32_t(s), uint16_t(a));
            }
            next_frame();
        }
    }
    static void list(int sprite, const std::vector<uint16_t>& words) {
        put_words(list_base + uint32_t(sprite) * list_step, words);
    }
    static uint32_t colour(int n) { return rgb(palette[size_t(n)]); }
};

TEST_F(Sprites, DmaSpriteShowsAtItsPositionOnItsLinesWithEachLinesData) {
    // POS 0x2C40, CTL 0x3A00: lines 0x2C to 0x39, output x 72 with the lores setting
    // (column 0 here), 144 at full resolution (column 136 at a width of 800). Line i of
    // the sprite shows pixel i alone; a pointer with bit 0 set still reads whole words.
    struct Case {
        const char* what;
        picture_config picture;
        int column, pixel_width;
        uint32_t low_bits;
    };
    const Case cases[] = {
        {"lores setting", {320, 256, "lx"}, 0, 1, 0},
        {"full resolution, 800 wide", {800, 256, ""}, 136, 2, 0},
        {"odd pointer", {320, 256, "lx"}, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_screen(c.picture);
        std::vector<uint16_t> w = {0x2C40, 0x3A00};
        for (int i = 0; i < 14; i++) {
            w.push_back(uint16_t(0x8000 >> i));
            w.push_back(0);
        }
        list(0, ended(w));
        sprite_frames(3, {0}, c.low_bits);
        for (int line = 0x2A; line <= 0x3B; line++) {
            const int row = line - 21;
            std::string shown;
            for (int p = 0; p < 18; p++) {
                const int x = c.column + (p - 1) * c.pixel_width;
                bool on = headless_pixel_rgb(x, row) == colour(17);
                for (int k = 1; k < c.pixel_width; k++)
                    EXPECT_EQ(headless_pixel_rgb(x + k, row) == colour(17), on);
                shown += on ? '#' : '.';
            }
            std::string expected(18, '.');
            if (line >= 0x2C && line <= 0x39) expected[size_t(line - 0x2C + 1)] = '#';
            EXPECT_EQ(shown, expected) << "line " << std::hex << line;
        }
        TearDown();
    }
}

TEST_F(Sprites, StartAndStopLinesTakeTheirNinthBitsFromCtl) {
    struct Case {
        int start, stop;
    };
    for (const Case c : {Case{0x108, 0x10C}, Case{0xF0, 0x104}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.start << "-" << c.stop);
        start_screen();
        list(0, ended(appearance(c.start, c.stop, 0x100, 0xFFFF, 0)));
        sprite_frames(3, {0});
        for (int line = c.start - 2; line < c.stop + 2; line++)
            EXPECT_EQ(headless_pixel_rgb(0x100 - 128, line - 21),
                      line >= c.start && line < c.stop ? colour(17) : 0u)
                << "line " << std::hex << line;
        if (c.start > 0xFF) {
            EXPECT_EQ(headless_pixel_rgb(0x100 - 128, (c.start & 0xFF) - 21), 0u);
        }
        TearDown();
    }
}

TEST_F(Sprites, AttachedPairIsOneSixteenColourSprite) {
    // Pixel p of the pair holds the value p: sprite 3 gives bits 3-2, sprite 2 bits 1-0.
    auto bits = [](int shift) {
        uint16_t w = 0;
        for (int p = 0; p < 16; p++) w = uint16_t(w | (((p >> shift) & 1) << (15 - p)));
        return w;
    };
    // Sprite 1, four pixels to the left with its pixels 4-7 set, covers pixels 0-3 of
    // the pair, both halves.
    struct Case {
        const char* what;
        bool attach, sprite1;
    };
    for (const Case c : {Case{"attached", true, false}, Case{"not attached", false, false},
                         Case{"attached, partly under sprite 1", true, true}}) {
        SCOPED_TRACE(c.what);
        const bool attach = c.attach;
        start_screen();
        list(2, ended(appearance(0x50, 0x52, 0x100, bits(0), bits(1))));
        list(3, ended(appearance(0x50, 0x52, 0x100, bits(2), bits(3), attach)));
        list(1, ended(appearance(0x50, 0x52, 0x100 - 4, c.sprite1 ? 0x0F00 : 0, 0)));
        sprite_frames(3, {1, 2, 3});
        const int column = 0x100 - 128, row = 0x50 - 21;
        for (int p = 0; p < 16; p++) {
            uint32_t expected;
            if (c.sprite1 && p < 4) expected = colour(17);
            else if (attach) expected = p ? colour(16 + p) : colour(0);
            else if (p & 3) expected = colour(20 + (p & 3));  // sprite 2 before sprite 3
            else expected = (p >> 2) ? colour(20 + (p >> 2)) : colour(0);
            EXPECT_EQ(headless_pixel_rgb(column + p, row), expected) << "pixel " << p;
            EXPECT_EQ(headless_pixel_rgb(column + p, row + 1), expected) << "pixel " << p;
        }
        TearDown();
    }
}

TEST_F(Sprites, OverlappingOddSpritesCollideOnlyWhenBothAreEnabled) {
    // Sprite 1 has pixels 0-7, sprite 3 pixels 4-11 at the same place: sprite 1 wins on
    // 4-7, and CLXDAT bit 9 (group 0 against group 1) depends on ENSP1 and ENSP3; even
    // sprites always take part. Until CLXCON is written every sprite does.
    struct Case {
        const char* what;
        int clxcon;  // -1: not written
        int first, second;
        uint16_t second_data;
        uint16_t expected;
    };
    const Case cases[] = {
        {"CLXCON never written", -1, 1, 3, 0x0FF0, 0x0200},
        {"neither enabled", 0x0000, 1, 3, 0x0FF0, 0},
        {"ENSP1 only", 0x1000, 1, 3, 0x0FF0, 0},
        {"ENSP3 only", 0x2000, 1, 3, 0x0FF0, 0},
        {"ENSP1 and ENSP3", 0x3000, 1, 3, 0x0FF0, 0x0200},
        {"side by side", 0x3000, 1, 3, 0x00FF, 0},
        {"even sprites 0 and 4 without any enable", 0x0000, 0, 4, 0x0FF0, 0x0400},
        {"sprites 5 and 7 with ENSP5 and ENSP7", 0xC000, 5, 7, 0x0FF0, 0x4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_screen();
        current_settings.speed_test = 1;
        if (c.clxcon >= 0) reg(0x098, uint16_t(c.clxcon));
        list(c.first, ended(appearance(0x60, 0x64, 0x100, 0xFF00, 0)));
        list(c.second, ended(appearance(0x60, 0x64, 0x100, c.second_data, 0)));
        sprite_frames(3, {c.first, c.second});
        EXPECT_EQ(custom_wget(0xDFF00E), c.expected);
        EXPECT_EQ(custom_wget(0xDFF00E), 0) << "reading clears it";
        sprite_frames(1, {c.first, c.second});
        EXPECT_EQ(custom_wget(0xDFF00E), c.expected) << "every redrawn frame finds it again";
        const int column = 0x100 - 128, row = 0x60 - 21;
        const int first_colour = 17 + 4 * (c.first / 2), second_colour = 17 + 4 * (c.second / 2);
        for (int p = 0; p < 16; p++) {
            const bool a = p < 8, b = (c.second_data >> (15 - p)) & 1;
            const uint32_t expected = a ? colour(first_colour) : b ? colour(second_colour) : 0;
            EXPECT_EQ(headless_pixel_rgb(column + p, row), expected) << "pixel " << p;
        }
        TearDown();
    }
}

TEST_F(Sprites, CollisionsAreFoundOnlyOnRedrawnRows) {
    start_screen();
    list(1, ended(appearance(0x60, 0x64, 0x100, 0xFF00, 0)));
    list(3, ended(appearance(0x60, 0x64, 0x100, 0x0FF0, 0)));
    sprite_frames(3, {1, 3});
    custom_wget(0xDFF00E);
    sprite_frames(1, {1, 3});
    EXPECT_EQ(custom_wget(0xDFF00E), 0) << "an unchanged picture draws no row";
}

TEST_F(Sprites, PlayfieldPriorityBySpriteAndBplcon2) {
    // Pixels 0-7 under the sprite hold playfield colour pf (0 elsewhere); the sprite has
    // all 16 pixels. Single playfield: PF2P orders the playfield against the sprite pairs.
    // Dual playfield: plane 1 is playfield 1, plane 2 playfield 2 (colour 9).
    struct Case {
        const char* what;
        uint16_t bplcon0, bplcon2;
        int sprite;
        uint8_t pf;
        bool sprite_in_front;
        uint16_t pf_colour;
    };
    const Case cases[] = {
        {"single, PF2P 0: playfield before sprite 0", 0x1200, 0x00, 0, 1, false, 0xF00},
        {"single, PF2P 1: sprite 0 in front", 0x1200, 0x08, 0, 1, true, 0xF00},
        {"single, PF2P 1: sprite 2 behind", 0x1200, 0x08, 2, 1, false, 0xF00},
        {"single, PF2P 3: sprite 5 in front", 0x1200, 0x18, 5, 1, true, 0xF00},
        {"single, PF2P 3: sprite 6 behind", 0x1200, 0x18, 6, 1, false, 0xF00},
        {"single, PF2P 4: sprite 7 in front", 0x1200, 0x20, 7, 1, true, 0xF00},
        {"dual, PF1P 0: playfield 1 before sprite 0", 0x2600, 0x20, 0, 1, false, 0xF00},
        {"dual, PF2P 4: sprite 0 before playfield 2", 0x2600, 0x20, 0, 2, true, 0x222},
        {"dual, PF1P 4: sprite 0 before playfield 1", 0x2600, 0x04, 0, 1, true, 0xF00},
        {"dual, PF2P 0: playfield 2 before sprite 0", 0x2600, 0x04, 0, 2, false, 0x222},
        {"dual, PF1P 2: sprite 4 behind playfield 1", 0x2600, 0x22, 4, 1, false, 0xF00},
        {"dual, PF1P 2: sprite 3 before playfield 1", 0x2600, 0x22, 3, 1, true, 0xF00},
        {"dual, both 4: sprite 6 before playfield 2", 0x2600, 0x24, 6, 2, true, 0x222},
        {"HAM, PF2P 0: playfield before sprite 0", 0x6A00, 0x00, 0, 1, false, 0xF00},
        {"HAM, PF2P 4: sprite 2 in front", 0x6A00, 0x20, 2, 1, true, 0xF00},
        {"extra half-brite, PF2P 1: sprite 0 in front", 0x6200, 0x08, 0, 33, true, 0x700},
        {"extra half-brite, PF2P 0: playfield before sprite 1", 0x6200, 0x00, 1, 33, false, 0x700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_screen({320, 256, "lx"}, c.bplcon0);
        reg(0x104, c.bplcon2);
        std::vector<uint8_t> pixels(48, 0);
        for (int p = 32; p < 40; p++) pixels[size_t(p)] = c.pf;
        line_pixels(pixels);
        list(c.sprite, ended(appearance(0x60, 0x62, 128 + 32, 0xFFFF, 0)));
        sprite_frames(3, {c.sprite});
        const uint32_t sprite_colour = colour(17 + 4 * (c.sprite / 2));
        for (int p = 0; p < 16; p++) {
            const uint32_t expected = p < 8 && !c.sprite_in_front ? rgb(c.pf_colour)
                                                                  : sprite_colour;
            EXPECT_EQ(headless_pixel_rgb(32 + p, 0x60 - 21), expected) << "pixel " << p;
        }
        TearDown();
    }
}

TEST_F(Sprites, LinesWithoutBitplanesShowNoSprite) {
    // The sprite spans lines 0x28-0x2F; the window opens at 0x2C. Without bitplane DMA no
    // line shows it.
    for (bool planes : {true, false}) {
        SCOPED_TRACE(planes ? "bitplane DMA on" : "bitplane DMA off");
        start_screen();
        current_settings.speed_test = 1;
        if (!planes) reg(0x096, DMA_BITPLANE);
        list(1, ended(appearance(0x28, 0x30, 0x100, 0xFFFF, 0)));
        list(3, ended(appearance(0x28, 0x30, 0x100, 0xFFFF, 0)));
        sprite_frames(3, {1, 3});
        for (int line = 0x27; line <= 0x30; line++) {
            const bool shown = planes && line >= 0x2C && line < 0x30;
            EXPECT_EQ(headless_pixel_rgb(0x100 - 128, line - 21), shown ? colour(17) : 0)
                << "line " << std::hex << line;
        }
        EXPECT_EQ(custom_wget(0xDFF00E), planes ? 0x0200 : 0) << "collisions only where shown";
        TearDown();
    }
}

TEST_F(Sprites, EarlyFetchDecisionLeavesTheLastSpritesWithoutDma) {
    // A display register written at cycle 44 on the sprites' start line takes the line's
    // decision there: sprite 5's slot (44) has passed, sprite 6's (48) has not, so sprite
    // 6 misses its start line and stays waiting for the rest of the frame.
    struct Case {
        const char* what;
        int write_at;  // -1: no write
        bool sixth_shown;
    };
    for (const Case c : {Case{"write at 44", 44, false}, Case{"write at 52", 52, true},
                         Case{"no write", -1, true}}) {
        SCOPED_TRACE(c.what);
        start_screen();
        reg(0x092, 0x2C);
        list(5, ended(appearance(0x60, 0x64, 0x100, 0xFFFF, 0)));
        list(6, ended(appearance(0x60, 0x64, 0x140, 0xFFFF, 0)));
        for (int f = 0; f < 3; f++) {
            pointers();
            for (int s : {5, 6}) {
                const uint32_t a = list_base + uint32_t(s) * list_step;
                reg(0x120 + 4 * uint32_t(s), uint16_t(a >> 16));
                reg(0x122 + 4 * uint32_t(s), uint16_t(a));
            }
            if (c.write_at >= 0) {
                run_to(0x60, c.write_at);
                reg(0x104, f & 1 ? 0x24 : 0x64);
            }
            next_frame();
        }
        for (int line = 0x60; line < 0x64; line++) {
            EXPECT_EQ(headless_pixel_rgb(0x100 - 128, line - 21), colour(25));
            EXPECT_EQ(headless_pixel_rgb(0x140 - 128, line - 21), c.sixth_shown ? colour(29) : 0);
        }
        TearDown();
    }
}

TEST_F(Sprites, ZeroControlWordsEndTheListUntilThePointerIsWritten) {
    // Two appearances, the end of the list, then words that would be a third.
    start_screen();
    std::vector<uint16_t> w = appearance(0x40, 0x42, 0x100, 0xF000, 0);
    for (uint16_t v : appearance(0x50, 0x52, 0x120, 0x0F00, 0)) w.push_back(v);
    w = ended(w);
    for (uint16_t v : appearance(0x60, 0x62, 0x140, 0x00F0, 0)) w.push_back(v);
    list(4, w);
    sprite_frames(3, {4});
    EXPECT_EQ(headless_pixel_rgb(0x100 - 128, 0x40 - 21), colour(25));
    EXPECT_EQ(headless_pixel_rgb(0x120 - 128 + 4, 0x51 - 21), colour(25));
    EXPECT_EQ(headless_pixel_rgb(0x140 - 128 + 8, 0x60 - 21), 0u);
}

TEST_F(Sprites, ManualSpriteShowsOnEveryFetchingLine) {
    start_screen();
    reg(0x096, DMA_SPRITE);
    reg(0x150, pos_word(0, 0x100));  // sprite 2
    reg(0x152, 0);
    reg(0x156, 0xFFFF);
    reg(0x154, 0xF0F0);
    sprite_frames(3, {});
    for (int line : {0x2C, 0x80, 0x110})
        for (int p = 0; p < 16; p++)
            EXPECT_EQ(headless_pixel_rgb(0x100 - 128 + p, line - 21),
                      (p / 4) % 2 == 0 ? colour(23) : colour(22))
                << "line " << std::hex << line << " pixel " << std::dec << p;
    EXPECT_EQ(headless_pixel_rgb(0x100 - 128, 0x2B - 21), 0u) << "above the window";
}

TEST_F(Sprites, SpriteMovedRightWithinALineShowsBothCopiesWhole) {
    // A manual sprite at output x 100 (column 28) is moved to 108 when the beam is at 102:
    // the line shows 16 pixels from 100 and 16 from 108, the overlap included.
    start_screen();
    reg(0x096, DMA_SPRITE);
    for (int f = 0; f < 3; f++) {
        reg(0x140, pos_word(0, 156));
        reg(0x142, ctl_word(0, 0, 156));
        reg(0x146, 0);
        reg(0x144, 0xFFFF);
        run_to(0x80, 79);
        reg(0x140, pos_word(0, 164));
        reg(0x142, ctl_word(0, 0, 164));
        reg(0x146, 0);
        reg(0x144, 0xFFFF);
        run_to(0x81, 0);
        reg(0x140, pos_word(0, 156));
        next_frame();
    }
    for (int c = 26; c < 54; c++)
        EXPECT_EQ(headless_pixel_rgb(c, 0x80 - 21), c >= 28 && c < 52 ? colour(17) : 0u)
            << "column " << c;
}

TEST_F(Sprites, MovingSpriteRedrawsItsRowsAndAStillOneNothing) {
    start_screen();
    list(0, ended(appearance(0x70, 0x72, 0x100, 0x8000, 0)));
    sprite_frames(3, {0});
    for (int f = 1; f < 4; f++) {
        headless_clear_record();
        list(0, ended(appearance(0x70, 0x72, 0x100 + 2 * f, 0x8000, 0)));
        sprite_frames(1, {0});
        EXPECT_EQ(headless_output.rows_put, 2) << "frame " << f;
        EXPECT_EQ(headless_pixel_rgb(128 + 2 * f - 1, 0x71 - 21), 0u) << "frame " << f;
        EXPECT_EQ(headless_pixel_rgb(128 + 2 * f, 0x71 - 21), colour(17)) << "frame " << f;
    }
    headless_clear_record();
    sprite_frames(2, {0});
    EXPECT_EQ(headless_output.rows_put, 0);
}

TEST_F(Sprites, RandomListsAndRegisterWritesStayInsideThePicture) {
    // Sprite lists of random words, sprite and collision registers written at random beam
    // positions, in every playfield mode at both resolutions, every row redrawn: whatever
    // the positions, attachments and priorities, drawing stays in its buffers.
    struct Case {
        picture_config picture;
        uint16_t bplcon0;
    };
    const Case cases[] = {{{320, 256, "lx"}, 0x6A00},
                          {{800, 300, ""}, 0x6600},
                          {{800, 300, "d"}, 0xC200},
                          {{320, 256, "lx"}, 0x6200}};
    std::mt19937 rng(17);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bplcon0);
        start_screen(c.picture, c.bplcon0);
        current_settings.speed_test = 1;
        for (uint32_t a = list_base; a < list_base + 8 * list_step; a += 2)
            chipmem_bank.wput(a, rng() & 0xFFFF);
        for (int f = 0; f < 4; f++) {
            pointers();
            for (int s = 0; s < 8; s++) {
                const uint32_t a = list_base + uint32_t(s) * list_step + (rng() & 0x3F);
                reg(0x120 + 4 * uint32_t(s), uint16_t(a >> 16));
                reg(0x122 + 4 * uint32_t(s), uint16_t(a));
            }
            reg(0x104, uint16_t(rng() & 0x7F));
            for (int at = 30 * 227; at < 300 * 227; at += int(rng() % 200)) {
                run_to(at / 227, at % 227);
                reg(0x120 + 2 * (rng() % 0x30), uint16_t(rng()));  // pointers, POS to DATB
                if (rng() % 8 == 0) reg(0x098, uint16_t(rng()));
                if (rng() % 8 == 0) custom_wget(0xDFF00E);
            }
            next_frame();
        }
        EXPECT_GT(headless_output.rows_put, 0);
        TearDown();
    }
}

}  // namespace
