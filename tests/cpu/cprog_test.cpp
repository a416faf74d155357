// A C program compiled for the 680x0 (tests/c/workload.c: CRCs, sorts, hashes,
// division, 64-bit arithmetic) computes on the emulated CPU exactly what the same code
// computes on the host: the 68000 build on the 68000, 68010 and 68020 tables, the
// 68020 build on the 68020 tables; in-process through the harness and through m68k-run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cpu/cpu_regs.h"
#include "tests/support/m68k_run_tool.h"
#include "tests/c/workload.h"
#include "tools/harness.h"

namespace {

// Where tests/c/link.ld and crt0.s put things.
constexpr uint32_t load_address = 0x1000;
constexpr uint32_t result_area = 0x800;            // long 0: return value, 1..30: results
// The area is 128 bytes, 0x800 to 0x87F: the return value, 30 result slots at 0x804 to 0x87B, then
// this long at 0x87C.
constexpr uint32_t result_sp = result_area + 124;  // stack pointer after the call
constexpr uint32_t stack_top = 0x80000;
// A 31st result would sit at offset 4 + 4 * 30 = 124 and share the long that holds the stack
// pointer.
static_assert(CPROG_RESULT_COUNT <= 30, "the result area holds 30 results");

// Indexed by result number, so the order must follow the indices of workload.h. A result added
// there without a name here leaves a null pointer at the end of the array.
constexpr const char* result_names[CPROG_RESULT_COUNT] = {
    "CRC-32",   "CRC-16", "FNV-1a",     "sort32 hash", "sort32 median", "sort16 hash", "sorted",
    "division", "64-bit", "hash table", "products",    "bits",          "interpreter",
};

// Generous: a few million instructions are needed on the 68000.
constexpr uint64_t budget = 200'000'000;

struct workload_results {
    uint32_t returned = 0;
    uint32_t values[CPROG_RESULT_COUNT] = {};
};

// The workload runs on the first call only; later calls in the same process get the stored
// results.
const workload_results& host_results() {
    static const workload_results r = [] {
        workload_results h;
        h.returned = cprog_workload(h.values);
        return h;
    }();
    return r;
}

std::string binary_path(const char* cpu) {
    return std::string(JOV_BINARY_DIR) + "/cprog/cprog_" + cpu + ".bin";
}

bool binary_present(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// A macro because FAIL and GTEST_SKIP return from the function they stand in, which must be the
// test body itself. A missing binary is a failure when the build was meant to produce it and a
// skip otherwise; a binary that is present is used in either case.
#define REQUIRE_BINARY(path)                                                                       \
    do {                                                                                           \
        if (!binary_present(path)) {                                                               \
            if (cprog_built) FAIL() << "missing " << (path);                                       \
            GTEST_SKIP() << "m68k-linux-gnu-gcc was not found at configure time";                  \
        }                                                                                          \
    } while (0)

#ifdef JOV_CPROG_BUILT
constexpr bool cprog_built = true;
#else
constexpr bool cprog_built = false;
#endif

// The checks are EXPECTs, so one run reports every result that differs, which helps to tell a
// single faulty instruction from a general failure.
void expect_same_as_host(const workload_results& got, const std::string& where) {
    const workload_results& host = host_results();
    for (int i = 0; i < CPROG_RESULT_COUNT; i++)
        EXPECT_EQ(got.values[i], host.values[i])
            << where << ": " << result_names[i] << " differs (host " << std::hex << host.values[i]
            << ", emulated " << got.values[i] << ")";
    EXPECT_EQ(got.returned, host.returned) << where << ": the returned fold differs";
}

// The host run itself: both sorts came out in order, and the results are not trivial.
TEST(CProgram, HostResultsAreSound) {
    const workload_results& h = host_results();
    EXPECT_EQ(h.values[CPROG_SORTED], 1u);
    for (int i = 0; i < CPROG_RESULT_COUNT; i++) {
        if (i == CPROG_SORTED) continue;
        EXPECT_NE(h.values[i], 0u) << result_names[i];
        EXPECT_NE(h.values[i], 0xFFFFFFFFu) << result_names[i];
    }
    // The same again: the workload starts from its own seeds and leaves no state behind.
    workload_results again;
    again.returned = cprog_workload(again.values);
    expect_same_as_host(again, "second host run");
}

// Both tests run from the same case: cpu_level picks the table in-process and cpu_option picks it
// for m68k-run, so the two must name the same processor.
struct cprog_case {
    const char* binary;  // "68000" or "68020"
    int cpu_level;       // table: 0 68000, 1 68010, 2 68020, 3 68020 with FPU
    const char* cpu_option;
    bool compatible = false;  // level 0: the compatible 68000 table
};

// Test names must be unique within the suite. The suffix keeps the two 68000 cases apart:
// Built68000On68000 and Built68000On68000Compatible.
std::string case_name(const testing::TestParamInfo<cprog_case>& info) {
    return std::string("Built") + info.param.binary + "On" + info.param.cpu_option +
           (info.param.compatible ? "Compatible" : "");
}

class CProgramRun : public testing::TestWithParam<cprog_case> {};

TEST_P(CProgramRun, InProcessMatchesHost) {
    const cprog_case& c = GetParam();
    const std::string path = binary_path(c.binary);
    REQUIRE_BINARY(path);
    harness_config config;
    config.cpu_level = c.cpu_level;
    config.compatible = c.compatible;
    config.load_address = load_address;
    config.max_instructions = budget;
    std::string error;
    ASSERT_TRUE(harness_setup(config, path.c_str(), error)) << error;
    // 0xFFFFFFFF in fault_pc means that no address error was recorded. It is set just before the
    // run, so an error left by an earlier test is not counted against this one.
    address_error_info = {0, 0xFFFFFFFFu, 0};
    harness_outcome out = harness_run();
    EXPECT_EQ(address_error_info.fault_pc, 0xFFFFFFFFu)
        << "an address error at " << std::hex << address_error_info.fault_address;
    // Fatal, because the result area means nothing unless the program got to its end.
    ASSERT_EQ(int(out.end), int(harness_end::stopped))
        << "the program did not reach STOP #$2700 (pc " << std::hex << m68k_getpc() << ") "
        << out.message;
    workload_results got;
    got.returned = harness_read_long(result_area);
    // Result i is at 0x804 + 4 * i, so result 12 is read from 0x834.
    for (int i = 0; i < CPROG_RESULT_COUNT; i++)
        got.values[i] = harness_read_long(result_area + 4 + 4 * uint32_t(i));
    expect_same_as_host(got, std::string("cprog_") + c.binary + " on " + c.cpu_option);
    EXPECT_EQ(harness_read_long(result_sp), stack_top) << "stack unbalanced by the calls";
    // The flags are kept apart from sr while the CPU runs, so sr is brought up to date before it
    // is read. The mask keeps the supervisor bit (0x2000) and the three interrupt mask bits
    // (0x0700); condition codes are ignored.
    sr_from_flags();
    EXPECT_EQ(cpu_regs.sr & 0x2700, 0x2700) << "still in supervisor mode, interrupts masked";
}

// ---- Through m68k-run ------------------------------------------------------------------

TEST_P(CProgramRun, M68kRunMatchesHost) {
    const cprog_case& c = GetParam();
    const std::string path = binary_path(c.binary);
    REQUIRE_BINARY(path);
    char dump[32];
    // Gives "0x800:128", the whole result area with the stack pointer in its last long.
    std::snprintf(dump, sizeof dump, "0x%x:128", result_area);
    std::vector<std::string> args = {"--cpu",  c.cpu_option, "--max", std::to_string(budget),
                                     "--dump", dump,         path};
    // Inserted at the front so that the program path stays the last argument.
    if (c.compatible) args.insert(args.begin(), "--compatible");
    tool_result r = run_m68k_run(args);
    ASSERT_EQ(r.status, 0) << "m68k-run did not end at STOP #$2700:\n" << r.out;
    const std::vector<uint8_t> area = parse_dump(r.out, result_area, 128);
    // Fatal, since the reads below go up to byte 127 and a shorter dump would not hold them.
    ASSERT_EQ(area.size(), 128u) << "unexpected dump output:\n" << r.out;
    workload_results got;
    got.returned = be_long(area, 0);
    for (int i = 0; i < CPROG_RESULT_COUNT; i++) got.values[i] = be_long(area, 4 + 4 * size_t(i));
    expect_same_as_host(got, std::string("m68k-run --cpu ") + c.cpu_option + " cprog_" + c.binary);
    EXPECT_EQ(be_long(area, 124), stack_top);
}

// Each case runs both tests above, so these six make twelve tests.
INSTANTIATE_TEST_SUITE_P(
    Tables, CProgramRun,
    testing::Values(cprog_case{"68000", 0, "68000"}, cprog_case{"68000", 0, "68000", true},
                    cprog_case{"68000", 1, "68010"}, cprog_case{"68000", 2, "68020"},
                    cprog_case{"68020", 2, "68020"}, cprog_case{"68020", 3, "68020fpu"}),
    case_name);

}  // namespace
