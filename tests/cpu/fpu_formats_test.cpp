// The 68881 data formats through real 68881 code (tests/asm/fpu_formats.s run by
// m68k-run --cpu 68020fpu): every format read from immediates, data registers and
// memory in every addressing form, every format stored, the special values (zeros,
// denormals, infinities, NaNs, out-of-range values) both ways, and the (An)+/-(An)
// steps; and the conversions themselves on values the programs cannot reach.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "cpu/fpu.h"
#include "tests/support/fpu_program.h"

namespace {

constexpr uint32_t results = 0x8000;
constexpr uint32_t stores = 0x400, steps = 0x600;  // offsets in the dump

struct read_case {
    const char* what;
    uint64_t image;  // FP0 as a double
    uint32_t fpsr;   // after the load
};

// In the order of part 1 of the program.
constexpr read_case read_cases[] = {
    {"L #-100000", 0xc0f86a0000000000, fpsr_n},
    {"W #-300", 0xc072c00000000000, fpsr_n},
    {"B #-3 (low byte of the word)", 0xc008000000000000, fpsr_n},
    {"S #-2.5", 0xc004000000000000, fpsr_n},
    {"D #1.5", 0x3ff8000000000000, 0},
    {"X #1.5", 0x3ff8000000000000, 0},
    {"P #-1.0E-3", 0xbf50624dd2f1a9fc, fpsr_n},
    {"L D0 = -7", 0xc01c000000000000, fpsr_n},
    {"W D0 = $12348001", 0xc0dfffc000000000, fpsr_n},
    {"B D0 = $123456F0", 0xc030000000000000, fpsr_n},
    {"S D0 = $3F800000", 0x3ff0000000000000, 0},
    {"S negative zero reads as +0", 0, fpsr_z},
    {"S smallest denormal", 0x36a0000000000000, 0},
    {"S largest denormal", 0x380fffffc0000000, 0},
    {"S infinity", 0x7ff0000000000000, 0},
    {"S NaN", 0x7fffffffffffffff, fpsr_nan},
    {"S -infinity", 0xfff0000000000000, fpsr_n},
    {"D smallest denormal", 0x0000000000000001, 0},
    {"D infinity", 0x7ff0000000000000, 0},
    {"D NaN", 0x7fffffffffffffff, fpsr_nan},
    {"D 1 + 2^-52", 0x3ff0000000000001, 0},
    {"X infinity", 0x7ff0000000000000, 0},
    {"X negative NaN: the default NaN", 0x7fffffffffffffff, fpsr_nan},
    {"X unnormal 0.5", 0x3fe0000000000000, 0},
    {"X negative zero reads as +0", 0, fpsr_z},
    {"X 2^1024 overflows the double", 0x7ff0000000000000, 0},
    {"X 2^-1074 is the double denormal", 0x0000000000000001, 0},
    {"P 1.5", 0x3ff8000000000000, 0},
    {"P 1.25E123", 0x597e412f0f768fad, 0},
    {"P bad integer digit reads as +0", 0, fpsr_z},
    {"P bad fraction digit ends the number", 0x4004000000000000, 0},
    {"P infinity", 0x7ff0000000000000, 0},
    {"P 9E999 overflows", 0x7ff0000000000000, 0},
    {"P -9E-999 underflows", 0, fpsr_z},
    {"(8,A0,D1.W*4) with D1.W = -1", 0x4036000000000000, 0},            // 22.0
    {"absolute long", 0x4040800000000000, 0},                           // 33.0
    {"full format, base and index suppressed", 0x4046000000000000, 0},  // 44.0
    {"memory indirect post-indexed", 0x4040800000000000, 0},            // 33.0
    {"(d16,PC)", 0x4049000000000000, 0},                                // 50.0
    {"(d8,PC,D0.W*2)", 0x4040800000000000, 0},                          // 33.0
    {"(d16,A0)", 0x4026000000000000, 0},                                // 11.0
};

struct store_case {
    const char* what;
    int bytes;
    uint32_t value[3];  // the longs, or the word/byte in value[0]
};

// In the order of part 2 of the program.
constexpr store_case store_cases[] = {
    {"X 1.0", 12, {0x3fff0000, 0x80000000, 0}},
    {"D 1.0", 8, {0x3ff00000, 0}},
    {"S 1.0", 4, {0x3f800000}},
    {"S -2.5", 4, {0xc0200000}},
    {"P 1.5", 12, {0x00000001, 0x50000000, 0}},
    {"P -0.001", 12, {0xc0030001, 0, 0}},
    {"L 2.7 truncates", 4, {2}},
    {"L -2.7 truncates", 4, {0xfffffffe}},
    {"W 40000 keeps the low bits", 2, {0x9c40}},
    {"W -3.9", 2, {0xfffd}},
    {"B -3.9", 1, {0xfd}},
    {"B -3.9 again", 1, {0xfd}},
    {"D 1 + 2^-52 unchanged", 8, {0x3ff00000, 1}},
    {"S 1 + 2^-24: the tie rounds away", 4, {0x3f800001}},
    {"S -0.0", 4, {0}},
    {"D -0.0", 8, {0, 0}},
    {"S 1e-40 is a denormal", 4, {0x000116c2}},
    {"S 1e300 overflows to infinity", 4, {0x7f800000}},
    {"L 1e300 saturates", 4, {0x7fffffff}},
    {"L -1e300 saturates", 4, {0x80000000}},
    {"S 1e-300 underflows to 0", 4, {0}},
    {"X 1e-300", 12, {0x3c1a0000, 0xab70fe17, 0xc79ac800}},
    {"S infinity", 4, {0x7f800000}},
    {"D infinity", 8, {0x7ff00000, 0}},
    {"X infinity", 12, {0x7fff0000, 0, 0}},
    {"P infinity", 12, {0x7fff0000, 0, 0}},
    {"L infinity saturates", 4, {0x7fffffff}},
    {"S NaN", 4, {0x7fffffff}},
    {"D NaN", 8, {0x7fffffff, 0xffffffff}},
    {"X NaN", 12, {0x7fff0000, 0xffffffff, 0xffffffff}},
    {"P NaN", 12, {0x7fff0000, 0xffffffff, 0xffffffff}},
    {"L NaN", 4, {0x7fffffff}},
    {"W NaN: the low bits", 2, {0xffff}},
    {"W NaN again", 2, {0xffff}},
    {"D denormal unchanged", 8, {0, 1}},
    {"S 1.5 to D3", 4, {0x3fc00000}},
    {"W 1.5 to D3 keeps the high word", 4, {0x55550001}},
    {"B 1.5 to D3 keeps the rest", 4, {0x55550001}},
    {"L 6e9 to D3 saturates", 4, {0x7fffffff}},
};

TEST(FpuFormats, ProgramReadsAndStoresEveryFormat) {
    RUN_FPU_PROGRAM(run, "fpu_formats", results, 0x620);
    size_t at = 0;
    for (const read_case& c : read_cases) {
        const uint64_t got = uint64_t(run.long_at(at)) << 32 | run.long_at(at + 4);
        EXPECT_EQ(got, c.image) << c.what << std::hex << ": got " << got;
        EXPECT_EQ(run.long_at(at + 8), c.fpsr) << c.what << ": FPSR";
        at += 12;
    }
    at = stores;
    for (const store_case& c : store_cases) {
        switch (c.bytes) {
        case 1: EXPECT_EQ(run.byte_at(at), c.value[0]) << c.what; break;
        case 2: EXPECT_EQ(run.word_at(at), c.value[0]) << c.what; break;
        default:
            for (int i = 0; i < c.bytes / 4; i++)
                EXPECT_EQ(run.long_at(at + 4 * size_t(i)), c.value[i])
                    << c.what << ", long " << i << std::hex << ": " << run.long_at(at + 4 * i);
        }
        at += size_t(c.bytes);
    }
    // The program stored its A2 after the last case: the stores took the bytes listed.
    EXPECT_EQ(run.long_at(at), results + at);
}

TEST(FpuFormats, StepsOfPostincrementAndPredecrement) {
    RUN_FPU_PROGRAM(run, "fpu_formats", results, 0x620);
    const uint32_t expected[] = {
        0x6ff4,  // X -(A7): 12
        0x7000,  // X (A7)+
        0x6ffe,  // B -(A7): 2, the stack stays even
        0x7000,  // B (A7)+
        0x86ff,  // B -(A0): 1
        0x8700,  // B (A0)+
        0x8704,  // D -(A0) then P (A0)+: 8 down, 12 up
    };
    for (size_t i = 0; i < std::size(expected); i++)
        EXPECT_EQ(run.long_at(steps + 4 * i), expected[i]) << "step " << i;
}

// ---- the conversions directly ----

uint64_t image(double v) { return std::bit_cast<uint64_t>(v); }

// Every double survives the trip through the extended format, so that FMOVEM keeps a
// register whatever it holds (only a zero's sign and a NaN's payload are not kept).
TEST(FpuFormats, ExtendedImageKeepsEveryDouble) {
    const double values[] = {1.0,
                             -1.0,
                             0x1p-1074,
                             -0x1p-1022,
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::infinity(),
                             3.141592653589793,
                             1e-310,
                             -6.02214076e23};
    for (double v : values) {
        uint32_t x[3];
        fpu_to_extended(v, x);
        EXPECT_EQ(image(fpu_from_extended(x)), image(v)) << v;
        uint32_t d[2];
        fpu_to_double(v, d);
        EXPECT_EQ(uint64_t(d[0]) << 32 | d[1], image(v)) << v;
        EXPECT_EQ(image(fpu_from_double(d[0], d[1])), image(v)) << v;
    }
    uint32_t x[3];
    fpu_to_extended(-std::numeric_limits<double>::quiet_NaN(), x);
    EXPECT_EQ(x[0], 0xffff0000u);
    const double back = fpu_from_extended(x);
    EXPECT_TRUE(std::isnan(back));
    EXPECT_TRUE(std::signbit(back));
}

TEST(FpuFormats, SingleRoundingAtTheEdgesOfItsRange) {
    struct single_case {
        double value;
        uint32_t bits;
    };
    const single_case cases[] = {
        {0x1.fffffep127, 0x7f7fffff},      // the largest single
        {0x1.ffffffp127, 0x7f800000},      // rounds up past it: infinity
        {0x1p-126, 0x00800000},            // the smallest normal
        {0x1.fffffcp-127, 0x007fffff},     // the largest denormal
        {0x1.fffffep-127, 0x00800000},     // half a unit above: rounds up to the normal
        {0x1p-149, 0x00000001},            // the smallest denormal
        {0x1p-150, 0x00000001},            // its half: a tie, away from zero
        {0x1.fffffp-151, 0x00000000},      // below the half
        {-0x1p-149, 0x80000001},           // negative denormal
        {1.0 + 0x1p-23, 0x3f800001},       // exact
        {-(1.0 + 0x1.8p-24), 0xbf800001},  // three quarters of a unit
        {-(1.0 + 0x1.8p-23), 0xbf800002},  // a tie at one and a half units
    };
    for (const single_case& c : cases) {
        EXPECT_EQ(fpu_to_single(c.value), c.bits) << std::hexfloat << c.value;
    }
    for (uint32_t bits : {0x00000001u, 0x007fffffu, 0x00800000u, 0x7f7fffffu, 0x80400000u}) {
        EXPECT_EQ(fpu_to_single(fpu_from_single(bits)), bits) << std::hex << bits;
    }
}

TEST(FpuFormats, TruncationSaturates) {
    struct trunc_case {
        double value;
        int32_t result;
    };
    const trunc_case cases[] = {
        {2147483647.9, 2147483647},
        {2147483648.0, 2147483647},
        {-2147483648.9, -2147483647 - 1},
        {-2147483649.0, -2147483647 - 1},
        {-0.9, 0},
        {std::numeric_limits<double>::infinity(), 2147483647},
        {-std::numeric_limits<double>::infinity(), -2147483647 - 1},
        {std::numeric_limits<double>::quiet_NaN(), 2147483647},
    };
    for (const trunc_case& c : cases) EXPECT_EQ(fpu_trunc(c.value), c.result) << c.value;
}

// The packed format round trip and its text, which must not follow the host locale.
TEST(FpuFormats, PackedDecimalBothWays) {
    struct packed_case {
        double value;
        uint32_t image[3];
    };
    const packed_case cases[] = {
        {1.5, {0x00000001, 0x50000000, 0}},
        {-0.001, {0xc0030001, 0, 0}},
        {1e300, {0x03000001, 0, 1}},                     // 1.0000000000000001E300
        {5e-324, {0x43240004, 0x94065645, 0x84124654}},  // 4.9406564584124654E-324
        {123456789.0, {0x00080001, 0x23456789, 0}},
    };
    for (const packed_case& c : cases) {
        uint32_t p[3];
        fpu_to_packed(c.value, p);
        for (int i = 0; i < 3; i++) EXPECT_EQ(p[i], c.image[i]) << c.value << " long " << i;
        EXPECT_EQ(fpu_from_packed(p), c.value) << c.value;
    }
}

}  // namespace
