// The single-step vector reader: real vector files and malformed ones.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/sst_file.h"
#include "tools/sst_runner.h"

namespace {

// Checks the vector-file parser and the rule-text parser against inputs whose right answer is
// known. The writer builds a one-case file in memory, which is parsed whole, cut short, or with
// four bytes overwritten, so those tests need no data on disk. Tests on real vectors join a file
// name straight onto this path, hence its trailing slash, and skip when the directory can't be
// read. Both parsers return a bool and fill a result vector and an error string, and the refusal
// tests require that string to be non-empty or to name the line.
const std::string vector_dir = std::string(JOV_SOURCE_DIR) + "/../shared/cpu-tests/68000/";

// Builds vector files byte by byte, little-endian as the format has it.
struct writer {
    std::vector<uint8_t> b;
    void u32(uint32_t v) {
        // Low byte first: 0x1A3F5D71 is stored as 71 5D 3F 1A.
        for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
    }
    void u16(uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    void u8(uint8_t v) { b.push_back(v); }
    // Starts a block; finish() patches its size.
    size_t begin(uint32_t magic) {
        // An offset, not a pointer, because later push_backs may reallocate the buffer.
        size_t at = b.size();
        u32(0);
        u32(magic);
        return at;
    }
    void finish(size_t at) {
        // The size counts from the size field itself, so it includes the 8 bytes of size and
        // magic: the name block of "NOP" is 4 + 4 + 4 + 3 = 15. Call this once the block's
        // contents, nested blocks included, are written and before anything that follows it.
        uint32_t size = uint32_t(b.size() - at);
        for (int i = 0; i < 4; i++) b[at + i] = uint8_t(size >> (8 * i));
    }
};

void write_state(writer& w, uint32_t base, uint32_t pc,
                 const std::vector<std::pair<uint32_t, uint16_t>>& mem) {
    size_t s = w.begin(0x01234567);
    // Consecutive values give away a swapped or shifted register: with base 100, d3 is 103 and
    // ssp, the last, is 116.
    for (int i = 0; i < 17; i++) w.u32(base + i);  // d0-d7, a0-a6, usp, ssp
    w.u32(0x2700);                                 // sr
    w.u32(pc);
    w.u32(0x4E71);
    w.u32(0x4E71);
    w.u32(uint32_t(mem.size()));
    for (auto& [a, v] : mem) {
        w.u32(a);
        w.u16(v);
    }
    w.finish(s);
}

// One NOP case; kinds lists the bus transactions' kinds.
std::vector<uint8_t> one_case_file(const std::vector<uint8_t>& kinds) {
    writer w;
    w.u32(0x1A3F5D71);
    w.u32(1);
    size_t c = w.begin(0xABC12367);
    size_t n = w.begin(0x89ABCDEF);
    w.u32(3);
    for (char ch : std::string("NOP")) w.u8(uint8_t(ch));
    w.finish(n);
    write_state(w, 100, 0x1004, {{0x1000, 0x4E71}, {0x1002, 0x4E71}});
    write_state(w, 100, 0x1006, {{0x1000, 0x4E71}, {0x1002, 0x4E71}});
    size_t t = w.begin(0x456789AB);
    w.u32(4);
    w.u32(uint32_t(kinds.size()));
    for (uint8_t k : kinds) {
        w.u8(k);
        w.u32(4);
        // Kind 0 has no further fields, so it takes 5 bytes and the others 25; a reader that
        // assumes one length loses its place after the first 0.
        if (k) {
            for (int i = 0; i < 5; i++) w.u32(i);
        }
    }
    w.finish(t);
    w.finish(c);
    return w.b;
}

// The vector files come with the shared directory beside the source tree.
#define NEED_VECTORS()                                                                             \
    do {                                                                                           \
        if (access(vector_dir.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << vector_dir;            \
    } while (0)

TEST(SstFile, ReadsTheNopFile) {
    // The skip returns from the enclosing function, so this has to stand in the test body itself,
    // ahead of the read.
    NEED_VECTORS();
    std::vector<sst_case> cases;
    std::string error;
    ASSERT_TRUE(sst_read_file((vector_dir + "NOP.json.bin").c_str(), cases, error)) << error;
    ASSERT_EQ(cases.size(), 400u);
    const sst_case& c = cases[0];
    EXPECT_EQ(c.name, "000 NOP 4e71");
    EXPECT_EQ(c.initial.prefetch[0], 0x4E71u);
    EXPECT_EQ(c.final.pc, c.initial.pc + 2);
    EXPECT_EQ(c.initial.memory.size(), c.final.memory.size());
    EXPECT_FALSE(c.address_error);
}

TEST(SstFile, AddressErrorCasesAreMarked) {
    NEED_VECTORS();
    std::vector<sst_case> cases;
    std::string error;
    ASSERT_TRUE(sst_read_file((vector_dir + "MOVE.w.json.bin").c_str(), cases, error)) << error;
    int marked = 0;
    for (auto& c : cases) marked += c.address_error;
    // Both bounds are strict, so a reader that marks all cases or none fails.
    EXPECT_GT(marked, 0);
    EXPECT_LT(marked, int(cases.size()));
}

TEST(SstFile, SyntheticCaseRoundTrips) {
    for (auto kinds :
         {std::vector<uint8_t>{2, 0, 2}, std::vector<uint8_t>{2, 4}, std::vector<uint8_t>{5}}) {
        std::vector<uint8_t> file = one_case_file(kinds);
        std::vector<sst_case> cases;
        std::string error;
        ASSERT_TRUE(sst_parse(file.data(), file.size(), cases, error)) << error;
        ASSERT_EQ(cases.size(), 1u);
        EXPECT_EQ(cases[0].name, "NOP");
        EXPECT_EQ(cases[0].initial.d[3], 103u);
        EXPECT_EQ(cases[0].initial.ssp, 116u);
        EXPECT_EQ(cases[0].final.pc, 0x1006u);
        ASSERT_EQ(cases[0].final.memory.size(), 2u);
        EXPECT_EQ(cases[0].final.memory[1], std::make_pair(0x1002u, uint16_t(0x4E71)));
        // Looking at the last kind is enough only because the lists above put their 4 or 5 at the
        // end: {2, 0, 2} gives false, {2, 4} and {5} give true.
        bool ae = kinds.back() >= 4;
        EXPECT_EQ(cases[0].address_error, ae);
    }
}

// Every truncation of a valid file is refused, and no corrupted long anywhere in it
// makes the reader go outside the buffer (the sanitizer build checks that part).
TEST(SstFile, MalformedFilesAreRefused) {
    const std::vector<uint8_t> good = one_case_file({2, 1});
    for (size_t len = 0; len < good.size(); len++) {
        // A copy of exactly len bytes, so that a read past the cut leaves the vector's own
        // storage, where a sanitizer can see it. At length 0 data() may be null.
        std::vector<uint8_t> cut(good.begin(), good.begin() + long(len));
        std::vector<sst_case> cases;
        std::string error;
        EXPECT_FALSE(sst_parse(cut.data(), cut.size(), cases, error)) << "length " << len;
        EXPECT_FALSE(error.empty());
    }
    // Moves by single bytes, so the overwritten long also straddles neighbouring fields. Writing
    // the bound as at + 4 avoids an unsigned subtraction that would wrap on a short buffer.
    for (size_t at = 0; at + 4 <= good.size(); at++) {
        // As a block size, 0 and 7 are less than the 8-byte block header, while the two large
        // values can overflow a sum of offset and size.
        for (uint32_t v : {0u, 7u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
            std::vector<uint8_t> bad = good;
            for (int i = 0; i < 4; i++) bad[at + i] = uint8_t(v >> (8 * i));
            std::vector<sst_case> cases;
            std::string error;
            // Some fields (the cycle count, register values) may hold anything; what
            // is refused says why, and no case appears beyond the one there is.
            if (!sst_parse(bad.data(), bad.size(), cases, error)) {
                EXPECT_FALSE(error.empty()) << "offset " << at;
            }
            EXPECT_LE(cases.size(), 1u) << "offset " << at;
        }
    }
}

TEST(SstFile, MissingFileAndDirectoryAreErrors) {
    std::vector<sst_case> cases;
    std::string error;
    EXPECT_FALSE(sst_read_file("/nonexistent/file.bin", cases, error));
    EXPECT_FALSE(error.empty());
    // Without this, the message left by the first call would satisfy the last check.
    error.clear();
    // On Linux a directory can be opened for reading and only the read fails, so checking the open
    // alone would not catch this.
    EXPECT_FALSE(sst_read_file(JOV_SOURCE_DIR, cases, error)) << "a directory";
    EXPECT_FALSE(error.empty());
}

TEST(SstRules, ParsesSkipAndMaskRules) {
    std::vector<sst_rule> rules;
    std::string error;
    // The text mixes a comment line, an empty line, a trailing comment, a CRLF ending and a last
    // line without a newline; only the four rules may come out.
    ASSERT_TRUE(sst_parse_rules("# reason\n\nCHK * ccr-unchecked 0x07  # flags\r\n"
                                "LINK \"LINK A7,\" skip\nTRAPV x skip\nRTE * sr-unchecked 0x5000",
                                rules, error))
        << error;
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules[0].file, "CHK");
    // An unquoted * is stored as the empty pattern.
    EXPECT_EQ(rules[0].pattern, "");
    EXPECT_FALSE(rules[0].skip);
    // Both mask keywords end up in sr_unchecked; ccr-unchecked differs in the range it accepts, as
    // the refused 0x20 below shows.
    EXPECT_EQ(rules[0].sr_unchecked, 0x07);
    EXPECT_EQ(rules[1].pattern, "LINK A7,");
    EXPECT_TRUE(rules[1].skip);
    EXPECT_EQ(rules[2].file, "TRAPV");
    EXPECT_EQ(rules[3].sr_unchecked, 0x5000);
}

TEST(SstRules, MalformedLinesNameTheLine) {
    for (const char* text :
         {"CHK * bogus", "CHK skip", "CHK * ccr-unchecked", "CHK * ccr-unchecked 0x20",
          "CHK * ccr-unchecked 7x", "CHK * ccr-unchecked 0x5000", "CHK * sr-unchecked 0x10000",
          "CHK \"open skip", "CHK * skip extra"}) {
        std::vector<sst_rule> rules;
        std::string error;
        std::string lines = "# first\n";
        lines += text;
        EXPECT_FALSE(sst_parse_rules(lines, rules, error)) << text;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

// The rules file that the CTest vector runs use must stay well-formed.
TEST(SstRules, ProjectDifferencesFileParses) {
    FILE* f = std::fopen((std::string(JOV_SOURCE_DIR) + "/tests/sst_differences.txt").c_str(), "r");
    // Fatal, since fread and fclose must not be given a null stream.
    ASSERT_NE(f, nullptr);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    std::vector<sst_rule> rules;
    std::string error;
    EXPECT_TRUE(sst_parse_rules(text, rules, error)) << error;
}

}  // namespace
