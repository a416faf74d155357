// The 68020 forms of lines 0 and 4 that the 68000 vectors do not reach, run as
// assembled programs: CMP2/CHK2, CAS/CAS2 (also on a bank that records its accesses),
// MOVES, the 64-bit MULL/DIVL forms, MOVEC, RTE of every frame format with the
// format error, CALLM/RTM/BKPT, MOVE to/from CCR with (An)+/-(An); and which of
// these opcodes the 68000 and 68010 tables leave to the illegal-instruction path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "cpu/dispatch.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "tools/harness.h"

namespace {

std::string fixture(const std::string& name) {
    return std::string(JOV_BINARY_DIR) + "/fixtures/" + name;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
        std::fclose(f);
    }
    return data;
}

uint32_t be(const std::vector<uint8_t>& d, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++) v = v << 8 | (at + i < d.size() ? d[at + i] : 0);
    return v;
}

// Labels of a fixture's ELF file (32-bit big-endian), by name.
std::map<std::string, uint32_t> labels(const std::string& name) {
    std::map<std::string, uint32_t> out;
    const std::vector<uint8_t> elf = read_file(fixture(name + ".elf"));
    if (elf.size() < 52 || elf[0] != 0x7F || elf[4] != 1 || elf[5] != 2) return out;
    const uint32_t shoff = be(elf, 0x20, 4), shentsize = be(elf, 0x2E, 2), shnum = be(elf, 0x30, 2);
    auto sh = [&](uint32_t i, uint32_t field) { return be(elf, shoff + i * shentsize + field, 4); };
    for (uint32_t i = 0; i < shnum; i++) {
        if (sh(i, 4) != 2) continue;  // the symbol table
        const uint32_t off = sh(i, 16), size = sh(i, 20), strtab = sh(sh(i, 24), 16);
        for (uint32_t at = off; at + 16 <= off + size && at + 16 <= elf.size(); at += 16) {
            std::string label;
            for (size_t k = strtab + be(elf, at, 4); k < elf.size() && elf[k]; k++)
                label += char(elf[k]);
            if (!label.empty()) out[label] = be(elf, at + 4, 4);
        }
    }
    return out;
}

struct run_result {
    bool stopped = false;
    uint64_t instructions = 0;
    std::map<std::string, uint32_t> sym;
    uint32_t at(const std::string& label) const {
        auto it = sym.find(label);
        EXPECT_NE(it, sym.end()) << "no label " << label;
        return it == sym.end() ? 0 : it->second;
    }
};

// Sets the program up at 0x1000 on the 68020; `before` runs between set-up and run.
template <typename F>
run_result run_program(const std::string& name, F before, uint64_t max = 200'000) {
    run_result r;
    r.sym = labels(name);
    harness_config config;
    config.cpu_level = 2;
    config.max_instructions = max;
    std::string error;
    if (!harness_setup(config, fixture(name + ".bin").c_str(), error)) {
        ADD_FAILURE() << error;
        return r;
    }
    before();
    harness_outcome out = harness_run();
    r.stopped = out.end == harness_end::stopped;
    r.instructions = out.instructions;
    EXPECT_TRUE(r.stopped) << "pc " << std::hex << m68k_getpc() << " " << out.message;
    return r;
}
run_result run_program(const std::string& name) {
    return run_program(name, [] {});
}

uint32_t word(uint32_t a) { return harness_read_word(a); }
uint32_t lng(uint32_t a) { return harness_read_long(a); }

constexpr uint32_t R = 0x8000;  // RESULTS of the programs

TEST(Misc020, Cmp2ComparesSignedBoundsAndWholeAddressRegisters) {
    run_result r = run_program("misc_020");
    ASSERT_TRUE(r.stopped);
    // N stays as the MOVE before each CMP2 left it.
    EXPECT_EQ(word(R + 0), 0x0008u) << "low byte of D1 within the bounds";
    EXPECT_EQ(word(R + 2) & 0x5, 0x1u) << "A1 = $115 compared whole: out of bounds";
    EXPECT_EQ(word(R + 4) & 0x5, 0x0u) << "-128 within -256..16";
    EXPECT_EQ(word(R + 6) & 0x5, 0x4u) << "equal to a bound";
    EXPECT_EQ(m68k_dreg(7), 11u) << "sections completed";
}

// CHK2 out of bounds stacks the next instruction (an RTE goes on after it) and keeps
// its own address in the format-2 field, in the plain and the indexed form.
TEST(Misc020, Chk2FrameHoldsNextAndOwnAddress) {
    run_result r = run_program("misc_020");
    ASSERT_TRUE(r.stopped);
    for (auto [base, insn, next] : {std::tuple{R + 0x10, "chk2_plain", "after_chk2_plain"},
                                    std::tuple{R + 0x20, "chk2_indexed", "after_chk2_indexed"}}) {
        SCOPED_TRACE(insn);
        EXPECT_EQ(word(base), 0x2701u) << "SR with C set";
        EXPECT_EQ(lng(base + 2), r.at(next));
        EXPECT_EQ(word(base + 6), 0x2018u) << "format 2, vector 6";
        EXPECT_EQ(lng(base + 8), r.at(insn));
    }
}

TEST(Misc020, CasAndCas2) {
    run_result r = run_program("misc_020");
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(lng(R + 0x40), 200u) << "CAS.L equal: Du stored";
    EXPECT_EQ(lng(R + 0x44), 200u) << "CAS.L differs: operand into Dc";
    EXPECT_EQ(harness_read_byte(R + 0x48), 0x7Fu) << "CAS.B differs: memory unchanged";
    EXPECT_EQ(lng(R + 0x4C), 0x1234567Fu) << "only the low byte of Dc loaded";
    EXPECT_EQ(lng(R + 0x50), 0x11u);
    EXPECT_EQ(lng(R + 0x54), 0x22u);
    EXPECT_EQ(word(R + 0x58) & 0x4, 0x4u) << "CAS2 both equal: Z";
    EXPECT_EQ(lng(R + 0x5C), 0x11u) << "first pair differs: both operands loaded";
    EXPECT_EQ(lng(R + 0x60), 0x22u);
}

TEST(Misc020, Moves) {
    run_result r = run_program("misc_020");
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(lng(R + 0x70), 0x8001CAFEu);
    EXPECT_EQ(lng(R + 0x74), 0xFFFF8001u) << "word into An sign-extended";
    EXPECT_EQ(lng(R + 0x78), 0x8001CAFEu) << "MOVES.L (A3)+,A3 keeps the loaded value";
}

TEST(Misc020, LongMultiplyAndDivide) {
    run_result r = run_program("misc_020");
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(lng(R + 0x80), 0x0B00EA4Eu) << "MULU.L 64-bit, high";
    EXPECT_EQ(lng(R + 0x84), 0x242D2080u) << "MULU.L 64-bit, low";
    EXPECT_EQ(lng(R + 0x88), 0xFFFFFFFFu) << "MULS.L -1 * 1, high";
    EXPECT_EQ(lng(R + 0x8C), 0xFFFFFFFFu);
    EXPECT_EQ(word(R + 0x90) & 0x3, 0x2u) << "MULU.L 32-bit overflow: V";
    EXPECT_EQ(lng(R + 0x92), 0u);
    EXPECT_EQ(lng(R + 0x98), 0xAAAAAAAAu) << "DIVU.L 64-bit quotient";
    EXPECT_EQ(lng(R + 0x9C), 0x80000000u) << "remainder";
    EXPECT_EQ(lng(R + 0xA0), uint32_t(-3)) << "DIVSL.L -7 / 2";
    EXPECT_EQ(lng(R + 0xA4), uint32_t(-1));
    EXPECT_EQ(word(R + 0xA8) & 0xB, 0xAu) << "DIVS.L overflow: N, V, not C";
    EXPECT_EQ(lng(R + 0xAA), 0x80000000u) << "registers unchanged";
    // Zero divide: the next instruction stacked, the extension word's address in the frame.
    EXPECT_EQ(lng(R + 0xB2), r.at("after_divl"));
    EXPECT_EQ(word(R + 0xB6), 0x2014u);
    EXPECT_EQ(lng(R + 0xB8), r.at("divl_insn") + 2);
}

TEST(Misc020, MovecAndUnimplementedInstructions) {
    run_result r = run_program("misc_020");
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(lng(R + 0xC0), 0u) << "VBR";
    EXPECT_EQ(lng(R + 0xC4), 1u) << "CACR keeps bits 1-0";
    EXPECT_EQ(lng(R + 0xD0), r.at("bad_movec")) << "refused code: illegal at the MOVEC";
    EXPECT_EQ(word(R + 0xD4), 0x0010u);
    for (auto [at, insn] : {std::pair{R + 0xE0, "callm_insn"}, std::pair{R + 0xE8, "rtm_insn"},
                            std::pair{R + 0xF0, "bkpt_insn"}}) {
        EXPECT_EQ(lng(at), r.at(insn) + 2) << insn;
        EXPECT_EQ(word(at + 4), 0x0010u) << insn;
    }
}

TEST(Misc020, RteFrameFormats) {
    run_result r = run_program("misc_020");
    ASSERT_TRUE(r.stopped);
    const char* const formats[] = {"0", "2", "9", "A", "B"};
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(lng(R + 0x100 + 8 * k + 4), lng(R + 0x100 + 8 * k)) << "format " << formats[k];
    EXPECT_EQ(lng(R + 0x100), 0x6FA4u) << "format 0 pops 8";
    EXPECT_EQ(lng(R + 0x120) - lng(R + 0x100), 84u) << "format B pops 92";
    // Throwaway frame: its SR selects the master stack for the next frame.
    EXPECT_EQ(lng(R + 0x164), lng(R + 0x160));
    EXPECT_EQ(lng(R + 0x168), 0x6000u);
    // Format 3: exception 14 from 8 bytes above the bad frame, the RTE's address stacked.
    EXPECT_EQ(lng(R + 0x130), 0x7000u - 8);
    EXPECT_EQ(lng(R + 0x134), r.at("rte_bad"));
    EXPECT_EQ(word(R + 0x138), 0x0038u);
}

// MOVE to and from CCR move a word: (An)+ and -(An) step by 2.
TEST(Misc020, CcrMovesStepByAWord) {
    run_result r = run_program("misc_020");
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(lng(R + 0x144), R + 0x142);
    EXPECT_EQ(lng(R + 0x148), R + 0x140);
    EXPECT_EQ(word(R + 0x140), 0x0011u) << "X and C, zero-extended";
}

// ---- CAS and CAS2 on a bank that records its accesses ----

struct access {
    char kind;  // 'r' or 'w'
    int size;
    uint32_t addr, value;
    bool operator==(const access&) const = default;
};
std::vector<access> accesses;
uint32_t cells[2];  // 0x200000 and 0x200004

uint32_t& cell(emu_addr a) { return cells[(a >> 2) & 1]; }
uint32_t rec_lget(emu_addr a) {
    accesses.push_back({'r', 4, a, cell(a)});
    return cell(a);
}
uint32_t rec_wget(emu_addr a) {
    accesses.push_back({'r', 2, a, 0});
    return 0;
}
uint32_t rec_bget(emu_addr a) {
    accesses.push_back({'r', 1, a, 0});
    return 0;
}
void rec_lput(emu_addr a, uint32_t v) {
    accesses.push_back({'w', 4, a, v});
    cell(a) = v;
}
void rec_wput(emu_addr a, uint32_t v) { accesses.push_back({'w', 2, a, v}); }
void rec_bput(emu_addr a, uint32_t v) { accesses.push_back({'w', 1, a, v}); }
memory_bank recording_bank = {rec_lget, rec_wget, rec_bget,        rec_lput,
                              rec_wput, rec_bput, bank_xlate_none, bank_check_none};

struct cas_case {
    const char* name;
    uint32_t mem0, mem1;
    uint32_t d1, d3, d4;  // CAS compare, CAS2 compares
    std::vector<access> expected;
};

class RecordedCas : public testing::TestWithParam<cas_case> {};

TEST_P(RecordedCas, OneReadAndOneWritePerOperand) {
    const cas_case& c = GetParam();
    memory_bank* saved = nullptr;
    run_result r = run_program("misc_cas", [&] {
        saved = bank_table[0x20];
        bank_table[0x20] = &recording_bank;
        accesses.clear();
        cells[0] = c.mem0;
        cells[1] = c.mem1;
        m68k_dreg(1) = c.d1;
        m68k_dreg(2) = 0xD2D2D2D2;
        m68k_dreg(3) = c.d3;
        m68k_dreg(4) = c.d4;
        m68k_dreg(5) = 0x55;
        m68k_dreg(6) = 0x66;
    });
    if (saved) bank_table[0x20] = saved;
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(accesses, c.expected);
}

constexpr uint32_t A0 = 0x200000, A1 = 0x200004;
INSTANTIATE_TEST_SUITE_P(
    Banks, RecordedCas,
    testing::Values(
        // CAS equal (writes D2); then CAS2 compares D2's value with D3 = 0: differs.
        cas_case{
            "cas_equal",
            7,
            9,
            7,
            0,
            0,
            {{'r', 4, A0, 7}, {'w', 4, A0, 0xD2D2D2D2}, {'r', 4, A0, 0xD2D2D2D2}, {'r', 4, A1, 9}}},
        // CAS differs (no write); CAS2 both equal: two reads, then two writes.
        cas_case{"cas2_equal",
                 7,
                 9,
                 1,
                 7,
                 9,
                 {{'r', 4, A0, 7},
                  {'r', 4, A0, 7},
                  {'r', 4, A1, 9},
                  {'w', 4, A0, 0x55},
                  {'w', 4, A1, 0x66}}},
        // CAS2 with the first pair equal and the second not: reads only.
        cas_case{"cas2_second_differs",
                 7,
                 9,
                 1,
                 7,
                 8,
                 {{'r', 4, A0, 7}, {'r', 4, A0, 7}, {'r', 4, A1, 9}}}),
    [](const testing::TestParamInfo<cas_case>& info) { return std::string(info.param.name); });

// A run of throwaway frames is unwound a bounded number at a time (the RTE then runs
// again), and the final frame is still reached.
TEST(Misc020, LongChainOfThrowawayFramesEndsAtTheFinalFrame) {
    run_result r = run_program(
        "misc_throwaway", [] {}, 1'000'000);
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(m68k_dreg(7), 1u);
    EXPECT_EQ(m68k_areg(7), 0x70000u);
    EXPECT_GT(r.instructions, 5u + 5000u * 5u + 1u) << "the RTE ran more than once";
}

// ---- Table membership ----

// 68020-only opcodes of these families take the illegal-instruction path on the
// 68000 and 68010; MOVE from CCR and MOVEC exist from the 68010 on.
TEST(MiscTables, LevelsOfTheLineZeroAndFourForms) {
    struct probe {
        uint16_t opcode;
        int level;  // lowest level with a handler
    };
    const probe probes[] = {
        {0x00D0, 2}, {0x0AD0, 2}, {0x0CFC, 2}, {0x0E10, 2}, {0x06D0, 2}, {0x06C0, 2},
        {0x4C00, 2}, {0x4C40, 2}, {0x42C0, 1}, {0x4E7A, 1}, {0x4E7B, 1}, {0x44C0, 0},
        {0x46C0, 0}, {0x4E70, 0}, {0x4E72, 0}, {0x4CD8, 0}, {0x48E0, 0}, {0x01C8, 0},
    };
    harness_config config;  // builds the opcode table and the dispatch table
    const uint8_t program[] = {0x4E, 0x72, 0x27, 0x00};
    std::string error;
    ASSERT_TRUE(harness_setup_bytes(config, program, sizeof program, error)) << error;
    std::vector<cpu_op_func> saved(cpu_function_table, cpu_function_table + 65536);
    for (int level = 0; level <= 2; level++) {
        fill_cpu_function_table(cpu_handler_table_for(level, 0), level);
        for (const probe& p : probes)
            EXPECT_EQ(cpu_function_table[p.opcode] == &illegal_opcode, level < p.level)
                << std::hex << p.opcode << " at level " << level;
    }
    std::copy(saved.begin(), saved.end(), cpu_function_table);
}

}  // namespace
