// Real-time pacing: the frame deadlines on a test clock (the rate without drift, a stop
// that gives a new base, a signal that ends the wait, a sound device that paces instead),
// the start-up's choice, and the whole program under Xvfb at 50 frames a second, also when
// every frame ends in a reset.
#include "host/pacing.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "chipset/chipset.h"
#include "host/sound_wav.h"
#include "core/events.h"
#include "host/host.h"
#include "core/settings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace {

int64_t fake_now;
int sleep_answer;
std::vector<int64_t> sleeps_asked;

int64_t fake_clock() { return fake_now; }
int fake_sleep(int64_t when) {
    sleeps_asked.push_back(when);
    if (sleep_answer == 0 && when > fake_now) fake_now = when;
    return sleep_answer;
}

struct Pacing : ::testing::Test {
    void SetUp() override {
        pacing_reset();
        pacing_clock_ns = fake_clock;
        pacing_sleep_until_ns = fake_sleep;
        fake_now = 1000000000;
        sleep_answer = 0;
        sleeps_asked.clear();
        sound_close();  // no sound device paces
    }
    void TearDown() override { frame_pace_hook = nullptr; }
};

// The emulated machine's time of n frames of the given lines, in nanoseconds.
double emulated_ns(int64_t frames, int lines) {
    return double(frames) * lines * 227.0 * 1e9 / 3541200.0;
}

TEST_F(Pacing, FramesKeepTheMachinesRateWithoutDrift) {
    struct {
        int lines;
        int64_t frames;
    } cases[] = {{312, 50}, {313, 50}, {313, 100000}, {312, 100000}};
    for (auto c : cases) {
        pacing_reset();
        fake_now = 1000000000;
        const int64_t start = fake_now;
        for (int64_t i = 0; i < c.frames; i++) pacing_frame_end(c.lines);
        EXPECT_NEAR(double(fake_now - start), emulated_ns(c.frames, c.lines), 1.0)
            << c.lines << " lines, " << c.frames << " frames";
        EXPECT_EQ(pacing_state.sleeps, c.frames);
        EXPECT_EQ(pacing_state.rebases, 0);
    }
    EXPECT_EQ(pacing_frame_ns(312), 20000000) << "312 lines: 50 frames a second exactly";
}

TEST_F(Pacing, AFewFramesLateAreCaughtUpButALongStopGivesANewBase) {
    for (int i = 0; i < 10; i++) pacing_frame_end(312);
    // Two frames' worth of slowness: the next frames do not sleep until the time is made up.
    fake_now += 2 * 20000000 + 5000000;
    const int64_t sleeps = pacing_state.sleeps;
    pacing_frame_end(312);
    pacing_frame_end(312);
    EXPECT_EQ(pacing_state.sleeps, sleeps) << "late: no sleep";
    pacing_frame_end(312);
    EXPECT_EQ(pacing_state.sleeps, sleeps + 1);
    EXPECT_EQ(pacing_state.rebases, 0);

    // Ten seconds in the debugger or suspended: no race of 500 unpaced frames.
    fake_now += 10000000000;
    pacing_frame_end(312);
    EXPECT_EQ(pacing_state.rebases, 1);
    const int64_t resumed = fake_now;
    for (int i = 0; i < 5; i++) pacing_frame_end(312);
    EXPECT_EQ(pacing_state.sleeps, sleeps + 1 + 5) << "every frame after the stop waits";
    EXPECT_EQ(fake_now - resumed, 5 * 20000000);
}

TEST_F(Pacing, ASignalEndsTheWaitAtOnce) {
    sleep_answer = EINTR;
    pacing_frame_end(312);
    ASSERT_EQ(sleeps_asked.size(), 1u) << "one sleep, not repeated after the signal";
    EXPECT_EQ(fake_now, 1000000000) << "returned at once";
    // The deadline stays: the next frame waits for its own deadline after it.
    sleep_answer = 0;
    pacing_frame_end(312);
    EXPECT_EQ(fake_now, 1000000000 + 2 * 20000000);
}

TEST_F(Pacing, ASoundDeviceThatTakesTheSamplesPacesInstead) {
    // A configured device of the OSS kind: its blocking writes pace the machine.
    sound_output.available = 1;
    sound_output.sample_period = 80;
    current_settings.sound_enable = 2;
    event_table[ev_sample].handler = sound_out_mono16;
    ASSERT_EQ(sound_paces_machine(), 1);
    for (int i = 0; i < 20; i++) pacing_frame_end(312);
    EXPECT_TRUE(sleeps_asked.empty());
    EXPECT_EQ(fake_now, 1000000000);
    // Sound emulated without output (-S 1) does not pace.
    current_settings.sound_enable = 1;
    EXPECT_EQ(sound_paces_machine(), 0);
    pacing_frame_end(312);
    EXPECT_EQ(sleeps_asked.size(), 1u);
    current_settings.sound_enable = 0;
    sound_close();
}

TEST_F(Pacing, TheWavLayerDoesNotPace) {
    const temp_dir dir;
    const std::string wav = dir / "out.wav";
    setenv(sound_wav_variable, wav.c_str(), 1);
    current_settings.sound_enable = 2;
    current_settings.sound_bits = 16;
    current_settings.sound_freq = 22050;
    current_settings.sound_maxbuff = 8192;
    ASSERT_EQ(sound_open(), 1);
    ASSERT_EQ(sound_configure(), 1);
    EXPECT_EQ(sound_paces_machine(), 0);
    sound_close();
    unsetenv(sound_wav_variable);
    current_settings.sound_enable = 0;
}

TEST_F(Pacing, TheStartUpPacesUnlessTheRunStaysUnpaced) {
    struct {
        int speed_test;
        const char* unpaced;
        bool paced;
    } cases[] = {{0, nullptr, true}, {0, "", true}, {1, nullptr, false}, {0, "1", false}};
    for (auto c : cases) {
        frame_pace_hook = nullptr;
        current_settings.speed_test = c.speed_test;
        if (c.unpaced) setenv(pacing_unpaced_variable, c.unpaced, 1);
        else unsetenv(pacing_unpaced_variable);
        pacing_start();
        EXPECT_EQ(frame_pace_hook != nullptr, c.paced)
            << "-t " << c.speed_test << " " << (c.unpaced ? c.unpaced : "(unset)");
    }
    unsetenv(pacing_unpaced_variable);
    current_settings.speed_test = 0;
}

// ---- The whole program -----------------------------------------------------------------

const std::string jov = std::string(JOV_BINARY_DIR) + "/jov";
const std::string demo_disk = std::string(JOV_BINARY_DIR) + "/demo/demo.adf";

struct frame_report {
    long long frames = -1, ms = -1;
};

// "Average frame time: N ms [frames: N time: N]" of the debugger's c command.
frame_report read_frame_report(const std::string& text) {
    frame_report r;
    const size_t at = text.find("Average frame time: ");
    long long average = 0, frames = 0, ms = 0;
    if (at != std::string::npos &&
        std::sscanf(text.c_str() + at, "Average frame time: %lld ms [frames: %lld time: %lld]",
                    &average, &frames, &ms) == 3) {
        r.frames = frames;
        r.ms = ms;
    }
    return r;
}

struct PacedProgram : ::testing::Test {
    xvfb_server server;
    temp_dir home;
    void SetUp() override {
        if (!have_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(server.start(800, 600, 24));
    }
    // Runs jov for about the given time, then Ctrl-C into the debugger, which prints the
    // frame report and quits. The debugger's output goes to standard error.
    frame_report run_for(int ms, const std::vector<std::string>& args,
                         const std::vector<std::string>& env_extra, std::string* out) {
        std::vector<std::string> env = {"DISPLAY=" + server.display, "HOME=" + home.path};
        env.insert(env.end(), env_extra.begin(), env_extra.end());
        child_process p;
        std::vector<std::string> argv = {jov};
        argv.insert(argv.end(), args.begin(), args.end());
        if (!p.start(argv, env, "c\nq\n")) return {};
        sleep_ms(ms);
        kill(p.pid, SIGINT);
        if (!p.wait(20000)) return {};
        *out = p.out() + p.err();
        if (!p.exited_with(0)) return {};
        return read_frame_report(*out);
    }
};

// Ten seconds of the demonstration disk with the sound going into a WAV file: 50 ± 1
// emulated frames a wall-clock second, about 20 ms a frame, and 10 s ± 2 % of samples
// for 10 s of frames.
TEST_F(PacedProgram, TheDemonstrationDiskRunsAtTheMachinesOwnSpeed) {
    const std::string wav = home / "out.wav";
    std::string out;
    const frame_report r = run_for(10000, {"-S", "2:m:16:22050:1024", "-0", demo_disk},
                                   {"JOV_SOUND_WAV=" + wav}, &out);
    ASSERT_GT(r.frames, 0) << out;
    ASSERT_GT(r.ms, 9000) << out;
    const double rate = double(r.frames) * 1000.0 / double(r.ms);
    EXPECT_NEAR(rate, 50.0, 1.0) << out;
    EXPECT_NE(out.find("Average frame time: 20 ms"), std::string::npos) << out;

    const std::string data = child_process::read_file(wav);
    ASSERT_GT(data.size(), 44u);
    const double sample_seconds = double(data.size() - 44) / 2.0 / 22050.0;
    // The frames ran for r.ms of wall-clock time; the samples cover the same time.
    EXPECT_NEAR(sample_seconds, double(r.ms) / 1000.0, 0.02 * double(r.ms) / 1000.0) << out;
}

// The test seam: with JOV_UNPACED the machine runs as fast as it can.
TEST_F(PacedProgram, TheTestSeamLeavesTheRunUnpaced) {
    std::string out;
    const frame_report r = run_for(2000, {"-0", demo_disk}, {"JOV_UNPACED=1"}, &out);
    ASSERT_GT(r.ms, 0) << out;
    EXPECT_GT(double(r.frames) * 1000.0 / double(r.ms), 100.0) << out;
}

// A program that asks for a reset at the end of every frame through a jump into unmapped
// memory (tests/asm/reset_requests.i): each frame writes or holds back one "terribly
// stupid" message, so the messages count the frames. Paced, 3 s give no more than 150
// frames and the few that catching up after the start-up allows; the log writes a few of
// the messages a second and counts the rest.
TEST_F(PacedProgram, FramesThatEndInAResetKeepThePace) {
    const std::string rom = std::string(JOV_BINARY_DIR) + "/fixtures/reset_loop_unmapped.rom";
    const std::string stupid = "Your Amiga program just did something terribly stupid";
    const int ms = 3000;
    std::string out;
    run_for(ms, {"-r", rom}, {}, &out);
    long long written = 0, held = 0;
    std::istringstream lines(out);
    std::string line;
    const std::string held_suffix = " more messages like \"" + stupid + "\" held back)";
    while (std::getline(lines, line)) {
        if (line == stupid) written += 1;
        else if (line.size() > held_suffix.size() && line[0] == '(' &&
                 line.compare(line.size() - held_suffix.size(), held_suffix.size(), held_suffix) ==
                     0)
            held += std::atoll(line.c_str() + 1);
    }
    const long long frames = written + held;
    EXPECT_GE(frames, 20) << out.substr(0, 4096);
    EXPECT_LE(frames, ms / 20 + 10) << "unpaced: " << out.substr(0, 4096);
    EXPECT_LE(written, 5 * (ms / 1000 + 1)) << out.substr(0, 4096);
}

}  // namespace
