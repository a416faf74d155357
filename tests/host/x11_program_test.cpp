// The whole program under Xvfb: no server, no visual, the shared image and its fallback,
// Ctrl-C into the debugger, the window manager's close, and the server's key auto-repeat back on
// however it ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace {

const std::string jov = std::string(JOV_BINARY_DIR) + "/jov";
const std::string idle_rom = std::string(JOV_BINARY_DIR) + "/fixtures/x11_idle.rom";

// "on" or "off" as xset q reports the key auto-repeat.
std::string autorepeat(const std::string& display) {
    const std::string q = run_output({"xset", "-display", display, "q"});
    const size_t at = q.find("auto repeat:");
    if (at == std::string::npos) return "?";
    std::istringstream words(q.substr(at + 12));
    std::string state;
    words >> state;
    return state;
}

bool wait_for_autorepeat(const std::string& display, const std::string& state) {
    const int64_t deadline = monotonic_ms() + 10000;
    while (monotonic_ms() < deadline) {
        if (autorepeat(display) == state) return true;
        sleep_ms(20);
    }
    return false;
}

// True once the process catches the signal (its SigCgt mask in /proc), waiting up to 20 s.
bool wait_for_handler(pid_t pid, int signal) {
    const int64_t deadline = monotonic_ms() + 20000;
    while (monotonic_ms() < deadline) {
        const std::string status = child_process::read_file("/proc/" + std::to_string(pid) +
                                                            "/status");
        const size_t at = status.find("SigCgt:");
        if (at != std::string::npos &&
            (std::stoull(status.substr(at + 7), nullptr, 16) >> (signal - 1) & 1))
            return true;
        sleep_ms(10);
    }
    return false;
}

struct x11_program : ::testing::Test {
    xvfb_server server;
    temp_dir home;
    void SetUp() override {
        if (!have_program("Xvfb") || !have_program("xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
    }
    std::vector<std::string> env() const {
        return {"DISPLAY=" + server.display, "HOME=" + home.path};
    }
};

TEST_F(x11_program, WithoutADisplayItEndsWithStatusOne) {
    child_process p;
    ASSERT_TRUE(p.start({jov, "-r", idle_rom}, {"HOME=" + home.path}, "", true));
    ASSERT_TRUE(p.wait(20000));
    EXPECT_TRUE(p.exited_with(1));
    EXPECT_NE(p.err().find("Can't connect to X server"), std::string::npos) << p.err();
}

TEST_F(x11_program, ADepthWithoutAVisualDoesNotStart) {
    ASSERT_TRUE(server.start(640, 480, 30));
    child_process p;
    ASSERT_TRUE(p.start({jov, "-r", idle_rom}, env()));
    ASSERT_TRUE(p.wait(20000));
    EXPECT_TRUE(p.exited_with(1));
    EXPECT_NE(p.err().find("Can't obtain appropriate X visual.\n"), std::string::npos) << p.err();
}

TEST_F(x11_program, SharedImageLeavesNoSegmentBehind) {
    if (!have_program("ipcs")) GTEST_SKIP() << "ipcs is not installed";
    ASSERT_TRUE(server.start(800, 600, 24));
    child_process p;
    ASSERT_TRUE(p.start({jov, "-T", "-D", "-r", idle_rom}, env(), "q\n"));
    const pid_t pid = p.pid;
    ASSERT_TRUE(p.wait(20000));
    EXPECT_TRUE(p.exited_with(0)) << p.err();
    EXPECT_NE(p.out().find("Using MIT-SHM extension.\n"), std::string::npos) << p.out();
    std::istringstream table(run_output({"ipcs", "-m", "-p"}));
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, owner, cpid;
        fields >> id >> owner >> cpid;
        EXPECT_NE(cpid, std::to_string(pid)) << "a segment of the program: " << line;
    }
}

TEST_F(x11_program, WithoutMitShmItFallsBackWithOneMessage) {
    ASSERT_TRUE(server.start(800, 600, 16, {"-extension", "MIT-SHM"}));
    child_process p;
    ASSERT_TRUE(p.start({jov, "-T", "-D", "-r", idle_rom}, env(), "q\n"));
    ASSERT_TRUE(p.wait(20000));
    EXPECT_TRUE(p.exited_with(0)) << p.err();
    const std::string out = p.out();
    const std::string message = "MIT-SHM extension not available, using normal image buffer.\n";
    const size_t at = out.find(message);
    EXPECT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find(message, at + 1), std::string::npos) << "one message";
    EXPECT_EQ(out.find("Using MIT-SHM extension."), std::string::npos);
}

TEST_F(x11_program, InterruptEntersTheDebugger) {
    ASSERT_TRUE(server.start(800, 600, 24));
    child_process p;
    ASSERT_TRUE(p.start({jov, "-r", idle_rom}, env(), "q\n"));
    ASSERT_NE(find_jov_window_by_name(server.display, p), 0u) << p.err();
    EXPECT_EQ(p.out().find('>'), std::string::npos) << "no debugger before the signal";
    ASSERT_TRUE(wait_for_handler(p.pid, SIGINT)) << "installed once the window is open";
    kill(p.pid, SIGINT);
    ASSERT_TRUE(p.wait(20000));
    EXPECT_TRUE(p.exited_with(0)) << p.err();
    EXPECT_NE(p.out().find('>'), std::string::npos) << "the debugger's prompt";
}

// Sends SIGINT to target (a process, or a process group when negative) and waits for the
// debugger's prompt in p's output: the milliseconds it took, or -1 after 20 s.
int64_t interrupt_to_prompt_ms(child_process& p, pid_t target) {
    const int64_t t0 = monotonic_ms();
    kill(target, SIGINT);
    while (monotonic_ms() - t0 < 20000) {
        if (p.out().find('>') != std::string::npos) return monotonic_ms() - t0;
        sleep_ms(1);
    }
    return -1;
}

// Ctrl-C while the program keeps writing the blitter's size during a blit of 32768 rows
// of 2048 words: the CPU waits for the blit in emulated time, so the signal is served
// within a bounded slice of host time. The time from the signal to the prompt is printed.
TEST_F(x11_program, InterruptEntersTheDebuggerDuringLongBlits) {
    ASSERT_TRUE(server.start(800, 600, 24));
    const std::string rom = std::string(JOV_BINARY_DIR) + "/fixtures/blit_size_hv_loop.rom";
    child_process p;
    ASSERT_TRUE(p.start({jov, "-r", rom}, env(), "q\n"));
    ASSERT_NE(find_jov_window_by_name(server.display, p), 0u) << p.err();
    ASSERT_TRUE(wait_for_handler(p.pid, SIGINT));
    sleep_ms(500);  // well into the loop
    ASSERT_EQ(p.out().find('>'), std::string::npos);
    const int64_t delay = interrupt_to_prompt_ms(p, p.pid);
    ASSERT_GE(delay, 0) << "no prompt 20 s after the signal";
    std::printf("signal to prompt: %lld ms\n", (long long)delay);
    EXPECT_LT(delay, 1000);
    ASSERT_TRUE(p.wait(20000));
    EXPECT_TRUE(p.exited_with(0)) << p.err();
}

// The children of the process (from /proc), for the unpacker of a named disk.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> out;
    std::istringstream ids(child_process::read_file("/proc/" + std::to_string(pid) + "/task/" +
                                                    std::to_string(pid) + "/children"));
    for (pid_t c; ids >> c;) out.push_back(c);
    return out;
}

bool process_alive(pid_t pid) {
    const std::string stat = child_process::read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// What a window manager's close button sends: WM_DELETE_WINDOW through WM_PROTOCOLS.
bool send_window_close(const std::string& display, unsigned long window) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = Window(window);
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, Window(window), False, NoEventMask, &e);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

// The emulated system names a packed disk whose unpacker never finishes (a stand-in gzip
// that sleeps) every ten frames: the machine runs on, and Ctrl-C while the unpacker runs
// brings the debugger's prompt at once, or closing the window ends the program as
// cleanly, with the unpacker ended and nothing left in the temporary directory.
struct x11_disk_storm : x11_program {
    temp_dir bin, tmp;
    child_process p;
    pid_t unpacker = -1;
    void start() {
        ASSERT_TRUE(server.start(800, 600, 24));
        write_file(bin / "gzip", "#!/bin/sh\nexec sleep 60\n");
        chmod((bin / "gzip").c_str(), 0755);
        write_file(home / "storm.adf.gz", "x");
        std::vector<std::string> vars = env();
        vars.push_back("TMPDIR=" + tmp.path);
        vars.push_back("PATH=" + bin.path + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));
        const cwd_guard in_home(home.path);
        const std::string rom = std::string(JOV_BINARY_DIR) + "/fixtures/x11_disk_storm.rom";
        p.own_group = true;
        ASSERT_TRUE(p.start({jov, "-r", rom}, vars, "q\n"));
        ASSERT_NE(find_jov_window_by_name(server.display, p), 0u) << p.err();
        ASSERT_TRUE(wait_for_handler(p.pid, SIGINT));
        const int64_t deadline = monotonic_ms() + 20000;
        while (unpacker < 0 && monotonic_ms() < deadline) {
            for (pid_t c : children_of(p.pid)) {
                const std::string comm = child_process::read_file("/proc/" + std::to_string(c) +
                                                                  "/comm");
                if (comm == "gzip\n" || comm == "sleep\n") unpacker = c;
            }
            sleep_ms(5);
        }
        ASSERT_GT(unpacker, 0) << "no unpacker started";
    }
    void ended_cleanly() {
        ASSERT_TRUE(p.wait(20000)) << "still running";
        EXPECT_TRUE(p.exited_with(0)) << p.err();
        for (int i = 0; i < 200 && process_alive(unpacker); i++) sleep_ms(10);
        EXPECT_FALSE(process_alive(unpacker)) << "the unpacker outlived the program";
        EXPECT_TRUE(tmp.entries().empty());
    }
};

TEST_F(x11_disk_storm, InterruptEntersTheDebuggerWhileAnImageIsUnpacked) {
    ASSERT_NO_FATAL_FAILURE(start());
    sleep_ms(300);
    ASSERT_EQ(p.out().find('>'), std::string::npos);
    const int64_t delay = interrupt_to_prompt_ms(p, p.pid);
    ASSERT_GE(delay, 0) << "no prompt 20 s after the signal";
    std::printf("signal to prompt: %lld ms\n", (long long)delay);
    EXPECT_LT(delay, 1000);
    ended_cleanly();
}

// The process group of a process, from /proc; -1 when it cannot be read.
long process_group(pid_t pid) {
    const std::string stat = child_process::read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) return -1;
    char state = 0;
    long parent = 0, group = -1;
    if (std::sscanf(stat.c_str() + end + 1, " %c %ld %ld", &state, &parent, &group) != 3) return -1;
    return group;
}

// Ctrl-C at the terminal reaches the whole foreground process group. The unpacker is in
// a group of its own, so the debugger takes the signal and the unpacker goes on.
TEST_F(x11_disk_storm, InterruptAtTheTerminalIsNotTheUnpackersOwn) {
    ASSERT_NO_FATAL_FAILURE(start());
    const long group = process_group(unpacker);
    EXPECT_NE(group, -1);
    EXPECT_NE(group, process_group(p.pid)) << "the unpacker is in the program's group";
    ASSERT_GE(interrupt_to_prompt_ms(p, -p.pid), 0) << "no prompt 20 s after the signal";
    ended_cleanly();
}

TEST_F(x11_disk_storm, ClosingTheWindowWhileAnImageIsUnpackedEndsCleanly) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(send_window_close(server.display, find_jov_window_by_name(server.display, p)));
    ended_cleanly();
    EXPECT_EQ(p.out().find('>'), std::string::npos) << "no debugger";
}

// Ctrl-C while the start-up waits for an unpacker (a stand-in gzip that sleeps): the
// unpack gives up at once, the image is not used, and the debugger starts when the
// machine does.
TEST_F(x11_program, InterruptDuringAStartUpUnpackEntersTheDebugger) {
    ASSERT_TRUE(server.start(800, 600, 24));
    temp_dir bin, tmp;
    write_file(bin / "gzip", "#!/bin/sh\nexec sleep 60\n");
    chmod((bin / "gzip").c_str(), 0755);
    write_file(home / "slow.adf.gz", "x");
    std::vector<std::string> vars = env();
    vars.push_back("TMPDIR=" + tmp.path);
    vars.push_back("PATH=" + bin.path + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));
    child_process p;
    ASSERT_TRUE(p.start({jov, "-r", idle_rom, "-0", home / "slow.adf.gz"}, vars, "q\n"));
    pid_t unpacker = -1;
    const int64_t deadline = monotonic_ms() + 20000;
    while (unpacker < 0 && monotonic_ms() < deadline) {
        for (pid_t c : children_of(p.pid))
            if (child_process::read_file("/proc/" + std::to_string(c) + "/comm") == "sleep\n")
                unpacker = c;
        sleep_ms(5);
    }
    ASSERT_GT(unpacker, 0) << "no unpacker started";
    kill(p.pid, SIGINT);
    ASSERT_TRUE(p.wait(20000)) << "still running";
    EXPECT_TRUE(p.exited_with(0)) << p.err();
    EXPECT_NE(p.err().find("Unpacking " + (home / "slow.adf.gz") + " was interrupted: not used\n"),
              std::string::npos)
        << p.err();
    EXPECT_NE(p.out().find('>'), std::string::npos) << "the debugger's prompt";
    for (int i = 0; i < 200 && process_alive(unpacker); i++) sleep_ms(10);
    EXPECT_FALSE(process_alive(unpacker));
    EXPECT_TRUE(tmp.entries().empty());
}

TEST_F(x11_program, EveryDisplayModeRunsWithoutAnXError) {
    struct mode_case {
        int depth;
        std::vector<std::string> options;
        const char* visual;
    };
    const mode_case cases[] = {
        {8, {"-H", "3", "-L"}, "Using 8 bit visual, 8 bits per pixel"},  // dithering
        {8, {}, "Using 8 bit visual, 8 bits per pixel"},                 // the colour cube
        {16, {"-L"}, "Using 16 bit visual, 16 bits per pixel"},          // low bandwidth
        {24, {"-T", "-O", "800:600:d"}, "Using 24 bit visual, 32 bits per pixel"},
    };
    for (const mode_case& c : cases) {
        xvfb_server x;
        ASSERT_TRUE(x.start(1024, 768, c.depth));
        std::vector<std::string> args = {jov, "-r", idle_rom};
        args.insert(args.end(), c.options.begin(), c.options.end());
        child_process p;
        ASSERT_TRUE(p.start(args, {"DISPLAY=" + x.display, "HOME=" + home.path}, "q\n"));
        ASSERT_NE(find_jov_window_by_name(x.display, p), 0u) << p.err();
        ASSERT_TRUE(wait_for_handler(p.pid, SIGINT));
        sleep_ms(100);  // frames with their event polls
        kill(p.pid, SIGINT);
        ASSERT_TRUE(p.wait(20000));
        EXPECT_TRUE(p.exited_with(0)) << c.depth << p.err();
        EXPECT_NE(p.err().find(c.visual), std::string::npos) << p.err();
        EXPECT_EQ(p.err().find("X error"), std::string::npos) << p.err();
    }
}

TEST_F(x11_program, AutoRepeatComesBackOnHoweverTheProgramEnds) {
    if (!have_program("xset") || !have_program("xdotool") || !have_program("xkill"))
        GTEST_SKIP() << "xset, xdotool or xkill is not installed";
    struct ending {
        const char* what;
        int signal;  // 0: xkill of the window's connection
    };
    const ending endings[] = {{"SIGTERM", SIGTERM}, {"abort", SIGABRT}, {"xkill", 0}};
    ASSERT_TRUE(server.start(800, 600, 24));
    for (const ending& e : endings) {
        child_process p;
        ASSERT_TRUE(p.start({jov, "-r", idle_rom}, env()));
        const unsigned long window = find_jov_window_by_name(server.display, p);
        ASSERT_NE(window, 0u) << e.what << p.err();
        run_output({"xdotool", "windowfocus", std::to_string(window)}, env());
        ASSERT_TRUE(wait_for_autorepeat(server.display, "off")) << e.what;
        if (e.signal) kill(p.pid, e.signal);
        else run_output({"xkill", "-display", server.display, "-id", std::to_string(window)});
        ASSERT_TRUE(p.wait(20000)) << e.what;
        if (e.signal) {
            EXPECT_TRUE(WIFSIGNALED(p.status) && WTERMSIG(p.status) == e.signal) << e.what;
        } else {
            EXPECT_TRUE(p.exited_with(1)) << p.err();
            EXPECT_NE(p.err().find("Lost the connection to the X server"), std::string::npos)
                << p.err();
        }
        EXPECT_TRUE(wait_for_autorepeat(server.display, "on")) << e.what;
    }
}

// The Kickstart replacement ending the program (an exec function it does not serve,
// called once the left button is pressed in the window) runs the close-down: status 1,
// auto-repeat on again, no temporary file left.
TEST_F(x11_program, UnservedKickstartFunctionRestoresTheHost) {
    if (!have_program("xset") || !have_program("xdotool"))
        GTEST_SKIP() << "xset or xdotool is not installed";
    ASSERT_TRUE(server.start(800, 600, 24));
    const temp_dir tmp;
    child_process p;
    std::vector<std::string> vars = env();
    vars.push_back("TMPDIR=" + tmp.path);
    ASSERT_TRUE(p.start({jov, "-r", home.path + "/no-kick.rom", "-0",
                         std::string(JOV_BINARY_DIR) + "/fixtures/boot_click_unimplemented.adf"},
                        vars));
    const unsigned long window = find_jov_window_by_name(server.display, p);
    ASSERT_NE(window, 0u) << p.err();
    run_output({"xdotool", "windowfocus", std::to_string(window)}, env());
    ASSERT_TRUE(wait_for_autorepeat(server.display, "off"));
    // Held for a moment: the program reads the button once a frame.
    run_output({"xdotool", "mousemove", "--window", std::to_string(window), "50", "50", "mousedown",
                "1", "sleep", "0.3", "mouseup", "1"},
               env());
    ASSERT_TRUE(p.wait(20000));
    EXPECT_TRUE(p.exited_with(1)) << p.err();
    EXPECT_NE(p.err().find("Unimplemented Kickstart function called"), std::string::npos)
        << p.err();
    EXPECT_TRUE(wait_for_autorepeat(server.display, "on"));
    EXPECT_TRUE(tmp.entries().empty());
}

// The colour (0xRRGGBB) in the middle of the window, or 0xFFFFFFFF without a screenshot.
uint32_t middle_colour(const std::string& display, unsigned long window) {
    screenshot s;
    if (!take_screenshot(display, window, &s)) return 0xFFFFFFFF;
    return s.at_rgb(s.width / 2, s.height / 2);
}

// Waits up to 20 s for the colour in the middle of the window; the last one seen.
uint32_t wait_for_colour(const std::string& display, unsigned long window, uint32_t want) {
    uint32_t seen = 0xFFFFFFFF;
    for (const int64_t deadline = monotonic_ms() + 20000; monotonic_ms() < deadline;) {
        seen = middle_colour(display, window);
        if (seen == want) break;
        sleep_ms(50);
    }
    return seen;
}

// A click as xdotool sends it, press and release at once, falls into one frame's events: it
// reaches the program that counts the presses of the left button (CIA-A) and the right one
// (POTGOR), and so do two clicks sent at once; so does a tap of the fire key of a keyboard
// joystick (left Alt of the letters layout on port 1). The program's background colour
// shows the counts: red the left presses, green the right ones, blue 8 and the fire presses.
TEST_F(x11_program, ShortClicksAndKeyTapsReachTheEmulatedSystem) {
    if (!have_program("xwd")) GTEST_SKIP() << "xwd is not installed";
    ASSERT_TRUE(server.start(800, 600, 24));
    child_process p;
    ASSERT_TRUE(
        p.start({jov, "-J", "Mc", "-r", std::string(JOV_BINARY_DIR) + "/fixtures/x11_buttons.rom"},
                env(), "q\n"));
    const unsigned long window = find_jov_window_by_name(server.display, p);
    ASSERT_NE(window, 0u) << p.err();
    ASSERT_EQ(wait_for_colour(server.display, window, 0x000088), 0x000088u) << "no press yet";
    run_output({"xdotool", "windowfocus", "--sync", std::to_string(window), "mousemove", "--window",
                std::to_string(window), "50", "50"},
               env());
    struct tap_case {
        std::vector<std::string> tap;
        uint32_t colour;
    };
    const tap_case cases[] = {
        {{"click", "1"}, 0x110088},
        {{"click", "3"}, 0x111188},
        {{"click", "--repeat", "2", "--delay", "0", "1"}, 0x331188},
        {{"click", "--repeat", "2", "--delay", "0", "3"}, 0x333388},
        {{"key", "Alt_L"}, 0x333399},
    };
    for (const tap_case& c : cases) {
        std::vector<std::string> args = {"xdotool"};
        args.insert(args.end(), c.tap.begin(), c.tap.end());
        run_output(args, env());
        EXPECT_EQ(wait_for_colour(server.display, window, c.colour), c.colour) << c.tap[0];
    }
    sleep_ms(200);
    EXPECT_EQ(middle_colour(server.display, window), 0x333399u) << "no press counted twice";
    ASSERT_TRUE(wait_for_handler(p.pid, SIGINT));
    kill(p.pid, SIGINT);
    ASSERT_TRUE(p.wait(20000));
    EXPECT_TRUE(p.exited_with(0)) << p.err();
}

// xwininfo's "Width:" or "Height:" of the window, or -1.
int window_dimension(const std::string& display, unsigned long window, const std::string& key) {
    const std::string info = run_output(
        {"xwininfo", "-display", display, "-id", std::to_string(window)});
    const size_t at = info.find("  " + key + ": ");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + key.size() + 4);
}

// Waits up to 20 s for the window to have the size.
bool wait_for_window_size(const std::string& display, unsigned long window, int width, int height) {
    for (const int64_t deadline = monotonic_ms() + 20000; monotonic_ms() < deadline; sleep_ms(50))
        if (window_dimension(display, window, "Width") == width &&
            window_dimension(display, window, "Height") == height)
            return true;
    return false;
}

// Under a window manager the window keeps the size of its picture, maximised or resized: it
// tells the window manager that size as its minimum and maximum, and its process; the
// graphics card's screen and the switch back to the chipset picture (a click, as in the
// README) give it another size, and the window manager is told that one.
TEST_F(x11_program, AWindowManagerKeepsTheWindowsSize) {
    if (!have_program("openbox") || !have_program("wmctrl") || !have_program("xprop") ||
        !have_program("xwininfo"))
        GTEST_SKIP() << "openbox, wmctrl, xprop or xwininfo is not installed";
    ASSERT_TRUE(server.start(1024, 768, 24));
    child_process wm;
    ASSERT_TRUE(wm.start({"openbox"}, env()));
    bool managed = false;
    for (const int64_t deadline = monotonic_ms() + 20000;
         !managed && monotonic_ms() < deadline && wm.running(); sleep_ms(50))
        managed = run_output({"wmctrl", "-m"}, env()).find("Openbox") != std::string::npos;
    ASSERT_TRUE(managed) << "the window manager did not come up";

    child_process p;
    ASSERT_TRUE(p.start({jov, "-C", "2", "-U", "4", "-r",
                         std::string(JOV_BINARY_DIR) + "/fixtures/rtg_e2e_x11.rom"},
                        env(), "q\n"));
    const unsigned long window = find_jov_window_by_name(server.display, p);
    ASSERT_NE(window, 0u) << p.err();
    const std::string id = std::to_string(window);
    // The window's size is the picture's; a maximise and a resize leave it.
    auto keeps_its_size = [&](const char* what, int width, int height) {
        SCOPED_TRACE(what);
        const std::string size = std::to_string(width) + " by " + std::to_string(height);
        const std::string hints = run_output(
            {"xprop", "-display", server.display, "-id", id, "WM_NORMAL_HINTS", "_NET_WM_PID"});
        EXPECT_NE(hints.find("program specified minimum size: " + size), std::string::npos)
            << hints;
        EXPECT_NE(hints.find("program specified maximum size: " + size), std::string::npos)
            << hints;
        EXPECT_NE(hints.find("_NET_WM_PID(CARDINAL) = " + std::to_string(p.pid)), std::string::npos)
            << hints;
        run_output({"wmctrl", "-i", "-r", id, "-b", "add,maximized_vert,maximized_horz"}, env());
        run_output({"xdotool", "windowsize", id, "1000", "700"}, env());
        sleep_ms(1000);  // the window manager's answer
        EXPECT_EQ(window_dimension(server.display, window, "Width"), width);
        EXPECT_EQ(window_dimension(server.display, window, "Height"), height);
    };
    // The card's screen has the X screen's size; the chipset picture of the default
    // settings is 800 x 300.
    ASSERT_TRUE(wait_for_window_size(server.display, window, 1024, 768)) << p.err();
    keeps_its_size("the card's screen", 1024, 768);
    run_output({"xdotool", "mousemove", "--window", id, "20", "20", "click", "1"}, env());
    ASSERT_TRUE(wait_for_window_size(server.display, window, 800, 300)) << p.err();
    keeps_its_size("the chipset picture", 800, 300);

    EXPECT_TRUE(p.running()) << p.err();
    ASSERT_TRUE(wait_for_handler(p.pid, SIGINT));
    kill(p.pid, SIGINT);
    ASSERT_TRUE(p.wait(20000));
    EXPECT_TRUE(p.exited_with(0)) << p.err();
}

// The targets of the process's open descriptors.
std::vector<std::string> open_file_targets(pid_t pid) {
    std::vector<std::string> out;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        char target[4096];
        const ssize_t n = readlink(e.path().c_str(), target, sizeof target - 1);
        if (n > 0) out.emplace_back(target, size_t(n));
    }
    return out;
}

// The window manager's close button: WM_DELETE_WINDOW through WM_PROTOCOLS ends the program
// as the debugger's quit does (status 0, auto-repeat on, the unpacked disk image gone), and
// the window names its class.
TEST_F(x11_program, WindowManagerCloseEndsTheProgramCleanly) {
    if (!have_program("xset") || !have_program("xprop") || !have_program("gzip"))
        GTEST_SKIP() << "xset, xprop or gzip is not installed";
    ASSERT_TRUE(server.start(800, 600, 24));
    const temp_dir tmp;
    write_file(home / "blank.adf", std::string(901120, '\0'));
    ASSERT_EQ(run_output({"gzip", "-f", home / "blank.adf"}), "");
    ASSERT_TRUE(std::filesystem::exists(home / "blank.adf.gz"));
    std::vector<std::string> vars = env();
    vars.push_back("TMPDIR=" + tmp.path);
    child_process p;
    ASSERT_TRUE(p.start({jov, "-r", idle_rom, "-0", home / "blank.adf.gz"}, vars));
    const unsigned long window = find_jov_window_by_name(server.display, p);
    ASSERT_NE(window, 0u) << p.err();
    run_output({"xdotool", "windowfocus", std::to_string(window)}, env());
    ASSERT_TRUE(wait_for_autorepeat(server.display, "off"));
    const pid_t pid = p.pid;
    bool unpacked_open = false;
    for (const std::string& target : open_file_targets(pid))
        if (target.rfind(tmp.path + "/", 0) == 0) unpacked_open = true;
    EXPECT_TRUE(unpacked_open) << "the unpacked image is open in the temporary directory";

    const std::string wm_class = run_output(
        {"xprop", "-display", server.display, "-id", std::to_string(window), "WM_CLASS"});
    EXPECT_NE(wm_class.find("\"jov\", \"Jov\""), std::string::npos) << wm_class;
    const std::string protocols = run_output(
        {"xprop", "-display", server.display, "-id", std::to_string(window), "WM_PROTOCOLS"});
    EXPECT_NE(protocols.find("WM_DELETE_WINDOW"), std::string::npos) << protocols;

    ASSERT_TRUE(send_window_close(server.display, window));

    ASSERT_TRUE(p.wait(20000)) << "still running after the close";
    EXPECT_TRUE(p.exited_with(0)) << p.err();
    EXPECT_EQ(p.err().find("Lost the connection"), std::string::npos) << p.err();
    EXPECT_EQ(autorepeat(server.display), "on");
    EXPECT_TRUE(tmp.entries().empty());
}

// A loop of RESET instructions restarts the frame before it ends; the window's events are
// still read, so closing the window ends the program.
TEST_F(x11_program, WindowCloseEndsALoopOfResetInstructions) {
    ASSERT_TRUE(server.start(800, 600, 24));
    child_process p;
    ASSERT_TRUE(p.start(
        {jov, "-r", std::string(JOV_BINARY_DIR) + "/fixtures/reset_instruction_loop.rom"}, env()));
    const unsigned long window = find_jov_window_by_name(server.display, p);
    ASSERT_NE(window, 0u) << p.err();
    ASSERT_TRUE(send_window_close(server.display, window));
    ASSERT_TRUE(p.wait(20000)) << "still running after the close";
    EXPECT_TRUE(p.exited_with(0)) << p.err();
}

}  // namespace
