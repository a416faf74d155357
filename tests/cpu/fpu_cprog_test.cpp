// A floating-point C program compiled for the 68020 with 68881 (tests/c/fpu_workload.c:
// sums, a product, conversions, a sort of doubles, Mandelbrot counts, three bodies
// with square roots, comparisons with a NaN) computes on the 68020-with-FPU table,
// bit for bit, what the same code computes on the host; on the 68020 table without an
// FPU its first FPU instruction raises vector 11.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cpu/cpu_regs.h"
#include "tests/support/m68k_run_tool.h"
#include "tests/c/fpu_workload.h"
#include "tools/harness.h"

namespace {

constexpr uint32_t load_address = 0x1000;
constexpr uint32_t result_area = 0x800;  // long 0: return value, 1..30: results
// The program leaves its final stack pointer in the last long of the result area, at offset 124;
// it must equal this value again once all calls have returned.
constexpr uint32_t stack_top = 0x80000;
// An instruction limit, so that a program that runs away ends the test instead of hanging it; such
// a run fails the check for the stop.
constexpr uint64_t budget = 50'000'000;

// Holds raw 32-bit words rather than doubles, so comparisons are bit for bit and a NaN cannot make
// equal results look different.
struct results {
    uint32_t returned = 0;
    uint32_t values[CPROG_FPU_RESULT_COUNT] = {};
};

// The workload runs natively once, at the first call, and the tests in the same process share the
// stored result.
const results& host_results() {
    static const results r = [] {
        results h;
        h.returned = cprog_fpu_workload(h.values);
        return h;
    }();
    return r;
}

std::string binary_path() { return std::string(JOV_BINARY_DIR) + "/cprog/cprog_fpu_68020.bin"; }

#ifdef JOV_CPROG_BUILT
// When the build made the binary, a missing file is a failure; otherwise the tests that need it
// are skipped.
constexpr bool cprog_built = true;
#else
constexpr bool cprog_built = false;
#endif

// A macro, because FAIL and GTEST_SKIP return from the function they stand in: inside a helper
// they would leave only the helper and the test would go on. It fits only functions returning
// void.
#define REQUIRE_BINARY()                                                                           \
    do {                                                                                           \
        if (FILE* f = std::fopen(binary_path().c_str(), "rb")) {                                   \
            std::fclose(f);                                                                        \
        } else {                                                                                   \
            if (cprog_built) FAIL() << "missing " << binary_path();                                \
            GTEST_SKIP() << "m68k-linux-gnu-gcc was not found at configure time";                  \
        }                                                                                          \
    } while (0)

void expect_same_as_host(const results& got, const std::string& where) {
    const results& host = host_results();
    // EXPECT lets the loop continue, so one run lists all differing words and shows which part of
    // the workload went wrong.
    for (int i = 0; i < CPROG_FPU_RESULT_COUNT; i++)
        EXPECT_EQ(got.values[i], host.values[i])
            << where << ": result word " << i << " differs (host " << std::hex << host.values[i]
            << ", emulated " << got.values[i] << ")";
    EXPECT_EQ(got.returned, host.returned) << where << ": the returned fold differs";
}

// Guards the reference itself: if the host compiler broke the NaN comparisons or the sort, the
// emulator would be measured against wrong values.
TEST(FpuCProgram, HostResultsAreSound) {
    const results& h = host_results();
    EXPECT_EQ(h.values[CPROG_FPU_SORTED], 1u);
    // The four comparisons set bits 5 to 8: 0x20 + 0x40 + 0x80 + 0x100 = 0x1e0.
    EXPECT_EQ(h.values[CPROG_FPU_UNORDERED], 0x1e0u) << "!=, unordered, !(nan < 1), 1 > 0";
    EXPECT_GT(h.values[CPROG_FPU_MANDELBROT], 32u * 20u);
    // The two words are the halves of one double, high long first: 0x4197d821f8000000 is
    // 100010110.0.
    EXPECT_EQ(h.values[CPROG_FPU_CONSTANTS], 0x4197d821u) << "100010110.0";
    EXPECT_EQ(h.values[CPROG_FPU_CONSTANTS + 1], 0xf8000000u);
}

TEST(FpuCProgram, InProcessMatchesHost) {
    REQUIRE_BINARY();
    harness_config config;
    // Level 3 selects the table with the FPU; the last test uses level 2 for the same CPU without
    // one.
    config.cpu_level = 3;
    config.load_address = load_address;
    config.max_instructions = budget;
    std::string error;
    ASSERT_TRUE(harness_setup(config, binary_path().c_str(), error)) << error;
    harness_outcome out = harness_run();
    ASSERT_EQ(int(out.end), int(harness_end::stopped))
        << "the program did not reach STOP #$2700 (pc " << std::hex << m68k_getpc() << ") "
        << out.message;
    results got;
    got.returned = harness_read_long(result_area);
    // Word 0 is the return value, so result i lies at 0x800 + 4 + 4 * i.
    for (int i = 0; i < CPROG_FPU_RESULT_COUNT; i++)
        got.values[i] = harness_read_long(result_area + 4 + 4 * uint32_t(i));
    expect_same_as_host(got, "in process");
    EXPECT_EQ(harness_read_long(result_area + 124), stack_top) << "stack unbalanced by the calls";
}

TEST(FpuCProgram, M68kRunMatchesHost) {
    REQUIRE_BINARY();
    char dump[32];
    // Gives "0x800:128", the whole result area of 32 longs.
    std::snprintf(dump, sizeof dump, "0x%x:128", result_area);
    tool_result r = run_m68k_run(
        {"--cpu", "68020fpu", "--max", std::to_string(budget), "--dump", dump, binary_path()});
    // Checked before parsing, so a run that ended early reports the tool's output rather than a
    // list of wrong values.
    ASSERT_EQ(r.status, 0) << "m68k-run did not end at STOP #$2700:\n" << r.out;
    const std::vector<uint8_t> area = parse_dump(r.out, result_area, 128);
    ASSERT_EQ(area.size(), 128u) << "unexpected dump output:\n" << r.out;
    results got;
    got.returned = be_long(area, 0);
    for (int i = 0; i < CPROG_FPU_RESULT_COUNT; i++)
        got.values[i] = be_long(area, 4 + 4 * size_t(i));
    expect_same_as_host(got, "m68k-run --cpu 68020fpu");
    EXPECT_NE(r.out.find("\nfpsr "), std::string::npos) << "the FPU registers are printed";
}

// Without an FPU the first FPU instruction raises vector 11; its handler here stops
// the CPU, with the frame on the stack.
TEST(FpuCProgram, WithoutAnFpuTheFirstFpuInstructionRaisesVector11) {
    REQUIRE_BINARY();
    harness_config config;
    config.cpu_level = 2;
    config.load_address = load_address;
    config.max_instructions = budget;
    std::string error;
    ASSERT_TRUE(harness_setup(config, binary_path().c_str(), error)) << error;
    // 0x700 lies below both the result area and the load address, so the handler overwrites
    // neither.
    constexpr uint32_t stop_at = 0x700;
    put_word(stop_at, 0x4e72);  // stop #$2700
    put_word(stop_at + 2, 0x2700);
    // Vector 11 is at 4 * 11 = 0x2c.
    put_long(0x2c, stop_at);
    harness_outcome out = harness_run();
    ASSERT_EQ(int(out.end), int(harness_end::stopped)) << out.message;
    const uint32_t sp = m68k_areg(7);
    // The frame holds SR at 0, PC at 2 and the format word at 6.
    EXPECT_EQ(harness_read_word(sp + 6), 0x002cu) << "format 0, vector 11";
    const uint32_t pc = harness_read_long(sp + 2);
    // The mask keeps the top seven bits: line F and coprocessor number 1, the FPU. The stacked PC
    // points at the instruction itself, not past it.
    EXPECT_EQ(harness_read_word(pc) & 0xfe00, 0xf200u) << "the stacked PC is on an FPU word";
    // STOP takes 4 bytes, so the PC ends at 0x704, which shows that it was this handler that
    // stopped the CPU.
    EXPECT_EQ(m68k_getpc(), stop_at + 4);
}

}  // namespace
