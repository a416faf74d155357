// The 68881 general operations through real 68881 code (tests/asm/fpu_ops.s run by
// m68k-run --cpu 68020fpu): integer rounding, remainders, scaling, arithmetic with
// infinities and NaNs, the functions near zero, the transcendentals, FMOVECR,
// FCMP/FTST and FSINCOS, each case with the FPSR it leaves.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "cpu/fpu.h"
#include "tests/support/fpu_program.h"

namespace {

constexpr uint32_t results = 0x8000;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct op_case {
    const char* what;
    double expected;  // a NaN: any NaN
    uint32_t fpsr;
    int ulps = 0;  // 0: bit for bit (the sign of a zero counts)
};

// Known values of the functions, as close as a double gets.
constexpr double pi = 3.141592653589793;

// In the order of the program.
const op_case op_cases[] = {
    {"FINT 2.5", 3.0, 0},
    {"FINT -2.5", -2.0, fpsr_n},
    {"FINT -2.7", -3.0, fpsr_n},
    {"FINT 2.49", 2.0, 0},
    {"FINT -0.4 is +0", 0.0, fpsr_z},
    {"FINT 3e9, beyond 32 bits", 3e9, 0},
    {"FINT 1e20", 1e20, 0},
    {"FINT 2^52 + 1", 4503599627370497.0, 0},
    {"FINT infinity", inf, 0},
    {"FINT NaN", nan, fpsr_nan},
    {"FINTRZ -2.7", -2.0, fpsr_n},
    {"FINTRZ 3000000000.5", 3e9, 0},
    {"FINTRZ -0.5 is +0", 0.0, fpsr_z},
    {"FINTRZ infinity", inf, 0},
    {"FMOD 7 by 2", 1.0, 0},
    {"FMOD -7 by 2", -1.0, fpsr_n},
    {"FMOD 1e10 by 3 (quotient beyond 32 bits)", 1.0, 0},
    {"FMOD by 0", nan, fpsr_nan},
    {"FMOD by infinity", 5.0, 0},
    {"FREM 7 by 2 (q = 4)", -1.0, fpsr_n},
    {"FREM -7 by 2 (q = -3)", -1.0, fpsr_n},
    {"FREM 5 by 2 (q = 3)", -1.0, fpsr_n},
    {"FREM 1e10 by 7 (q = 1428571429)", -3.0, fpsr_n},
    {"FREM by NaN", nan, fpsr_nan},
    {"FREM of infinity", nan, fpsr_nan},
    {"FSCALE 1 by 3 is exact", 8.0, 0},
    {"FSCALE 1.5 by -2", 0.375, 0},
    {"FSCALE 3 by 2.9 (truncated to 2)", 12.0, 0},
    {"FSCALE 1 by 1000000", inf, 0},
    {"FSCALE 1 by -1000000", 0.0, fpsr_z},
    {"FGETEXP 8", 3.0, 0},
    {"FGETEXP 0", -1.0, fpsr_n},
    {"FGETEXP infinity", nan, fpsr_nan},
    {"FGETMAN 8", 1.0, 0},
    {"FGETMAN -0.375", -1.5, fpsr_n},
    {"FGETMAN NaN", nan, fpsr_nan},
    {"FADD", 3.75, 0},
    {"FSUB", -0.75, fpsr_n},
    {"FMUL", -3.375, fpsr_n},
    {"FDIV 1 by 3", 1.0 / 3.0, 0},
    {"FSGLMUL keeps double precision", 1.1 * 1.1, 0},
    {"FSGLDIV keeps double precision", 1.0 / 3.0, 0},
    {"FDIV 1 by 0", inf, 0},
    {"FDIV -1 by 0", -inf, fpsr_n},
    {"FDIV 0 by 0", nan, fpsr_nan},
    {"FSQRT 2", 1.4142135623730951, 0},
    {"FSQRT -1", nan, fpsr_nan},
    {"FNEG 0 (no store keeps a zero's sign)", 0.0, fpsr_z},
    {"FABS -0", 0.0, fpsr_z},
    {"FABS -3", 3.0, 0},
    {"FMOVE -1.5", -1.5, fpsr_n},
    {"FSUB infinity", -inf, fpsr_n},
    {"FLOGNP1 1e-17", 1e-17, 0, 1},
    {"FETOXM1 1e-17", 1e-17, 0, 1},
    {"FATANH 1e-17", 1e-17, 0, 1},
    {"FLOG2 8", 3.0, 0},
    {"FLOG2 0.125", -3.0, fpsr_n},
    {"FLOGN 0", -inf, fpsr_n},
    {"FLOGN -1", nan, fpsr_nan},
    {"FSIN 0.5", 0.479425538604203, 0, 2},
    {"FCOS 0.5", 0.8775825618903728, 0, 2},
    {"FTAN 0.5", 0.5463024898437905, 0, 2},
    {"FASIN 0.5", pi / 6, 0, 2},
    {"FACOS 0.5", pi / 3, 0, 2},
    {"FATAN 1", pi / 4, 0, 2},
    {"FSINH 1", 1.1752011936438014, 0, 2},
    {"FCOSH 1", 1.5430806348152437, 0, 2},
    {"FTANH 0.5", 0.46211715726000974, 0, 2},
    {"FETOX 1", 2.718281828459045, 0, 2},
    {"FTWOTOX 0.5", 1.4142135623730951, 0, 2},
    {"FTENTOX 2", 100.0, 0, 2},
    {"FLOGN 10", 2.302585092994046, 0, 2},
    {"FLOG10 1000", 3.0, 0, 2},
    {"FMOVECR pi", pi, 0},
    {"FMOVECR log10(2)", 0.30102999566398120, 0, 1},
    {"FMOVECR e", 2.718281828459045, 0, 1},
    {"FMOVECR log2(e)", 1.4426950408889634, 0, 1},
    {"FMOVECR log10(e)", 0.4342944819032518, 0, 1},
    {"FMOVECR 0.0", 0.0, fpsr_z},
    {"FMOVECR ln(2)", 0.6931471805599453, 0, 1},
    {"FMOVECR ln(10)", 2.302585092994046, 0, 1},
    {"FMOVECR 1", 1.0, 0},
    {"FMOVECR 10", 10.0, 0},
    {"FMOVECR 100", 100.0, 0},
    {"FMOVECR 1e4", 1e4, 0},
    {"FMOVECR 1e8", 1e8, 0},
    {"FMOVECR 1e16", 1e16, 0},
    {"FMOVECR 1e32", 1e32, 0},
    {"FMOVECR 1e64", 1e64, 0},
    {"FMOVECR 1e128", 1e128, 0},
    {"FMOVECR 1e256", 1e256, 0},
    {"FCMP with itself", 2.5, fpsr_z},
    {"FCMP 1 with 2", 1.0, fpsr_n},
    {"FCMP 2 with 1", 2.0, 0},
    {"FCMP zeros", 0.0, fpsr_z},
    {"FCMP equal infinities", inf, fpsr_z},
    {"FCMP equal negative infinities", -inf, fpsr_z},
    {"FCMP NaN with 1", nan, fpsr_nan},
    {"FCMP 1 with NaN", 1.0, fpsr_nan},
    {"FTST -0: Z alone", 0.0, fpsr_z},
    {"FTST NaN", nan, fpsr_nan},
    {"FTST -infinity", -inf, fpsr_n},
};

int64_t ulp_distance(double a, double b) {
    const int64_t ia = std::bit_cast<int64_t>(a), ib = std::bit_cast<int64_t>(b);
    if ((ia < 0) != (ib < 0)) return INT64_MAX;
    return ia > ib ? ia - ib : ib - ia;
}

double double_at(const fpu_program_run& run, size_t at) {
    return std::bit_cast<double>(uint64_t(run.long_at(at)) << 32 | run.long_at(at + 4));
}

TEST(FpuOps, EveryOperationGivesItsResultAndFpsr) {
    RUN_FPU_PROGRAM(run, "fpu_ops", results, 0x500);
    size_t at = 0;
    for (const op_case& c : op_cases) {
        const double got = double_at(run, at);
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(got)) << c.what << ": " << got;
        else if (c.ulps == 0)
            EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(c.expected))
                << c.what << ": " << got << ", expected " << c.expected;
        else EXPECT_LE(ulp_distance(got, c.expected), c.ulps) << c.what << ": " << got;
        EXPECT_EQ(run.long_at(at + 8), c.fpsr) << c.what << ": FPSR";
        at += 12;
    }
    // FSINCOS 0.5 into FP1 (the sine) and FP2 (the cosine), FPSR of the sine.
    EXPECT_LE(ulp_distance(double_at(run, at), 0.479425538604203), 2);
    EXPECT_LE(ulp_distance(double_at(run, at + 8), 0.8775825618903728), 2);
    EXPECT_EQ(run.long_at(at + 16), 0u);
    // FSINCOS -0.5 with one register for both: the cosine stays, and FPSR is its own
    // (a negative sine would have set N).
    EXPECT_LE(ulp_distance(double_at(run, at + 20), 0.8775825618903728), 2);
    EXPECT_EQ(run.long_at(at + 28), 0u);
    EXPECT_LT(at + 32, run.results.size());
    // The registers keep a zero's sign: FNEG 0 and FABS of it leave -0.
    EXPECT_EQ(run.fp(5), 0x8000000000000000u);
    EXPECT_EQ(run.fp(6), 0x8000000000000000u);
}

// The NaN of an operation is the 68881's default NaN whatever the host's sign, so the
// register stores the same image on every host.
TEST(FpuOps, NanResultIsTheDefaultNan) {
    RUN_FPU_PROGRAM(run, "fpu_ops", results, 0x500);
    size_t at = 0;
    for (const op_case& c : op_cases) {
        if (std::isnan(c.expected)) {
            EXPECT_EQ(run.long_at(at), 0x7fffffffu) << c.what;
            EXPECT_EQ(run.long_at(at + 4), 0xffffffffu) << c.what;
        }
        at += 12;
    }
}

}  // namespace
