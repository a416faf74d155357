// The drawing calls against a pixel-by-pixel model: card memory is filled with known bytes,
// the model draws into a copy, and the whole of card memory, the answer and the messages are
// compared.
#include <random>

#include "tests/support/rtg_card_setup.h"

using namespace rtg_test;

namespace {

// Tests put a RenderInfo and sometimes a second record into memory, load their addresses and the
// rectangle into a regs, and issue the call. They then apply the expected effect to the model's
// copy and compare the whole card, so a stray write outside the rectangle fails too. Card memory
// is 1 MB here, and the refusal tests work out their addresses from this size.
constexpr uint32_t size = 0x100000;
// Fixed addresses for the test structures. The records lie 0x20 or more bytes apart, and the
// pattern words at bits start well clear of them.
constexpr uint32_t ri = 0x1000, ri2 = 0x1020, rec = 0x1040, bits = 0x2000;

// Bytes per pixel for a format number. Formats outside 1 to 13 give 0, which makes the model's
// pens write nothing; the fill table relies on this for formats 0 and 14.
int bpp_of(uint32_t f) {
    if (f == 1) return 1;
    if (f == 2 || f == 3) return 3;
    if (f >= 4 && f <= 5) return 2;
    if (f >= 6 && f <= 9) return 4;
    if (f >= 10 && f <= 13) return 2;
    return 0;
}

struct model {
    std::vector<uint8_t> m;
    // Stores the low bpp bytes of v, highest first. With v = 0x11223344, two bytes per pixel give
    // 33 44 and three give 22 33 44.
    void pen(int64_t off, int bpp, uint32_t v) {
        for (int k = 0; k < bpp; k++) m[size_t(off + k)] = uint8_t(v >> (8 * (bpp - 1 - k)));
    }
    void xor_pen(int64_t off, int bpp, uint32_t v) {
        for (int k = 0; k < bpp; k++) m[size_t(off + k)] ^= uint8_t(v >> (8 * (bpp - 1 - k)));
    }
};

// Starts each test from the same pseudo-random card contents, since the seed is fixed. A test must
// update want for every successful draw before it calls expect_card, and must leave want alone
// after a refused call, which is how a refusal is shown to have changed nothing.
class PicassoDraw : public testing::Test {
protected:
    model want;
    void SetUp() override {
        setup_card(size);
        std::mt19937 rng(7);
        for (uint32_t i = 0; i < size; i++) card()[i] = uint8_t(rng());
        want.m.assign(card(), card() + size);
    }
    void TearDown() override { detach_card(); }
    void expect_card() {
        // Finds the first mismatch instead of comparing whole vectors, so a failure names one
        // offset that can be traced back to a row and pixel. Reaching size means that all bytes
        // agree.
        size_t diff = 0;
        while (diff < size && card()[diff] == want.m[diff]) diff++;
        EXPECT_EQ(diff, size) << "first difference at card offset 0x" << std::hex << diff;
        EXPECT_EQ(card(size)[0], 0xFF);  // guard tail
    }
};

// ---- Fill --------------------------------------------------------------------------------

struct fill_case {
    uint32_t format;
    uint32_t x, y, w, h;
    // Signed, because rows may run towards lower addresses. The record gets the same 16 bits as an
    // unsigned word.
    int16_t pitch;
    uint8_t mask;
    uint32_t pen;
};

class PicassoFill : public PicassoDraw, public testing::WithParamInterface<fill_case> {};

TEST_P(PicassoFill, MatchesTheModel) {
    const fill_case c = GetParam();
    const int bpp = bpp_of(c.format);
    // A negative pitch starts in the middle of the card, so that the rows above the start still
    // lie inside it.
    const uint32_t target = c.pitch < 0 ? 0x80000 : 0x1000;
    render_info(ri, card_base + target, uint16_t(c.pitch), c.format);
    regs r;
    r.a[1] = ri;
    r.d[0] = c.x;
    r.d[1] = c.y;
    r.d[2] = c.w;
    r.d[3] = c.h;
    r.d[4] = c.pen;
    r.d[5] = c.mask;
    r.d[7] = c.format;
    std::string log;
    // The mask message is looked for in stderr, while the pixel-size message further down is
    // looked for in the call's own output, so stderr is captured separately.
    testing::internal::CaptureStderr();
    const call_result res = call(17, r);
    log = testing::internal::GetCapturedStderr();
    uint32_t answer = 1;
    // A partial mask is obeyed at one byte per pixel. At other sizes the call answers 0 and draws
    // nothing, so want stays as it is. The table has mask 0x0F with format 1 for the first path
    // and with format 5 for the second.
    if (c.mask != 0xFF && bpp != 1) {
        answer = 0;
        EXPECT_NE(log.find("Picasso: mask != 0xFF in truecolor mode!"), std::string::npos);
    } else {
        for (uint32_t i = 0; i < c.h; i++)
            for (uint32_t j = 0; j < c.w; j++) {
                // The widening to 64 bits comes before the multiplication, because an unsigned row
                // number times a negative pitch would wrap. With pitch -128, x and y 1 and 4 bytes
                // per pixel, the first pixel is at 0x80000 - 128 + 4 = 0x7FF84.
                const int64_t off = target + int64_t(c.y + i) * c.pitch + int64_t(c.x + j) * bpp;
                if (c.mask == 0xFF) want.pen(off, bpp, c.pen);
                else
                    want.m[size_t(off)] = uint8_t((c.pen & c.mask) |
                                                  (want.m[size_t(off)] & ~c.mask));
            }
    }
    EXPECT_EQ(res.d0, answer);
    // The message must appear for formats without a pixel size and must be absent for the others.
    // Even then the expected answer is 1, although nothing is drawn.
    EXPECT_EQ(res.out.find("GetBytesPerPixel") != std::string::npos, bpp == 0) << res.out;
    expect_card();
}

// The first loop covers the valid formats and one number on either side of them. Its pen has four
// different bytes, so a wrong byte order or pixel size shows up. The later entries cover masks,
// negative pitch, a single pixel with pitch 0, and empty rectangles.
std::vector<fill_case> fill_cases() {
    std::vector<fill_case> v;
    for (uint32_t f = 0; f <= 14; f++) v.push_back({f, 3, 2, 17, 5, 200, 0xFF, 0x11223344});
    v.push_back({1, 0, 0, 8, 3, 64, 0x0F, 0xA5});
    v.push_back({5, 0, 0, 8, 3, 64, 0x0F, 0xA5});
    v.push_back({9, 1, 1, 16, 16, -128, 0xFF, 0xCAFEBABE});
    v.push_back({1, 1, 1, 16, 16, -20, 0x3C, 0xFF});
    v.push_back({3, 5, 0, 1, 1, 0, 0xFF, 0x123456});
    v.push_back({1, 0, 0, 0, 5, 64, 0xFF, 1});  // zero width
    v.push_back({1, 0, 0, 5, 0, 64, 0xFF, 1});  // zero height
    return v;
}
INSTANTIATE_TEST_SUITE_P(Table, PicassoFill, testing::ValuesIn(fill_cases()));

TEST_F(PicassoDraw, FillAtTheBlockEndIsDrawnOnePastIsRefused) {
    // 16 rows of 16 bytes ending exactly at the last byte of card memory.
    for (uint32_t extra : {0u, 1u}) {
        const uint32_t target = size - 16 * 16 + extra;
        render_info(ri, card_base + target, 16, 1);
        regs r;
        r.a[1] = ri;
        r.d[2] = 16;
        r.d[3] = 16;
        r.d[4] = 0x77;
        r.d[5] = 0xFF;
        r.d[7] = 1;
        // With extra 0 the last byte written is 0xFFFFF. With extra 1 the rectangle needs one byte
        // more than there is, and the whole fill is refused rather than clipped.
        EXPECT_EQ(call(17, r).d0, extra ? 0u : 1u);
        if (!extra)
            for (uint32_t i = 0; i < 256; i++) want.m[target + i] = 0x77;
        // On the second pass want still holds the 0x77 block from the first, so this also proves
        // that the refused fill wrote nothing.
        expect_card();
    }
}

// With pitch -0x100 the rows start at card offsets 0x100, 0 and -0x100. Three rows are refused as
// a whole, while two end exactly at the start of the card and are drawn with pen 0.
TEST_F(PicassoDraw, FillOfRowsBeforeTheBlockIsRefused) {
    render_info(ri, card_base + 0x100, uint16_t(-0x100), 1);
    regs r;
    r.a[1] = ri;
    r.d[2] = 4;
    r.d[3] = 3;  // the third row lies 0x100 bytes before card memory
    r.d[5] = 0xFF;
    r.d[7] = 1;
    EXPECT_EQ(call(17, r).d0, 0u);
    r.d[3] = 2;
    EXPECT_EQ(call(17, r).d0, 1u);
    for (uint32_t i = 0; i < 4; i++) want.m[0x100 + i] = want.m[i] = 0;
    expect_card();
}

TEST_F(PicassoDraw, TargetsInRomOrTheTrapAreaAreRefused) {
    for (uint32_t a : {0xF80000u, 0xF00000u, 0x00900000u}) {
        render_info(ri, a, 16, 1);
        regs r;
        r.a[1] = ri;
        // One pixel is the smallest rectangle that draws anything, so the refusal comes from the
        // address and not from the extent.
        r.d[2] = r.d[3] = 1;
        r.d[5] = 0xFF;
        r.d[7] = 1;
        const call_result res = call(17, r);
        EXPECT_EQ(res.d0, 0u) << std::hex << a;
        EXPECT_EQ(res.out, "ERROR - Invalid RenderInfo memory area...\n");
    }
}

// ---- Copies -------------------------------------------------------------------------------

struct blit_case {
    uint32_t format;
    uint32_t sx, sy, dx, dy, w, h;
    int16_t pitch;
    uint8_t mask;
};

class PicassoBlit : public PicassoDraw, public testing::WithParamInterface<blit_case> {};

// The expected result reads the complete source before it writes anything, which is what an
// overlapping copy has to look like. An in-place copy in one fixed direction would fail some of
// the table's cases.
TEST_P(PicassoBlit, OverlappingCopiesMatchAWholeBufferedCopy) {
    const blit_case c = GetParam();
    const int bpp = bpp_of(c.format);
    const uint32_t target = 0x40000;
    render_info(ri, card_base + target, uint16_t(c.pitch), c.format);
    regs r;
    r.a[1] = ri;
    r.d[0] = c.sx;
    r.d[1] = c.sy;
    r.d[2] = c.dx;
    r.d[3] = c.dy;
    r.d[4] = c.w;
    r.d[5] = c.h;
    r.d[6] = c.mask;
    const call_result res = call(25, r);
    EXPECT_EQ(res.d0, 1u);
    std::vector<uint8_t> buf;
    // want has not been touched since before the call, so it still supplies the original source
    // bytes.
    for (uint32_t i = 0; i < c.h; i++)
        for (uint32_t b = 0; b < c.w * uint32_t(bpp); b++)
            buf.push_back(want.m[size_t(target + int64_t(c.sy + i) * c.pitch + c.sx * bpp + b)]);
    // At more than one byte per pixel the mask is ignored and whole bytes are copied; the call
    // reports this in its output but still answers 1.
    const uint8_t mask = bpp > 1 ? 0xFF : c.mask;
    size_t k = 0;
    for (uint32_t i = 0; i < c.h; i++)
        for (uint32_t b = 0; b < c.w * uint32_t(bpp); b++, k++) {
            uint8_t& d = want.m[size_t(target + int64_t(c.dy + i) * c.pitch + c.dx * bpp + b)];
            // Bits outside the mask keep the destination's value: with mask 0x0F, a destination of
            // 0xA7 and a source of 0x3C give 0xAC.
            d = uint8_t((d & ~mask) | (buf[k] & mask));
        }
    EXPECT_EQ(res.out.find("not obeying BlitRect() mask") != std::string::npos,
              c.mask != 0xFF && bpp > 1);
    expect_card();
}

// The shifts go both ways along rows and columns. Copying one row down from the top would repeat
// row 0 through the whole block. A negative pitch turns the order of addresses round, so the safe
// order cannot be chosen from the row numbers alone.
INSTANTIATE_TEST_SUITE_P(
    Table, PicassoBlit,
    testing::Values(blit_case{1, 0, 0, 0, 1, 20, 10, 64, 0xFF},   // one row down
                    blit_case{1, 0, 1, 0, 0, 20, 10, 64, 0xFF},   // one row up
                    blit_case{1, 0, 0, 1, 0, 20, 10, 64, 0xFF},   // one pixel right
                    blit_case{1, 3, 0, 0, 0, 20, 10, 64, 0xFF},   // left
                    blit_case{9, 0, 0, 1, 1, 7, 9, 64, 0xFF},     // 4 bytes, diagonal
                    blit_case{5, 2, 2, 0, 0, 7, 9, -64, 0xFF},    // negative pitch
                    blit_case{9, 0, 0, 0, 3, 7, 9, -64, 0xFF},    // negative pitch, down
                    blit_case{1, 0, 0, 1, 1, 20, 10, 64, 0x0F},   // masked, overlapping
                    blit_case{1, 1, 1, 0, 0, 20, 10, -64, 0xF0},  // masked, negative pitch
                    blit_case{4, 0, 0, 8, 0, 7, 3, 64, 0x0F},     // mask ignored at 2 bytes
                    blit_case{3, 0, 0, 2, 1, 5, 5, 40, 0xFF},     // 3 bytes
                    blit_case{1, 0, 0, 5, 5, 0, 10, 64, 0xFF}));  // zero width

TEST_F(PicassoDraw, CopyBetweenTwoRecordsOverlappingInMemory) {
    // Two records over the same bytes, one starting a row further on: the copy reads as if
    // the whole source came first.
    render_info(ri, card_base + 0x10000, 32, 1);
    render_info(ri2, card_base + 0x10000 + 32, 32, 1);
    regs r;
    r.a[1] = ri;
    r.a[2] = ri2;
    r.d[4] = 32;
    r.d[5] = 8;
    r.d[6] = 0x0C;
    r.d[7] = 1;
    EXPECT_EQ(call(28, r).d0, 1u);
    // The eight rows of 32 bytes are copied out first, because source and destination overlap by
    // seven rows and a direct forward copy would repeat the first row.
    std::vector<uint8_t> src(want.m.begin() + 0x10000, want.m.begin() + 0x10000 + 256);
    std::copy(src.begin(), src.end(), want.m.begin() + 0x10000 + 32);
    expect_card();
    // The other registers stay as they were, so 0x0A alone causes this refusal, and it must be
    // silent.
    r.d[6] = 0x0A;
    const call_result res = call(28, r);
    EXPECT_EQ(res.d0, 0u);
    EXPECT_EQ(res.out, "");
    expect_card();
    // A destination reaching past card memory: refused, nothing changed.
    render_info(ri2, card_base + size - 32 * 7, 32, 1);
    // Back to the accepted value, so that the range is what refuses the call: eight rows need 256
    // bytes and only 224 are left.
    r.d[6] = 0x0C;
    EXPECT_EQ(call(28, r).d0, 0u);
    expect_card();
}

TEST_F(PicassoDraw, CopyFromChipRamToCard) {
    for (uint32_t i = 0; i < 64; i++) put_byte(0x8000 + i, i * 3);
    render_info(ri, 0x8000, 8, 1);
    // The pitches differ, 8 in the source and 16 on the card, so each side must step by its own.
    // Source byte 10 (row 1, column 2) has the value 30 and lands at card offset 0x112.
    render_info(ri2, card_base + 0x100, 16, 1);
    regs r;
    r.a[1] = ri;
    r.a[2] = ri2;
    r.d[4] = 8;
    r.d[5] = 8;
    r.d[6] = 0x0C;
    r.d[7] = 1;
    EXPECT_EQ(call(28, r).d0, 1u);
    for (uint32_t i = 0; i < 8; i++)
        for (uint32_t j = 0; j < 8; j++) want.m[0x100 + 16 * i + j] = uint8_t((8 * i + j) * 3);
    expect_card();
    // The source's last row past the end of chip RAM: refused.
    render_info(ri, 0x200000 - 8 * 7, 8, 1);
    EXPECT_EQ(call(28, r).d0, 0u);
    expect_card();
}

// ---- Invert -------------------------------------------------------------------------------

struct invert_case {
    uint32_t format;
    // Wider than a byte so that 0x1FF can be passed. Its high bits cause a message, and the low
    // byte is still used as the mask.
    uint32_t mask;
    const char* message;
};
class PicassoInvert : public PicassoDraw, public testing::WithParamInterface<invert_case> {};
TEST_P(PicassoInvert, XorsEveryByte) {
    const invert_case c = GetParam();
    const int bpp = bpp_of(c.format);
    render_info(ri, card_base + 0x2000, 100, c.format);
    regs r;
    r.a[1] = ri;
    r.d[0] = 2;
    r.d[1] = 3;
    r.d[2] = 9;
    r.d[3] = 4;
    r.d[4] = c.mask;
    r.d[7] = c.format;
    const call_result res = call(31, r);
    EXPECT_EQ(res.d0, 1u);
    EXPECT_EQ(res.out, c.message);
    const uint8_t m = bpp > 1 ? 0xFF : uint8_t(c.mask);
    for (int i = 0; i < 4; i++)
        for (int b = 0; b < 9 * bpp; b++) want.m[size_t(0x2000 + (3 + i) * 100 + 2 * bpp + b)] ^= m;
    expect_card();
    // The same call again restores the rectangle.
    call(31, r);
    // XOR with the same value twice cancels out, so the model returns to the starting contents
    // along with the card.
    for (int i = 0; i < 4; i++)
        for (int b = 0; b < 9 * bpp; b++) want.m[size_t(0x2000 + (3 + i) * 100 + 2 * bpp + b)] ^= m;
    expect_card();
}
INSTANTIATE_TEST_SUITE_P(
    Table, PicassoInvert,
    testing::Values(invert_case{1, 0xFF, ""}, invert_case{1, 0x0F, ""},
                    invert_case{1, 0x1FF, "InvertRect: mask has high bits set!\n"},
                    invert_case{4, 0x0F, "InvertRect: not obeying mask 0xf properly with Bpp 2.\n"},
                    invert_case{9, 0xFF, ""}, invert_case{2, 0xFF, ""}));

// ---- Pattern and template ---------------------------------------------------------------

struct bits_case {
    uint32_t format;
    uint32_t x, w, h;
    uint8_t mode;
    uint32_t mask;
    // The pattern test takes the low byte as the size; the template test takes the low 16 bits as
    // a signed row distance. 0xFFF0 is therefore size 240 in one and -16 bytes per row in the
    // other.
    uint32_t size_or_pitch;  // pattern size, or template bytes per row (signed word)
    uint32_t x_offset;
};

// One table serves both the pattern and the template test, so an entry must make sense in both
// readings. The loops cross the draw modes 0 to 6 with pixel sizes of 1, 2, 3 and 4 bytes.
std::vector<bits_case> bits_cases() {
    std::vector<bits_case> v;
    for (uint8_t mode : {0, 1, 2, 3, 4, 5, 6})
        for (uint32_t f : {1u, 4u, 3u, 9u}) v.push_back({f, 3, 20, 9, mode, 0xFF, 2, 4});
    v.push_back({1, 0, 16, 5, 1, 0x0F, 0, 0});
    v.push_back({1, 0, 16, 5, 2, 0x0F, 0, 0});  // COMPLEMENT with a mask: answer 0
    v.push_back({1, 1, 8, 40, 0, 0x1FF, 3, 11});
    v.push_back({4, 0, 15, 4, 5, 0x1FF, 1, 19});
    v.push_back({1, 0, 17, 20, 1, 0xFF, 255, 3});
    v.push_back({1, 0, 17, 20, 0, 0xFF, 16, 16});
    v.push_back({1, 2, 7, 20, 0, 0xFF, 0xFFF0, 5});  // template rows upward
    return v;
}

class PicassoBits : public PicassoDraw, public testing::WithParamInterface<bits_case> {
protected:
    // The source bit and the pixel rule, from the draw-mode description.
    void model_pixel(int64_t off, int bpp, bool b, uint8_t mode, uint8_t mask, uint32_t fg,
                     uint32_t bg) {
        // Bit 2 of the mode swaps set and clear source bits in modes 0 and 1. Mode 2 ignores it in
        // this model, and a mode whose low two bits are 3 draws nothing.
        const bool inv = mode & 4;
        auto put = [&](uint32_t pen) {
            // A mask other than 0xFF reaches this point only at one byte per pixel, so the masked
            // branch can handle a single byte.
            if (mask == 0xFF) want.pen(off, bpp, pen);
            else want.m[size_t(off)] = uint8_t((pen & mask) | (want.m[size_t(off)] & ~mask));
        };
        switch (mode & 3) {
        case 0:
            if (b != inv) put(fg);
            break;
        case 1: put(b != inv ? fg : bg); break;
        case 2:
            // XORs with the foreground pen instead of inverting all bits. No mask is needed, since
            // the callers expect answer 0 for a masked one-byte complement.
            if (b) want.xor_pen(off, bpp, fg);
            break;
        default: break;
        }
    }
};

TEST_P(PicassoBits, PatternMatchesTheModel) {
    const bits_case c = GetParam();
    const int bpp = bpp_of(c.format);
    const uint32_t target = 0x3000, pitch = 300, y = 2;
    const uint32_t psize = c.size_or_pitch & 0xFF;
    // No two of these 64 words are equal, so reading the wrong pattern row gives wrong pixels.
    for (uint32_t i = 0; i < 64; i++) put_word(bits + 2 * i, 0x8000u >> (i % 16) | i * 0x0101);
    render_info(ri, card_base + target, pitch, c.format);
    const uint32_t fg = 0x81C3E7F1, bg = 0x12345678;
    put_l(rec, bits);
    put_w(rec + 4, c.x_offset);
    put_w(rec + 6, 0);
    put_l(rec + 8, fg);
    put_l(rec + 12, bg);
    put_b(rec + 16, psize);
    put_b(rec + 17, c.mode);
    regs r;
    r.a[1] = ri;
    r.a[2] = rec;
    r.d[0] = c.x;
    r.d[1] = y;
    r.d[2] = c.w;
    r.d[3] = c.h;
    r.d[4] = c.mask;
    r.d[7] = c.format;
    const call_result res = call(30, r);
    const uint8_t low = uint8_t(c.mask);
    uint32_t answer = 1;
    uint8_t mask = 0xFF;
    // Here just the low byte of the mask counts, so 0x1FF acts as a full mask. A partial mask is
    // refused with mode 2 at one byte per pixel and ignored at larger sizes.
    if (low != 0xFF && bpp <= 1 && (c.mode & 3) == 2) answer = 0;
    else if (low != 0xFF && bpp == 1) mask = low;
    if (answer) {
        const uint32_t rows = psize >= 16 ? 0xFFFF : (1u << psize) - 1;
        for (uint32_t i = 0; i < c.h; i++) {
            uint32_t w = get_word(bits + 2 * (i & rows));
            const uint32_t o = c.x_offset % 16;
            // Rotates the 16-bit row left by the offset modulo 16; with offset 4, 0x8000 becomes
            // 0x0008. Row and bit are counted from the rectangle's own corner, not from the card's
            // origin.
            w = ((w << o) | (w >> (16 - o))) & 0xFFFF;
            for (uint32_t j = 0; j < c.w; j++)
                model_pixel(target + int64_t(y + i) * pitch + int64_t(c.x + j) * bpp, bpp,
                            (w >> (15 - j % 16)) & 1, c.mode, mask, fg, bg);
        }
    }
    EXPECT_EQ(res.d0, answer) << res.out;
    expect_card();
}

TEST_P(PicassoBits, TemplateMatchesTheModel) {
    const bits_case c = GetParam();
    const int bpp = bpp_of(c.format);
    const uint32_t target = 0x3000, pitch = 300, y = 2;
    // Values below 4 are meant as pattern sizes and would be too short as template rows. Six bytes
    // hold the widest such case, offset 19 plus 15 pixels, which is 34 bits.
    const int16_t tpitch = int16_t(c.size_or_pitch < 4 ? 6 : c.size_or_pitch);
    const uint32_t tbits = 0x4000;
    // The filled area begins 0x200 bytes before the template, because rows with distance -16 go
    // back as far as 19 * 16 = 304 bytes.
    for (uint32_t i = 0; i < 0x400; i++) put_byte(tbits - 0x200 + i, i * 37 + 11);
    render_info(ri, card_base + target, pitch, c.format);
    const uint32_t fg = 0x81C3E7F1, bg = 0x12345678;
    put_l(rec, tbits);
    put_w(rec + 4, uint16_t(tpitch));
    put_b(rec + 6, c.x_offset);
    put_b(rec + 7, c.mode);
    put_l(rec + 8, fg);
    put_l(rec + 12, bg);
    regs r;
    r.a[1] = ri;
    r.a[2] = rec;
    r.d[0] = c.x;
    r.d[1] = y;
    r.d[2] = c.w;
    r.d[3] = c.h;
    r.d[4] = c.mask;
    const call_result res = call(27, r);
    // Unlike the pattern call, 16 bits of the mask are compared. 0x1FF therefore counts as partial
    // and brings the message at larger pixels, although at one byte per pixel its low byte still
    // writes all bits.
    const uint32_t full = c.mask & 0xFFFF;
    uint32_t answer = 1;
    uint8_t mask = 0xFF;
    if (full != 0xFF && bpp <= 1 && (c.mode & 3) == 2) answer = 0;
    else if (full != 0xFF && bpp == 1) mask = uint8_t(full);
    if (full != 0xFF && bpp > 1) {
        EXPECT_NE(res.out.find("not obeying BlitTemplate() mask"), std::string::npos);
    }
    if (answer) {
        for (uint32_t i = 0; i < c.h; i++)
            for (uint32_t j = 0; j < c.w; j++) {
                // The offset is not reduced modulo 16 as it is for patterns: 19 skips two whole
                // bytes and starts at bit 4 of the third.
                const uint32_t pos = c.x_offset + j;
                // A negative row distance wraps when cast to unsigned, and the addition wraps it
                // back: row 2 at -16 reads from 0x4000 - 32 = 0x3FE0.
                const uint32_t byte = get_byte(tbits + uint32_t(int32_t(i) * tpitch) + pos / 8);
                model_pixel(target + int64_t(y + i) * pitch + int64_t(c.x + j) * bpp, bpp,
                            (byte >> (7 - pos % 8)) & 1, c.mode, mask, fg, bg);
            }
    }
    EXPECT_EQ(res.d0, answer) << res.out;
    expect_card();
}

INSTANTIATE_TEST_SUITE_P(Table, PicassoBits, testing::ValuesIn(bits_cases()));

TEST_F(PicassoDraw, PatternRowsPastTheBlockAreRefusedOnlyWhenReached) {
    // Eight rows of pattern at the last 16 bytes of chip RAM: a pattern of size 8 is fine for
    // eight lines and refused for nine.
    render_info(ri, card_base + 0x100, 16, 1);
    put_l(rec, 0x200000 - 16);
    // Size 8 stands for 256 rows, far more than the 16 bytes left, so the range check must count
    // the rows that are drawn and not the nominal size.
    put_b(rec + 16, 8);
    put_b(rec + 17, 1);
    regs r;
    r.a[1] = ri;
    r.a[2] = rec;
    r.d[2] = 16;
    r.d[3] = 8;
    r.d[4] = 0xFF;
    r.d[7] = 1;
    EXPECT_EQ(call(30, r).d0, 1u);
    // JAM2 with both pens 0 (the record's pens are cleared chip RAM).
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 16; j++) want.m[size_t(0x100 + 16 * i + j)] = 0;
    expect_card();
    r.d[3] = 9;
    EXPECT_EQ(call(30, r).d0, 0u);
    expect_card();
}

// ---- Planar -------------------------------------------------------------------------------

struct planar_case {
    uint32_t depth;
    uint32_t planes[8];  // 0, 0xFFFFFFFF or 1 (a plane in chip RAM)
    uint32_t sx, w, h;
    uint8_t plane_mask;
};

// The first two entries use constant planes, giving pixel value 1 and, with plane 0 masked off, 0.
// The loops try all eight starting bits with widths around one and two bytes, where partial bytes
// at either end are easy to get wrong.
std::vector<planar_case> planar_cases() {
    std::vector<planar_case> v;
    v.push_back({2, {0xFFFFFFFF, 0}, 0, 12, 3, 0xFF});
    v.push_back({2, {0xFFFFFFFF, 0}, 0, 12, 3, 0x02});
    for (uint32_t sx = 0; sx < 8; sx++)
        for (uint32_t w : {7u, 8u, 9u, 10u, 16u, 17u}) v.push_back({3, {1, 1, 1}, sx, w, 3, 0xFF});
    v.push_back({8, {1, 0xFFFFFFFF, 1, 0, 1, 1, 1, 1}, 5, 33, 4, 0xFF});
    v.push_back({8, {1, 1, 1, 1, 1, 1, 1, 1}, 3, 20, 4, 0x5A});
    v.push_back({1, {1}, 0, 0, 4, 0xFF});
    return v;
}

class PicassoPlanar : public PicassoDraw, public testing::WithParamInterface<planar_case> {
protected:
    void bitmap(const planar_case& c, uint32_t bpr) {
        put_w(rec, bpr);
        put_w(rec + 2, 20);
        put_b(rec + 4, 0);
        put_b(rec + 5, c.depth);
        for (uint32_t p = 0; p < 8; p++) {
            const uint32_t plane = 0x10000 + 0x1000 * p;
            // Both the factor and the final XOR depend on p, so the planes differ and a mix-up
            // between them shows.
            for (uint32_t i = 0; i < 0x400; i++) put_byte(plane + i, (i + 1) * (p * 2 + 13) ^ p);
            put_l(rec + 8 + 4 * p, c.planes[p] == 1 ? plane : c.planes[p]);
        }
    }
    // The plane pointers 0 and 0xFFFFFFFF stand for all clear and all set and are never read as
    // addresses. In a real plane the leftmost pixel is the top bit, so x = 5 is bit 2 of the first
    // byte.
    uint32_t bit(const planar_case& c, uint32_t p, uint32_t bpr, uint32_t x, uint32_t y) {
        if (c.planes[p] == 0) return 0;
        if (c.planes[p] == 0xFFFFFFFF) return 1;
        return get_byte(0x10000 + 0x1000 * p + y * bpr + x / 8) >> (7 - x % 8) & 1;
    }
};

TEST_P(PicassoPlanar, ChunkyMatchesTheModel) {
    const planar_case c = GetParam();
    const uint32_t bpr = 12, sy = 1, dx = 3, dy = 2, target = 0x5000, pitch = 64;
    bitmap(c, bpr);
    render_info(ri, card_base + target, pitch, 1);
    regs r;
    r.a[1] = rec;
    r.a[2] = ri;
    r.d[0] = c.sx;
    r.d[1] = sy;
    r.d[2] = dx;
    r.d[3] = dy;
    r.d[4] = c.w;
    r.d[5] = c.h;
    r.d[6] = 0x0C;
    r.d[7] = c.plane_mask;
    EXPECT_EQ(call(24, r).d0, 1u);
    for (uint32_t i = 0; i < c.h; i++)
        for (uint32_t j = 0; j < c.w; j++) {
            uint32_t v = 0;
            // A plane that is masked off contributes 0, and the pixel is still written in full, so
            // the old card bits do not survive. Mask 0x5A can leave only bits 1, 3, 4 and 6 set.
            for (uint32_t p = 0; p < c.depth; p++)
                if (c.plane_mask >> p & 1) v |= bit(c, p, bpr, c.sx + j, sy + i) << p;
            want.m[target + (dy + i) * pitch + dx + j] = uint8_t(v);
        }
    expect_card();
}

TEST_P(PicassoPlanar, DirectMatchesTheModel) {
    const planar_case c = GetParam();
    const uint32_t bpr = 12, sy = 1, dx = 3, dy = 2, target = 0x5000, pitch = 200;
    bitmap(c, bpr);
    const uint32_t table = 0x9000;
    // The colours start at the second long, hence 257 entries for 256 pixel values. Pixel value 1
    // takes entry 2, 0xA2B4C6D8, which becomes B4 C6 D8 at three bytes per pixel.
    for (uint32_t i = 0; i < 257; i++) put_l(table + 4 * i, 0xA0B0C0D0u ^ (i * 0x01020304u));
    // The three formats draw over each other on the same card, and want carries the earlier
    // results along.
    for (uint32_t f : {4u, 3u, 9u}) {
        const int bpp = bpp_of(f);
        render_info(ri, card_base + target, pitch, f);
        regs r;
        r.a[1] = rec;
        r.a[2] = ri;
        r.a[3] = table;
        r.d[0] = c.sx;
        r.d[1] = sy;
        r.d[2] = dx;
        r.d[3] = dy;
        r.d[4] = c.w;
        r.d[5] = c.h;
        r.d[6] = 0x0C;
        r.d[7] = 0xFF;
        EXPECT_EQ(call(32, r).d0, 1u);
        for (uint32_t i = 0; i < c.h; i++)
            for (uint32_t j = 0; j < c.w; j++) {
                uint32_t v = 0;
                for (uint32_t p = 0; p < c.depth; p++) v |= bit(c, p, bpr, c.sx + j, sy + i) << p;
                want.pen(target + (dy + i) * pitch + (dx + j) * uint32_t(bpp), bpp,
                         get_long(table + 4 + 4 * v));
            }
        expect_card();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PicassoPlanar, testing::ValuesIn(planar_cases()));

// The steps build on each other: registers and record fields keep their values until changed, so
// the order matters. After the first successful draw, all the calls must leave the card alone.
TEST_F(PicassoDraw, PlanarRefusals) {
    render_info(ri, card_base + 0x100, 64, 1);
    put_w(rec, 4);
    put_b(rec + 5, 1);
    put_l(rec + 8, 0x200000 - 8);  // two rows of 4 bytes fit, the third does not
    regs r;
    r.a[1] = rec;
    r.a[2] = ri;
    r.d[4] = 32;
    r.d[5] = 2;
    r.d[6] = 0x0C;
    r.d[7] = 0xFF;
    EXPECT_EQ(call(24, r).d0, 1u);
    for (uint32_t i = 0; i < 2; i++)
        for (uint32_t j = 0; j < 32; j++)
            want.m[0x100 + 64 * i + j] = uint8_t(
                get_byte(0x200000 - 8 + 4 * i + j / 8) >> (7 - j % 8) & 1);
    expect_card();
    r.d[5] = 3;
    call_result res = call(24, r);
    EXPECT_EQ(res.d0, 0u);
    EXPECT_EQ(res.out, "");
    put_l(rec + 8, 0x00900000);  // unmapped
    res = call(24, r);
    EXPECT_EQ(res.d0, 0u);
    put_b(rec + 5, 9);  // more planes than a pixel holds
    // A plane pointer of 0 needs no memory, which leaves the depth of 9 as the reason for the
    // refusal.
    put_l(rec + 8, 0);
    EXPECT_EQ(call(24, r).d0, 0u);
    // The record still has the bad depth, yet the message about 0x0A is expected, so that value
    // must be checked before a silent refusal.
    r.d[6] = 0x0A;
    res = call(24, r);
    EXPECT_EQ(res.d0, 0u);
    EXPECT_EQ(res.out, "ERROR - BlitPlanar2Chunky() has minterm 0xa, which I don't handle. Using "
                       "fall-back routine.\n");
    // Both d6 and d7 are now unacceptable to the direct call, and the exact comparison allows the
    // op-code message alone. The mask message is due once d6 is back at 0x0C.
    r.d[7] = 0x0F;
    res = call(32, r);
    EXPECT_EQ(res.out, "ERROR - BlitPlanar2Direct() has op-code 0xa, which I don't handle. Using "
                       "fall-back routine.\n");
    r.d[6] = 0x0C;
    res = call(32, r);
    EXPECT_EQ(res.d0, 0u);
    EXPECT_EQ(
        res.out,
        "ERROR - Unsupported Mask value 0xf in BlitPlanar2Direct(), using fallback method.\n");
    expect_card();
}

}  // namespace
