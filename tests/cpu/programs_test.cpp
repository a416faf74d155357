// Assembled 680x0 programs: the fixture build step, the ROM builder and programs run
// on the emulated machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cpu/cpu_regs.h"
#include "tests/support/m68k_run_tool.h"
#include "tools/harness.h"
#include "tools/rom_image.h"

namespace {

std::string fixture_path(const std::string& name) {
    return std::string(JOV_BINARY_DIR) + "/fixtures/" + name;
}

std::vector<uint8_t> read_fixture(const std::string& name) {
    std::vector<uint8_t> data;
    FILE* f = std::fopen(fixture_path(name).c_str(), "rb");
    if (!f) return data;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return data;
}

TEST(Fixtures, AssembledAt68020LevelAndLinkedAtOrg) {
    const std::vector<uint8_t> expected = {
        0x70, 0x2A,                          // moveq #42,d0
        0x22, 0x3C, 0x00, 0x00, 0x20, 0x0E,  // move.l #here,d1 (linked at 0x2000)
        0x61, 0xFF, 0x00, 0x00, 0x00, 0x04,  // bsr.l here (68020 only)
        0x4E, 0x72, 0x27, 0x00,              // stop #$2700
    };
    EXPECT_EQ(read_fixture("fixture_check.bin"), expected);
}

TEST(Fixtures, RomImageIsFullSizeWithVectorsAndVerifies) {
    std::vector<uint8_t> rom = read_fixture("rom_vblank.rom");
    ASSERT_EQ(rom.size(), rom_image_size);
    EXPECT_EQ(rom_checksum(rom.data(), rom.size()), 0xFFFFFFFFu);
    // The program is linked at 0xF80000: the reset PC points just past the two vectors.
    EXPECT_EQ(rom[4] << 24 | rom[5] << 16 | rom[6] << 8 | rom[7], 0x00F80008);
    // One word changed by 1 no longer verifies.
    rom[0x100] ^= 1;
    EXPECT_NE(rom_checksum(rom.data(), rom.size()), 0xFFFFFFFFu);
}

// The fix-up must verify for any content, including the extremes where the running
// sum is 0 (all zero) or never wraps back (all ones).
TEST(Fixtures, ChecksumFixUpVerifiesForAnyContent) {
    std::vector<uint8_t> rom(rom_image_size);
    std::mt19937 rng(1);
    for (int pattern = 0; pattern < 4; pattern++) {
        for (size_t i = 0; i < rom.size(); i++) {
            switch (pattern) {
            case 0: rom[i] = 0; break;
            case 1: rom[i] = 0xFF; break;
            case 2: rom[i] = uint8_t(rng()); break;
            default: rom[i] = i < 8 ? 0xFF : 0; break;
            }
        }
        rom_fix_checksum(rom.data());
        EXPECT_EQ(rom_checksum(rom.data(), rom.size()), 0xFFFFFFFFu) << "pattern " << pattern;
    }
}


// ---- Symbols of an assembled fixture ----------------------------------------------

uint32_t be32(const std::vector<uint8_t>& d, size_t at) {
    if (at + 4 > d.size()) return 0;
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}
uint32_t be16(const std::vector<uint8_t>& d, size_t at) {
    if (at + 2 > d.size()) return 0;
    return uint32_t(d[at]) << 8 | d[at + 1];
}

// The labels of fixtures/NAME.elf (32-bit big-endian ELF), by name.
std::map<std::string, uint32_t> fixture_symbols(const std::string& name) {
    std::map<std::string, uint32_t> symbols;
    const std::vector<uint8_t> elf = read_fixture(name + ".elf");
    if (elf.size() < 52 || elf[0] != 0x7F || elf[1] != 'E' || elf[4] != 1 || elf[5] != 2)
        return symbols;
    const uint32_t shoff = be32(elf, 0x20), shentsize = be16(elf, 0x2E), shnum = be16(elf, 0x30);
    auto section = [&](uint32_t i, uint32_t field) {
        return be32(elf, shoff + i * shentsize + field);
    };
    for (uint32_t i = 0; i < shnum; i++) {
        if (section(i, 4) != 2) continue;  // SHT_SYMTAB
        const uint32_t off = section(i, 16), size = section(i, 20), link = section(i, 24);
        const uint32_t stroff = section(link, 16), strsize = section(link, 20);
        for (uint32_t at = off; at + 16 <= off + size && at + 16 <= elf.size(); at += 16) {
            uint32_t name_at = be32(elf, at);
            if (name_at >= strsize || stroff + name_at >= elf.size()) continue;
            std::string label;
            for (size_t k = stroff + name_at; k < elf.size() && elf[k]; k++) label += char(elf[k]);
            if (!label.empty()) symbols[label] = be32(elf, at + 4);
        }
    }
    return symbols;
}

// ---- Running fixtures in-process ------------------------------------------------------

struct program_run {
    bool set_up = false;
    harness_outcome outcome{harness_end::error, 0, ""};
    std::map<std::string, uint32_t> sym;
    uint32_t operator[](const std::string& label) const {
        auto it = sym.find(label);
        EXPECT_NE(it, sym.end()) << "no label " << label;
        return it == sym.end() ? 0 : it->second;
    }
};

program_run run_fixture(const std::string& name, int cpu_level, uint32_t load = 0x1000,
                        uint64_t max = 100'000) {
    program_run run;
    run.sym = fixture_symbols(name);
    harness_config config;
    config.cpu_level = cpu_level;
    config.load_address = load;
    config.max_instructions = max;
    std::string error;
    run.set_up = harness_setup(config, fixture_path(name + ".bin").c_str(), error);
    EXPECT_TRUE(run.set_up) << error;
    if (run.set_up) run.outcome = harness_run();
    return run;
}

#define EXPECT_STOPPED(run)                                                                        \
    do {                                                                                           \
        ASSERT_TRUE((run).set_up);                                                                 \
        ASSERT_EQ(int((run).outcome.end), int(harness_end::stopped))                               \
            << "the program did not reach STOP #$2700 (pc " << std::hex << m68k_getpc() << ") "    \
            << (run).outcome.message;                                                              \
    } while (0)

uint32_t d(int n) { return m68k_dreg(n); }
uint32_t a(int n) { return m68k_areg(n); }

// The harness itself, with no instruction handler involved: the final STOP is
// recognised before dispatch, and the budget stops a program that never ends.
TEST(Harness, RecognisesTheFinalStop) {
    const uint8_t program[] = {0x4E, 0x72, 0x27, 0x00};
    harness_config config;
    std::string error;
    ASSERT_TRUE(harness_setup_bytes(config, program, sizeof program, error)) << error;
    harness_outcome out = harness_run();
    EXPECT_EQ(int(out.end), int(harness_end::stopped));
    EXPECT_EQ(out.instructions, 1u);
    EXPECT_EQ(m68k_getpc(), 0x1004u);
    EXPECT_EQ(a(7), 0x200000u);
    sr_from_flags();
    EXPECT_EQ(cpu_regs.sr, 0x2700);
}

TEST(Harness, BudgetEndsARunawayProgram) {
    // Illegal words everywhere: each raises an exception through a zero vector.
    const uint8_t program[] = {0x4A, 0xFC, 0x4A, 0xFC};
    harness_config config;
    config.max_instructions = 5000;
    std::string error;
    ASSERT_TRUE(harness_setup_bytes(config, program, sizeof program, error)) << error;
    harness_outcome out = harness_run();
    EXPECT_EQ(int(out.end), int(harness_end::budget));
    EXPECT_EQ(out.instructions, 5000u);
}

TEST(Harness, RefusesWhatDoesNotFit) {
    const uint8_t program[16] = {};
    harness_config config;
    std::string error;
    config.load_address = 0x1FFFF8;
    EXPECT_FALSE(harness_setup_bytes(config, program, sizeof program, error));
    EXPECT_FALSE(error.empty());
    config.load_address = 0xFFFFFFF8;  // the end must not wrap around
    EXPECT_FALSE(harness_setup_bytes(config, program, sizeof program, error));
    config = harness_config{};
    config.cpu_level = 4;
    EXPECT_FALSE(harness_setup_bytes(config, program, sizeof program, error));
    config = harness_config{};
    EXPECT_FALSE(harness_setup(config, "/nonexistent/program.bin", error));
}

// ---- Programs -------------------------------------------------------------------------

TEST(Programs, FixtureCheckRunsAtItsOrg) {
    program_run run = run_fixture("fixture_check", 2, 0x2000);
    EXPECT_STOPPED(run);
    EXPECT_EQ(d(0), 42u);
    EXPECT_EQ(d(1), 0x200Eu);
    EXPECT_EQ(a(7), 0x200000u - 4);  // BSR.L pushed the return address
    EXPECT_EQ(harness_read_long(a(7)), 0x200Eu);
    EXPECT_EQ(m68k_getpc(), 0x2012u);
    EXPECT_EQ(run.outcome.instructions, 4u);
}

TEST(Programs, FullFormatAddressing68020) {
    program_run run = run_fixture("ea020_full", 2);
    EXPECT_STOPPED(run);
    const uint32_t table = run["table"], ptrs = run["ptrs"];
    ASSERT_EQ(table, 0x1200u);
    ASSERT_EQ(ptrs, 0x1220u);
    EXPECT_EQ(d(0), 0x10000004u) << "(4,a0,d1.w*4)";
    EXPECT_EQ(a(1), table + 0x12345678 + 16) << "(bd.l,a0,d1.l*8)";
    EXPECT_EQ(a(2), 0x108u) << "(bd,za0,d1.l*4)";
    EXPECT_EQ(a(3), table + 0x20) << "(bd,a0,zd1)";
    EXPECT_EQ(d(2), 0x10000004u) << "([a4],d1.l*4,4)";
    EXPECT_EQ(d(3), 0x10000005u) << "([a4,d1.l*2])";
    EXPECT_EQ(d(4), 0x10000007u) << "([a4,d1.l*2],8)";
    EXPECT_EQ(d(5), 0x10000001u) << "([ptrs,pc])";
    EXPECT_EQ(d(6), 0x10000003u) << "([ptrs,pc],d1.l*4)";
    EXPECT_EQ(a(5), table + 8) << "(table,pc,d1.l*4)";
    EXPECT_EQ(d(7), 0x10000002u) << "(8,a0,d7.w*4) with d7.w = -1";
    EXPECT_EQ(a(6), 0x8000u) << "([0x10,a4])";
    EXPECT_EQ(harness_read_long(0x8004), 0xCAFEF00Du) << "([0x10,a4],4) as destination";
}

// The 68000 and 68010 tables decode the brief format only; their indexed handlers
// come with the brief-format variant set, so this program is run on every level.
class ProgramPcRelative : public testing::TestWithParam<int> {};

TEST_P(ProgramPcRelative, BaseIsTheExtensionWord) {
    program_run run = run_fixture("pcrel", GetParam());
    EXPECT_STOPPED(run);
    EXPECT_EQ(a(0), run["here"]);
    EXPECT_EQ(d(0) & 0xFFFF, 0x1111u);
    EXPECT_EQ(d(2), 0x55556666u);
    EXPECT_EQ(harness_read_word(0x8000), 0x2222u);
    EXPECT_EQ(harness_read_long(0x8004), 0x55556666u);
    EXPECT_EQ(a(1), run["back"]) << "JSR (d16,PC) return address";
    EXPECT_EQ(a(2), run["table"]) << "JMP (d8,PC,Xn) target";
    EXPECT_EQ(d(3), 0u);
    EXPECT_EQ(a(7), 0x7000u);
}

INSTANTIATE_TEST_SUITE_P(Levels, ProgramPcRelative, testing::Values(0, 1, 2));

TEST(Programs, LongBranches68020) {
    program_run run = run_fixture("bsr_long", 2);
    EXPECT_STOPPED(run);
    EXPECT_EQ(d(4), run["after_back"]) << "BSR.L backwards";
    EXPECT_EQ(d(6), 0x7000u - 4);
    EXPECT_EQ(d(5), run["after_fwd"]) << "BSR.L forwards";
    EXPECT_EQ(d(1), 1u) << "BRA.L";
    EXPECT_EQ(d(2), 0u) << "BEQ.L not taken, BNE.L taken";
    EXPECT_EQ(m68k_getpc(), run["right"] + 4);
    EXPECT_EQ(a(7), 0x7000u);
}

// Exception frames: 6 bytes (SR, PC) on the 68000; on the 68010 and 68020 format 0
// for TRAP and format 2 (with the instruction address) for CHK and TRAPV. CHK stacks
// the address of the next instruction, so that a handler returning with RTE goes on
// after it, and keeps its own address in the format-2 field.
class ProgramFrames : public testing::TestWithParam<int> {};

TEST_P(ProgramFrames, TrapChkTrapv) {
    const int level = GetParam();
    program_run run = run_fixture("frames", level);
    EXPECT_STOPPED(run);
    const uint32_t top = 0x7000;
    // TRAP #5
    EXPECT_EQ(harness_read_word(0x8000), 0x2704u);
    EXPECT_EQ(harness_read_long(0x8002), run["after_trap"]);
    // CHK: Z, V and C as before (clear), N clear for a value above the bound
    EXPECT_EQ(harness_read_word(0x8010), 0x2700u);
    EXPECT_EQ(harness_read_long(0x8012), run["after_chk"]);
    // TRAPV after ADDQ overflowed: N and V
    EXPECT_EQ(harness_read_word(0x8020), 0x270Au);
    EXPECT_EQ(harness_read_long(0x8022), run["after_trapv"]);
    if (level == 0) {
        EXPECT_EQ(d(3), top - 6);
        EXPECT_EQ(d(4), top - 6);
        EXPECT_EQ(d(5), top - 6);
    } else {
        EXPECT_EQ(d(3), top - 8);
        EXPECT_EQ(harness_read_word(0x8006), 0x0094u) << "format 0, vector 37";
        EXPECT_EQ(d(4), top - 12);
        EXPECT_EQ(harness_read_word(0x8016), 0x2018u) << "format 2, vector 6";
        EXPECT_EQ(harness_read_long(0x8018), run["chk_insn"]) << "instruction address";
        EXPECT_EQ(d(5), top - 12);
        EXPECT_EQ(harness_read_word(0x8026), 0x201Cu) << "format 2, vector 7";
        EXPECT_EQ(harness_read_long(0x8028), run["after_trapv"]);
    }
    EXPECT_EQ(d(6), 0u) << "an instruction after an exception ran";
}

INSTANTIATE_TEST_SUITE_P(Levels, ProgramFrames, testing::Values(0, 1, 2));

// MOVE from SR is privileged from the 68010 on; STOP always. The stacked PC is the
// privileged instruction's own address.
class ProgramPrivilege : public testing::TestWithParam<int> {};

TEST_P(ProgramPrivilege, UserModeViolations) {
    const int level = GetParam();
    program_run run = run_fixture("privilege", level);
    EXPECT_STOPPED(run);
    EXPECT_EQ(d(7), 2u) << "violations";
    const uint32_t first_pc = level == 0 ? run["insn_b"] : run["insn_a"];
    EXPECT_EQ(d(0), level == 0 ? 0xFFFF0708u : 0xFFFFFFFFu) << "MOVE from SR in user mode";
    for (int k = 0; k < 2; k++) {
        const uint32_t rec = 0x8000 + 12 * k;
        SCOPED_TRACE(k);
        EXPECT_EQ(harness_read_word(rec), 0x0708u) << "stacked SR (user mode)";
        EXPECT_EQ(harness_read_long(rec + 2), k == 0 ? first_pc : run["insn_b"]);
        if (level > 0) {
            EXPECT_EQ(harness_read_word(rec + 6), 0x0020u) << "format 0, vector 8";
        }
        EXPECT_EQ(harness_read_long(rec + 8), 0x6000u) << "USP";
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ProgramPrivilege, testing::Values(0, 1, 2));

// A ROM image booted through m68k_reset: it removes the overlay, enables the vertical
// blank and counts ten interrupts in a STOP loop, on the 68000 table and on the
// compatible one.
TEST(Programs, RomBootCountsVerticalBlanks) {
    for (bool compatible : {false, true}) {
        SCOPED_TRACE(compatible ? "compatible 68000" : "68000");
        harness_config config;
        config.rom = true;
        config.compatible = compatible;
        config.max_instructions = 1'000'000;
        std::string error;
        ASSERT_TRUE(harness_setup(config, fixture_path("rom_vblank.rom").c_str(), error)) << error;
        harness_outcome out = harness_run();
        ASSERT_EQ(int(out.end), int(harness_end::stopped))
            << "pc " << std::hex << m68k_getpc() << " " << out.message;
        EXPECT_EQ(d(7), 10u);
        EXPECT_EQ(uint64_t(d(7)), harness_frames()) << "one interrupt per frame";
        EXPECT_EQ(harness_read_long(0x6C) >> 16, 0x00F8u) << "vector written to chip RAM";
    }
}

// ---- The m68k-run program -------------------------------------------------------------

std::string write_temp_program(const std::vector<uint8_t>& bytes) {
    char name[] = "/tmp/jov-program-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return "";
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    return name;
}

TEST(M68kRun, OutputFormatAndExitAtStop) {
    const std::string file = write_temp_program({0x4E, 0x72, 0x27, 0x00, 0xAB, 0xCD});
    tool_result r = run_m68k_run({"--load", "0x3000", "--dump", "0x3002:4", "-c", "2", file});
    std::remove(file.c_str());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "d0 00000000\nd1 00000000\nd2 00000000\nd3 00000000\n"
                     "d4 00000000\nd5 00000000\nd6 00000000\nd7 00000000\n"
                     "a0 00000000\na1 00000000\na2 00000000\na3 00000000\n"
                     "a4 00000000\na5 00000000\na6 00000000\na7 00100000\n"
                     "sr 2700\npc 00003004\ninstructions 1\n"
                     "mem 00003002: 27 00 ab cd\n");
}

TEST(M68kRun, BudgetAndErrors) {
    const std::string file = write_temp_program({0x4A, 0xFC});
    tool_result r = run_m68k_run({"--max", "100", "--pc", "0x1000", "--sp", "0x4000", file});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("instructions 100\n"), std::string::npos);
    EXPECT_EQ(run_m68k_run({"--cpu", "68040", file}).status, 1);
    EXPECT_EQ(run_m68k_run({"-c", "3", file}).status, 1);
    EXPECT_EQ(run_m68k_run({"--dump", "0x1000", file}).status, 1);
    EXPECT_EQ(run_m68k_run({"--load", "0x1FFFFF", file}).status, 1);
    EXPECT_EQ(run_m68k_run({"--rom", file}).status, 1) << "2 bytes are no ROM image";
    EXPECT_EQ(run_m68k_run({"/nonexistent/file"}).status, 1);
    EXPECT_EQ(run_m68k_run({}).status, 1);
    std::remove(file.c_str());
    // Numbers are digits only: no blanks or signs that strtoull would accept.
    const std::string stop = write_temp_program({0x4E, 0x72, 0x27, 0x00});
    EXPECT_EQ(run_m68k_run({"--max", "1", stop}).status, 0);
    for (const char* bad : {"-1", "\t-1", " 1", "+1", "$-1", "$", "", "0x", "1k"})
        EXPECT_EQ(run_m68k_run({"--max", bad, stop}).status, 1) << "--max '" << bad << "'";
    std::remove(stop.c_str());
}

}  // namespace
