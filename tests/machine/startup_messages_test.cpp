// The first commands a new user types, run as the built program under Xvfb: a word that
// is not an option is named, and every refusal at start-up is one line that names the
// file (or the display, or the value) and why.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace {

// The child changes to a temporary directory before it starts this program, so JOV_BINARY_DIR has
// to be an absolute path. The same holds for demo_disk, which is passed on the command line.
const std::string jov = std::string(JOV_BINARY_DIR) + "/jov";
const std::string demo_disk = std::string(JOV_BINARY_DIR) + "/demo/demo.adf";
// Ends in a newline, so a case that lists it in lines checks the whole line; listing it in once as
// well proves that two complaints share one pointer.
const std::string help_pointer = "Please use \"jov -h\" to get usage information.\n";

// How the run ends: in the debugger that -D starts, whose q quits (status 0), or by
// itself with status 1 (no display, nothing to start).
enum class run_end { debugger_quit, failure };

// The table fills this aggregate by position, so a new field belongs at the end with a default, as
// env has, or every row must change.
struct message_case {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    // Sets the working directory up (it is also HOME, which holds no .jovrc unless the
    // case puts one there).
    std::function<void(const temp_dir&)> files;
    // Only an element equal to DEMO is replaced; HOME is not expanded here.
    std::vector<std::string> args;  // after jov; "DEMO" stands for the demonstration disk
    // Selects both the input given to the program and the status expected from it.
    run_end end;
    // HOME is replaced by the working directory before the search. Each entry needs its closing
    // newline, since that is what ties the match to the end of the line.
    std::vector<std::string> lines;     // each appears in standard error, as a whole line
    // Plain substrings, searched without HOME replacement. A bare file name here catches a second
    // message about the same file, however it is worded.
    std::vector<std::string> once;      // each appears in standard error exactly once
    std::vector<std::string> never;     // none appears (the messages of old)
    // HOME in a value is replaced by the working directory, so a case can direct an output file
    // there.
    std::vector<std::string> env = {};  // more environment; DISPLAY= unsets it
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// message_case. Failures then show the case's name in place of a dump of the object.
void PrintTo(const message_case& c, std::ostream* os) { *os << c.name; }

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// Fills the file with zero bytes; a size of 0 still asks for the file, with empty contents.
void sized(const temp_dir& dir, const char* name, size_t size) {
    write_file(dir / name, std::string(size, '\0'));
}

// Must stay above message_cases: objects in one source file are initialized in order of
// definition, and the table joins these strings to its own text.
const std::string kickstart_sizes = "; a Kickstart image has 262,144 or 524,288 bytes\n";
// The closing parenthesis pairs with the one that the floppy cases open before the file name.
const std::string disk_sizes = "; a disk image has 901,120 bytes, or 1,802,240 for a "
                               "high-density disk).\n";

// Sizes are chosen around the limits in the messages. HardfileEmpty's 32:1:2 geometry gives 32
// sectors * 1 surface * 512 = 16,384 bytes a cylinder, and the oversized .jovrc has 2 << 20 =
// 2,097,152 bytes against a limit of 1,048,576. KickstartEmpty passes no -r, so it also covers the
// default name kick.rom.
const message_case message_cases[] = {
    {"KickstartEmpty",
     [](const temp_dir& d) { sized(d, "kick.rom", 0); },
     {"-D", "-0", "DEMO"},
     run_end::debugger_quit,
     {"Kickstart image kick.rom cannot be used: it is empty (0 bytes)" + kickstart_sizes},
     {"kick.rom"},
     {"Error while reading Kickstart."}},
    {"KickstartShort",
     [](const temp_dir& d) { sized(d, "short.rom", 1000); },
     {"-D", "-r", "short.rom", "-0", "DEMO"},
     run_end::debugger_quit,
     {"Kickstart image short.rom cannot be used: it has 1,000 bytes" + kickstart_sizes},
     {"short.rom"},
     {"Error while reading Kickstart."}},
    {"Kickstart100KB",
     [](const temp_dir& d) { sized(d, "100k.rom", 102400); },
     {"-D", "-r", "100k.rom", "-0", "DEMO"},
     run_end::debugger_quit,
     {"Kickstart image 100k.rom cannot be used: it has 102,400 bytes" + kickstart_sizes},
     {"100k.rom"},
     {"Error while reading Kickstart."}},
    {"HardfileDirectory",
     [](const temp_dir& d) { mkdir((d / "a-directory").c_str(), 0700); },
     {"-D", "-W", "32:1:2:a-directory", "-0", "DEMO"},
     run_end::debugger_quit,
     {"Hardfile a-directory cannot be opened: it is a directory\n"},
     {"a-directory"},
     {"Hardfile not found", "Invalid argument"}},
    {"HardfileMissing",
     [](const temp_dir&) {},
     {"-D", "-W", "32:1:2:missing", "-0", "DEMO"},
     run_end::debugger_quit,
     {"Hardfile missing cannot be opened: No such file or directory\n"},
     {"missing"},
     {"Hardfile not found"}},
    {"HardfileEmpty",
     [](const temp_dir& d) { sized(d, "empty-file", 0); },
     {"-D", "-W", "32:1:2:empty-file", "-0", "DEMO"},
     run_end::debugger_quit,
     {"Hardfile empty-file cannot be mounted: it is empty (0 bytes), less than one cylinder "
      "(16,384 bytes: 32 sectors of 512 bytes on 1 surface)\n"},
     {"empty-file"},
     {"Bad hardfile geometry"}},
    {"ConfigurationFileDirectory",
     [](const temp_dir& d) { mkdir((d / ".jovrc").c_str(), 0700); },
     {"-D", "-0", "DEMO"},
     run_end::debugger_quit,
     {"Configuration file HOME/.jovrc cannot be read: it is a directory\n"},
     {".jovrc"},
     {"Error reading configuration file"}},
    {"ConfigurationFileTooBig",
     [](const temp_dir& d) { write_file(d / ".jovrc", std::string(2 << 20, ' ')); },
     {"-D", "-0", "DEMO"},
     run_end::debugger_quit,
     {"Configuration file HOME/.jovrc cannot be read: it has more than 1,048,576 bytes\n"},
     {".jovrc"},
     {"Error reading configuration file"}},
    {"NoXServer",
     [](const temp_dir&) {},
     {"-0", "DEMO"},
     run_end::failure,
     {"Can't connect to X server :4093: no server answers there, or it refused the "
      "connection\n"},
     {"Can't connect"},
     {},
     {"DISPLAY=:4093"}},
    {"NoDisplayNamed",
     [](const temp_dir&) {},
     {"-0", "DEMO"},
     run_end::failure,
     {"Can't connect to X server: DISPLAY is not set\n"},
     {"Can't connect"},
     {"Can't connect to X server \n"},
     {"DISPLAY="}},
    {"SoundEnableOutOfRange",
     [](const temp_dir&) {},
     {"-D", "-S", "9", "-0", "DEMO"},
     run_end::debugger_quit,
     {"Bad value for -S parameter: enable value must be within 0..3, not 9; sound is off.\n",
      help_pointer},
     {"Bad value", help_pointer},
     {},
     {"JOV_SOUND_WAV=HOME/sound.wav"}},
    {"FloppyEmpty",
     [](const temp_dir& d) { sized(d, "empty.adf", 0); },
     {"-0", "empty.adf"},
     run_end::failure,
     {"Cannot start: no Kickstart image (kick.rom) and no bootable disk in drive 0 (empty.adf: "
      "it is empty, 0 bytes" +
      disk_sizes},
     {"empty.adf"},
     {"DOS\" mark"}},
    {"FloppyOfNoImageSize",
     [](const temp_dir& d) { sized(d, "odd.adf", 1000); },
     {"-0", "odd.adf"},
     run_end::failure,
     {"Cannot start: no Kickstart image (kick.rom) and no bootable disk in drive 0 (odd.adf: "
      "it has 1,000 bytes" +
      disk_sizes},
     {"odd.adf"},
     {"DOS\" mark"}},
    // A word that is not an option.
    {"WordNamingAFile",
     [](const temp_dir& d) { write_file(d / "game.adf", read_file(demo_disk)); },
     {"game.adf"},
     run_end::failure,
     {"Word \"game.adf\" is not an option and is ignored; a floppy image is given as -0 FILE\n",
      help_pointer,
      "Cannot start: no Kickstart image (kick.rom) and no bootable disk in drive 0 (df0.adf: no "
      "disk).\n"},
     {"game.adf", help_pointer},
     {}},
    {"WordNamingNoFile",
     [](const temp_dir&) {},
     {"game.adf"},
     run_end::failure,
     {"Word \"game.adf\" is not an option and is ignored\n", help_pointer},
     {"game.adf", help_pointer},
     {"-0 FILE"}},
    // The options after the word count: the disk boots and -w is corrected, with one
    // pointer for both.
    {"OptionsAfterTheWordCount",
     [](const temp_dir&) {},
     {"game.adf", "-0", "DEMO", "-D", "-w", "0"},
     run_end::debugger_quit,
     {"Word \"game.adf\" is not an option and is ignored\n",
      "Bad value for -w parameter: must be within 1..20.\n", help_pointer},
     {"game.adf", help_pointer},
     {"Cannot start"}},
};

// All cases share one X server, started once for the suite, while each case gets its own directory
// and process.
class StartupMessages : public testing::TestWithParam<message_case> {
protected:
    static xvfb_server* server;
    static void SetUpTestSuite() {
        server = new xvfb_server;
        // A missing or failing Xvfb is not an error here; the test body looks at pid and skips.
        if (have_program("Xvfb") && !server->start(640, 480, 24)) server->stop();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
};
xvfb_server* StartupMessages::server = nullptr;

// Works on its own copy of text and resumes after the inserted part, so a replacement that itself
// contains from is not expanded again. from must not be empty, or the loop would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST_P(StartupMessages, OneLineNamesTheFileAndWhy) {
    const message_case& c = GetParam();
    if (server->pid <= 0) GTEST_SKIP() << "Xvfb is not installed or does not start";
    const temp_dir work;
    c.files(work);
    // DISPLAY must stay second, because the erase below removes it by index.
    std::vector<std::string> env = {"HOME=" + work.path, "DISPLAY=" + server->display};
    bool unset_display = false;
    for (const std::string& e : c.env) {
        // Only the bare "DISPLAY=" means unset. "DISPLAY=:4093" is appended after the server's
        // entry, and that case relies on the later one taking effect.
        if (e == "DISPLAY=") unset_display = true;
        else env.push_back(replace_all(e, "HOME", work.path));
    }
    // This only shortens the list built here, so the flag is also handed to p.start.
    if (unset_display) env.erase(env.begin() + 1);
    // env -C enters the directory and then becomes jov, so bare names such as short.rom resolve
    // there and the exit status is jov's own.
    std::vector<std::string> args = {"env", "-C", work.path, jov};
    for (const std::string& a : c.args) args.push_back(a == "DEMO" ? demo_disk : a);
    child_process p;
    ASSERT_TRUE(p.start(args, env, c.end == run_end::debugger_quit ? "q\n" : "", unset_display));
    // Fatal on purpose: the status and standard error checked below mean something only once the
    // process has ended.
    ASSERT_TRUE(p.wait(30000)) << "jov did not end";
    const std::string err = p.err();
    EXPECT_TRUE(p.exited_with(c.end == run_end::debugger_quit ? 0 : 1)) << err;
    for (const std::string& line : c.lines) {
        const std::string l = replace_all(line, "HOME", work.path);
        const size_t at = err.find(l);
        // The match must open the output or follow a newline, so text at the tail of a longer line
        // fails.
        EXPECT_TRUE(at != std::string::npos && (at == 0 || err[at - 1] == '\n'))
            << "missing line: " << l << "in:\n"
            << err;
    }
    for (const std::string& part : c.once)
        EXPECT_EQ(count_of(err, part), 1u) << part << "\n" << err;
    for (const std::string& part : c.never)
        EXPECT_EQ(err.find(part), std::string::npos) << part << "\n" << err;
    // Tied to the case's name and to its JOV_SOUND_WAV entry; if the case is renamed here too must
    // change, or the check is silently passed over.
    if (std::string(c.name) == "SoundEnableOutOfRange") {
        // Sound is off: the WAV file gets its header and no samples.
        EXPECT_EQ(read_file(work / "sound.wav").size(), 44u);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StartupMessages, testing::ValuesIn(message_cases),
                         [](const testing::TestParamInfo<message_case>& i) {
                             // Without this function the cases would be numbered, and a filter or
                             // a failure report could not name one.
                             return std::string(i.param.name);
                         });

}  // namespace
