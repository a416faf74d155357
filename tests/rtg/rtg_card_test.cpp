// The graphics card's memory bank, the tracking of CPU writes into the shown frame, the
// board and mode records, and the display control calls.
#include "tests/support/rtg_card_setup.h"

using namespace rtg_test;

namespace {

// Fixture for the tests that run on the default card: it is set up before each test and detached
// after. Tests that need another memory size, base address or screen are plain TESTs, which have
// to pair setup_card and detach_card themselves.
class CardTest : public testing::Test {
protected:
    void SetUp() override { setup_card(); }
    void TearDown() override { detach_card(); }
};

TEST_F(CardTest, BankIsBigEndianAndWrapsAtTheBlockEnd) {
    put_long(card_base + 0x10, 0x11223344);
    EXPECT_EQ(card(0x10)[0], 0x11);
    EXPECT_EQ(card(0x13)[0], 0x44);
    // The word at 0x12 is the low half of the long at 0x10, so big-endian order gives 0x3344.
    EXPECT_EQ(get_word(card_base + 0x12), 0x3344u);
    // A long at the last two bytes takes its other two from the block's start.
    const uint32_t last = card_base + gfxmem_size - 2;
    // AA and BB land in the last two bytes of the block, CC and DD in bytes 0 and 1. Reading the
    // long back has to wrap in the same way.
    put_long(last, 0xAABBCCDD);
    EXPECT_EQ(card(gfxmem_size - 2)[0], 0xAA);
    EXPECT_EQ(card(0)[0], 0xCC);
    EXPECT_EQ(card(1)[0], 0xDD);
    EXPECT_EQ(get_long(last), 0xAABBCCDDu);
    // A word at the very last byte splits too: 0x12 stays there and 0x34 wraps to byte 0,
    // replacing the 0xCC written above.
    put_word(card_base + gfxmem_size - 1, 0x1234);
    EXPECT_EQ(card(0)[0], 0x34);
    // The guard tail stays untouched.
    EXPECT_EQ(card(gfxmem_size)[0], 0xFF);
    EXPECT_EQ(card(gfxmem_size + 1)[0], 0xFF);
}

// The end of the range must lie strictly below the end of the block, so size - 1 bytes from the
// base pass and the full size does not. In the last check, offset 0x100 plus 0xFFFFFFFF would wrap
// to 0xFF in 32 bits and look small, yet it must still be refused.
TEST_F(CardTest, CheckRefusesABlockEndingAtTheLastByte) {
    EXPECT_EQ(gfxcard_bank.check(card_base, gfxmem_size - 1), 1);
    EXPECT_EQ(gfxcard_bank.check(card_base, gfxmem_size), 0);
    EXPECT_EQ(gfxcard_bank.check(card_base + 0x100, gfxmem_size - 0x100), 0);
    EXPECT_EQ(gfxcard_bank.check(card_base + 0x100, 0xFFFFFFFF), 0);
}

// CPU writes into a shown 640 x 480 frame at 1 byte a pixel: which image rows they reach.
struct track_case {
    const char* name;
    // Writes are made in this order. Offsets count from the frame's first byte and wrap in 32
    // bits, so 0xFFFFFF00 means 256 bytes before the frame.
    std::vector<std::pair<uint32_t, int>> writes;  // frame offset, size
    std::vector<int> marked_rows;                  // after the writes and a flush
};

class CardTracking : public testing::TestWithParam<track_case> {
protected:
    void SetUp() override { setup_card(); }
    void TearDown() override { detach_card(); }
};

// Shows a frame, plays the writes through the bank, then compares the full list of marked rows, so
// a row marked by mistake fails as surely as a missing one.
TEST_P(CardTracking, MarksAndCopiesTheRowsWritten) {
    const track_case& c = GetParam();
    const uint32_t start = card_base + 0x1000;
    show_frame(start, 640, 480, 1, 1);
    // Clears the marks so that the list below holds only rows reached by the writes of this case.
    picasso_clear_row_marks();
    for (auto [off, n] : c.writes) {
        const uint32_t v = 0x5A + off;
        if (n == 4) put_long(start + off, v);
        if (n == 2) put_word(start + off, v);
        if (n == 1) put_byte(start + off, v);
    }
    // Marks and image are read only after this flush, since a written row may still be waiting for
    // its copy.
    picasso_flush_dirty_row();
    std::vector<int> marked;
    for (int y = 0; y < 768; y++)
        if (picasso_row_marked(y)) marked.push_back(y);
    EXPECT_EQ(marked, c.marked_rows);
    // The image shows the frame's bytes in every row the writes reached.
    for (int y : c.marked_rows)
        EXPECT_EQ(std::memcmp(image_row(y), card(0x1000 + uint32_t(y) * 640), 640), 0) << y;
}

// A write counts for the row of its first byte: the long at 638 covers bytes 638 to 641, yet only
// row 0 is expected. The frame is 307200 bytes, so the long at 307196 is the last that fits and
// marks row 479, while the one at 307198 straddles the end and marks nothing.
INSTANTIATE_TEST_SUITE_P(
    Writes, CardTracking,
    testing::Values(track_case{"one_row_widened", {{10, 1}, {20, 4}, {636, 4}}, {0}},
                    track_case{"long_over_row_end", {{10, 1}, {638, 4}}, {0}},
                    track_case{"second_row", {{640 + 3, 2}, {10, 1}}, {0, 1}},
                    track_case{"last_bytes_of_frame", {{640 * 480 - 4, 4}}, {479}},
                    track_case{"past_frame_end", {{640 * 480 - 2, 4}, {640 * 480, 1}}, {}},
                    track_case{"before_frame", {{0xFFFFFF00, 4}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CardTest, WritesWhileTheChipsetPictureIsShownReachTheImageAtTheSwitch) {
    const uint32_t start = card_base + 0x2000;
    show_frame(start, 320, 200, 1, 1);
    // With this flag at 0 a write into the valid frame must leave no mark; the data stays in card
    // memory until the switch below copies it.
    rtg_screen_shown = 0;
    picasso_clear_row_marks();
    put_long(start + 320 * 5, 0xDEADBEEF);
    EXPECT_FALSE(picasso_row_marked(5));
    rtg_screen_shown = 1;
    picasso_show_screen(1);
    EXPECT_TRUE(picasso_row_marked(5));
    EXPECT_EQ(do_get_mem_long(image_row(5)), 0xDEADBEEFu);
}

// The first call answers all ones and fills in the base address and a size 0x8000 short of the
// block; InitCard puts its records in that withheld top part. Further calls answer 0 and write
// nothing until picasso_reset.
TEST_F(CardTest, FindCardAnswersOncePerReset) {
    regs r;
    r.a[0] = 0x2000;
    EXPECT_EQ(call(16, r).d0, 0xFFFFFFFFu);
    EXPECT_EQ(get_long(0x2004), card_base);
    EXPECT_EQ(get_long(0x200C), gfxmem_size - 0x8000);
    // Cleared so that a second call that wrote the address again would show up.
    put_long(0x2004, 0);
    EXPECT_EQ(call(16, r).d0, 0u);
    EXPECT_EQ(get_long(0x2004), 0u);
    picasso_reset();
    EXPECT_EQ(call(16, r).d0, 0xFFFFFFFFu);
}

// Pass 0 has memory but base address 0, pass 1 has no memory. Call 16 takes its record in a0 and
// call 29 in a2, so both point at the same patterned 600 bytes, which must survive unchanged. Call
// 35 tells the two setups apart, answering 1 for the first and 0 for the second.
TEST(CardBoard, NoCardOrUnconfiguredBoardWritesNothing) {
    for (uint32_t base : {0u, 1u}) {
        if (base) setup_card(0);
        else setup_card(0x200000, 0);
        for (uint32_t i = 0; i < 600; i += 4) put_long(0x2000 + i, 0x12345678);
        regs r;
        r.a[0] = r.a[2] = 0x2000;
        EXPECT_EQ(call(16, r).d0, 0u);
        EXPECT_EQ(call(29, r).d0, 0u);
        for (uint32_t i = 0; i < 600; i += 4) ASSERT_EQ(get_long(0x2000 + i), 0x12345678u) << i;
        EXPECT_EQ(call(35, r).d0, base ? 0u : 1u);
        detach_card();
    }
}

TEST_F(CardTest, InitCardBuildsNineResolutionsOnA1024x768Screen) {
    const uint32_t board = 0x2000;
    put_long(board + 158, 0);
    put_long(board + 162, 0);
    // An empty list: 166 holds the address of slot 158. Afterwards 158 holds the first node and
    // 166 the last, as the walk below checks.
    put_long(board + 166, board + 158);
    regs r;
    r.a[2] = board;
    EXPECT_EQ(call(29, r).d0, 0u);
    EXPECT_EQ(get_word(board + 184), 8u);
    EXPECT_EQ(get_word(board + 190), 2u);
    EXPECT_EQ(get_word(board + 200), 2u);
    const uint32_t maxima[5][2] = {{320, 240}, {1024, 768}, {640, 480}, {640, 480}, {460, 480}};
    for (int c = 0; c < 5; c++) {
        EXPECT_EQ(get_word(board + 222 + 2 * c), maxima[c][0]) << c;
        EXPECT_EQ(get_word(board + 232 + 2 * c), maxima[c][1]) << c;
    }
    const uint32_t sizes[9][2] = {{1024, 768}, {800, 600}, {640, 512}, {640, 480}, {640, 350},
                                  {320, 400},  {320, 256}, {320, 240}, {320, 200}};
    // Two tables share the top of card memory. Nodes of 80 bytes go up from top - 0x4000, mode
    // records of 48 bytes go down from top; the ninth of each starts at top - 0x4000 + 640 and top
    // - 432, so they stay apart.
    const uint32_t top = card_base + gfxmem_size;
    uint32_t node = get_long(board + 158), prev = 0;
    for (int i = 0; i < 9; i++) {
        ASSERT_EQ(node, top - 0x4000 + 80 * uint32_t(i)) << i;
        EXPECT_EQ(get_long(node + 4), prev);
        // The name pointer leads to text held inside the node itself, at offset 14.
        EXPECT_EQ(get_long(node + 10), node + 14);
        char text[32] = {};
        for (int k = 0; k < 31; k++) text[k] = char(get_byte(node + 14 + uint32_t(k)));
        char want[32];
        std::snprintf(want, sizeof want, "P96-0:rodura:%ux%u", sizes[i][0], sizes[i][1]);
        EXPECT_STREQ(text, want);
        // The index goes into the upper word, so the third node (i = 2) has 0x50021000.
        EXPECT_EQ(get_long(node + 42), 0x50001000u + 0x10000u * uint32_t(i));
        EXPECT_EQ(get_word(node + 46), sizes[i][0]);
        EXPECT_EQ(get_word(node + 48), sizes[i][1]);
        EXPECT_EQ(get_word(node + 50), 2u);
        const uint32_t mode = top - 48 * uint32_t(i + 1);
        // Five mode pointers start at offset 52. On this screen only the second is filled, the
        // same index whose maxima reached 1024 x 768 above.
        EXPECT_EQ(get_long(node + 52), 0u);
        EXPECT_EQ(get_long(node + 56), mode);
        for (int s = 2; s < 5; s++) EXPECT_EQ(get_long(node + 52 + 4 * uint32_t(s)), 0u);
        EXPECT_EQ(get_long(node + 72), board);
        EXPECT_EQ(get_word(mode + 18), sizes[i][0]);
        EXPECT_EQ(get_word(mode + 20), sizes[i][1]);
        EXPECT_EQ(get_byte(mode + 22), 8u);
        EXPECT_EQ(get_word(mode + 24), sizes[i][0]);
        EXPECT_EQ(get_word(mode + 34), sizes[i][1]);
        EXPECT_EQ(get_byte(mode + 42), 98u);
        EXPECT_EQ(get_byte(mode + 43), 14u);
        EXPECT_EQ(get_long(mode + 44), sizes[i][0] * sizes[i][1] * 75);
        prev = node;
        node = get_long(node);
    }
    EXPECT_EQ(node, 0u);
    EXPECT_EQ(get_long(board + 166), prev);
}

// With 0x8000 bytes held back, 1015808 remain. 640 x 350 at 4 bytes needs 896000 and fits; 640 x
// 480 needs 1228800 and does not. Five modes are left, and the largest is 640 wide but at most 400
// high, so the maximum width rises from 460 to 640 while the height keeps its first value of 480.
TEST(CardBoard, ModesLargerThanTheDriversMemoryAreLeftOut) {
    // 1 MB of card memory at 4 bytes a pixel: nothing from 640 x 480 up fits beside the
    // records; the maxima start from their first values.
    setup_card(0x100000, card_base, 1024, 768, 32, 24);
    const uint32_t board = 0x2000;
    put_long(board + 166, board + 158);
    regs r;
    r.a[2] = board;
    call(29, r);
    EXPECT_EQ(get_word(board + 190), 0x0200u);
    EXPECT_EQ(get_word(board + 230), 640u);
    EXPECT_EQ(get_word(board + 240), 480u);
    const uint32_t first = get_long(board + 158);
    EXPECT_EQ(get_word(first + 46), 640u);
    EXPECT_EQ(get_word(first + 48), 350u);
    // Identifiers count the modes kept, not their places in the full list: the first one kept gets
    // index 0.
    EXPECT_EQ(get_long(first + 42), 0x50001000u);
    int count = 0;
    // The limit of 20 ends the walk even if the links form a loop.
    for (uint32_t n = first; n && count < 20; n = get_long(n)) count++;
    EXPECT_EQ(count, 5);
    detach_card();
}

struct bpr_case {
    uint32_t width, format, answer;
};
class CardBytesPerRow : public testing::TestWithParam<bpr_case> {};
TEST_P(CardBytesPerRow, Answers) {
    setup_card();
    regs r;
    r.d[0] = GetParam().width;
    r.d[7] = GetParam().format;
    const call_result res = call(23, r);
    EXPECT_EQ(res.d0, GetParam().answer);
    // Checks both directions: formats 1 to 13 print nothing, while 0 and 14 must print a message
    // besides answering 0.
    EXPECT_EQ(res.out.empty(), GetParam().format >= 1 && GetParam().format <= 13);
    detach_card();
}
// The answer is width times bytes per pixel, cut to 16 bits: 20000 * 4 = 80000, less 65536, gives
// 14464.
INSTANTIATE_TEST_SUITE_P(Table, CardBytesPerRow,
                         testing::Values(bpr_case{800, 9, 3200}, bpr_case{20000, 9, 14464},
                                         bpr_case{640, 1, 640}, bpr_case{640, 3, 1920},
                                         bpr_case{640, 5, 1280}, bpr_case{640, 13, 1280},
                                         bpr_case{640, 0, 0}, bpr_case{640, 14, 0}));

TEST_F(CardTest, SwitchRecordsTheRequestOnly) {
    regs r;
    r.d[0] = 0x10000;  // only the low word counts
    call_result a = call(18, r);
    EXPECT_EQ(a.d0, 1u);
    EXPECT_EQ(a.out, "SetSwitch() - trying to show amiga screen\n");
    r.d[0] = 1;
    a = call(18, r);
    EXPECT_EQ(a.d0, 0u);
    EXPECT_EQ(a.out, "SetSwitch() - trying to show picasso96 screen\n");
    // The call stores the wish only; the screen actually shown has not changed.
    EXPECT_EQ(rtg_screen_requested, 1);
    EXPECT_EQ(rtg_screen_shown, 0);
}

TEST_F(CardTest, PanningSetsTheFrame) {
    const uint32_t mode = 0x3000;
    put_w(mode + 18, 640);
    put_w(mode + 20, 480);
    put_b(mode + 22, 8);
    regs r;
    r.a[1] = mode;
    // The mode has to be set before the panning call, because the end of the frame depends on the
    // mode's height: 640 * 480 = 307200 bytes past the start.
    EXPECT_EQ(call(21, r).out, "SetGC(640,480,8)\n");
    r = {};
    r.a[1] = card_base + 0x1000;
    r.d[0] = 640;
    // Offsets are signed 16-bit values, so 0xFFFE is stored and printed as -2.
    r.d[1] = 0xFFFE;
    r.d[2] = 3;
    r.d[7] = 1;
    const call_result res = call(22, r);
    EXPECT_EQ(res.out, "SetPanning(640, -2, 3) Start 0x40001000, BPR 640\n");
    EXPECT_EQ(picasso_state.bytes_per_row, 640);
    EXPECT_EQ(picasso_state.display_end, card_base + 0x1000 + 307200);
    EXPECT_EQ(picasso_state.x_offset, -2);
    EXPECT_EQ(picasso_frame_valid, 1);
}

// Frames that do not lie in card memory: never shown, tracked or copied, one message.
struct frame_case {
    const char* name;
    uint32_t start;
    uint16_t width, height;
    uint32_t format;
};
class CardFrameOutside : public testing::TestWithParam<frame_case> {
protected:
    void SetUp() override { setup_card(); }
    void TearDown() override { detach_card(); }
};
TEST_P(CardFrameOutside, IsNotShown) {
    const frame_case& c = GetParam();
    const uint32_t mode = 0x3000;
    put_w(mode + 18, c.width);
    put_w(mode + 20, c.height);
    regs r;
    r.a[1] = mode;
    call(21, r);
    r = {};
    r.a[1] = c.start;
    r.d[0] = c.width;
    r.d[7] = c.format;
    // The card's screen is made the shown one first; otherwise the absence of marks would prove
    // nothing about the refused frame.
    rtg_screen_shown = 1;
    picasso_display_switch(1);
    picasso_clear_row_marks();
    const call_result res = call(22, r);
    EXPECT_NE(res.out.find("not inside card memory"), std::string::npos) << res.out;
    EXPECT_EQ(res.out.find("successful"), std::string::npos);
    EXPECT_EQ(picasso_frame_valid, 0);
    // CPU writes at the frame's start are not tracked.
    if (gfxcard_bank.check(c.start, 4)) put_long(c.start, 1);
    picasso_flush_dirty_row();
    for (int y = 0; y < 768; y++) ASSERT_FALSE(picasso_row_marked(y)) << y;
}
// In last_row_past_end 479 rows fit and the 480th begins exactly at the block's end. The 65535 x
// 65535 frames at 4 bytes a pixel need about 17 billion bytes, so an end address worked out in 32
// bits would wrap and could seem to fit.
INSTANTIATE_TEST_SUITE_P(Frames, CardFrameOutside,
                         testing::Values(frame_case{"below_base", card_base - 0x100, 640, 480, 1},
                                         frame_case{"last_row_past_end",
                                                    card_base + 0x200000 - 640 * 479, 640, 480, 1},
                                         frame_case{"wrapping_end", 0xFFFF0000, 0xFFFF, 0xFFFF, 9},
                                         frame_case{"huge_mode", card_base, 0xFFFF, 0xFFFF, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

// The frame is valid at 640 x 480. Setting a larger mode must judge it again at once, with no new
// panning call, and withdraw it.
TEST_F(CardTest, AGrowingModeTakesAValidFrameOutOfCardMemory) {
    show_frame(card_base + 0x100000, 640, 480, 1, 1);
    EXPECT_EQ(picasso_frame_valid, 1);
    const uint32_t mode = 0x3000;
    put_w(mode + 18, 65535);
    put_w(mode + 20, 65535);
    regs r;
    r.a[1] = mode;
    const call_result res = call(21, r);
    EXPECT_EQ(picasso_frame_valid, 0);
    EXPECT_NE(res.out.find("not inside card memory"), std::string::npos);
}

TEST_F(CardTest, PensFrom256UpAreIgnored) {
    const uint32_t board = 0x2000;
    // The 64 bytes past pen 255 give pens 256 to 269 colours as well, so an overrun of the palette
    // would copy mostly nonzero bytes into the next field.
    for (uint32_t i = 0; i < 256 * 3 + 64; i++) put_byte(board + 578 + i, i);
    regs r;
    r.a[0] = board;
    // Pens 250 to 269 are asked for and only 250 to 255 stored. Source colours are indexed by pen
    // number, not from the start of the request: pen 250 reads offset 750, whose byte is 238.
    r.d[0] = 250;
    r.d[1] = 20;
    const call_result res = call(19, r);
    EXPECT_EQ(res.d0, 250u);
    EXPECT_EQ(picasso_state.palette[250].red, uint8_t(250 * 3));
    EXPECT_EQ(picasso_state.palette[255].blue, uint8_t(255 * 3 + 2));
    EXPECT_EQ(picasso_state.palette[249].red, 0);
    EXPECT_EQ(picasso_state.x_offset, 0);  // the field after the palette
}

TEST_F(CardTest, ShowScreenMessages) {
    rtg_screen_shown = 1;
    // Flushed before the capture so that buffered text from earlier does not end up in it, and
    // again before reading so that the new text is complete.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    picasso_show_screen(1);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR - picasso_refresh() can't refresh!\nSetSwitch() - showing picasso96 screen\n");
    // Shown before the capture starts, so that only the messages of picasso_show_screen are
    // compared.
    show_frame(card_base, 320, 200, 1, 1);
    testing::internal::CaptureStdout();
    picasso_show_screen(1);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "picasso_refresh() successful.\nSetSwitch() - showing picasso96 screen\n");
}

}  // namespace

namespace {

// Frames larger than the card image (no offered mode is): the copies and the row marks stop
// at the image's edges, and the image shows the frame's top-left part.
TEST_F(CardTest, FramesLargerThanTheImageAreClippedToIt) {
    const uint32_t start = card_base + 0x1000;
    // 2000 is not a multiple of 251, so neighbouring rows differ and a copy from the wrong row or
    // with the wrong pitch is noticed. The 2000000 bytes plus the 0x1000 offset still fit in the 2
    // MB block.
    for (uint32_t i = 0; i < 2000 * 1000; i++) card(0x1000)[i] = uint8_t(i % 251);
    show_frame(start, 2000, 1000, 1, 1);
    ASSERT_EQ(picasso_frame_valid, 1);
    for (int y = 0; y < 768; y += 97)
        ASSERT_EQ(std::memcmp(image_row(y), card(0x1000 + uint32_t(y) * 2000), 1024), 0) << y;
    picasso_clear_row_marks();
    render_info(0x1000, start, 2000, 1);
    regs r;
    r.a[1] = 0x1000;
    // The fill covers columns 1000 to 1999 and rows 700 to 999; of that the 1024 x 768 image can
    // show only columns 1000 to 1023 and rows 700 to 767. Hence pixel 1023 of row 767 is filled
    // and pixel 999 keeps the pattern.
    r.d[0] = 1000;
    r.d[1] = 700;
    r.d[2] = 1000;
    r.d[3] = 300;
    r.d[4] = 0xEE;
    r.d[5] = 0xFF;
    r.d[7] = 1;
    EXPECT_EQ(call(17, r).d0, 1u);
    EXPECT_TRUE(picasso_row_marked(767));
    EXPECT_FALSE(picasso_row_marked(699));
    EXPECT_FALSE(picasso_row_marked(768));  // the extra mark past the last row stays clear
    EXPECT_EQ(image_row(767)[1023], 0xEE);
    EXPECT_EQ(image_row(767)[999], uint8_t((767 * 2000 + 999) % 251));
    // This is the frame's last byte, in row 999, so it passes the frame test and only the clipping
    // to the image keeps it from being marked.
    put_byte(start + 999 * 2000 + 1999, 1);  // a CPU write below and right of the image
    picasso_flush_dirty_row();
    EXPECT_FALSE(picasso_row_marked(768));
}

}  // namespace
