// Hostile driver calls: coordinates, pitches, sizes and records chosen to reach outside
// every block, then seeded random registers and records for every call. Nothing may touch
// memory outside chip RAM and card memory (the sanitizer build watches), the guard tails and
// the sentinels around the blocks stay intact, and the answers are those of a refusal.
#include <random>

#include "tests/support/rtg_card_setup.h"

using namespace rtg_test;

namespace {

constexpr uint32_t card_size = 0x100000;

class PicassoHostile : public testing::Test {
protected:
    void SetUp() override {
        setup_card(card_size);
        for (uint32_t i = 0; i < card_size; i++) card()[i] = uint8_t(i * 7);
    }
    void TearDown() override { detach_card(); }
    void expect_guards() {
        for (uint32_t i = 0; i < memory_guard_size; i++) {
            ASSERT_EQ(card(card_size)[i], 0xFF) << i;
            ASSERT_EQ(chipmemory[0x200000 + i], 0xFF) << i;
        }
    }
};

struct hostile_case {
    const char* name;
    uint32_t call;
    uint32_t target;  // RenderInfo memory
    uint16_t pitch;
    uint32_t format;
    uint32_t d[8];
    uint32_t answer;
};

// Every case reaches outside the block of its first byte (or draws nothing).
const hostile_case hostile_cases[] = {
    {"fill_x_8000", 17, card_base + card_size - 0x4000, 64, 1, {0x8000, 0, 1, 1, 0, 0xFF, 0, 1}, 0},
    {"fill_y_ffff_refused", 17, card_base, 64, 1, {0, 0xFFFF, 1, 1, 0, 0xFF, 0, 1}, 0},
    {"fill_y_fffe", 17, card_base, 64, 1, {0, 0xFFFE, 1, 1, 0, 0xFF, 0, 1}, 0},
    {"fill_huge", 17, card_base, 0x7FFF, 9, {0, 0, 0xFFFF, 0xFFFF, 0, 0xFF, 0, 9}, 0},
    {"fill_pitch_minus_1", 17, card_base, 0xFFFF, 1, {0, 0, 2, 2, 0, 0xFF, 0, 1}, 0},
    {"fill_rows_over_each_other", 17, card_base, 0, 1, {0, 0, 16, 0xFFFF, 0, 0xFF, 0, 1}, 0},
    {"fill_pitch_0_one_row", 17, card_base, 0, 1, {0, 0, 16, 1, 0, 0xFF, 0, 1}, 1},
    {"fill_chip_end", 17, 0x1FFFF0, 16, 1, {0, 0, 17, 1, 0, 0xFF, 0, 1}, 0},
    {"fill_masked_end", 17, card_base + card_size - 8, 16, 1, {0, 0, 9, 1, 0, 0x0F, 0, 1}, 0},
    {"copy_src_x_ffff",
     25,
     card_base + card_size - 0x8000,
     64,
     1,
     {0xFFFF, 0, 0, 0, 2, 2, 0xFF, 0},
     0},
    {"copy_dst_y_8000", 25, card_base, 64, 1, {0, 0, 0, 0x8000, 2, 2, 0xFF, 0}, 0},
    {"copy_masked_huge", 25, card_base, 0, 1, {0, 0, 0, 0, 0xFFFF, 0xFFFF, 0x0F, 0}, 0},
    {"copy_rows_over_each_other", 25, card_base, 8, 1, {0, 0, 1, 0, 100, 0xFFFF, 0x0F, 0}, 0},
    {"copy_negative_pitch", 25, card_base + 64, 0xFFC0, 1, {0, 0, 0, 0, 4, 3, 0xFF, 0}, 0},
    {"invert_ffff", 31, card_base, 0x7FFF, 1, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, 0, 0, 1}, 0},
    {"invert_depth_byte", 31, card_base, 64, 0xFF, {0, 0, 4, 4, 0xFF, 0, 0, 0xFF}, 1},
};

class PicassoHostileTable : public PicassoHostile,
                            public testing::WithParamInterface<hostile_case> {};

TEST_P(PicassoHostileTable, RefusesWithoutTouchingAnything) {
    const hostile_case& c = GetParam();
    render_info(0x1000, c.target, c.pitch, c.format);
    std::vector<uint8_t> before(card(), card() + card_size);
    regs r;
    for (int i = 0; i < 8; i++) r.d[i] = c.d[i];
    r.a[1] = 0x1000;
    testing::internal::CaptureStderr();
    const call_result res = call(c.call, r);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(res.d0, c.answer) << res.out;
    if (c.answer == 0) {
        EXPECT_TRUE(std::equal(before.begin(), before.end(), card()));
    }
    expect_guards();
}

INSTANTIATE_TEST_SUITE_P(Cases, PicassoHostileTable, testing::ValuesIn(hostile_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PicassoHostile, RecordsAtTheEndsOfEveryBlock) {
    // Records whose fields run past the end of chip RAM, card memory and ROM read through the
    // banks (wrapping), and their pointers lead nowhere outside a block.
    const uint32_t places[] = {0x200000 - 2, card_base + card_size - 2, 0xFFFFFE, 0xF7FFFE,
                               card_base - 2};
    for (uint32_t at : places) {
        for (uint32_t n = 16; n <= 35; n++) {
            regs r;
            for (int i = 0; i < 7; i++) r.a[i] = at;
            r.d[0] = r.d[1] = 0;
            r.d[2] = r.d[3] = r.d[4] = r.d[5] = 16;
            r.d[6] = 0x0C;
            r.d[7] = 0xFF;
            testing::internal::CaptureStderr();
            call(n, r);
            testing::internal::GetCapturedStderr();
        }
        expect_guards();
    }
}

TEST_F(PicassoHostile, PatternSize255AndDepth255AndAHugeMode) {
    render_info(0x1000, card_base, 64, 1);
    put_long(0x1040, 0x200000 - 2);  // one pattern row at chip RAM's last word
    put_byte(0x1040 + 16, 255);
    put_byte(0x1040 + 17, 1);
    regs r;
    r.a[1] = 0x1000;
    r.a[2] = 0x1040;
    r.d[2] = 16;
    r.d[3] = 1;
    r.d[4] = 0xFF;
    r.d[7] = 1;
    EXPECT_EQ(call(30, r).d0, 1u);
    r.d[3] = 2;
    EXPECT_EQ(call(30, r).d0, 0u);
    // Depth 255 is refused.
    put_word(0x1080, 4);
    put_byte(0x1085, 255);
    r = {};
    r.a[1] = 0x1080;
    r.a[2] = 0x1000;
    r.d[4] = r.d[5] = 4;
    r.d[6] = 0x0C;
    r.d[7] = 0xFF;
    EXPECT_EQ(call(24, r).d0, 0u);
    EXPECT_EQ(call(32, r).d0, 0u);
    // SetGC 65535 x 65535 with a frame at the card's base: not shown, no copy.
    show_frame(card_base, 65535, 65535, 9, 4);
    EXPECT_EQ(picasso_frame_valid, 0);
    put_long(card_base + 0x100, 1);
    expect_guards();
}

TEST_F(PicassoHostile, SeededRandomCallsStayInsideTheBlocks) {
    std::mt19937 rng(20261227);
    auto pick = [&](std::initializer_list<uint32_t> v) { return *(v.begin() + rng() % v.size()); };
    const uint32_t places[] = {
        0x1000,   0x1FFF00, card_base, card_base + card_size - 64, card_base + 0x800,
        0xF80000, 0xF00000, 0x900000};
    show_frame(card_base + 0x1000, 320, 200, 1, 1);
    for (int round = 0; round < 3000; round++) {
        // Records filled with random fields that point at random places.
        for (uint32_t a = 0x1000; a < 0x1100; a += 4) {
            const uint32_t v = rng() % 3 == 0 ? places[rng() % 8] + rng() % 64 : rng();
            put_long(a, v);
        }
        put_byte(0x1000 + 16 + 64, rng() % 20);  // a pattern size
        put_byte(0x1000 + 5 + 128, rng() % 10);  // a depth
        regs r;
        for (int i = 0; i < 8; i++)
            r.d[i] = rng() % 2 ? rng() : pick({0, 1, 8, 16, 0x8000, 0xFFFF, 0xFF, 0x0C});
        for (int i = 0; i < 7; i++) r.a[i] = 0x1000 + 64 * (rng() % 4);
        if (rng() % 4 == 0) r.d[6] = 0x0C;
        if (rng() % 4 == 0) r.d[7] = 1 + rng() % 13;
        const uint32_t n = 16 + rng() % 20;
        testing::internal::CaptureStderr();
        call(n, r);
        testing::internal::GetCapturedStderr();
        if (rng() % 50 == 0) picasso_reset();
    }
    expect_guards();
}

}  // namespace
