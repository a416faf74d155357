// The debugger's command loop driven by scripted console lines on the debugger ROM
// (tests/asm/debug_rom.s): the stop at the reset state, stepping, stepping over a call and
// a loop, running to an address, STOP, the listings and dumps, the history, saving memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/debugger.h"
#include "cpu/cpu.h"
#include "cpu/cpu_regs.h"
#include "debugger/entry_points.h"
#include "core/settings.h"
#include "tests/support/temp_dir.h"
#include "tools/harness.h"

namespace {

const std::string rom = std::string(JOV_BINARY_DIR) + "/fixtures/debug_rom.rom";

// Runs the machine from the reset with the debugger active and the script as the console;
// the script must end the session (q). Returns everything the debugger printed.
std::string session(const std::string& script, const std::vector<uint8_t>* program = nullptr) {
    harness_config config;
    config.rom = program == nullptr;
    std::string error;
    const bool ready = program
                           ? harness_setup_bytes(config, program->data(), program->size(), error)
                           : harness_setup(config, rom.c_str(), error);
    if (!ready) return "set-up failed: " + error;
    pc_history = {};
    debugger_active = 0;
    debugger_skipping = 0;
    debug_break_flag = 0;
    quit_request = 0;
    FILE* in = fmemopen(const_cast<char*>(script.data()), script.size(), "r");
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    FILE* saved_in = debugger_input;
    FILE* saved_out = debugger_output;
    debugger_input = in;
    debugger_output = out;
    debugger_activate();
    m68k_go(1);
    debugger_input = saved_in;
    debugger_output = saved_out;
    fclose(in);
    fclose(out);
    std::string result(text, size);
    free(text);
    return result;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The PC of every stop: the listing line before each "next PC:" line.
std::vector<std::string> stop_pcs(const std::string& text) {
    std::vector<std::string> pcs;
    const std::vector<std::string> lines = lines_of(text);
    for (size_t i = 1; i < lines.size(); i++)
        if (lines[i].rfind("next PC: ", 0) == 0) pcs.push_back(lines[i - 1].substr(0, 8));
    return pcs;
}

// The text from the last stop's dump on (the state at the last prompt).
std::string last_stop(const std::string& text) {
    const size_t at = text.rfind("D0: ");
    return at == std::string::npos ? "" : text.substr(at);
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
    return n;
}

TEST(DebuggerSession, FirstStopShowsTheResetState) {
    const std::string out = session("q\n");
    EXPECT_EQ(out, "D0: 00000000 D1: 00000000 D2: 00000000 D3: 00000000 \n"
                   "D4: 00000000 D5: 00000000 D6: 00000000 D7: 00000000 \n"
                   "A0: 00000000 A1: 00000000 A2: 00000000 A3: 00000000 \n"
                   "A4: 00000000 A5: 00000000 A6: 00000000 A7: 00080000 \n"
                   "USP=00000000 ISP=00080000 MSP=00000000 VBR=00000000\n"
                   "T=00 S=1 M=0 X=0 N=0 Z=0 V=0 C=0 IMASK=7\n"
                   "FP0: 0 FP1: 0 FP2: 0 FP3: 0 \n"
                   "FP4: 0 FP5: 0 FP6: 0 FP7: 0 \n"
                   "N=0 Z=0 I=0 NAN=0\n"
                   "00f80008: 13fc 0003 00bf e201 13fc MOVE.B #$03,$00bfe201\n"
                   "next PC: 00f80010\n"
                   ">");
}

struct step_case {
    const char* name;
    const char* script;  // ends with q
    std::vector<std::string> stops;
    const char* last_state;  // a piece of the state at the last stop
};

// Addresses of the debugger ROM (see its listing).
const step_case step_cases[] = {
    {"StepRunsOneInstructionEach", "t\nt\nq\n", {"00f80008", "00f80010", "00f80018"}, "IMASK=7"},
    {"ForwardRunsToTheAddress", "f f80046\nq\n", {"00f80008", "00f80046"}, "A1: 00002008"},
    {"StepOverACallStopsAfterIt",
     "f f80048\nz\nq\n",
     {"00f80008", "00f80048", "00f8004a"},
     "D5: 00000005"},
    {"StepOverABackwardLoopRunsItOut",
     "f f8004e\nz\nq\n",
     {"00f80008", "00f8004e", "00f80052"},
     "D3: 00000004"},
    {"StepIntoTheLoopBodyWithT",
     "f f8004e\nt\nq\n",
     {"00f80008", "00f8004e", "00f8004c"},
     "D3: 00000001"},
    // The CPU waits in STOP #$2000 until the vertical blank: the step ends in the handler.
    {"StepAtStopReachesTheInterruptHandler",
     "f f8005a\nt\nq\n",
     {"00f80008", "00f8005a", "00f80066"},
     "D7: 00000000"},
    // Over the STOP: the handler has run and returned.
    {"StepOverStopWaitsForTheInterrupt",
     "f f8005a\nz\nq\n",
     {"00f80008", "00f8005a", "00f8005e"},
     "D7: 00000001"},
    {"ForwardPastStopRunsOn", "f f80060\nq\n", {"00f80008", "00f80060"}, "D7: 00000001"},
    {"UnknownLettersAndEmptyLinesDoNotStep", "D\nT\n\n   \nx 1234\nq\n", {"00f80008"}, ""},
    // A step target that cannot be read, or one with more after it, runs nothing.
    {"ForwardToAnUnreadableAddressStaysPut", "f f80046z\nf f80046 1\nq\n", {"00f80008"}, ""},
};

class DebuggerSteps : public ::testing::TestWithParam<step_case> {};

TEST_P(DebuggerSteps, StopsWhereExpected) {
    const step_case& c = GetParam();
    const std::string out = session(c.script);
    EXPECT_EQ(stop_pcs(out), c.stops) << out;
    EXPECT_NE(last_stop(out).find(c.last_state), std::string::npos) << last_stop(out);
}

INSTANTIATE_TEST_SUITE_P(Cases, DebuggerSteps, ::testing::ValuesIn(step_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// What each prompt's command printed first: the text after every ">" up to the blank.
std::vector<std::string> answers(const std::string& text) {
    std::vector<std::string> firsts;
    for (size_t at = text.find('>'); at != std::string::npos; at = text.find('>', at + 1))
        firsts.push_back(text.substr(at + 1, text.find_first_of(" \n", at + 1) - at - 1));
    return firsts;
}

// A STOP that no interrupt can end: each step lets a frame pass and stops again at the
// stopped CPU, so time runs instead of stopping; a quit still ends the session.
TEST(DebuggerSession, StepAtAStopNoInterruptEndsLetsAFramePass) {
    const std::vector<uint8_t> program = {
        0x33, 0xFC, 0x7F, 0xFF, 0x00, 0xDF, 0xF0, 0x9A,  // move.w #$7fff,INTENA
        0x4E, 0x72, 0x20, 0x00,                          // stop #$2000
        0x4E, 0x71,                                      // nop
    };
    const std::string out = session("t\nt\nt\nt\nq\n", &program);
    const std::vector<std::string> expected = {"00001000", "00001008", "0000100c", "0000100c",
                                               "0000100c"};
    EXPECT_EQ(stop_pcs(out), expected) << out;
    // A frame for each of the two steps at the stop, and the one the quit waits for.
    EXPECT_GE(harness_frames(), 3u);
}

// M searches chip RAM: a tracker tag 1080 bytes into the loaded program makes the
// program a module, its NOPs the song name.
TEST(DebuggerSession, ModuleSearchReportsWhatChipRamHolds) {
    std::vector<uint8_t> program;
    for (int i = 0; i < 540; i++) program.insert(program.end(), {0x4E, 0x71});
    program.insert(program.end(), {'M', '.', 'K', '.'});
    const std::string out = session("M\nq\n", &program);
    // Length: 2108 + 1024 * 0x71 (the highest "pattern") + 31 samples of 2 * 0x4e71 bytes.
    EXPECT_EQ(out.substr(out.find('>')),
              ">Found possible ProTracker (31 samples) module at 0x1000.\n"
              "Name \"NqNqNqNqNqNqNqNqNqNq\", Length 0x14cb9a bytes.\n>");
}

TEST(DebuggerSession, DisassemblyContinuesWhereItEndedUntilTheNextStop) {
    const std::string out = session("d\nd f80062 1\nd\nt\nd\nq\n");
    // Ten lines from the next PC, one at f80062, ten from where that ended; after the
    // step the listing starts at the new next PC.
    const std::vector<std::string> expected = {
        "00f80010:", "00f80062:", "00f80064:", "D0:", "00f80018:", ""};
    EXPECT_EQ(answers(out), expected) << out;
    EXPECT_NE(out.find(">00f80062: 7a05 4e75 5287 33fc 0020 MOVE.L #$00000005,D5\n>"),
              std::string::npos);
    EXPECT_NE(out.find(">00f80064: 4e75 5287 33fc 0020 00df RTS.L \n"), std::string::npos);
    EXPECT_NE(out.find("\n00f80046: 7e00 6118 7403 5283 51ca MOVE.L #$00000000,D7\n>"),
              std::string::npos);
    EXPECT_NE(out.find("\n00f80086: 0000 0000 0000 0000 0000 OR.B #$00,D0\n>"), std::string::npos);
    EXPECT_NE(out.find("\n00f80048: 6118 7403 5283 51ca fffc BSR.B #$00000018 == 00f80062\n>"),
              std::string::npos);
}

TEST(DebuggerSession, MemoryDumpStartsAtZeroOnEveryStopThenContinues) {
    const std::string out = session("f f80046\nm 2000 1\nm\nt\nm\nm 0 0\nm 10 1\nq\n");
    // The words the ROM stored, then 16 lines from where the first dump ended.
    EXPECT_NE(out.find(">00002000 1122 3344 5566 7788 99aa bbcc 0000 0000 0000 0000 0000 "
                       "0000 0000 0000 0000 0000 \n>00002020 "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\n00002200 "), std::string::npos);
    EXPECT_EQ(out.find("\n00002220 "), std::string::npos);
    // After the next stop the dump starts at 0 again; a count of 0 prints nothing.
    const std::string after = last_stop(out);
    EXPECT_NE(after.find(">00000000 "), std::string::npos) << after;
    EXPECT_NE(after.find("\n000001e0 "), std::string::npos);
    EXPECT_NE(after.find("\n>>00000010 0000"), std::string::npos);
    EXPECT_EQ(count_of(after, "\n"), 11 + 16 + 1) << after;  // the state, two dumps
}

TEST(DebuggerSession, HistoryShowsTheLastStopsOldestFirst) {
    const std::string out = session("t\nt\nH\nH 2\nH 0\nH ffffffff\nH 1\nq\n");
    const std::string after = last_stop(out);
    EXPECT_EQ(after.substr(after.find(">")),
              ">00f80008: 13fc 0003 00bf e201 13fc MOVE.B #$03,$00bfe201\n"
              "00f80010: 13fc 0002 00bf e001 33fc MOVE.B #$02,$00bfe001\n"
              "00f80018: 33fc 7fff 00df f09a 33fc MOVE.W #$7fff,$00dff09a\n"
              ">00f80010: 13fc 0002 00bf e001 33fc MOVE.B #$02,$00bfe001\n"
              "00f80018: 33fc 7fff 00df f09a 33fc MOVE.W #$7fff,$00dff09a\n"
              ">>>00f80018: 33fc 7fff 00df f09a 33fc MOVE.W #$7fff,$00dff09a\n"
              ">");
}

TEST(DebuggerSession, HistoryKeepsAtMost9999Stops) {
    std::string script;
    for (int i = 0; i < 10000; i++) script += "t\n";
    script += "H 2710\nq\n";
    const std::string out = session(script);
    EXPECT_EQ(stop_pcs(out).size(), 10001u);
    const std::string after = last_stop(out);
    const std::string history = after.substr(after.find(">"));
    EXPECT_EQ(count_of(history, "\n"), 9999);
    EXPECT_EQ(pc_history.write_index, 10001u % pc_history_size);
    EXPECT_EQ(pc_history.oldest_index, (pc_history.write_index + 1) % pc_history_size);
}

TEST(DebuggerSession, HelpPrintsTheCommandsForHAndQuestionMark) {
    const std::string help =
        "          HELP for JOV Debugger\n"
        "         -----------------------\n\n"
        "  Addresses and counts are hexadecimal numbers, without $ or 0x.\n\n"
        "  g: <address>          Start execution at the current address or <address>\n"
        "  c:                    Dump state of the CIA and custom chips\n"
        "  r:                    Dump state of the CPU\n"
        "  m <address> <lines>:  Memory dump starting at <address>\n"
        "  d <address> <lines>:  Disassembly starting at <address>\n"
        "  t:                    Step one instruction\n"
        "  z:                    Step through one instruction - useful for JSR, DBRA etc\n"
        "  f <address>:          Step forward until PC == <address>\n"
        "  H <count>:            Show PC history <count> instructions\n"
        "  M:                    Search for *Tracker sound modules\n"
        "  S <file> <addr> <n>:  Save a block of Amiga memory\n"
        "  h,?:                  Show this help page\n"
        "  q:                    Quit the emulator. You don't want to use this command.\n\n";
    // A command without arguments takes no notice of what follows its letter.
    const std::string out = session("h\n ?\nhelp\nq\n");
    EXPECT_NE(out.find(">" + help + ">" + help + ">" + help + ">"), std::string::npos) << out;
}

// The answer to one line at the stop at f80046: everything the debugger prints after the
// line's prompt up to the next one.
std::string answer_to(const std::string& line) {
    const std::string out = session("f f80046\n" + line + "\nq\n");
    const size_t stop = out.rfind("next PC: ");
    const size_t from = out.find('>', stop);
    if (stop == std::string::npos || from == std::string::npos) return "(no stop) " + out;
    std::string answer = out.substr(from + 1);
    if (answer.empty() || answer.back() != '>') return "(no prompt after it) " + answer;
    answer.pop_back();
    return answer;
}

struct answer_case {
    const char* line;
    const char* answer;
};

const char* const dump_2000 = "00002000 1122 3344 5566 7788 99aa bbcc 0000 0000 0000 0000 0000 "
                              "0000 0000 0000 0000 0000 \n";

// Every line gets an answer: the commands as before, and one line for what is not
// understood. The argument the command cannot read is named as typed (bytes that do not
// print as \xNN).
const answer_case answer_cases[] = {
    {"x", "Unknown command \"x\"; h lists the commands\n"},
    {"x 1234", "Unknown command \"x\"; h lists the commands\n"},
    {"  xyz 1", "Unknown command \"xyz\"; h lists the commands\n"},
    {"D", "Unknown command \"D\"; h lists the commands\n"},
    {"T", "Unknown command \"T\"; h lists the commands\n"},
    {"\x1b[A", "Unknown command \"\\x1b[A\"; h lists the commands\n"},
    {"\xc3\xbc", "Unknown command \"\\xc3\\xbc\"; h lists the commands\n"},
    {"m zz", "m: \"zz\" is not a hexadecimal number; h lists the commands\n"},
    {"m 20zz 1", "m: \"20zz\" is not a hexadecimal number; h lists the commands\n"},
    {"m 2000 zz", "m: \"zz\" is not a hexadecimal number; h lists the commands\n"},
    {"m 2000 1 5", "m: \"5\" is one argument too many; h lists the commands\n"},
    {"m -10", "m: \"-10\" is not a hexadecimal number; h lists the commands\n"},
    {"m 0x2000 1", "m: \"0x2000\" is not a hexadecimal number; h lists the commands\n"},
    {"m $2000 1", "m: \"$2000\" is not a hexadecimal number; h lists the commands\n"},
    {"d zz", "d: \"zz\" is not a hexadecimal number; h lists the commands\n"},
    {"d f80062 1 1", "d: \"1\" is one argument too many; h lists the commands\n"},
    {"H zz", "H: \"zz\" is not a hexadecimal number; h lists the commands\n"},
    {"H 1 1", "H: \"1\" is one argument too many; h lists the commands\n"},
    {"f f80048 1", "f: \"1\" is one argument too many; h lists the commands\n"},
    {"f f80048z", "f: \"f80048z\" is not a hexadecimal number; h lists the commands\n"},
    // As before.
    {"m 2000 1", dump_2000},
    {"m2000 1", dump_2000},
    {"m\t2000\t1 ", dump_2000},
    {"m 00002000 1", dump_2000},
    {"m 2000 0", ""},
    {"d f80062 1", "00f80062: 7a05 4e75 5287 33fc 0020 MOVE.L #$00000005,D5\n"},
    {"H 0", ""},
    {"H 1", "00f80046: 7e00 6118 7403 5283 51ca MOVE.L #$00000000,D7\n"},
    {"", ""},
    {"   ", ""},
    {"S", "S command needs more arguments!\n"},
    {"S 1ffff0 11", "S command needs more arguments!\n"},
};

TEST(DebuggerSession, EveryLineIsAnswered) {
    for (const answer_case& c : answer_cases)
        EXPECT_EQ(answer_to(c.line), c.answer) << '"' << c.line << '"';
}

// The debugger's answers are its own output, not messages of the log: a hundred refusals
// in a row are all printed, past the log's 5 a kind and 50 in all a second.
TEST(DebuggerSession, AnswersAreNeverHeldBack) {
    std::string script;
    for (int i = 0; i < 100; i++) script += "x\nm zz\n";
    const std::string out = session(script + "q\n");
    EXPECT_EQ(count_of(out, "\n>Unknown command \"x\"; h lists the commands\n"), 100);
    EXPECT_EQ(count_of(out, "\n>m: \"zz\" is not a hexadecimal number; h lists the commands\n"),
              100);
}

// A line longer than the console's 79 characters is refused whole: its tail never runs.
TEST(DebuggerSession, OverlongLineIsRefusedWhole) {
    const std::string out = session(std::string(79, ' ') + "t\n" + std::string(200, 'm') +
                                    "q\nq\n");
    EXPECT_EQ(stop_pcs(out).size(), 1u) << out;
    EXPECT_EQ(count_of(out, "Line too long (at most 79 characters): ignored\n"), 2);
    // 79 characters and the newline are one line.
    const std::string ok = session(std::string(78, ' ') + "t\nq\n");
    EXPECT_EQ(stop_pcs(ok).size(), 2u) << ok;
    // A NUL byte ends the command text, not the line: the next line still runs.
    const std::string nul = session(std::string("h\0zz\nt\nq\n", 9));
    EXPECT_EQ(stop_pcs(nul).size(), 2u) << nul;
    // The last line may lack its newline.
    const std::string last = session("t\nq");
    EXPECT_EQ(stop_pcs(last).size(), 2u) << last;
}

TEST(DebuggerSession, EndOfInputLeavesTheDebuggerActive) {
    harness_config config;
    config.rom = true;
    std::string error;
    ASSERT_TRUE(harness_setup(config, rom.c_str(), error)) << error;
    debugger_active = 0;
    debugger_skipping = 0;
    debug_break_flag = 0;
    debugger_activate();
    unset_special(CSF_BREAK);
    FILE* in = fmemopen(const_cast<char*>(""), 0, "r");
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    FILE* saved_in = debugger_input;
    FILE* saved_out = debugger_output;
    debugger_input = in;
    debugger_output = out;
    debugger_run();
    debugger_input = saved_in;
    debugger_output = saved_out;
    fclose(in);
    fclose(out);
    free(text);
    // Detached: the flags stay, no step is asked for, and Ctrl-C has nothing to start.
    EXPECT_EQ(debugger_active, 1);
    EXPECT_EQ(debug_break_flag, 1);
    EXPECT_EQ(special_flags() & CSF_BREAK, 0u);
    debugger_activate();
    EXPECT_EQ(special_flags() & CSF_BREAK, 0u);
    debugger_active = 0;
    debug_break_flag = 0;
}

std::string file_bytes(const std::string& name, bool* exists) {
    FILE* f = fopen(name.c_str(), "rb");
    *exists = f != nullptr;
    std::string data;
    if (!f) return data;
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) data.append(buf, n);
    fclose(f);
    return data;
}

struct save_case {
    const char* name;
    const char* arguments;  // after "S "; FILE stands for the file in the test directory
    const char* message;    // printed after the command ("" none)
    bool written;
    size_t size;  // of the file written
};

const save_case save_cases[] = {
    {"WordsAsTheRomStoredThem", "FILE 2000 c", "", true, 12},
    {"AllOfChipRamEndsAtTheBankEnd", "FILE 0 200000", "", true, 0x200000},
    {"LengthZeroCreatesAnEmptyFile", "FILE 2000 0", "", true, 0},
    {"PastTheEndOfChipRamIsRefused", "FILE 1ffff0 11", "Invalid memory block\n", false, 0},
    {"WrappingLengthIsRefused", "FILE 10 fffffff8", "Invalid memory block\n", false, 0},
    {"UnmappedSpaceIsRefused", "FILE 400000 10", "Invalid memory block\n", false, 0},
    {"NoArguments", "", "S command needs more arguments!\n", false, 0},
    {"NameOnly", "FILE", "S command needs more arguments!\n", false, 0},
    {"NoLength", "FILE 2000", "S command needs more arguments!\n", false, 0},
    {"DirectoryMissing", "FILE/none/x 2000 4", "Couldn't open file\n", false, 0},
    // The name is opened as typed: no shell sees it.
    {"NameWithShellCharacters", "FILE;touch$IFS.x 2000 4", "", true, 4},
    // A number that cannot be read saves nothing (it does not stand for 0).
    {"AddressNotHexadecimal", "FILE zz 4",
     "S: \"zz\" is not a hexadecimal number; h lists the commands\n", false, 0},
    {"LengthNotHexadecimal", "FILE 2000 4k",
     "S: \"4k\" is not a hexadecimal number; h lists the commands\n", false, 0},
    {"ArgumentTooMany", "FILE 2000 4 4",
     "S: \"4\" is one argument too many; h lists the commands\n", false, 0},
};

class DebuggerSave : public ::testing::TestWithParam<save_case> {};

TEST_P(DebuggerSave, WritesTheBlockOrSaysWhyNot) {
    const save_case& c = GetParam();
    temp_dir dir;
    std::string arguments = c.arguments;
    const size_t at = arguments.find("FILE");
    std::string file = dir.path + "/block";
    if (at != std::string::npos) {
        arguments.replace(at, 4, file);
        const size_t end = arguments.find(' ');
        file = arguments.substr(0, end);
    }
    const std::string out = session("f f80046\nS " + arguments + "\nq\n");
    const std::string after = last_stop(out);
    EXPECT_EQ(after.substr(after.find('>')), std::string(">") + c.message + ">") << out;
    bool exists = false;
    const std::string data = file_bytes(file, &exists);
    EXPECT_EQ(exists, c.written);
    EXPECT_EQ(data.size(), c.size);
    if (c.size == 12) {
        EXPECT_EQ(data, std::string("\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc", 12));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DebuggerSave, ::testing::ValuesIn(save_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a regular file is written: a FIFO (with or without a reader) and a device are
// refused at once, and an existing longer file is cut to the block.
TEST(DebuggerSave, OnlyRegularFilesAreWritten) {
    temp_dir dir;
    const std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const std::string longer = dir.path + "/longer";
    {
        FILE* f = fopen(longer.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs("0123456789abcdef0123456789", f);
        fclose(f);
    }
    alarm(30);  // a save that waits for the FIFO would otherwise hang the test
    const std::string with_reader = session("f f80046\nS " + fifo + " 2000 4\nq\n");
    close(reader);
    const std::string no_reader = session("f f80046\nS " + fifo + " 2000 4\nq\n");
    const std::string device = session("f f80046\nS /dev/null 2000 4\nq\n");
    const std::string regular = session("f f80046\nS " + longer + " 2000 c\nq\n");
    alarm(0);
    for (const std::string* out : {&with_reader, &no_reader, &device}) {
        const std::string after = last_stop(*out);
        EXPECT_EQ(after.substr(after.find('>')), ">Couldn't open file\n>") << *out;
    }
    const std::string after = last_stop(regular);
    EXPECT_EQ(after.substr(after.find('>')), ">>") << regular;
    bool exists = false;
    EXPECT_EQ(file_bytes(longer, &exists),
              std::string("\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc", 12));
}

}  // namespace
