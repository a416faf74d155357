/*
 * Drives the option parser, the settings check and the configuration file reader with argument
 * vectors built in memory, and compares the exact standard error text and the resulting globals. A
 * table of cases goes through parse(); the configuration tests go through read_config() with a
 * temporary HOME and working directory. The settings, memory sizes and mounts are shared by the
 * whole process, so a test that parses starts from fresh_state(), and mounts made by a case are
 * removed again. The help is tested on standard output, and its option in a forked child because
 * it ends the process.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/options.h"
#include "system/mount.h"
#include "core/settings.h"
#include "tests/support/temp_dir.h"

namespace {

// The three groups of globals have separate resets; leaving one out would let a case see what the
// case before it stored. The values expected after a refused option, such as 0x200000 bytes of
// chip memory or a CPU speed of 4, are the defaults that this brings back.
void fresh_state() {
    set_default_settings();
    reset_memory_size_globals();
    mount_remove_all();
}

// Argument storage that outlives the parse (getopt keeps pointers into it).
struct arg_vector {
    // Owns the text that argv points into. A copy of the struct would still point at the words of
    // its source, so keep one object in place for as long as its argv is in use.
    std::vector<std::string> words;
    std::vector<char*> argv;
    // The program name goes in before any pointer is taken, because the insertion moves the
    // strings and can leave earlier pointers dangling. The null at the end is the usual terminator
    // of an argument vector.
    explicit arg_vector(std::vector<std::string> args) : words(std::move(args)) {
        words.insert(words.begin(), "jov");
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
    }
    // Counts the program name but not the closing null, as main's argc does.
    int argc() const { return int(words.size()); }
};

// Resets nothing, so two calls in a row add up their effects. Without then_check the result holds
// the parser's own messages; with it, check_settings() runs inside the same capture and its
// corrections follow in the same text.
std::string parse(std::vector<std::string> args, bool then_check = false) {
    arg_vector a(std::move(args));
    testing::internal::CaptureStderr();
    parse_options(a.argc(), a.argv.data());
    if (then_check) check_settings();
    return testing::internal::GetCapturedStderr();
}

// Here the arguments are the command line that is combined with the file. check_settings() is not
// run, so the expected texts of the configuration tests hold no pointer to the help.
std::string read_config(std::vector<std::string> args) {
    arg_vector a(std::move(args));
    testing::internal::CaptureStderr();
    read_config_file(a.argc(), a.argv.data());
    return testing::internal::GetCapturedStderr();
}

// Expected in cases that run the check, and there once at the end, however many corrections stand
// before it. Not every message brings it: the refusal of -Z in a 24 bit address space stands
// alone.
const std::string help_pointer = "Please use \"jov -h\" to get usage information.\n";
const std::string display_messages =
    "Bad display mode specification.\nThe format to use is: \"width:height:modifiers\"\n"
    "Type \"jov -h\" for detailed help.\n";
// The joystick rows compare a packed value with the first letter in the low byte and the second in
// the high byte: "M1" gives 0x0102 (M is 2, 1 is 1) and "ab" gives 0x0403. Two equal letters are
// reported but still stored, so "mM" leaves 0x0202. In "cZ" the good first letter is stored as 5
// although the second is refused.
const std::string joystick_message =
    "Bad joystick mode specification. Use -J xy, where x and y\ncan be 0 for joystick 0, 1 for "
    "joystick 1, M for mouse, and\na, b or c for different keyboard settings.\n";
const std::string hardfile_message =
    "Bad hardfile parameter specified - type \"jov -h\" for help.\n";
// The line for a word that is not an option and names no file.
std::string stray_word(const std::string& word) {
    // The rows below also fix how such words are shown: control characters become '?', a word of
    // 300 characters is cut to 200 and "...", and after ten different words the rest are counted.
    // With w1 to w12 and w1 again, ten lines are followed by "2 more words", since the repeated w1
    // does not count.
    return "Word \"" + word + "\" is not an option and is ignored\n";
}

// One row of the table: what is passed in, the complete text expected on standard error, and a
// function that looks at the globals afterwards.
struct option_case {
    const char* name;
    std::vector<std::string> args;
    bool check;  // run check_settings after parsing
    std::string messages;
    // A plain function pointer, so the lambdas in the table cannot capture anything; they read
    // globals.
    void (*verify)();
};

// A reference and not a copy: the lambdas must see the settings as they are after the parse, not
// as they were when the table was built.
const settings_record& S = current_settings;

// The table is built at start-up from the message strings above. Objects of one source file are
// initialised in the order of their definitions, so those strings must stay above it; otherwise
// the rows would be joined from strings that do not exist yet.
const option_case option_cases[] = {
    {"threeCorrectionsOnePointer",
     {"-c", "3", "-w", "0", "-S", "4"},
     true,
     "Unsupported chipmem size!\nBad value for -w parameter: must be within 1..20.\n"
     "Bad value for -S parameter: enable value must be within 0..3, not 4; sound is off.\n" +
         help_pointer,
     [] {
         // The -c value counts units of 512 KB, as 1 gives 0x80000 and 16 gives 0x800000 in the
         // next rows. Three units would be 1.5 MB, which is refused, and the size ends at 2 MB.
         EXPECT_EQ(chipmem_size, 0x200000u);
         EXPECT_EQ(S.cpu_speed, 4);
         // An enable value out of range turns the sound off; it is not clamped to the nearest
         // value, 3.
         EXPECT_EQ(S.sound_enable, 0);
     }},
    {"chip512k", {"-c", "1"}, true, "", [] { EXPECT_EQ(chipmem_size, 0x80000u); }},
    {"chip8m", {"-c16"}, true, "", [] { EXPECT_EQ(chipmem_size, 0x800000u); }},
    {"chipZero",
     {"-c", "0"},
     true,
     "Unsupported chipmem size!\n" + help_pointer,
     [] { EXPECT_EQ(chipmem_size, 0x200000u); }},
    {"chip32",
     {"-c", "32"},
     true,
     "Unsupported chipmem size!\n" + help_pointer,
     [] { EXPECT_EQ(chipmem_size, 0x200000u); }},
    // 8193 × 512 KB wraps to 512 KB in 32 bits; it must be refused, not accepted.
    {"chipWrapsIn32Bits",
     {"-c", "8193"},
     true,
     "Unsupported chipmem size!\n" + help_pointer,
     [] { EXPECT_EQ(chipmem_size, 0x200000u); }},
    {"chipNegative",
     {"-c", "-1"},
     true,
     "Unsupported chipmem size!\n" + help_pointer,
     [] { EXPECT_EQ(chipmem_size, 0x200000u); }},
    {"chipHuge",
     {"-c", "99999999999999999999999"},
     true,
     "Unsupported chipmem size!\n" + help_pointer,
     [] { EXPECT_EQ(chipmem_size, 0x200000u); }},
    {"chipNotANumber",
     {"-c", "abc"},
     true,
     "Unsupported chipmem size!\n" + help_pointer,
     [] { EXPECT_EQ(chipmem_size, 0x200000u); }},
    {"chipEmpty",
     {"-c", ""},
     true,
     "Unsupported chipmem size!\n" + help_pointer,
     [] { EXPECT_EQ(chipmem_size, 0x200000u); }},
    // A value other than the default, so that an ignored option cannot pass.
    {"chipLeadingBlankAndSign",
     {"-c", "  +8x"},
     true,
     "",
     [] { EXPECT_EQ(chipmem_size, 0x400000u); }},
    {"slow256kRefused",
     {"-s", "1"},
     true,
     "Unsupported bogomem size!\n" + help_pointer,
     [] { EXPECT_EQ(bogomem_size, 0u); }},
    {"slow512k", {"-s", "2"}, true, "", [] { EXPECT_EQ(bogomem_size, 0x80000u); }},
    {"slow1m", {"-s", "4"}, true, "", [] { EXPECT_EQ(bogomem_size, 0x100000u); }},
    {"fastWrapsIn32Bits",
     {"-F", "4097"},
     true,
     "Unsupported fastmem size!\n" + help_pointer,
     [] { EXPECT_EQ(fastmem_size, 0u); }},
    {"fastWithBigChip",
     {"-F", "2", "-c", "8"},
     true,
     "You can't use fastmem and more than 2MB chip at the same time!\n" + help_pointer,
     [] { EXPECT_EQ(fastmem_size, 0u); }},
    {"z3With24Bit",
     {"-Z", "8"},
     true,
     "Can't use a graphics card or Zorro III fastmem when using a 24 bit\naddress space - sorry.\n",
     [] { EXPECT_EQ(z3fastmem_size, 0u); }},
    {"z3On68020", {"-C", "2", "-Z", "8"}, true, "", [] { EXPECT_EQ(z3fastmem_size, 0x800000u); }},
    {"gfxOn68020", {"-C", "3", "-U", "4"}, true, "", [] { EXPECT_EQ(gfxmem_size, 0x400000u); }},
    {"speed0",
     {"-w", "0"},
     true,
     "Bad value for -w parameter: must be within 1..20.\n" + help_pointer,
     [] { EXPECT_EQ(S.cpu_speed, 4); }},
    {"speed21",
     {"-w", "21"},
     true,
     "Bad value for -w parameter: must be within 1..20.\n" + help_pointer,
     [] { EXPECT_EQ(S.cpu_speed, 4); }},
    {"speedOverflow",
     {"-w", "99999999999"},
     true,
     "Bad value for -w parameter: must be within 1..20.\n" + help_pointer,
     [] { EXPECT_EQ(S.cpu_speed, 4); }},
    {"speed12", {"-w", "12"}, true, "", [] { EXPECT_EQ(S.cpu_speed, 12); }},
    {"framerate0",
     {"-f", "0"},
     true,
     "Bad value for -f parameter: must be within 1..20.\n" + help_pointer,
     [] { EXPECT_EQ(S.framerate, 1); }},
    {"framerateNegative",
     {"-f", "-3"},
     true,
     "Bad value for -f parameter: must be within 1..20.\n" + help_pointer,
     [] { EXPECT_EQ(S.framerate, 1); }},
    {"framerate5", {"-f", "5"}, true, "", [] { EXPECT_EQ(S.framerate, 5); }},
    {"accuracy7",
     {"-A", "7"},
     true,
     "Bad value for -A parameter: must be within 0..2.\n" + help_pointer,
     [] { EXPECT_EQ(S.accuracy, 2); }},
    {"accuracy1", {"-A", "1"}, true, "", [] { EXPECT_EQ(S.accuracy, 1); }},
    {"soundEnableOnly",
     {"-S", "2"},
     false,
     "",
     [] {
         // Fields that are not given keep their defaults, here mono and 16 bits.
         EXPECT_EQ(S.sound_enable, 2);
         EXPECT_EQ(S.sound_stereo, 0);
         EXPECT_EQ(S.sound_bits, 16);
     }},
    {"soundStereo8Bits",
     {"-S", "2:s:8"},
     false,
     "",
     [] {
         EXPECT_EQ(S.sound_enable, 2);
         EXPECT_EQ(S.sound_stereo, 1);
         EXPECT_EQ(S.sound_bits, 8);
         // The text ends after the bits field, so the frequency keeps its default. An empty
         // frequency field is different: see soundTrailingColons.
         EXPECT_EQ(S.sound_freq, 44100);
     }},
    {"soundAllFields",
     {"-S", "2:m:16:22050:4096:1024"},
     false,
     "",
     [] {
         // The fields are enable, stereo, bits, frequency, largest buffer and smallest buffer. The
         // largest comes first, so 4096:1024 must not end up swapped.
         EXPECT_EQ(S.sound_stereo, 0);
         EXPECT_EQ(S.sound_bits, 16);
         EXPECT_EQ(S.sound_freq, 22050);
         EXPECT_EQ(S.sound_maxbuff, 4096);
         EXPECT_EQ(S.sound_minbuff, 1024);
     }},
    {"soundMaxSetsBoth",
     {"-S", "3:s:8:11025:2048"},
     false,
     "",
     [] {
         // With no sixth field the smallest buffer takes the value of the largest, 2048 here, and
         // does not stay at a default of its own.
         EXPECT_EQ(S.sound_maxbuff, 2048);
         EXPECT_EQ(S.sound_minbuff, 2048);
     }},
    {"soundEmptyFieldSwallowsColon",
     {"-S", "2::16"},
     false,
     "",
     [] {
         // These values equal the defaults, so this row alone cannot tell whether the 16 was read.
         // The next row, with 8 in its place, settles it.
         EXPECT_EQ(S.sound_enable, 2);
         EXPECT_EQ(S.sound_stereo, 0);
         EXPECT_EQ(S.sound_bits, 16);
     }},
    {"soundEmptyFieldSwallowsColon8",
     {"-S", "2::8"},
     false,
     "",
     [] {
         EXPECT_EQ(S.sound_stereo, 0);
         // The 8 after the empty stereo field does not become the bit count, which stays at 16.
         EXPECT_EQ(S.sound_bits, 16);
     }},
    // An empty last field must end the split at the terminator.
    {"soundTrailingColon",
     {"-S", "2:"},
     false,
     "",
     [] {
         EXPECT_EQ(S.sound_enable, 2);
         EXPECT_EQ(S.sound_stereo, 0);
         EXPECT_EQ(S.sound_bits, 16);
     }},
    {"soundTrailingColons",
     {"-S", "2:s:8:"},
     false,
     "",
     [] {
         // The colon after the 8 opens a fourth field. Its empty text is converted to 0, while
         // "2:s:8" without that colon leaves 44100. No fifth field is opened, so the largest
         // buffer keeps its default.
         EXPECT_EQ(S.sound_bits, 8);
         EXPECT_EQ(S.sound_freq, 0);  // present but empty
         EXPECT_EQ(S.sound_maxbuff, 8192);
     }},
    {"soundEmpty", {"-S", ""}, false, "", [] { EXPECT_EQ(S.sound_enable, 0); }},
    {"displayNoModifiersClears",
     {"-O", "320:200:lxydc", "-O", "640:480:"},
     false,
     "",
     [] {
         EXPECT_EQ(S.gfx_width, 640);
         EXPECT_EQ(S.gfx_height, 480);
         // The first -O switched all five modifiers on. A later -O replaces the whole set, so none
         // of them may survive from the earlier one.
         EXPECT_EQ(S.gfx_lores, 0);
         EXPECT_EQ(S.gfx_xcenter, 0);
         EXPECT_EQ(S.gfx_ycenter, 0);
         EXPECT_EQ(S.gfx_linedbl, 0);
         EXPECT_EQ(S.gfx_correct_aspect, 0);
     }},
    {"displayModifiers",
     {"-O", "320:256:lXYdc"},
     false,
     "",
     [] {
         EXPECT_EQ(S.gfx_width, 320);
         EXPECT_EQ(S.gfx_height, 256);
         EXPECT_EQ(S.gfx_lores, 1);
         // The capital letters X and Y select the value 2. The small x gives 1, and it wins when
         // both are given, as the next row shows.
         EXPECT_EQ(S.gfx_xcenter, 2);
         EXPECT_EQ(S.gfx_ycenter, 2);
         EXPECT_EQ(S.gfx_linedbl, 1);
         EXPECT_EQ(S.gfx_correct_aspect, 1);
     }},
    {"displayLowerWinsOverUpper", {"-O", "1:2:Xx"}, false, "", [] { EXPECT_EQ(S.gfx_xcenter, 1); }},
    {"displayOneColon",
     {"-O", "640:480"},
     false,
     display_messages,
     [] {
         // The width could be read from this text, but a specification without its second colon is
         // refused as a whole, so both numbers keep their defaults.
         EXPECT_EQ(S.gfx_width, 800);
         EXPECT_EQ(S.gfx_height, 600);
     }},
    {"displayEmpty", {"-O", ""}, false, display_messages, [] { EXPECT_EQ(S.gfx_width, 800); }},
    {"joystickMouseAndJoy1", {"-J", "M1"}, false, "", [] { EXPECT_EQ(S.joystick_ports, 0x0102); }},
    {"joystickKeyboards", {"-J", "ab"}, false, "", [] { EXPECT_EQ(S.joystick_ports, 0x0403); }},
    {"joystickSame",
     {"-J", "00"},
     false,
     joystick_message,
     [] { EXPECT_EQ(S.joystick_ports, 0x0000); }},
    {"joystickSameMouse",
     {"-J", "mM"},
     false,
     joystick_message,
     [] { EXPECT_EQ(S.joystick_ports, 0x0202); }},
    {"joystickBadFirst",
     {"-J", "Z1"},
     false,
     joystick_message,
     [] { EXPECT_EQ(S.joystick_ports, 0x0002); }},
    {"joystickBadSecond",
     {"-J", "cZ"},
     false,
     joystick_message,
     [] { EXPECT_EQ(S.joystick_ports, 0x0005); }},
    {"joystickTooShort",
     {"-J", "M"},
     false,
     joystick_message,
     [] { EXPECT_EQ(S.joystick_ports, 0x0002); }},
    {"joystickTooLong",
     {"-J", "M10"},
     false,
     joystick_message,
     [] { EXPECT_EQ(S.joystick_ports, 0x0002); }},
    {"cpu68020",
     {"-C", "2"},
     false,
     "",
     [] {
         EXPECT_EQ(S.cpu_level, 2);
         // Choosing a 68020 also leaves the 24 bit address space unless an 'a' follows. This is
         // why -Z 8 is accepted together with -C 2 in the row z3On68020 and refused without it.
         EXPECT_EQ(S.address_space_24, 0);
     }},
    {"cpu68020With24Bit", {"-C", "2a"}, false, "", [] { EXPECT_EQ(S.address_space_24, 1); }},
    {"cpuCompatible",
     {"-C", "0c"},
     false,
     "",
     [] {
         EXPECT_EQ(S.cpu_level, 0);
         EXPECT_EQ(S.cpu_compatible, 1);
     }},
    {"cpuCompatibleRefusedOn68010",
     {"-C", "1c"},
     false,
     "The more compatible CPU emulation is only available for 68000\nemulation, not for 68010 "
     "upwards.\n",
     [] {
         // The level is taken even though the letter after it is refused: one bad part does not
         // undo the whole specification.
         EXPECT_EQ(S.cpu_level, 1);
         EXPECT_EQ(S.cpu_compatible, 0);
     }},
    {"cpu68000Always24Bit",
     {"-C", "0a"},
     false,
     "In 68000/68010 emulation, the address space is always 24 bit.\n",
     [] { EXPECT_EQ(S.address_space_24, 1); }},
    {"cpuLaterSpecResetsCompatible",
     {"-C", "0c", "-C", "0"},
     false,
     "",
     [] { EXPECT_EQ(S.cpu_compatible, 0); }},
    {"cpuBadFirst",
     {"-C", "2", "-C", "x"},
     false,
     "CPU parameter string must begin with '0', '1', '2' or '3'.\n",
     [] { EXPECT_EQ(S.cpu_level, 2); }},
    {"cpuEmpty",
     {"-C", ""},
     false,
     "CPU parameter string must begin with '0', '1', '2' or '3'.\n",
     [] { EXPECT_EQ(S.cpu_level, 0); }},
    {"cpuBadLetterScanGoesOn",
     {"-C", "0qc"},
     false,
     "Bad CPU parameter specified - type \"jov -h\" for help.\n",
     [] { EXPECT_EQ(S.cpu_compatible, 1); }},
    {"langGerman", {"-l", "DE"}, false, "", [] { EXPECT_EQ(S.keyboard_lang, 1); }},
    {"langSpanish", {"-l", "es"}, false, "", [] { EXPECT_EQ(S.keyboard_lang, 5); }},
    {"langUnknownSilent",
     {"-l", "fr", "-l", "xx"},
     false,
     "",
     [] { EXPECT_EQ(S.keyboard_lang, 3); }},
    {"colorNegative",
     {"-H", "-1"},
     false,
     "Bad color mode selected. Using default.\n",
     [] { EXPECT_EQ(S.color_mode, 0); }},
    {"color3", {"-H", "3"}, false, "", [] { EXPECT_EQ(S.color_mode, 3); }},
    {"onDemand",
     {"-d", "Ps"},
     false,
     "  Serial on demand.\n  Parallel on demand.\n",
     [] {
         // The letters count in either case and in any order. The messages come in a fixed order,
         // serial first, although P was given first.
         EXPECT_EQ(S.serial_demand, 1);
         EXPECT_EQ(S.parallel_demand, 1);
     }},
    {"onDemandNeither",
     {"-d", "x"},
     false,
     "",
     [] {
         // Letters that -d does not know are passed over without a message.
         EXPECT_EQ(S.serial_demand, 0);
         EXPECT_EQ(S.parallel_demand, 0);
     }},
    {"blitterFlags",
     {"-n", "i3"},
     false,
     "",
     [] {
         // The two letters set separate flags. They add up over several -n options: in the next
         // row "-n x" does not clear what "-n 3" set, unlike the modifiers of -O or the 'c' of -C.
         EXPECT_EQ(S.blits_32bit, 1);
         EXPECT_EQ(S.immediate_blits, 1);
     }},
    {"blitterFlagsNeverCleared",
     {"-n", "3", "-n", "x"},
     false,
     "",
     [] { EXPECT_EQ(S.blits_32bit, 1); }},
    {"flags",
     {"-a", "-D", "-i", "-t", "-x", "-T", "-L"},
     false,
     "",
     [] {
         // The one setting of this row that ends at 0; the other flags switch something on.
         EXPECT_EQ(S.expansion_devices, 0);
         EXPECT_EQ(debug_start, 1);
         EXPECT_EQ(S.illegal_mem, 1);
         EXPECT_EQ(S.speed_test, 1);
         EXPECT_EQ(S.hide_cursor, 1);
         EXPECT_EQ(S.use_mitshm, 1);
         EXPECT_EQ(S.low_bandwidth, 1);
     }},
    {"groupedFlags",
     {"-aDi"},
     false,
     "",
     [] {
         // One word with three letters must have the same effect as -a, -D and -i given apart.
         EXPECT_EQ(S.expansion_devices, 0);
         EXPECT_EQ(debug_start, 1);
         EXPECT_EQ(S.illegal_mem, 1);
     }},
    {"names",
     {"-0", "a b.adf", "-3", "$(rm x);'\"", "-r", "-kick.rom", "-p", "cat >/dev/null"},
     false,
     "",
     [] {
         // Names are stored as they come: blanks, quotes and $( ) stay as written. "-kick.rom" is
         // the value of -r although it begins with a dash, because an option that needs an
         // argument takes the next word whatever it looks like.
         EXPECT_STREQ(S.df[0], "a b.adf");
         // Drive 1 was not named between 0 and 3, so its default name shows that the options reach
         // the right entries.
         EXPECT_STREQ(S.df[1], "df1.adf");
         EXPECT_STREQ(S.df[3], "$(rm x);'\"");
         EXPECT_STREQ(rom_file_name, "-kick.rom");
         EXPECT_STREQ(printer_command, "cat >/dev/null");
     }},
    {"longestNameFits",
     {"-r", std::string(255, 'k')},
     false,
     "",
     [] { EXPECT_EQ(std::string(rom_file_name), std::string(255, 'k')); }},
    {"tooLongNameRefused",
     {"-r", std::string(256, 'k')},
     false,
     "Name given to -r is too long (at most 255 characters); ignored.\n",
     [] { EXPECT_STREQ(rom_file_name, "kick.rom"); }},
    {"tooLongDiskNameRefused",
     {"-1", "x.adf", "-1", std::string(300, 'd')},
     false,
     "Name given to -1 is too long (at most 255 characters); ignored.\n",
     [] { EXPECT_STREQ(S.df[1], "x.adf"); }},
    {"serial",
     {"-I", "/dev/ttyS1"},
     false,
     "",
     [] {
         EXPECT_STREQ(serial_device_name, "/dev/ttyS1");
         // Naming a device also switches serial use on; there is no second option for it in this
         // row.
         EXPECT_EQ(S.use_serial, 1);
     }},
    {"serialTooLong",
     {"-I", std::string(400, 's')},
     false,
     "Name given to -I is too long (at most 255 characters); ignored.\n",
     [] {
         EXPECT_STREQ(serial_device_name, "");
         // A refused name must not switch serial use on either, or the emulation would be told to
         // use a device that was not stored.
         EXPECT_EQ(S.use_serial, 0);
     }},
    // A word that is not an option is named once, after the parse, and options after it
    // still count; the pointer to the help follows once with the other corrections.
    {"strayWordDoesNotEndParsing",
     {"stray", "-w", "7", "word", "-f", "3", "stray"},
     false,
     stray_word("stray") + stray_word("word"),
     [] {
         EXPECT_EQ(S.cpu_speed, 7);
         EXPECT_EQ(S.framerate, 3);
     }},
    {"strayWordThenOnePointer",
     {"game.adf", "-w", "0", "-0", "disk.adf"},
     true,
     stray_word("game.adf") + "Bad value for -w parameter: must be within 1..20.\n" + help_pointer,
     [] {
         EXPECT_EQ(S.cpu_speed, 4);
         EXPECT_STREQ(S.df[0], "disk.adf");
     }},
    {"strayWordAloneGetsThePointer",
     {"game.adf"},
     true,
     stray_word("game.adf") + help_pointer,
     [] {}},
    {"controlCharactersOfAStrayWordAreNotShown",
     {"a\x1b[2Jb\x7f"},
     false,
     stray_word("a?[2Jb?"),
     [] {}},
    {"longStrayWordIsCut",
     {std::string(300, 'w')},
     false,
     stray_word(std::string(200, 'w') + "..."),
     [] {}},
    {"doubleDashEndsOptions",
     {"-w", "7", "--", "-w", "9"},
     false,
     stray_word("-w") + stray_word("9"),
     [] { EXPECT_EQ(S.cpu_speed, 7); }},
    {"manyStrayWords",
     {"w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9", "w10", "w11", "w12", "w1"},
     false,
     stray_word("w1") + stray_word("w2") + stray_word("w3") + stray_word("w4") + stray_word("w5") +
         stray_word("w6") + stray_word("w7") + stray_word("w8") + stray_word("w9") +
         stray_word("w10") + "2 more words that are not options are ignored.\n",
     [] {}},
    // getopt names an unknown option or a missing value; the pointer follows once.
    {"unknownOption",
     {"-q", "-w", "6", "-y"},
     true,
     "jov: invalid option -- 'q'\njov: invalid option -- 'y'\n" + help_pointer,
     [] { EXPECT_EQ(S.cpu_speed, 6); }},
    {"missingArgument",
     {"-w", "6", "-c"},
     true,
     "jov: option requires an argument -- 'c'\n" + help_pointer,
     [] { EXPECT_EQ(chipmem_size, 0x200000u); }},
    {"lastValueWins", {"-w", "6", "-w", "8"}, false, "", [] { EXPECT_EQ(S.cpu_speed, 8); }},
    {"mountNoColon",
     {"-m", "nocolon"},
     false,
     "Usage: [-m | -M] VOLNAME:mount_point\n",
     [] { EXPECT_EQ(mount_count, 0); }},
    {"mountTooLong",
     {"-m", "VOL:" + std::string(300, 'd')},
     false,
     "Mount argument too long (at most 255 characters); ignored.\n",
     [] { EXPECT_EQ(mount_count, 0); }},
    {"mountDirectories",
     {"-m", "Work:/tmp/a:b", "-M", "Rom:/tmp"},
     false,
     "",
     [] {
         // The assertion guards the indexing below. It leaves this lambda and not the test, so the
         // mounts are still removed afterwards.
         ASSERT_EQ(mount_count, 2);
         EXPECT_STREQ(mount_table[0].volume_name, "Work");
         // The argument is split at its first colon, so a later colon belongs to the path:
         // "Work:/tmp/a:b" is volume Work at /tmp/a:b.
         EXPECT_STREQ(mount_table[0].path, "/tmp/a:b");
         EXPECT_EQ(mount_table[0].read_only, 0);
         EXPECT_EQ(mount_table[0].is_hardfile, 0);
         EXPECT_STREQ(mount_table[1].volume_name, "Rom");
         // The entry made by -M is read-only, the one made by -m is not; nothing else separates
         // the two options here.
         EXPECT_EQ(mount_table[1].read_only, 1);
     }},
    {"hardfileTwoColons",
     {"-W", "1:2"},
     false,
     hardfile_message,
     [] { EXPECT_EQ(mount_count, 0); }},
    // Empty fields at the end must not run the colon search past the text.
    {"hardfileTrailingColon",
     {"-W", "1:2:"},
     false,
     hardfile_message,
     [] { EXPECT_EQ(mount_count, 0); }},
    {"hardfileOneTrailingColon",
     {"-W", "1:"},
     false,
     hardfile_message,
     [] { EXPECT_EQ(mount_count, 0); }},
    {"hardfileEmpty", {"-W", ""}, false, hardfile_message, [] { EXPECT_EQ(mount_count, 0); }},
    {"hardfileMissing",
     {"-W", "32:1:2:/nonexistent/hard.hdf"},
     false,
     "Hardfile /nonexistent/hard.hdf cannot be opened: No such file or directory\n",
     [] { EXPECT_EQ(mount_count, 0); }},
};

// Googletest finds this by argument lookup, so it must stay in the namespace of option_case.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const option_case& c, std::ostream* os) { *os << c.name; }

// The TEST cases below use the same suite name without this class. The table runs as
// Table/ParseOptions, so the two suites do not clash.
class ParseOptions : public testing::TestWithParam<option_case> {};

// The messages are compared with EXPECT, so the settings are still looked at when the text
// differs, and the mounts are removed in either case. parse() gets its own copy of the arguments;
// the table stays as it is.
TEST_P(ParseOptions, SettingsAndMessages) {
    const option_case& c = GetParam();
    fresh_state();
    EXPECT_EQ(parse(c.args, c.check), c.messages);
    c.verify();
    mount_remove_all();
}

INSTANTIATE_TEST_SUITE_P(Table, ParseOptions, testing::ValuesIn(option_cases),
                         [](const testing::TestParamInfo<option_case>& i) {
                             // Names the test after its row instead of its index. Row names must
                             // therefore be unique and consist of letters, digits and underscores.
                             return std::string(i.param.name);
                         });

// A fragment is written in getopt's notation, where a colon marks an option with an argument, so
// colons are left out. The order counts too: a new or moved table entry needs the same change in
// this string.
TEST(ParseOptions, OptionStringHoldsEveryLetter) {
    std::string letters;
    for (const option_entry& e : option_table)
        for (const char* p = e.fragment; *p; p++)
            if (*p != ':') letters += *p;
    EXPECT_EQ(letters, "hlmMWscFZUwaJfDitACn0123rSpIdxTLOH");
}

// A word that names a file (a directory is none) gets the hint how a floppy image is given.
TEST(ParseOptions, StrayWordNamingAFileTellsHowAFloppyImageIsGiven) {
    // Declared before the guard because locals are destroyed in reverse order: the guard for the
    // working directory ends before the directory object does.
    const temp_dir work;
    cwd_guard cwd{work.path};
    write_file(work / "game.adf", std::string(901120, '\0'));
    ASSERT_EQ(mkdir((work / "games").c_str(), 0700), 0);
    fresh_state();
    // The words are relative names, looked up in the working directory set above. The lines come
    // in the order of the words, and "games", a directory, gets the plain line.
    EXPECT_EQ(parse({"game.adf", "games", "-w", "5"}),
              "Word \"game.adf\" is not an option and is ignored; a floppy image is given as -0 "
              "FILE\n" +
                  stray_word("games"));
    EXPECT_EQ(current_settings.cpu_speed, 5);
    // The hint is advice and nothing more: the file is not put into drive 0, which keeps its
    // default name.
    EXPECT_STREQ(current_settings.df[0], "df0.adf");
}

// The help's -W line names the four fields that the parser takes, in its order.
TEST(ParseOptions, HelpOfTheHardfileNamesTheFieldsTheParserTakes) {
    testing::internal::CaptureStdout();
    print_usage();
    const std::string help = testing::internal::GetCapturedStdout();
    EXPECT_NE(help.find("\"sectors per track:number of surfaces:reserved blocks:filename\"\n"),
              std::string::npos)
        << help;
    const temp_dir work;
    const std::string file = work / "hard.hdf";
    // 16 sectors on 3 surfaces at 512 bytes make 24,576 bytes; twice that gives an image of 49,152
    // bytes, a whole multiple of the geometry given below.
    write_file(file, std::string(16 * 3 * 512 * 2, '\0'));
    fresh_state();
    // Three different numbers, so that two fields taken in the wrong order cannot pass.
    EXPECT_EQ(parse({"-W", "16:3:5:" + file}), "");
    ASSERT_EQ(mount_count, 1);
    EXPECT_EQ(mount_table[0].sectors, 16);
    EXPECT_EQ(mount_table[0].surfaces, 3);
    EXPECT_EQ(mount_table[0].reserved, 5);
    EXPECT_STREQ(mount_table[0].path, file.c_str());
    // Empties the table so that the count of 0 below shows that the short form was refused, not
    // that an old entry was replaced.
    mount_remove_all();
    EXPECT_EQ(parse({"-W", "16:3:" + file}), hardfile_message);
    EXPECT_EQ(mount_count, 0);
}

// getopt keeps its position in a global. After the first three words it stands at 3, so a second
// parse that did not start over would find nothing left in its own three words and the frame rate
// would stay unchanged. No reset comes between the calls, so the speed from the first must still
// be there.
TEST(ParseOptions, CanBeCalledAgain) {
    fresh_state();
    EXPECT_EQ(parse({"-w", "5"}), "");
    EXPECT_EQ(parse({"-f", "2"}), "");
    EXPECT_EQ(current_settings.cpu_speed, 5);
    EXPECT_EQ(current_settings.framerate, 2);
}

TEST(PrintUsage, MatchesTheGoldenTextByteForByte) {
    std::string golden = read_file(JOV_SOURCE_DIR "/tests/fixtures/usage.txt");
    // A golden file that is missing or empty is reported here, before the comparison. Any change
    // to the help text needs the same change in that file.
    ASSERT_FALSE(golden.empty());
    testing::internal::CaptureStdout();
    print_usage();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), golden);
}

// -h prints the help and ends with status 0; options before it have been parsed.
TEST(PrintUsage, HelpOptionExitsWithZeroAfterEarlierOptions) {
    temp_dir dir;
    std::string out = dir / "out.txt";
    // The parser ends the process on -h, which would end the test program too, so it runs in a
    // child whose standard output goes to a file.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The statuses 3 and 4 tell a failed redirection and a parser that returned apart from the
        // expected 0.
        if (fd < 0 || dup2(fd, 1) < 0) _exit(3);
        fresh_state();
        // Runs when the parser calls exit, so its line follows the help in the file. It prints 7:
        // the -w before -h has been taken and the -w 9 after it has not. _exit would skip this
        // handler.
        std::atexit([] { std::printf("speed=%d\n", current_settings.cpu_speed); });
        arg_vector a({"-w", "7", "-h", "-w", "9"});
        parse_options(a.argc(), a.argv.data());
        _exit(4);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(out), read_file(JOV_SOURCE_DIR "/tests/fixtures/usage.txt") + "speed=7\n");
}

// The configuration file.

class ConfigFile : public testing::Test {
protected:
    // Members are built in this order and destroyed in reverse. The two directories must come
    // first because the guards take their paths, and the guards then end before the directories
    // do. Separate directories let a test tell which .jovrc was read.
    temp_dir home;
    temp_dir work;
    env_guard home_env{"HOME", home.path};
    cwd_guard cwd{work.path};
    void SetUp() override { fresh_state(); }
    void TearDown() override { mount_remove_all(); }
};

// The result is as if the words of the file stood before those of the command line. The later -w 9
// replaces 6, -f 2 stays because nothing follows it, and mounts do not replace each other but line
// up in that order.
TEST_F(ConfigFile, CommandLineWinsAndMountsAccumulateFileFirst) {
    write_file(home / ".jovrc", "-w 6 -f 2\n-m First:/tmp\n");
    EXPECT_EQ(read_config({"-w", "9", "-m", "Second:/tmp"}), "");
    EXPECT_EQ(current_settings.cpu_speed, 9);
    EXPECT_EQ(current_settings.framerate, 2);
    ASSERT_EQ(mount_count, 2);
    EXPECT_STREQ(mount_table[0].volume_name, "First");
    EXPECT_STREQ(mount_table[1].volume_name, "Second");
}

TEST_F(ConfigFile, CommentLinesBlanksTabsAndCarriageReturns) {
    // A '#' starts a comment at the very beginning of a line. After blanks it is an ordinary word,
    // so the fourth line gives stray words, and its second "a" is not named again. Tabs and
    // carriage returns separate words like blanks.
    write_file(home / ".jovrc",
               "# -w 11 on a comment line, the first one\r\n"
               "\t -f\t\t3   \r\n"
               "#-A 0\n"
               "   # not a comment: a stray word\n"
               "-c2#x\n"
               "-A1");  // last line without its line end
    EXPECT_EQ(read_config({}), stray_word("#") + stray_word("not") + stray_word("a") +
                                   stray_word("comment:") + stray_word("stray") +
                                   stray_word("word"));
    // Still the default, so the -w 11 inside the first comment line was not taken.
    EXPECT_EQ(current_settings.cpu_speed, 4);
    EXPECT_EQ(current_settings.framerate, 3);
    // The '#' inside "-c2#x" starts no comment; the number ends in front of it, and 2 units of 512
    // KB are 0x100000.
    EXPECT_EQ(chipmem_size, 0x100000u);
    EXPECT_EQ(current_settings.accuracy, 1);
}

TEST_F(ConfigFile, OnlyCommentsAndBlanks) {
    // The last comment has neither text nor a line end, so skipping it must stop at the end of the
    // file.
    write_file(home / ".jovrc", "#-w 3\n\n   \n\t\n#");
    EXPECT_EQ(read_config({"-w", "5"}), "");
    EXPECT_EQ(current_settings.cpu_speed, 5);
}

TEST_F(ConfigFile, EmptyFile) {
    // An empty file is valid and gives no message; the command line is parsed as usual.
    write_file(home / ".jovrc", "");
    EXPECT_EQ(read_config({"-f", "4"}), "");
    EXPECT_EQ(current_settings.framerate, 4);
}

TEST_F(ConfigFile, CurrentDirectoryWhenHomeHasNone) {
    // A missing file in HOME is no error: the reader goes on to the working directory without a
    // word.
    write_file(work / ".jovrc", "-w 13");
    EXPECT_EQ(read_config({}), "");
    EXPECT_EQ(current_settings.cpu_speed, 13);
}

TEST_F(ConfigFile, HomeFileIsPreferred) {
    // The two speeds differ to show which file decided the result.
    write_file(home / ".jovrc", "-w 14");
    write_file(work / ".jovrc", "-w 13");
    EXPECT_EQ(read_config({}), "");
    EXPECT_EQ(current_settings.cpu_speed, 14);
}

TEST_F(ConfigFile, LongHomeIsNotUsed) {
    // The directory exists and holds a readable file, so its length is the one thing that can rule
    // it out. The last part has 240 characters because common file systems allow at most 255 in
    // one name; the temporary path before it adds the rest.
    std::string long_home = home.path + "/" + std::string(240, 'h');
    ASSERT_EQ(mkdir(long_home.c_str(), 0700), 0);
    write_file(long_home + "/.jovrc", "-w 14");
    write_file(work / ".jovrc", "-w 13");
    // Lies over the fixture's guard for HOME and ends first, at the end of the test.
    env_guard e("HOME", long_home);
    EXPECT_EQ(read_config({}), "");
    EXPECT_EQ(current_settings.cpu_speed, 13);
}

TEST_F(ConfigFile, NoHome) {
    // std::nullopt stands for a HOME that is not set at all, so the working directory is the place
    // left to look in.
    env_guard e("HOME", std::nullopt);
    write_file(work / ".jovrc", "-w 12");
    EXPECT_EQ(read_config({}), "");
    EXPECT_EQ(current_settings.cpu_speed, 12);
}

TEST_F(ConfigFile, NoFileAnywhere) {
    // No configuration file at all is a normal start: the one message is about the stray word.
    EXPECT_EQ(read_config({"stray", "-w", "3"}), stray_word("stray"));
    EXPECT_EQ(current_settings.cpu_speed, 3);
}

TEST_F(ConfigFile, DirectoryIsAnErrorAndTheCommandLineStillCounts) {
    ASSERT_EQ(mkdir((home / ".jovrc").c_str(), 0700), 0);
    // Must not be read. A .jovrc in HOME that exists but cannot be used is an error and does not
    // lead on to the working directory, so the speed below stays at its default of 4 while -f
    // still counts.
    write_file(work / ".jovrc", "-w 13");
    EXPECT_EQ(read_config({"-f", "2"}),
              "Configuration file " + (home / ".jovrc") + " cannot be read: it is a directory\n");
    EXPECT_EQ(current_settings.cpu_speed, 4);
    EXPECT_EQ(current_settings.framerate, 2);
}

TEST_F(ConfigFile, FifoIsAnErrorAndDoesNotBlock) {
    // Opening a FIFO for reading normally waits for a writer, and there is none here. A reader
    // that did not take care of this would hang the test rather than fail it.
    ASSERT_EQ(mkfifo((home / ".jovrc").c_str(), 0600), 0);
    EXPECT_EQ(read_config({"-f", "2"}),
              "Configuration file " + (home / ".jovrc") + " cannot be read: it is a FIFO\n");
    EXPECT_EQ(current_settings.framerate, 2);
}

TEST_F(ConfigFile, HugeFileIsRefused) {
    // The five characters in front bring the file to five bytes over the limit. The -w 7 stands at
    // the very start, so a reader that took the first part of a file that is too long would show
    // it in the speed.
    write_file(home / ".jovrc", "-w 7 " + std::string(config_file_max_size, ' '));
    EXPECT_EQ(read_config({}), "Configuration file " + (home / ".jovrc") +
                                   " cannot be read: it has more than 1,048,576 bytes\n");
    EXPECT_EQ(current_settings.cpu_speed, 4);
}

TEST_F(ConfigFile, LargestFileIsRead) {
    std::string text = "-w 7 ";
    // Fills up to exactly the limit, which is still allowed; together with the test above this
    // fixes both sides of the boundary.
    text += std::string(config_file_max_size - text.size(), '\n');
    write_file(home / ".jovrc", text);
    EXPECT_EQ(read_config({}), "");
    EXPECT_EQ(current_settings.cpu_speed, 7);
}

TEST_F(ConfigFile, UnreadableFileIsAnError) {
    write_file(home / ".jovrc", "-w 7");
    ASSERT_EQ(chmod((home / ".jovrc").c_str(), 0), 0);
    const std::string message = "Configuration file " + (home / ".jovrc") +
                                " cannot be read: Permission denied\n";
    // The permission bits stop an ordinary user, so the test can run in this process.
    if (geteuid() != 0) {
        EXPECT_EQ(read_config({}), message);
        EXPECT_EQ(current_settings.cpu_speed, 4);
        return;
    }
    // Root reads any file: read it as an unprivileged user in a child instead.
    std::string out = work / "stderr.txt";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Opened before the privileges are given up, since the unprivileged user may have no right
        // to create a file in this directory.
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, 2) < 0) _exit(3);
        // The group must change before the user: after setuid the process no longer has the right
        // to change its group. A failure ends with 5, which differs from the expected status.
        if (chdir("/") != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(5);
        arg_vector a({});
        read_config_file(a.argc(), a.argv.data());
        // Hands the speed to the parent as the exit status: 4 is the default, and 7 would mean
        // that the file was read after all.
        _exit(current_settings.cpu_speed);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    EXPECT_EQ(read_file(out), message);
}

TEST_F(ConfigFile, BinaryFileDoesNoHarm) {
    std::string junk;
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    uint32_t x = 12345;
    for (int i = 0; i < 20000; i++) {
        x = x * 1103515245 + 12345;
        // Takes bits 16 to 23, because the low bits of such a generator repeat after short
        // periods.
        char c = char(x >> 16);
        // Leave out -h (it would end the program) and mounts (they touch files).
        if (c == 'h' || c == 'W' || c == 'm' || c == 'M') c = 'q';
        junk += c;
    }
    // Makes sure that a zero byte stands in the middle of the data, whatever the generator gives.
    junk[100] = 0;
    write_file(home / ".jovrc", junk + " -w 8");
    // The messages are not compared, and the junk may set other options. The frame rate can be
    // checked because the command line is taken after the file.
    read_config({"-f", "3"});
    EXPECT_EQ(current_settings.framerate, 3);
}

TEST_F(ConfigFile, ZeroByteSeparatesWords) {
    // The length is given because the text would otherwise end at the zero byte: '-', 'w', zero,
    // '1' and '5' are five bytes. The literal is split because "\015" in one piece would be read
    // as a single octal escape.
    write_file(home / ".jovrc", std::string("-w\0"
                                            "15",
                                            5));
    EXPECT_EQ(read_config({}), "");
    EXPECT_EQ(current_settings.cpu_speed, 15);
}

TEST_F(ConfigFile, WordsAndOptionArgumentsMaySplit) {
    // A line end separates words just as a blank does, so an option and its argument may stand on
    // different lines: -C takes the 2a of the next line.
    write_file(home / ".jovrc", "-w\n5 -f4 -C\n2a");
    EXPECT_EQ(read_config({}), "");
    EXPECT_EQ(current_settings.cpu_speed, 5);
    EXPECT_EQ(current_settings.framerate, 4);
    EXPECT_EQ(current_settings.cpu_level, 2);
    EXPECT_EQ(current_settings.address_space_24, 1);
}

}  // namespace
