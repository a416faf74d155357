// FSAVE/FRESTORE, the control-register moves and FMOVEM through real 68881 code
// (tests/asm/fpu_state.s run by m68k-run --cpu 68020fpu).
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/fpu_program.h"

namespace {

constexpr uint32_t results = 0x8000, images = 0x200;

// The value a long of the program's record must have; `same`: equal to the long
// before it, which is `reference` (a label, and what the CPU stacked for it).
constexpr uint64_t same = ~uint64_t(0);
constexpr uint64_t reference = same - 1;

struct long_case {
    const char* what;
    uint64_t expected;
};

// In the order of the program.
constexpr long_case long_cases[] = {
    {"FSAVE -(A7): A7 - 28", 0x6fe4},
    {"frame 0: version $1F, size $18", 0x1f180000},
    {"frame 1", 0},
    {"frame 2", 0},
    {"frame 3", 0},
    {"frame 4", 0},
    {"frame 5", 0},
    {"frame 6: the idle frame's last long", 0x70000000},
    {"FRESTORE (A7)+ over it", 0x7000},
    {"FSAVE (A0) frame 0", 0x1f180000},
    {"frame 1", 0},
    {"frame 2", 0},
    {"frame 3", 0},
    {"frame 4", 0},
    {"frame 5", 0},
    {"frame 6", 0x70000000},
    {"FSAVE (A0) leaves A0", 0x8400},
    {"FRESTORE over a null frame: 4", 4},
    {"FRESTORE over $1FB40000: $B8", 0xb8},
    {"FRESTORE over $1F200000: an unknown size, 4", 4},
    {"FRESTORE over $1F380000: $3C", 0x3c},
    {"FRESTORE over $1F180000: $1C", 0x1c},
    {"FP0 unchanged by FRESTORE", 0x3ff80000},
    {"FPCR unchanged", 0x10},
    {"FPSR unchanged", 0x08000000},
    {"user FSAVE", reference},
    {"vector 8 with the PC on the FSAVE", same},
    {"user FRESTORE", reference},
    {"vector 8 with the PC on the FRESTORE", same},
    {"USP unchanged", 0x6000},
    {"nothing written below the user stack", 0xaaaaaaaa},
    {"A0 before FMOVEM.L FPCR/FPSR/FPIAR,-(A0)", 0x8440},
    {"A0 - 12 after it", 0x8434},
    {"FPCR at A0 - 12", 0xa5a0},
    {"FPSR at A0 - 8", 0x0c000000},
    {"FPIAR at A0 - 4", 0x12345678},
    {"address of the long read by FMOVE.L -(A0),FPSR", reference},
    {"A0 after it", same},
    {"FPSR read", 0x01000000},
    {"FPCR from the immediate", 1},
    {"FPIAR from the immediate", 2},
    {"FPSR to A3", 0x0c000000},
    {"A3 to FPSR", 0x08000000},
    {"every FPSR bit kept", 0xffffffff},
    {"FMOVEM.X to (A0) leaves A0", 0x8200},
    {"FMOVEM.X to -(A0): A0 - 96", 0x8260},
    {"dynamic list to -(A0): two registers", 0x82c0},
    {"FP0 to -(A7): A7 - 12", 0x6ff4},
    {"and back with (A7)+", 0x7000},
    {"FP0 restored: 1.0", 0x3ff00000},
    {"low half", 0},
    {"dynamic list from (A0)+: A0 + 24", 0x82c0},
    {"FP0 = 7.0", 0x401c0000},
    {"low half", 0},
    {"FP1 = 8.0", 0x40200000},
    {"low half", 0},
};

TEST(FpuState, SaveRestoreControlRegistersAndRegisterLists) {
    RUN_FPU_PROGRAM(run, "fpu_state", results, 0x300);
    size_t at = 0;
    for (const long_case& c : long_cases) {
        const uint32_t got = run.long_at(at);
        if (c.expected == same) {
            EXPECT_EQ(got, run.long_at(at - 4)) << c.what;
        } else if (c.expected != reference) {
            EXPECT_EQ(got, uint32_t(c.expected)) << c.what;
        }
        at += 4;
    }
    EXPECT_EQ(run.long_at(at), results + at) << "the program stored every case";
}

// FPn = n + 1 at ascending addresses, whichever list mode wrote them; the dynamic
// list of $81 in predecrement mode is FP0 and FP7, FP0 below.
TEST(FpuState, RegisterListsLieAtAscendingAddresses) {
    RUN_FPU_PROGRAM(run, "fpu_state", results, 0x300);
    // The X images of 1.0 to 8.0.
    const uint32_t exponent[8] = {0x3fff, 0x4000, 0x4000, 0x4001, 0x4001, 0x4001, 0x4001, 0x4002};
    const uint32_t mantissa[8] = {0x80000000, 0x80000000, 0xc0000000, 0x80000000,
                                  0xa0000000, 0xc0000000, 0xe0000000, 0x80000000};
    for (size_t block = 0; block < 2; block++) {
        for (size_t n = 0; n < 8; n++) {
            const size_t at = images + block * 0x60 + 12 * n;
            EXPECT_EQ(run.long_at(at), exponent[n] << 16) << "block " << block << " FP" << n;
            EXPECT_EQ(run.long_at(at + 4), mantissa[n]) << "block " << block << " FP" << n;
            EXPECT_EQ(run.long_at(at + 8), 0u) << "block " << block << " FP" << n;
        }
    }
    const size_t dynamic = images + 0xc0;
    EXPECT_EQ(run.long_at(dynamic), 0x3fff0000u) << "FP0 first";
    EXPECT_EQ(run.long_at(dynamic + 12), 0x40020000u) << "FP7 above it";
    EXPECT_EQ(run.long_at(dynamic + 24), 0u) << "nothing more";
}

// Saved and restored, every register comes back; only a zero's sign is not kept.
TEST(FpuState, RegisterListsKeepSpecialValues) {
    RUN_FPU_PROGRAM(run, "fpu_state", results, 0x300);
    EXPECT_EQ(run.fp(3) & 0x7ff8000000000000u, 0x7ff8000000000000u) << "NaN";
    EXPECT_NE(run.fp(3) & 0x000fffffffffffffu, 0u) << "NaN";
    EXPECT_EQ(run.fp(4), 0xfff0000000000000u) << "-infinity";
    EXPECT_EQ(run.fp(5), 0x0000000000000001u) << "the smallest denormal";
    EXPECT_EQ(run.fp(6), 0u) << "-0 comes back as +0";
    EXPECT_EQ(run.fp(7), 0x800012688b70e62bu) << "-1e-310";
}

}  // namespace
