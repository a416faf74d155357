// The debugger as a user meets it: the emulator itself (option -D, the debugger ROM of
// tests/asm/debug_rom.s) on a pseudo-terminal, with an X server of its own started apart,
// so that Ctrl-C typed on the terminal reaches the emulator only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

const std::string jov = std::string(JOV_BINARY_DIR) + "/jov";
const std::string rom = std::string(JOV_BINARY_DIR) + "/fixtures/debug_rom.rom";

// How long a step of the session may take before the test gives up on it (a hang, not
// a speed limit: every step answers at once).
constexpr int answer_ms = 20000;

bool have_program(const char* name) {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end - start);
        if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// An X server of the test's own: the server picks a free display and names it.
struct x_server {
    pid_t pid = -1;
    std::string display;
    x_server() {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",    "-displayfd", fd.c_str(),   "-nolisten", "tcp",
                              "-screen", "0",          "800x600x24", nullptr};
        if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        char buf[32];
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (pid > 0 && poll(&p, 1, answer_ms) > 0) {
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, size_t(n));
            if (number.find('\n') != std::string::npos) break;
        }
        close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
            number.pop_back();
        if (!number.empty()) display = ":" + number;
    }
    ~x_server() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The emulator on a pseudo-terminal without echo: what it prints, and typing at it.
struct console {
    pid_t pid = -1;
    int master = -1;
    std::string seen;  // everything printed so far
    size_t taken = 0;  // how much of it the test has looked at

    console(const std::string& display, const std::string& dir) {
        pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            termios t;
            if (tcgetattr(0, &t) == 0) {
                // No echo; and Ctrl-C leaves the typed lines queued (a line typed just
                // before it is still read).
                t.c_lflag &= ~tcflag_t(ECHO);
                t.c_lflag |= NOFLSH;
                tcsetattr(0, TCSANOW, &t);
            }
            setenv("DISPLAY", display.c_str(), 1);
            if (chdir(dir.c_str()) != 0) _exit(126);
            execl(jov.c_str(), "jov", "-D", "-r", rom.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~console() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
    }
    void type(const std::string& text) {
        if (write(master, text.data(), text.size()) != ssize_t(text.size())) ADD_FAILURE();
    }
    // Reads until what is new ends with the prompt; returns the new text up to it.
    std::string answer(int within_ms = answer_ms) {
        const auto give_up = std::chrono::steady_clock::now() +
                             std::chrono::milliseconds(within_ms);
        for (;;) {
            // The prompt: a ">" at the end that follows a line end or another prompt (the
            // help text has ">" inside its lines).
            const size_t end = seen.size();
            if (end > taken && seen[end - 1] == '>' &&
                (end == 1 || seen[end - 2] == '\n' || seen[end - 2] == '>')) {
                std::string text = seen.substr(taken);
                taken = seen.size();
                return text;
            }
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     give_up - std::chrono::steady_clock::now())
                                     .count());
            pollfd p{master, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0) return "(no prompt) " + seen.substr(taken);
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return "(closed) " + seen.substr(taken);
            for (ssize_t i = 0; i < n; i++)
                if (buf[i] != '\r') seen += buf[i];
        }
    }
    // Ctrl-C (the key, or SIGINT sent to the process) until the debugger answers: one that
    // comes before the debugger has left its prompt is taken at the prompt, where it does
    // nothing.
    std::string interrupt(bool key) {
        for (int tries = 0; tries < 100; tries++) {
            if (key) type("\x03");
            else kill(pid, SIGINT);
            std::string out = answer(200);
            if (out.rfind("(no prompt) ", 0) != 0) return out;
        }
        return "(no prompt after Ctrl-C) " + seen.substr(taken);
    }
    std::string command(const std::string& line) {
        type(line + "\n");
        return answer();
    }
    // The exit status once the emulator has ended, -1 while it runs.
    int status(bool wait) {
        int st = 0;
        const pid_t r = waitpid(pid, &st, wait ? 0 : WNOHANG);
        if (r != pid) return -1;
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
};

// The address of the instruction the stop shows: the line before "next PC:".
std::string stop_pc(const std::string& text) {
    const size_t at = text.rfind("\nnext PC: ");
    if (at == std::string::npos) return "(no stop)";
    const size_t line = text.rfind('\n', at - 1);
    return text.substr(line == std::string::npos ? 0 : line + 1, 8);
}

bool contains(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

class DebuggerConsole : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_program("Xvfb")) GTEST_SKIP() << "Xvfb is missing (scripts/setup.sh)";
        server = std::make_unique<x_server>();
        ASSERT_FALSE(server->display.empty()) << "the X server did not start";
    }
    std::unique_ptr<x_server> server;
    temp_dir dir;
};

TEST_F(DebuggerConsole, SessionThroughEveryCommand) {
    console c(server->display, dir.path);
    ASSERT_GT(c.pid, 0);
    // -D stops at the reset state, before the first instruction.
    std::string out = c.answer();
    EXPECT_TRUE(contains(out, "A4: 00000000 A5: 00000000 A6: 00000000 A7: 00080000 \n"
                              "USP=00000000 ISP=00080000 MSP=00000000 VBR=00000000\n"
                              "T=00 S=1 M=0 X=0 N=0 Z=0 V=0 C=0 IMASK=7\n"))
        << out;
    EXPECT_EQ(stop_pc(out), "00f80008");

    EXPECT_EQ(stop_pc(c.command("t")), "00f80010");
    EXPECT_EQ(stop_pc(c.command("f f80048")), "00f80048");
    out = c.command("z");  // over the BSR: the subroutine has run
    EXPECT_EQ(stop_pc(out), "00f8004a");
    EXPECT_TRUE(contains(out, "D5: 00000005")) << out;
    EXPECT_EQ(stop_pc(c.command("t")), "00f8004c");
    EXPECT_EQ(stop_pc(c.command("t")), "00f8004e");
    out = c.command("z");  // over the DBRA: the loop runs out
    EXPECT_EQ(stop_pc(out), "00f80052");
    EXPECT_TRUE(contains(out, "D3: 00000004")) << out;

    out = c.command("d");
    EXPECT_EQ(out.rfind("00f8005a: 4e72 2000 5284 60fc 7a05 STOP.L #$2000\n", 0), 0u) << out;
    out = c.command("d");  // goes on where the first listing ended
    EXPECT_EQ(out.rfind("00f8007a: ", 0), 0u) << out;
    out = c.command("m 2000 1");
    EXPECT_EQ(out, "00002000 1122 3344 5566 7788 99aa bbcc 0000 0000 0000 0000 0000 0000 0000 0000 "
                   "0000 0000 \n>");
    out = c.command("H 3");
    EXPECT_EQ(out, "00f8004c: 5283 51ca fffc 33fc c020 ADD.L #$00000001,D3\n"
                   "00f8004e: 51ca fffc 33fc c020 00df DBF .W D2,#$fffc == 00f8004c (FALSE)\n"
                   "00f80052: 33fc c020 00df f09a 4e72 MOVE.W #$c020,$00dff09a\n>");

    // The block as the ROM stored it; a refused block writes no file.
    EXPECT_EQ(c.command("S block.bin 2000 c"), ">");
    EXPECT_EQ(read_file(dir.path + "/block.bin"),
              std::string("\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc", 12));
    EXPECT_EQ(c.command("S refused.bin 1ffff0 11"), "Invalid memory block\n>");
    struct stat st;
    EXPECT_NE(stat((dir.path + "/refused.bin").c_str(), &st), 0);

    out = c.command("h");
    EXPECT_EQ(out.rfind("          HELP for JOV Debugger\n", 0), 0u) << out;
    EXPECT_TRUE(contains(out, "  q:                    Quit the emulator. You don't want to use "
                              "this command.\n\n>"));
    out = c.command("c");
    EXPECT_TRUE(contains(out, "A: CRA: ")) << out;
    EXPECT_TRUE(contains(out, "B: CRA: ")) << out;
    EXPECT_TRUE(contains(out, "DMACON: ")) << out;

    // A line that is not understood is answered, and nothing runs: g with an address it
    // cannot read stays at the stop. The answers are the debugger's own, never held back
    // as the log's messages are.
    EXPECT_EQ(c.command("x"), "Unknown command \"x\"; h lists the commands\n>");
    EXPECT_EQ(c.command("m zz"), "m: \"zz\" is not a hexadecimal number; h lists the commands\n>");
    EXPECT_EQ(c.command("g zz"), "g: \"zz\" is not a hexadecimal number; h lists the commands\n>");
    std::string many;
    for (int i = 0; i < 100; i++) many += "x\n";
    c.type(many);
    // The answers come in pieces of any size: read until the hundredth or a wait.
    std::string answers;
    int count = 0;
    while (count < 100) {
        const std::string piece = c.answer();
        if (piece.rfind("(", 0) == 0) {
            ADD_FAILURE() << piece.substr(0, 200);
            break;
        }
        answers += piece;
        count = 0;
        for (size_t at = 0; (at = answers.find("Unknown command", at)) != std::string::npos; at++)
            count++;
    }
    EXPECT_EQ(count, 100);
    EXPECT_EQ(stop_pc(c.command("r")), "00f80052");

    // Ctrl-C ends a listing that would take very long, and the prompt comes back.
    c.type("d 0 ffffffff\n");
    out = c.interrupt(true);
    EXPECT_EQ(out.rfind("00000000: ", 0), 0u) << out.substr(0, 200);
    EXPECT_EQ(out.find("D0: "), std::string::npos);  // no new stop
    EXPECT_EQ(stop_pc(c.command("r")), "00f80052");

    // t at STOP #$2000: time runs until the vertical blank, the step ends in the handler.
    EXPECT_EQ(stop_pc(c.command("f f8005a")), "00f8005a");
    EXPECT_EQ(stop_pc(c.command("t")), "00f80066");

    // g runs freely; Ctrl-C on the terminal stops the machine where it runs: its loop,
    // the STOP, or the vertical-blank handler.
    const std::vector<std::string> running = {"00f8005a", "00f8005e", "00f80060",
                                              "00f80066", "00f80068", "00f80070"};
    auto is_running = [&](const std::string& text) {
        for (const std::string& pc : running)
            if (stop_pc(text) == pc) return true;
        return false;
    };
    c.type("g\n");
    out = c.interrupt(true);
    EXPECT_TRUE(is_running(out)) << out;
    // A z whose target never comes (the BRA jumps back over it) is ended by Ctrl-C too,
    // here sent to the process as a signal.
    EXPECT_EQ(stop_pc(c.command("f f80060")), "00f80060");
    c.type("z\n");
    out = c.interrupt(false);
    EXPECT_TRUE(is_running(out)) << out;

    // g with an address continues there: the machine stops on the way from it to the
    // loop, or back in the loop after the DBRA loop ran a second time.
    EXPECT_TRUE(contains(out, "D3: 00000004")) << out;
    c.type("g f80046\n");
    out = c.interrupt(true);
    const std::vector<std::string> on_the_way = {"00f80046", "00f80048", "00f80062", "00f80064",
                                                 "00f8004a", "00f8004c", "00f8004e", "00f80052"};
    bool on_it = false;
    for (const std::string& pc : on_the_way) on_it = on_it || stop_pc(out) == pc;
    EXPECT_TRUE(on_it || (is_running(out) && contains(out, "D3: 00000008"))) << out;

    // q ends the program at the end of the frame, with status 0.
    c.type("q\n");
    EXPECT_EQ(c.status(true), 0);
}

// End of input leaves the debugger, and the machine runs on: the program does not end,
// and Ctrl-C no longer stops it (the debugger still counts as active).
TEST_F(DebuggerConsole, EndOfInputRunsOn) {
    console c(server->display, dir.path);
    ASSERT_GT(c.pid, 0);
    EXPECT_EQ(stop_pc(c.answer()), "00f80008");
    c.type("\x04");  // end of file on the terminal
    c.type("\x03");
    usleep(300 * 1000);
    EXPECT_EQ(c.status(false), -1);
    EXPECT_EQ(c.seen.substr(c.taken), "");
}

}  // namespace
