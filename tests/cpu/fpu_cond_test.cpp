// The 32 floating-point conditions through real 68881 code (tests/asm/fpu_cond.s
// run by m68k-run --cpu 68020fpu): FScc, FBcc.W, FBcc.L, FDBcc and the three FTRAPcc
// forms on condition states written into FPSR and left by a NaN result; the FTRAPcc
// frames; and the edge cases of FDBcc, FScc and FNOP.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu/fpu.h"

#include "tests/support/fpu_program.h"
#include "cpu/cpu_regs.h"
#include "tools/harness.h"

namespace {

constexpr uint32_t results = 0x8000, frames = 0x700;

const char* const condition_names[32] = {"F",    "EQ",  "OGT", "OGE", "OLT", "OLE", "OGL", "OR",
                                         "UN",   "UEQ", "UGT", "UGE", "ULT", "ULE", "NE",  "T",
                                         "SF",   "SEQ", "GT",  "GE",  "LT",  "LE",  "GL",  "GLE",
                                         "NGLE", "NGL", "NLE", "NLT", "NGE", "NGT", "SNE", "ST"};

struct condition_state {
    const char* what;
    // The conditions 0-15 that hold, one bit each (16-31 test the same predicates).
    uint16_t holds;
};

constexpr uint16_t bits(std::initializer_list<int> list) {
    uint16_t m = 0;
    for (int b : list) m = uint16_t(m | (1u << b));
    return m;
}

// In the order of the program. By name: N makes OLT, OLE, OGL, OR, ULT, ULE, NE and T
// hold; NaN the unordered ones UN, UEQ, UGT, UGE, ULT, ULE with NE and T; N with Z
// (only a move writes it) behaves as Z: EQ, OGE, OLE, OR, UEQ, UGE, ULE, T.
const condition_state states[] = {
    {"FPSR 0x08000000", bits({4, 5, 6, 7, 12, 13, 14, 15})},
    {"FPSR 0x01000000", bits({8, 9, 10, 11, 12, 13, 14, 15})},
    {"FPSR 0x0C000000", bits({1, 3, 5, 7, 9, 11, 13, 15})},
    {"FPSR 0", bits({2, 3, 6, 7, 10, 11, 14, 15})},
    {"FPSR 0x04000000", bits({1, 3, 5, 7, 9, 11, 13, 15})},
    {"a NaN result", bits({8, 9, 10, 11, 12, 13, 14, 15})},
};

// What the program records for a condition: FScc byte, FBcc.W and FBcc.L taken,
// FDBcc loop passes and D0's low byte after them, FTRAPcc.W, .L and plain trapped.
struct record {
    uint8_t bytes[8];
};
constexpr record when_true = {{0xff, 1, 1, 1, 0x02, 1, 1, 1}};
constexpr record when_false = {{0x00, 0, 0, 3, 0xff, 0, 0, 0}};
const char* const record_names[8] = {"FScc",     "FBcc.W",    "FBcc.L",    "FDBcc passes",
                                     "FDBcc D0", "FTRAPcc.W", "FTRAPcc.L", "FTRAPcc"};

TEST(FpuConditions, AllConditionsOnEveryStateThroughEveryInstruction) {
    RUN_FPU_PROGRAM(run, "fpu_cond", results, 0x760);
    for (size_t s = 0; s < std::size(states); s++) {
        for (int code = 0; code < 32; code++) {
            const bool holds = states[s].holds >> (code & 15) & 1;
            const record& want = holds ? when_true : when_false;
            const size_t at = s * 256 + size_t(code) * 8;
            for (int i = 0; i < 8; i++)
                EXPECT_EQ(run.results[at + size_t(i)], want.bytes[i])
                    << states[s].what << ", F" << condition_names[code] << ": " << record_names[i];
        }
    }
}

TEST(FpuConditions, TrapFramesHoldTheInstructionAndThePcAfterIt) {
    RUN_FPU_PROGRAM(run, "fpu_cond", results, 0x760);
    const int lengths[] = {6, 8, 4};  // FTRAPT.W, .L, plain
    for (int i = 0; i < 3; i++) {
        const size_t at = frames + 16 * size_t(i);
        const uint32_t instruction = run.long_at(at);
        EXPECT_EQ(run.long_at(at + 4), instruction + uint32_t(lengths[i])) << "stacked PC " << i;
        EXPECT_EQ(run.long_at(at + 8), instruction) << "instruction address " << i;
        EXPECT_EQ(run.word_at(at + 12), 0x201cu) << "format 2, vector 7: " << i;
        EXPECT_EQ(run.word_at(at + 14), 0x2700u) << "stacked SR " << i;
    }
}

TEST(FpuConditions, DecrementStoreAndNop) {
    RUN_FPU_PROGRAM(run, "fpu_cond", results, 0x760);
    const size_t at = frames + 48;
    EXPECT_EQ(run.long_at(at), 0x1234ffffu) << "FDBF: the low word runs out, the high word stays";
    EXPECT_EQ(run.long_at(at + 4), 0x6ffcu) << "FSEQ -(A7) moves A7 by 2";
    EXPECT_EQ(run.word_at(at + 8), 0xff00u) << "the byte at the new A7, its neighbour untouched";
    EXPECT_EQ(run.word_at(at + 10), 0x5555u) << "the word pushed before is left";
    const uint32_t a1_start = results + uint32_t(at) + 16;
    EXPECT_EQ(run.long_at(at + 12), a1_start + 1) << "FSEQ (A1)+ moves A1 by 1";
    EXPECT_EQ(run.byte_at(at + 16), 0xffu) << "the byte written at the old A1";
    EXPECT_EQ(run.long_at(at + 20), results + uint32_t(at) + 20) << "FNOP goes on after 4 bytes";
}

// Branch targets count from the displacement word: a long displacement of $10000
// reaches the instruction's address + 2 + $10000, a word displacement of -2 the
// instruction itself.
TEST(FpuConditions, BranchDisplacementsCountFromTheDisplacementWord) {
    struct branch_case {
        const char* what;
        std::vector<uint8_t> program;  // at 0x1000
        uint64_t budget;
        uint32_t pc;  // where the run ends
    };
    const branch_case cases[] = {
        {"FBT.L $10000", {0xf2, 0xcf, 0x00, 0x01, 0x00, 0x00}, 10, 0x11002 + 4},
        {"FBEQ.W -2 with Z: loops on itself", {0xf2, 0x81, 0xff, 0xfe}, 100, 0x1000},
        {"FBNE.W -2 with Z: goes on", {0xf2, 0x8e, 0xff, 0xfe, 0x4e, 0x72, 0x27, 0x00}, 10, 0x1008},
    };
    for (const branch_case& c : cases) {
        harness_config config;
        config.cpu_level = 3;
        config.max_instructions = c.budget;
        std::string error;
        ASSERT_TRUE(harness_setup_bytes(config, c.program.data(), c.program.size(), error))
            << error;
        put_long(0x11002, 0x4e722700);  // stop #$2700 at the long branch's target
        cpu_regs.FPSR = fpsr_z;
        harness_run();
        EXPECT_EQ(m68k_getpc(), c.pc) << c.what;
    }
}

}  // namespace
