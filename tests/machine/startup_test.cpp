// The start-up order, the close-down and the exit status of every path, checked
// through the step table in child processes and through the built program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine/options.h"
#include "machine/startup.h"
#include "host/host.h"
#include "core/settings.h"
#include "tests/support/temp_dir.h"

namespace {

// ---- Child processes ------------------------------------------------------------------

struct child_result {
    int status = -1;  // exit status, or -1 when the child did not exit normally
    std::string out, err;
};

std::string read_all(int fd) {
    std::string s;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) s.append(buf, size_t(n));
        else if (n == 0 || errno != EINTR) break;
    }
    return s;
}

// Runs body in a forked child with stdout and stderr captured. body's return value is
// the exit status unless it exits by itself. Output is read after the child ends;
// the pipes are large enough for what these children print.
template <typename F> child_result run_in_child(F body) {
    char out_name[] = "/tmp/jov-startup-out-XXXXXX";
    char err_name[] = "/tmp/jov-startup-err-XXXXXX";
    int out_fd = mkstemp(out_name), err_fd = mkstemp(err_name);
    unlink(out_name);
    unlink(err_name);
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        int st = body();
        fflush(stdout);
        fflush(stderr);
        _exit(st);
    }
    child_result r;
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    lseek(out_fd, 0, SEEK_SET);
    lseek(err_fd, 0, SEEK_SET);
    r.out = read_all(out_fd);
    r.err = read_all(err_fd);
    close(out_fd);
    close(err_fd);
    return r;
}

// Runs a program with an argument vector and its output captured; env_set entries are
// "NAME=value", env_unset names are removed; stdin gets input.
child_result run_captured(const std::vector<std::string>& args,
                          const std::vector<std::string>& env_set,
                          const std::vector<std::string>& env_unset, const std::string& input,
                          const std::string& cwd) {
    char in_name[] = "/tmp/jov-startup-in-XXXXXX";
    int in_fd = mkstemp(in_name);
    unlink(in_name);
    if (write(in_fd, input.data(), input.size()) != ssize_t(input.size())) return {};
    lseek(in_fd, 0, SEEK_SET);
    return run_in_child([&]() -> int {
        dup2(in_fd, 0);
        for (const std::string& e : env_unset) unsetenv(e.c_str());
        for (const std::string& e : env_set) putenv(strdup(e.c_str()));
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) return 126;
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        return 127;
    });
}

const std::string jov = std::string(JOV_BINARY_DIR) + "/jov";

// Writes a 512 KB ROM image into dir and packs it with gzip; returns the packed name.
std::string make_packed_rom(const std::string& dir) {
    const std::string rom = dir + "/kick.rom";
    std::vector<uint8_t> image(512 * 1024, 0);
    FILE* f = fopen(rom.c_str(), "wb");
    if (!f) return "";
    fwrite(image.data(), 1, image.size(), f);
    fclose(f);
    return run_program({"gzip", "-f", rom}) == 0 ? rom + ".gz" : "";
}

// ---- Step order through the step table ------------------------------------------

// Each step prints its name on the child's stdout at once, so paths that end the
// process inside emulator_main still show how far they got.
void step(const char* name) {
    fputs(name, stdout);
    fputs(" ", stdout);
}
int display_ok, sound_ok, sound_config_ok, gui_result, window_ok;

#define STEP(name) [] { step(#name); }
#define STEP_R(name, result)                                                                       \
    [] {                                                                                           \
        step(#name);                                                                               \
        return result;                                                                             \
    }

void install_tracing_steps() {
    startup_step_table& s = startup_steps;
    s.set_default_settings = [] {
        step("defaults");
        set_default_settings();
    };
    s.x11_open_display = STEP_R(x11_open_display, display_ok);
    s.trap_area_init = STEP(trap_area_init);
    s.hardfile_install = STEP(hardfile_install);
    s.read_config_file = [](int, char**) { step("read_config_file"); };
    s.startup_host_hook = [](int, char**) {
        step("startup_host_hook");
        return 0;
    };
    s.sound_open = [] {
        step("sound_open");
        sound_available = sound_ok;
        return sound_ok;
    };
    s.joystick_open = STEP(joystick_open);
    s.gui_open = STEP_R(gui_open, gui_result);
    s.sound_configure = STEP_R(sound_configure, sound_config_ok);
    s.check_settings = STEP(check_settings);
    s.trap_area_startup_hook = STEP(trap_area_startup_hook);
    s.key_buffer_init = STEP(key_buffer_init);
    s.autoconfig_alloc_memory = STEP(autoconfig_alloc_memory);
    s.init_memory_map = STEP(init_memory_map);
    s.fs_install = STEP(fs_install);
    s.startup_empty_step = STEP(startup_empty_step);
    s.hostlib_install = STEP(hostlib_install);
    s.remote_cli_install = STEP(remote_cli_install);
    s.chipset_init = STEP(chipset_init);
    s.serial_init = STEP(serial_init);
    s.floppy_init = STEP(floppy_init);
    s.init_cpu_tables = STEP(init_cpu_tables);
    s.gui_prepare = STEP_R(gui_prepare, 0);
    s.x11_init_window = STEP_R(x11_init_window, window_ok);
    s.install_sigint_handler = STEP(install_sigint_handler);
    s.pacing_start = STEP(pacing_start);
    s.fs_clear_mount_flags = STEP_R(fs_clear_mount_flags, 0);
    s.debugger_allowed = STEP_R(debugger_allowed, 1);
    s.debugger_activate = STEP_R(debugger_activate, 1);
    s.start_emulation = STEP(start_emulation);
    s.x11_shutdown = STEP(x11_shutdown);
    s.joystick_close = STEP(joystick_close);
    s.sound_close = STEP(sound_close);
    s.serial_exit = STEP(serial_exit);
    s.unpack_close_all = STEP(unpack_close_all);
    s.gui_close = STEP(gui_close);
}

struct traced_run {
    int status;
    std::string trace, err;
};

traced_run run_traced(bool debug = false) {
    child_result r = run_in_child([debug] {
        install_tracing_steps();
        // Option -D as the option parser would set it.
        if (debug)
            startup_steps.read_config_file = [](int, char**) {
                step("read_config_file");
                debug_start = 1;
            };
        char arg0[] = "jov";
        char* argv[] = {arg0, nullptr};
        return emulator_main(1, argv);
    });
    return {r.status, r.out, r.err};
}

const std::string head =
    "defaults x11_open_display trap_area_init hardfile_install read_config_file startup_host_hook "
    "sound_open joystick_open gui_open ";
const std::string middle =
    "check_settings trap_area_startup_hook key_buffer_init autoconfig_alloc_memory init_memory_map "
    "fs_install startup_empty_step hostlib_install remote_cli_install chipset_init serial_init "
    "floppy_init init_cpu_tables gui_prepare x11_init_window ";
const std::string closing =
    "x11_shutdown joystick_close sound_close serial_exit unpack_close_all gui_close ";

class StartupOrder : public ::testing::Test {
protected:
    void SetUp() override {
        display_ok = 1;
        sound_ok = 1;
        sound_config_ok = 1;
        gui_result = 0;
        window_ok = 1;
    }
};

TEST_F(StartupOrder, NormalRunTakesEveryStepInOrderAndEndsWithStatusZero) {
    traced_run r = run_traced();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.trace,
              head + "sound_configure " + middle +
                  "install_sigint_handler pacing_start fs_clear_mount_flags start_emulation " +
                  closing);
    EXPECT_EQ(r.err, "");
}

TEST_F(StartupOrder, NoDisplayEndsWithStatusOneBeforeAnythingElse) {
    display_ok = 0;
    traced_run r = run_traced();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.trace, "defaults x11_open_display ") << "no close-down";
}

TEST_F(StartupOrder, WindowFailureClosesDownAndEndsWithAFailureStatus) {
    window_ok = 0;
    traced_run r = run_traced();
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.status, exit_status_no_window);
    EXPECT_EQ(r.trace, head + "sound_configure " + middle + closing) << "the machine never runs";
}

TEST_F(StartupOrder, GuiHookMinusTwoEndsWithStatusZeroWithoutCloseDown) {
    gui_result = -2;
    traced_run r = run_traced();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.trace, head) << "ends at once, no close-down";
}

TEST_F(StartupOrder, GuiHookMinusOneWarnsAndGoesOn) {
    gui_result = -1;
    traced_run r = run_traced();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Failed to initialize the GUI\n");
    EXPECT_NE(r.trace.find("start_emulation"), std::string::npos);
}

TEST_F(StartupOrder, MissingSoundDeviceWarnsOnceAndSkipsTheConfiguration) {
    sound_ok = 0;
    traced_run r = run_traced();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Sound driver unavailable: Sound output disabled\n");
    EXPECT_EQ(r.trace.find("sound_configure"), std::string::npos);
}

TEST_F(StartupOrder, FailedSoundConfigurationWarnsToo) {
    sound_config_ok = 0;
    traced_run r = run_traced();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Sound driver unavailable: Sound output disabled\n");
    EXPECT_NE(r.trace.find("sound_configure"), std::string::npos);
}

TEST_F(StartupOrder, DebugOptionActivatesTheDebuggerBeforeTheFirstInstruction) {
    traced_run r = run_traced(true);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(
        r.trace.find("fs_clear_mount_flags debugger_allowed debugger_activate start_emulation"),
        std::string::npos)
        << r.trace;
}

// ---- Temporary files on the window-failure path -----------------------------------

TEST(StartupTempFiles, WindowFailureLeavesNoUnpackedFileBehind) {
    const temp_dir tmp, work;
    const std::string packed = make_packed_rom(work.path);
    ASSERT_FALSE(packed.empty());

    child_result r = run_in_child([&]() -> int {
        setenv("TMPDIR", tmp.path.c_str(), 1);
        setenv("HOME", work.path.c_str(), 1);
        if (chdir(work.path.c_str()) != 0) return 126;
        startup_steps.x11_open_display = [] { return 1; };
        startup_steps.x11_init_window = [] { return 0; };
        std::string a0 = "jov", a1 = "-r", a2 = packed;
        char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
        return emulator_main(3, argv);
    });
    EXPECT_EQ(r.status, exit_status_no_window) << r.err;
    EXPECT_TRUE(tmp.entries().empty());
}

// ---- The built program ---------------------------------------------------------------

TEST(StartupProgram, WithoutADisplayEveryCommandLineEndsWithStatusOne) {
    const temp_dir work;
    const std::vector<std::vector<std::string>> lines = {
        {jov}, {jov, "-D", "-w", "9"}, {jov, "-r", "-h"}};
    for (const auto& args : lines) {
        child_result r = run_captured(args, {"HOME=" + work.path, "TMPDIR=" + work.path},
                                      {"DISPLAY"}, "", work.path);
        EXPECT_EQ(r.status, 1) << args.size();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Can't connect to X server: DISPLAY is not set\n");
    }
    EXPECT_TRUE(work.entries().empty());
}

// -h needs no X server: the help text, exactly as print_usage writes it, and status 0,
// also after other options; the words around it are read as the option parser reads them.
TEST(StartupProgram, HelpNeedsNoDisplay) {
    const child_result expected = run_in_child([] {
        print_usage();
        return 0;
    });
    ASSERT_GT(expected.out.size(), 1000u);
    const temp_dir work;
    const std::vector<std::vector<std::string>> lines = {
        {jov, "-h"}, {jov, "-D", "-w", "9", "-h"}, {jov, "-xh"}, {jov, "stray", "-h", "-0"}};
    for (const auto& args : lines) {
        child_result r = run_captured(args, {"HOME=" + work.path, "TMPDIR=" + work.path},
                                      {"DISPLAY"}, "", work.path);
        EXPECT_EQ(r.status, 0) << args.size();
        EXPECT_EQ(r.out, expected.out) << args.size();
        EXPECT_EQ(r.err, "") << args.size();
    }
}

bool have_xvfb() { return access("/usr/bin/xvfb-run", X_OK) == 0; }

// xvfb-run -a looks for a free display upwards from -n; tests that run at the same
// time start their search at different numbers, so they cannot race for one display.

TEST(StartupProgram, UnderAnXServerTheDebuggerQuitEndsWithStatusZero) {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const temp_dir work, tmp;
    const std::string packed = make_packed_rom(work.path);
    ASSERT_FALSE(packed.empty());
    child_result r = run_captured({"xvfb-run", "-a", "-n", "71", jov, "-D", "-r", packed},
                                  {"HOME=" + work.path, "TMPDIR=" + tmp.path}, {"DISPLAY"}, "q\n",
                                  work.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(">"), std::string::npos) << "the debugger prompt";
    EXPECT_TRUE(tmp.entries().empty());
}

// At the end of its input the debugger lets go and the machine runs on, until the
// time limit's SIGTERM ends it (status 124 of timeout).
TEST(StartupProgram, UnderAnXServerEndOfInputInTheDebuggerRunsOn) {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const temp_dir work;
    child_result r = run_captured({"xvfb-run", "-a", "-n", "87", "timeout", "3", jov, "-D", "-0",
                                   std::string(JOV_BINARY_DIR) + "/demo/demo.adf"},
                                  {"HOME=" + work.path}, {"DISPLAY"}, "", work.path);
    EXPECT_EQ(r.status, 124) << r.err;
    EXPECT_NE(r.out.find(">"), std::string::npos) << "the debugger prompt";
}

// Standard output into a file goes line by line: what was printed before a signal ended
// the program is there.
TEST(StartupProgram, UnderAnXServerOutputBeforeASignalIsKept) {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const temp_dir work;
    child_result r = run_captured({"xvfb-run", "-a", "-n", "95", "timeout", "3", jov, "-0",
                                   std::string(JOV_BINARY_DIR) + "/demo/demo.adf"},
                                  {"HOME=" + work.path}, {"DISPLAY"}, "", work.path);
    EXPECT_EQ(r.status, 124) << r.err;
    EXPECT_NE(r.out.find("Using normal image buffer.\n"), std::string::npos) << r.out;
}

}  // namespace
