// The debugger's line parser and CPU state dump on their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debugger/debugger.h"
#include "cpu/cpu_regs.h"
#include "core/settings.h"
#include "tools/harness.h"

namespace {

struct hex_case {
    const char* line;
    uint32_t value;
    const char* rest;  // where the cursor is left
};

// Leading blanks are consumed even when no digit follows, so "   " leaves an empty rest, while a
// blank after the digits stays for the next read.
const hex_case hex_cases[] = {
    {"1234", 0x1234, ""},
    {"  \t\v\f\rdeadBEEF rest", 0xDEADBEEF, " rest"},
    {"123456789", 0x23456789, ""},  // excess digits shift the top ones out
    {"zz", 0, "zz"},                // not hexadecimal: 0, the cursor stays
    {"-10", 0, "-10"},              // no sign
    {"0x10", 0, "x10"},             // no prefix: the 0 is read, the x stops it
    {"", 0, ""},
    {"   ", 0, ""},
    {"f80046\n", 0xF80046, "\n"},
    {"ffffffff", 0xFFFFFFFF, ""},
};

TEST(DebuggerParser, ReadHexTakesDigitsAsTheyCome) {
    for (const hex_case& c : hex_cases) {
        // The parser takes a pointer to a writable cursor, so each literal is copied first. The
        // copy must outlive the check of the rest, because the cursor points into it.
        std::string line = c.line;
        char* cursor = line.data();
        EXPECT_EQ(debugger_read_hex(&cursor), c.value) << '"' << c.line << '"';
        EXPECT_STREQ(cursor, c.rest) << '"' << c.line << '"';
    }
}

TEST(DebuggerParser, NextCharAndMoreArgsSkipBlanks) {
    char line[] = " \t m 10\n";
    char* cursor = line;
    EXPECT_EQ(debugger_more_args(&cursor), 1);
    EXPECT_EQ(debugger_next_char(&cursor), 'm');
    EXPECT_EQ(debugger_more_args(&cursor), 1);
    EXPECT_EQ(debugger_read_hex(&cursor), 0x10u);
    EXPECT_EQ(debugger_more_args(&cursor), 0);  // the newline is a blank
    // Having found no argument, the last call has still moved the cursor over the newline to the
    // NUL.
    EXPECT_EQ(*cursor, 0);
    // At the end of the line next_char gives NUL and moves past it, once.
    char empty[] = "  \0x";
    cursor = empty;
    EXPECT_EQ(debugger_next_char(&cursor), 0);
    // Two blanks and the NUL take up indexes 0 to 2, so the cursor ends at index 3, on the x.
    EXPECT_EQ(cursor, empty + 3);
}

// The dump of a machine set up with the registers given.
std::string dump(void (*set)()) {
    harness_config config;
    config.cpu_level = 2;
    // Loaded at 0x1000, the NOP takes two bytes and the JMP six. A dump at 0x1002 therefore gives
    // 0x1008 as the next PC, not the jump target 0x2000.
    static const uint8_t code[] = {0x4E, 0x71, 0x4E, 0xF9, 0x00, 0x00, 0x20, 0x00};  // NOP; JMP
    std::string error;
    // A set-up error is returned as the dump, so the caller's search fails and prints it.
    if (!harness_setup_bytes(config, code, sizeof code, error)) return error;
    set();
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    FILE* saved = debugger_output;
    debugger_output = out;
    uint32_t next = 0;
    m68k_dump_state(&next);
    debugger_output = saved;
    // Closing the stream flushes it and makes text and size final; the buffer then belongs to this
    // function, which copies and frees it.
    fclose(out);
    std::string result(text, size);
    free(text);
    // The settings are global and one case turns this on, which would add a prefetch line to later
    // dumps.
    current_settings.cpu_compatible = 0;
    return result;
}

struct dump_case {
    const char* name;
    // Runs after the machine is set up, so it changes only what differs from the reset state. Its
    // lambdas capture nothing, which lets them convert to a plain function pointer.
    void (*set)();
    const char* expected;  // a run of lines of the dump
};

const dump_case dump_cases[] = {
    {"UserModeShowsA7AsUsp",
     [] {
         // In user mode the live stack pointer is A7, so the dump shows 0x1234 and the stale 0x1
         // in USP must not appear.
         cpu_regs.s = 0;
         cpu_regs.regs[15] = 0x1234;
         cpu_regs.USP = 0x1;
         cpu_regs.ISP = 0x2;
         cpu_regs.MSP = 0x3;
     },
     "A4: 00000000 A5: 00000000 A6: 00000000 A7: 00001234 \n"
     "USP=00001234 ISP=00000002 MSP=00000003 VBR=00000000\n"
     "T=00 S=0 M=0"},
    {"InterruptModeShowsA7AsIsp",
     [] {
         // S is still 1 and M 0 from the set-up, which selects ISP.
         cpu_regs.regs[15] = 0x5678;
         cpu_regs.USP = 0x1;
         cpu_regs.MSP = 0x3;
         cpu_regs.VBR = 0x400;
     },
     "USP=00000001 ISP=00005678 MSP=00000003 VBR=00000400\n"},
    {"MasterModeShowsA7AsMsp",
     [] {
         cpu_regs.m = 1;
         cpu_regs.regs[15] = 0x9ABC;
         cpu_regs.USP = 0x1;
         cpu_regs.ISP = 0x2;
     },
     "USP=00000001 ISP=00000002 MSP=00009abc VBR=00000000\nT=00 S=1 M=1"},
    {"FlagsTraceAndMask",
     [] {
         cpu_regs.t1 = 1;
         cpu_flags = {1, 0, 1, 0, 1};  // c z n v x
         cpu_regs.intmask = 3;
     },
     "T=10 S=1 M=0 X=1 N=1 Z=0 V=0 C=1 IMASK=3\n"},
    {"FloatingPointRegistersAndConditions",
     [] {
         cpu_regs.FP[0] = 1.5;
         cpu_regs.FP[7] = -2e10;
         cpu_regs.FPSR = 0x0A000000;
     },
     "FP0: 1.5 FP1: 0 FP2: 0 FP3: 0 \nFP4: 0 FP5: 0 FP6: 0 FP7: -2e+10 \nN=1 Z=0 I=1 NAN=0\n"},
    {"CompatibleModelShowsThePrefetch",
     [] {
         current_settings.cpu_compatible = 1;
         cpu_regs.prefetch[0] = 0x4E;
         cpu_regs.prefetch[1] = 0x71;
         cpu_regs.prefetch[2] = 0x4E;
         cpu_regs.prefetch[3] = 0xF9;
     },
     "N=0 Z=0 I=0 NAN=0\nprefetch 4e714ef9\n00001000: "},
    {"WithoutTheCompatibleModelNoPrefetchLine", [] {},
     "N=0 Z=0 I=0 NAN=0\n00001000: 4e71 4ef9 0000 2000 0000 NOP.L \nnext PC: 00001002\n"},
    {"NextPcIsAfterTheInstruction", [] { set_pc(0x1002); },
     "00001002: 4ef9 0000 2000 0000 0000 JMP.L $00002000\nnext PC: 00001008\n"},
};

class DebuggerDump : public ::testing::TestWithParam<dump_case> {};

TEST_P(DebuggerDump, PrintsTheState) {
    // Only a part is searched for, so each case pins just the lines it concerns.
    const std::string out = dump(GetParam().set);
    EXPECT_NE(out.find(GetParam().expected), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Cases, DebuggerDump, ::testing::ValuesIn(dump_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
