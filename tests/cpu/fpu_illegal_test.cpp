// Line-F words that are no implemented FPU form raise vector 11 with the PC on the
// instruction (tests/asm/fpu_illegal.s run by m68k-run): on the 68020 with FPU the
// unimplemented encodings, on the 68020 without one every FPU instruction. And in
// process: random FPU words and extension words on a machine whose registers point
// anywhere never take the emulator out of its buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cpu/dispatch.h"
#include "tests/support/fpu_program.h"
#include "cpu/cpu_regs.h"
#include "tools/harness.h"

namespace {

constexpr uint32_t results = 0x8000;

const char* const cases[] = {
    "class 1",
    "mode 7 register 5",
    "FScc with condition code $20",
    "FMOVECR offset $3C",
    "operation $05 after an (A0)+ source",
    "FMOVE.L to an immediate",
    "FMOVE.X to a data register",
    "FBcc.W with condition code $20",
    "FTRAPcc.W with condition code $20",
    "FDBcc with condition code $20",
    "FMOVEM to a data register",
    "FSAVE (A0)+",
    "FMOVE.L from an address register",
    "operation $29",
};

// One case: the handler's stacked PC and format word, then the instruction address.
void expect_vector_11(const fpu_program_run& run, size_t& at, const char* what) {
    EXPECT_EQ(run.long_at(at), run.long_at(at + 8)) << what << ": the PC on the instruction";
    EXPECT_EQ(run.long_at(at + 4), 0x002cu) << what << ": format 0, vector 11";
    at += 12;
}

TEST(FpuIllegal, UnimplementedFormsRaiseVector11OnTheInstruction) {
    RUN_FPU_PROGRAM(run, "fpu_illegal", results, 0xd0);
    size_t at = 0;
    for (const char* what : cases) {
        expect_vector_11(run, at, what);
        if (at == 5 * 12) {
            EXPECT_EQ(run.long_at(at), 4u) << "the (A0)+ step before the exception stays";
            at += 4;
        }
    }
    EXPECT_NE(run.long_at(at), 0u) << "FMOVECR #0: no exception, only the address";
    at += 4;
    EXPECT_EQ(run.long_at(at), 7u) << "the FPU works after the exceptions";
}

TEST(FpuIllegal, WithoutAnFpuEveryFpuInstructionRaisesVector11) {
    RUN_FPU_PROGRAM(run, "fpu_illegal", results, 0xd0, "68020");
    size_t at = 0;
    for (const char* what : cases) {
        expect_vector_11(run, at, what);
        if (at == 5 * 12) {
            EXPECT_EQ(run.long_at(at), 0u) << "no operand was fetched";
            at += 4;
        }
    }
    expect_vector_11(run, at, "FMOVECR");
    EXPECT_EQ(run.long_at(at + 4), 0x002cu) << "FMOVE.L #3,FP1";
    EXPECT_EQ(run.regs.count("fp0"), 0u) << "no FPU registers printed without an FPU";
}

// Random FPU instructions (every line-F word of coprocessor 1 but the branches, with
// random extension words) run with the address registers at the edges of the address space and of
// chip RAM: whatever they do, the run stays inside the emulated memory (the
// sanitizer build checks the host side) and keeps executing.
TEST(FpuIllegal, RandomFpuInstructionsStayInsideTheMachine) {
    std::mt19937 rng(20261227);
    std::vector<uint8_t> program;
    auto word = [&](uint32_t w) {
        program.push_back(uint8_t(w >> 8));
        program.push_back(uint8_t(w));
    };
    // Every vector leads to a handler that goes on at the next block of the program,
    // whose address each block keeps at $400 first: move.l ($400).w,2(sp); rte.
    const uint32_t handler = 0x1000;
    word(0x2f78);
    word(0x0400);
    word(0x0002);
    word(0x4e73);
    const uint32_t start = 0x1000 + uint32_t(program.size());
    // Address registers at the ends of chip RAM and of the address space, in the
    // chipset and the ROM, with high bits that 24-bit addressing drops, never on the
    // program or the vectors.
    const uint32_t values[] = {0x00100000, 0x001ffff0, 0x001ffffe, 0x00200000, 0x7f1ffffe,
                               0xfffffff0, 0x00dff000, 0x00bfe001, 0x80100000, 0x00f7fffe};
    const int blocks = 3000;
    for (int b = 0; b < blocks; b++) {
        // move.l #next_block,($400).w (patched after the block is laid out)
        const size_t next_at = program.size() + 2;
        word(0x21fc);
        word(0);
        word(0);
        word(0x0400);
        for (int r = 0; r < 6; r++) {  // movea.l #value,ar (A0-A5)
            const uint32_t v = values[rng() % std::size(values)];
            word(0x207c | uint32_t(r) << 9);
            word(v >> 16);
            word(v & 0xffff);
        }
        word(0x2e3c);  // move.l #random,d7 (a dynamic list, a count)
        const uint32_t d = rng();
        word(d >> 16);
        word(d & 0xffff);
        uint32_t op;  // the FPU word: anything but the branches FBcc and FDBcc
        do op = 0xf200 + rng() % 0x180;
        while ((op >= 0xf248 && op < 0xf250) || (op >= 0xf280 && op < 0xf300));
        word(op);
        // A random extension word; then one of a few index extension words (brief and
        // full formats, memory indirect among them); then CMP.W D0,D0 words, which
        // serve as displacements, absolute addresses and immediates, and run
        // harmlessly when the instruction is shorter. As addresses they are negative,
        // so that the stores they direct miss the program and the vectors.
        // FSAVE and FRESTORE have no extension word: their operand words come next.
        const uint32_t second[] = {0xb040, 0x9004, 0x9a20, 0x0170, 0x01e1, 0x8930};
        word(op >= 0xf300 ? second[rng() % std::size(second)] : rng() & 0xffff);
        word(second[rng() % std::size(second)]);
        for (int i = 0; i < 6; i++) word(0xb040);
        const uint32_t next = 0x1000 + uint32_t(program.size());
        program[next_at] = uint8_t(next >> 24);
        program[next_at + 1] = uint8_t(next >> 16);
        program[next_at + 2] = uint8_t(next >> 8);
        program[next_at + 3] = uint8_t(next);
    }
    word(0x4e72);  // stop #$2700
    word(0x2700);

    harness_config config;
    config.cpu_level = 3;
    config.load_address = 0x1000;
    config.pc = start;
    config.pc_given = true;
    config.sp = 0x140000;
    config.sp_given = true;
    config.max_instructions = 400000;
    std::string error;
    ASSERT_TRUE(harness_setup_bytes(config, program.data(), program.size(), error)) << error;
    for (uint32_t v = 2; v < 64; v++) put_long(4 * v, handler);
    // Stores through memory-indirect and PC-relative operands can still reach the
    // program, so where the run ends is not fixed; it must end, inside the emulated
    // memory, after a fair part of the blocks.
    const harness_outcome out = harness_run();
    EXPECT_GT(out.instructions, 0u);
    const uint32_t reached = (harness_read_long(0x400) - start) / 68;
    EXPECT_GT(reached, uint32_t(blocks / 10)) << "blocks passed";
}

}  // namespace
