/*
 * Tests the default settings, the checks that correct bad values, and the rules by which quit and
 * reset requests replace each other. The settings, memory sizes and request flag are globals, so a
 * test first brings the ones it depends on into a known state. Most of the file is a table: a row
 * changes some globals, check_settings runs with stderr captured, and the row then tells which
 * messages must appear and which values must remain.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/settings.h"

namespace {

// Resets the settings record, the memory sizes and the request flag. Each has its own reset, and a
// value left over from an earlier test would add messages to the next run_check.
void fresh_settings() {
    set_default_settings();
    reset_memory_size_globals();
    quit_request = 0;
}

// Runs the checks on the current globals, which they correct in place, and returns what was
// printed. The corrected values stay for the caller to look at.
std::string run_check() {
    testing::internal::CaptureStderr();
    check_settings();
    return testing::internal::GetCapturedStderr();
}

// Follows the messages once, however many values were bad.
const std::string help_pointer = "Please use \"jov -h\" to get usage information.\n";

}  // namespace

TEST(Settings, DefaultsPassTheChecksSilently) {
    fresh_settings();
    EXPECT_EQ(run_check(), "");
    EXPECT_EQ(chipmem_size, 0x200000u);
    EXPECT_EQ(current_settings.framerate, 1);
    EXPECT_EQ(current_settings.accuracy, 2);
    EXPECT_EQ(current_settings.cpu_speed, 4);
    EXPECT_EQ(current_settings.joystick_ports, 2);
    EXPECT_EQ(current_settings.address_space_24, 1);
    EXPECT_EQ(current_settings.expansion_devices, 1);
    EXPECT_STREQ(current_settings.df[0], "df0.adf");
    EXPECT_STREQ(current_settings.df[3], "df3.adf");
    EXPECT_STREQ(rom_file_name, "kick.rom");
    EXPECT_STREQ(printer_command, "lpr");
}

TEST(Settings, DefaultsLeaveTheChangedRecordAlone) {
    std::memset(&changed_settings, 0x55, sizeof changed_settings);
    set_default_settings();
    // Four bytes of 0x55 read as one int. Any default written to this field of the second record
    // would replace them.
    EXPECT_EQ(changed_settings.framerate, 0x55555555);
}

TEST(Settings, DefaultNamesWriteOnlyNameAndTerminator) {
    // Fills the whole array and leaves no terminator, so the string comparison below also shows
    // that a terminator is written.
    std::memset(current_settings.df[1], 'q', settings_name_size);
    set_default_settings();
    EXPECT_STREQ(current_settings.df[1], "df1.adf");
    // The name df1.adf takes indexes 0 to 6 and its terminator index 7, so index 8 is the first
    // byte that must keep its old value.
    EXPECT_EQ(current_settings.df[1][8], 'q');
}

// One row of the table. The functions are plain pointers, so the lambdas in the rows cannot
// capture and work on the globals alone.
struct check_case {
    const char* name;
    void (*setup)();
    const char* messages;  // without the help pointer
    // False for silent rows, and also for the 24-bit address space message, which is printed
    // without the help pointer.
    bool counted;          // help pointer expected
    void (*verify)();
};

// A refused memory size falls back to 2 MB for chip memory and to 0 for the other kinds. Rows with
// a limit value, such as 8 MB chip memory, speed 20 or accuracy 0, show that the limits themselves
// are accepted.
const check_case check_cases[] = {
    {"chip512k", [] { chipmem_size = 0x80000; }, "", false,
     [] { EXPECT_EQ(chipmem_size, 0x80000u); }},
    {"chip8m", [] { chipmem_size = 0x800000; }, "", false,
     [] { EXPECT_EQ(chipmem_size, 0x800000u); }},
    {"chip0", [] { chipmem_size = 0; }, "Unsupported chipmem size!\n", true,
     [] { EXPECT_EQ(chipmem_size, 0x200000u); }},
    {"chip1536k", [] { chipmem_size = 3 * 0x80000; }, "Unsupported chipmem size!\n", true,
     [] { EXPECT_EQ(chipmem_size, 0x200000u); }},
    {"chip16m", [] { chipmem_size = 0x1000000; }, "Unsupported chipmem size!\n", true,
     [] { EXPECT_EQ(chipmem_size, 0x200000u); }},
    {"chipAllOnes", [] { chipmem_size = 0xFFFFFFFF; }, "Unsupported chipmem size!\n", true,
     [] { EXPECT_EQ(chipmem_size, 0x200000u); }},
    {"fast3m", [] { fastmem_size = 0x300000; }, "Unsupported fastmem size!\n", true,
     [] { EXPECT_EQ(fastmem_size, 0u); }},
    {"fast512k", [] { fastmem_size = 0x80000; }, "Unsupported fastmem size!\n", true,
     [] { EXPECT_EQ(fastmem_size, 0u); }},
    {"fast8m", [] { fastmem_size = 0x800000; }, "", false,
     [] { EXPECT_EQ(fastmem_size, 0x800000u); }},
    {"gfx16m", [] { gfxmem_size = 0x1000000; }, "Unsupported graphics card memory size!\n", true,
     [] { EXPECT_EQ(gfxmem_size, 0u); }},
    {"z3Bad", [] { z3fastmem_size = 0x8000000; }, "Unsupported Zorro III fastmem size!\n", true,
     [] { EXPECT_EQ(z3fastmem_size, 0u); }},
    {"z3With24Bit", [] { z3fastmem_size = 0x800000; },
     "Can't use a graphics card or Zorro III fastmem when using a 24 bit\naddress space - sorry.\n",
     false, [] { EXPECT_EQ(z3fastmem_size, 0u); }},
    {"z3On68020",
     [] {
         // The size is fine by itself; it stays only with a 68020 and without the 24-bit address
         // space, so both are set here.
         z3fastmem_size = 0x800000;
         current_settings.cpu_level = 2;
         current_settings.address_space_24 = 0;
     },
     "", false, [] { EXPECT_EQ(z3fastmem_size, 0x800000u); }},
    {"z3On68000With32Bit",
     [] {
         // The processor level keeps its default. Leaving the 24-bit space on would bring the
         // other message, as in the row z3With24Bit.
         z3fastmem_size = 0x800000;
         current_settings.address_space_24 = 0;
     },
     "Z3 fast memory can't be used with a 68000/68010 emulation. It\nrequires a 68020 emulation. "
     "Turning off Z3 fast memory.\n",
     true, [] { EXPECT_EQ(z3fastmem_size, 0u); }},
    {"gfxOn68010With32Bit",
     [] {
         gfxmem_size = 0x400000;
         current_settings.cpu_level = 1;
         current_settings.address_space_24 = 0;
     },
     "Picasso96 can't be used with a 68000/68010 emulation. It\nrequires a 68020 emulation. "
     "Turning off Picasso96.\n",
     true, [] { EXPECT_EQ(gfxmem_size, 0u); }},
    {"bogo256k", [] { bogomem_size = 0x40000; }, "Unsupported bogomem size!\n", true,
     [] { EXPECT_EQ(bogomem_size, 0u); }},
    {"bogo1m", [] { bogomem_size = 0x100000; }, "", false,
     [] { EXPECT_EQ(bogomem_size, 0x100000u); }},
    {"fastWith4mChip",
     [] {
         // Each size is accepted alone. Together the fast memory is given up and the chip memory
         // stays as it was set.
         chipmem_size = 0x400000;
         fastmem_size = 0x200000;
     },
     "You can't use fastmem and more than 2MB chip at the same time!\n", true,
     [] {
         EXPECT_EQ(fastmem_size, 0u);
         EXPECT_EQ(chipmem_size, 0x400000u);
     }},
    {"speed0", [] { current_settings.cpu_speed = 0; },
     "Bad value for -w parameter: must be within 1..20.\n", true,
     [] { EXPECT_EQ(current_settings.cpu_speed, 4); }},
    {"speed21", [] { current_settings.cpu_speed = 21; },
     "Bad value for -w parameter: must be within 1..20.\n", true,
     [] { EXPECT_EQ(current_settings.cpu_speed, 4); }},
    {"speed20", [] { current_settings.cpu_speed = 20; }, "", false,
     [] { EXPECT_EQ(current_settings.cpu_speed, 20); }},
    {"sound4", [] { current_settings.sound_enable = 4; },
     "Bad value for -S parameter: enable value must be within 0..3, not 4; sound is off.\n", true,
     [] { EXPECT_EQ(current_settings.sound_enable, 0); }},
    {"soundNegative", [] { current_settings.sound_enable = -1; },
     "Bad value for -S parameter: enable value must be within 0..3, not -1; sound is off.\n", true,
     [] { EXPECT_EQ(current_settings.sound_enable, 0); }},
    {"frame0", [] { current_settings.framerate = 0; },
     "Bad value for -f parameter: must be within 1..20.\n", true,
     [] { EXPECT_EQ(current_settings.framerate, 1); }},
    {"frameNegative", [] { current_settings.framerate = -5; },
     "Bad value for -f parameter: must be within 1..20.\n", true,
     [] { EXPECT_EQ(current_settings.framerate, 1); }},
    {"frame20", [] { current_settings.framerate = 20; }, "", false,
     [] { EXPECT_EQ(current_settings.framerate, 20); }},
    {"accuracy3", [] { current_settings.accuracy = 3; },
     "Bad value for -A parameter: must be within 0..2.\n", true,
     [] { EXPECT_EQ(current_settings.accuracy, 2); }},
    {"accuracyNegative", [] { current_settings.accuracy = -1; },
     "Bad value for -A parameter: must be within 0..2.\n", true,
     [] { EXPECT_EQ(current_settings.accuracy, 2); }},
    {"accuracy0", [] { current_settings.accuracy = 0; }, "", false,
     [] { EXPECT_EQ(current_settings.accuracy, 0); }},
    {"severalInOrder",
     [] {
         // Three bad values show the order of the messages (memory, speed, sound) and that the
         // help pointer comes once, after the last of them.
         chipmem_size = 3 * 0x80000;
         current_settings.cpu_speed = 0;
         current_settings.sound_enable = 4;
     },
     "Unsupported chipmem size!\nBad value for -w parameter: must be within 1..20.\n"
     "Bad value for -S parameter: enable value must be within 0..3, not 4; sound is off.\n",
     true, [] {}},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures instead
// of the raw bytes of the struct.
void PrintTo(const check_case& c, std::ostream* os) { *os << c.name; }

class CheckSettings : public testing::TestWithParam<check_case> {};

TEST_P(CheckSettings, CorrectsWithExactMessages) {
    const check_case& c = GetParam();
    // Must come before setup, which changes only the fields its row is about.
    fresh_settings();
    c.setup();
    std::string expected = c.messages;
    if (c.counted) expected += help_pointer;
    EXPECT_EQ(run_check(), expected);
    // Runs even when the messages differ, because EXPECT_EQ does not end the test; a failure then
    // shows both the text and the values.
    c.verify();
}

INSTANTIATE_TEST_SUITE_P(Table, CheckSettings, testing::ValuesIn(check_cases),
                         [](const testing::TestParamInfo<check_case>& i) {
                             // Becomes part of the test's name, so row names must be unique and
                             // made of letters, digits and underscores.
                             return std::string(i.param.name);
                         });

// A request is stored as a negative number: -1 for quit and -2 for reset. A reset replaces neither
// a waiting quit (-1) nor the value 1.
TEST(QuitRequest, QuitWinsOverReset) {
    quit_request = 0;
    request_quit();
    request_reset();
    EXPECT_EQ(quit_request, -1);
    quit_request = 1;
    request_reset();
    EXPECT_EQ(quit_request, 1);
}

TEST(QuitRequest, QuitReplacesReset) {
    quit_request = 0;
    request_reset();
    EXPECT_EQ(quit_request, -2);
    // The other way round the later request wins: -2 is overwritten by -1.
    request_quit();
    EXPECT_EQ(quit_request, -1);
}

TEST(QuitRequest, ResetDuringAcceptedReset) {
    // The value 2 does not block a new reset request, unlike 1 in the test above.
    quit_request = 2;
    request_reset();
    EXPECT_EQ(quit_request, -2);
}
