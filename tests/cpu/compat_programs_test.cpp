// Programs on the compatible 68000 through m68k-run --compatible: writes into the
// instruction stream ahead of the CPU, and exception frames of cases the single-step
// vectors lack (privilege violation, TRAP, address errors of stack pointers, UNLK,
// MOVEM with an empty mask, CMPI with a PC-relative operand).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/m68k_run_tool.h"

namespace {

std::string fixture(const std::string& name) {
    return std::string(JOV_BINARY_DIR) + "/fixtures/" + name + ".bin";
}

// The value of register `name` ("d1") in m68k-run's output, or -1.
int64_t printed_register(const std::string& out, const std::string& name) {
    const std::string key = "\n" + name + " ";
    const size_t at = ("\n" + out).find(key);
    if (at == std::string::npos) return -1;
    return int64_t(std::stoul(out.substr(at + name.size(), 9), nullptr, 16));
}

uint16_t be_word(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] << 8 | b[at + 1]);
}

TEST(CompatPrograms, WritesAheadOfTheInstructionStream) {
    const tool_result r = run_m68k_run({"--compatible", fixture("compat_prefetch")});
    ASSERT_EQ(r.status, 0) << r.out;
    struct expectation {
        const char* reg;
        uint32_t value;
        const char* why;
    };
    const expectation table[] = {
        {"d1", 0x1111, "MOVE.W into the next extension word: the old word runs"},
        {"d2", 0x2222, "... and memory holds the new one"},
        {"d3", 0, "MOVE.W into the next opcode word: the new opcode runs"},
        {"d4", 0x3333, "... with the old extension word"},
        {"d5", 0x5511, "MOVEP.L writes before the refill: the new bytes run"},
        {"d6", 0, "MOVEM.L over the next instruction: the new opcode runs"},
        {"d7", 0x0011, "... with the extension word prefetched before the writes"},
    };
    for (const expectation& e : table)
        EXPECT_EQ(printed_register(r.out, e.reg), int64_t(e.value)) << e.reg << ": " << e.why;
}

// The records of compat_frames.s: per case the instruction's address, the vector, the
// 14 frame bytes (SR and PC, then zeros, for the short frames), USP and the stack
// pointer at the frame.
constexpr uint32_t results = 0x8000;
constexpr uint32_t record_size = 28;

struct frame_case {
    const char* what;
    uint16_t vector;
    uint16_t sr;             // stacked SR (both words of an address-error frame)
    uint32_t fault_address;  // address errors only
    uint16_t opcode;         // address errors only
    uint32_t pc_offset;      // stacked PC (fault PC) minus the instruction's address
    uint32_t usp;
    uint32_t frame_sp;
};

const frame_case frame_cases[] = {
    {"ORI.W #$700,SR in user mode", 8, 0x0700, 0, 0, 0, 0, 0x6FFA},
    {"TRAP #5", 37, 0x2700, 0, 0, 2, 0, 0x6FFA},
    {"PEA (A0) with USP odd", 3, 0x0700, 0x5FFD, 0x4850, 2, 0x6001, 0x6FF2},
    {"PEA (8,A0) with SSP odd", 3, 0x2700, 0x6FED, 0x4868, 4, 0x6001, 0x6FE3},
    {"LINK A1,#-8 with USP odd", 3, 0x0700, 0x5FFD, 0x4E51, 2, 0x6001, 0x6FF2},
    {"RTE with SSP odd", 3, 0x2700, 0x6FF1, 0x4E73, 2, 0x6001, 0x6FE3},
    {"RTR with USP odd", 3, 0x0700, 0x6001, 0x4E77, 2, 0x6001, 0x6FF2},
    {"RTD #4 with USP odd", 3, 0x0700, 0x6001, 0x4E74, 2, 0x6001, 0x6FF2},
    {"UNLK A2 odd in user mode: USP kept", 3, 0x0700, 0x5001, 0x4E5A, 2, 0x6000, 0x6FF2},
    {"UNLK A2 odd in supervisor mode: frame below SSP", 3, 0x2700, 0x5001, 0x4E5A, 2, 0x6000,
     0x6FF2},
    {"MOVEM.L (A0),<none> with A0 odd", 3, 0x2700, 0x5001, 0x4CD0, 4, 0x6000, 0x6FF2},
    {"MOVEM.W <none>,-(A0) with A0 odd", 3, 0x2700, 0x5001, 0x48A0, 4, 0x6000, 0x6FF2},
    {"CMPI.W #1,(d16,PC) odd", 3, 0x2700, 0x15, 0x0C7A, 6, 0x6000, 0x6FF2},
};

TEST(CompatPrograms, ExceptionFrames) {
    const uint32_t length = uint32_t(std::size(frame_cases)) * record_size;
    char dump[32];
    std::snprintf(dump, sizeof dump, "0x%x:%u", results, length);
    const tool_result r = run_m68k_run({"--compatible", "--dump", dump, fixture("compat_frames")});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<uint8_t> b = parse_dump(r.out, results, length);
    ASSERT_EQ(b.size(), length) << r.out;
    for (size_t i = 0; i < std::size(frame_cases); i++) {
        const frame_case& c = frame_cases[i];
        SCOPED_TRACE(c.what);
        const size_t at = i * record_size;
        const uint32_t insn = be_long(b, at);
        EXPECT_EQ(be_word(b, at + 4), c.vector);
        const size_t frame = at + 6;
        EXPECT_EQ(be_word(b, frame), c.sr);
        if (c.vector == 3) {
            // The CMPI case's fault address lies behind the instruction.
            const uint32_t fault = c.opcode == 0x0C7A ? insn + c.fault_address : c.fault_address;
            EXPECT_EQ(be_long(b, frame + 2), fault);
            EXPECT_EQ(be_word(b, frame + 6), c.opcode);
            EXPECT_EQ(be_word(b, frame + 8), c.sr);
            EXPECT_EQ(be_long(b, frame + 10), insn + c.pc_offset);
        } else {
            EXPECT_EQ(be_long(b, frame + 2), insn + c.pc_offset);
        }
        EXPECT_EQ(be_long(b, at + 20), c.usp);
        EXPECT_EQ(be_long(b, at + 24), c.frame_sp);
    }
}

}  // namespace
