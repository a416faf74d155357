// The sound device through the WAV layer: the configuration's answers, the block hand-off
// with retried writes, a failing device, and the start-up messages.
#include <gtest/gtest.h>

#include <sys/soundcard.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chipset/audio.h"
#include "machine/startup.h"
#include "host/sound_wav.h"
#include "chipset/entry_points.h"
#include "core/events.h"
#include "host/host.h"
#include "core/settings.h"
#include "tests/support/temp_dir.h"
#include "tools/test_machine.h"

namespace {

// Opens in binary mode and copies the stream to its end. A path that cannot be opened yields an
// empty vector, not an error, so callers check the size before they look at the contents.
std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)),
                                std::istreambuf_iterator<char>());
}

// Reads a little-endian number by starting at the highest byte and shifting down: bytes 44 AC at
// the offset give 0xAC, then 0xAC44, which is 44100. The bounds-checked access throws on a file
// that is too short, so a truncated header fails the test instead of reading past the vector.
uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--) v = v << 8 | b.at(at + size_t(i));
    return v;
}

// Points the WAV layer at a file in a directory of its own for each test, and puts settings and
// device answers back to their defaults on both sides, so that a test changes just the fields it
// is about.
class SoundDevice : public ::testing::Test {
protected:
    // Declared before the path below, whose initialiser uses it; members are initialised in this
    // order.
    temp_dir dir;
    std::string wav = dir / "out.wav";
    void SetUp() override {
        set_default_settings();
        sound_wav_default_answers();
        setenv(sound_wav_variable, wav.c_str(), 1);
    }
    void TearDown() override {
        // Closed while the test's variable and answers are still in force; what the test has
        // changed is undone afterwards.
        sound_close();
        unsetenv(sound_wav_variable);
        sound_wav_default_answers();
        set_default_settings();
    }
    // sound_open and sound_configure with the messages of both streams.
    int configure(std::string* out = nullptr, std::string* err = nullptr) {
        // Both captures are ended on every path, even if the caller wants neither text, because
        // the test library allows one capture per stream at a time. Configuring is tried only if
        // the open succeeded, so the result is 1 when both steps worked and 0 otherwise.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int ok = sound_open() && sound_configure();
        std::string o = testing::internal::GetCapturedStdout();
        std::string e = testing::internal::GetCapturedStderr();
        if (out) *out = o;
        if (err) *err = e;
        return ok;
    }
};

// One device and one request, with the state expected after them. Rows with ok false expect a
// period and block of 0, meaning that a refusal leaves no values from a half-finished set-up.
struct config_case {
    const char* what;
    int bits, stereo, freq, maxbuff;  // the sound setting
    // Fields a row leaves out, or gives as 0, let the device agree to what was asked: the message
    // check below takes the requested rate when the answer's rate is 0. A device block of 0 bytes
    // therefore needs its own value, sound_wav_zero_block.
    sound_wav_answer_record answer;
    bool ok;
    // Clock cycles per sample, 3541200 divided by the rate in use and rounded down: 44100 gives
    // 80, a device answer of 40000 gives 88, and 48510 gives 72. A rate above 3541200 would come
    // to 0 cycles, and the row for it is refused.
    uint32_t period;
    // Bytes per hand-off, cut to whole frames: 4099 with 4-byte frames becomes 1024 frames or 4096
    // bytes, while 8-bit mono keeps 4099. A block of 3 bytes holds no 4-byte frame and is refused.
    // The row with 1 << 20 comes down to 88200, equal to 44100 frames of 2 bytes.
    int block;
    // The fragment request in the sound system's encoding: the upper 16 bits are the number of
    // fragments, the lower 16 the power of two of their size. 0x4000D is 4 fragments of 8192
    // bytes, 0x4000E 4 of 16384 and 0x40007 4 of 128. Sizes of 100 and 16385 are reported and
    // replaced by 8192.
    int fragment;
    // For an accepted row an empty text means that stderr must be empty. For a refused row it
    // means that the message is not checked.
    const char* err;  // part of stderr ("" none)
};

constexpr int both = AFMT_U8 | AFMT_S16_LE;

// The rate limits come from 10 % of 44100, which is 4410: 48510 is accepted and 48511 refused,
// 40000 is accepted and 39000 lies below the lower limit of 39690. Each row runs a whole open,
// configure and close, so rows don't lean on one another.
TEST_F(SoundDevice, TheConfigurationTakesOrRefusesTheDevicesAnswers) {
    const config_case cases[] = {
        {"44100 as asked", 16, 0, 44100, 8192, {both}, true, 80, 8192, 0x4000D, ""},
        {"40000 is within 10 %", 16, 0, 44100, 8192, {both, 40000}, true, 88, 8192, 0x4000D, ""},
        {"39000 is not",
         16,
         0,
         44100,
         8192,
         {both, 39000},
         false,
         0,
         0,
         0x4000D,
         "Can't use sound with desired frequency 44100\n"},
        {"110 % exactly", 16, 0, 44100, 8192, {both, 48510}, true, 72, 8192, 0x4000D, ""},
        {"just above 110 %",
         16,
         0,
         44100,
         8192,
         {both, 48511},
         false,
         0,
         0,
         0x4000D,
         "desired frequency 44100"},
        {"a device rate below 0",
         16,
         0,
         44100,
         8192,
         {both, -5},
         false,
         0,
         0,
         0x4000D,
         "desired frequency 44100"},
        {"a rate of 0", 16, 0, 0, 8192, {both}, false, 0, 0, 0x4000D, "desired frequency 0\n"},
        {"the colour clock", 8, 0, 3541200, 8192, {both}, true, 1, 8192, 0x4000D, ""},
        {"above the colour clock",
         8,
         0,
         3541201,
         8192,
         {both},
         false,
         0,
         0,
         0x4000D,
         "Can't use sound with desired frequency 3541201\n"},
        {"no 32-bit overflow",
         16,
         0,
         2000000000,
         8192,
         {both},
         false,
         0,
         0,
         0x4000D,
         "desired frequency 2000000000"},
        {"negative rate", 16, 0, -44100, 8192, {both}, false, 0, 0, 0x4000D, "frequency -44100"},
        {"buffer 100",
         16,
         0,
         44100,
         100,
         {both},
         true,
         80,
         8192,
         0x4000D,
         "Sound buffer size 100 out of range.\n"},
        {"buffer 16384", 16, 0, 44100, 16384, {both}, true, 80, 16384, 0x4000E, ""},
        {"buffer 16385",
         16,
         0,
         44100,
         16385,
         {both},
         true,
         80,
         8192,
         0x4000D,
         "Sound buffer size 16385 out of range.\n"},
        {"buffer 128", 8, 1, 22050, 128, {both}, true, 160, 128, 0x40007, ""},
        {"12 bits",
         12,
         0,
         44100,
         8192,
         {both},
         false,
         0,
         0,
         0x4000D,
         "Can't use sound with 12 bits\n"},
        {"device takes 8 bits only",
         16,
         0,
         44100,
         8192,
         {both, 0, 0, AFMT_U8},
         false,
         0,
         0,
         0x4000D,
         "Can't use sound with 16 bits\n"},
        {"8-bit stereo without U8", 8, 1, 44100, 8192, {AFMT_S16_LE}, false, 0, 0, 0x4000D, ""},
        {"16 bits without S16_LE",
         16,
         0,
         44100,
         8192,
         {AFMT_U8},
         false,
         0,
         0,
         0x4000D,
         "Can't use sound with 16 bits\n"},
        {"block 0",
         16,
         0,
         44100,
         8192,
         {both, 0, sound_wav_zero_block},
         false,
         0,
         0,
         0x4000D,
         "Can't use sound with a device block of 0 bytes\n"},
        {"block below 0", 16, 0, 44100, 8192, {both, 0, -4}, false, 0, 0, 0x4000D, "of -4 bytes"},
        {"block too large", 16, 0, 44100, 8192, {both, 0, 1 << 20}, true, 80, 88200, 0x4000D, ""},
        {"block of part frames", 16, 1, 44100, 8192, {both, 0, 4099}, true, 80, 4096, 0x4000D, ""},
        {"block under a frame", 16, 1, 44100, 8192, {both, 0, 3}, false, 0, 0, 0x4000D, "block"},
        {"odd block, 8-bit mono", 8, 0, 44100, 8192, {both, 0, 4099}, true, 80, 4099, 0x4000D, ""},
    };
    for (const config_case& c : cases) {
        settings_record& s = current_settings;
        s.sound_bits = c.bits;
        s.sound_stereo = c.stereo;
        s.sound_freq = c.freq;
        s.sound_maxbuff = c.maxbuff;
        // Set before the open, because the device's replies are consumed while it is being
        // configured.
        sound_wav_answer = c.answer;
        std::string out, err;
        const int ok = configure(&out, &err);
        EXPECT_EQ(ok != 0, c.ok) << c.what << ": " << err;
        EXPECT_EQ(sound_available, c.ok ? 1 : 0) << c.what;
        EXPECT_EQ(sound_sample_period, c.period) << c.what;
        EXPECT_EQ(sound_output.block_size, c.block) << c.what;
        // Checked on refused rows too. The 12-bit row follows the one that asks for 0x40007 and
        // still expects 0x4000D, so the fragment is requested even when the format is then turned
        // down.
        EXPECT_EQ(sound_wav_fragment_asked(), c.fragment) << c.what;
        if (*c.err) {
            EXPECT_NE(err.find(c.err), std::string::npos) << c.what << ": " << err;
        } else if (c.ok) {
            EXPECT_EQ(err, "") << c.what;
        }
        if (c.ok) {
            char line[200];
            snprintf(line, sizeof line,
                     "Sound driver found and configured for %d bits at %d Hz, buffer is %d "
                     "bytes\n",
                     c.bits, c.answer.rate ? c.answer.rate : c.freq, c.block);
            EXPECT_EQ(out, line) << c.what;
            EXPECT_NE(event_table[ev_sample].handler, nullptr) << c.what;
        } else {
            EXPECT_EQ(out, "") << c.what;
            EXPECT_EQ(event_table[ev_sample].handler, nullptr) << c.what << ": nothing half set up";
        }
        // Closes after refused rows as well, so that the next row starts from a closed device.
        sound_close();
    }
}

// Compares the handler installed for the sample event with the expected function for each pairing
// of width and channels. The device is closed between pairings, since each one needs a fresh
// configuration.
TEST_F(SoundDevice, TheFormatPicksItsOutputHandler) {
    struct pick {
        int bits, stereo;
        event_handler handler;
    };
    const pick picks[] = {{16, 0, sound_out_mono16},
                          {16, 1, sound_out_stereo16},
                          {8, 0, sound_out_mono8},
                          {8, 1, sound_out_stereo8}};
    for (const pick& p : picks) {
        current_settings.sound_bits = p.bits;
        current_settings.sound_stereo = p.stereo;
        ASSERT_TRUE(configure());
        EXPECT_EQ(event_table[ev_sample].handler, p.handler) << p.bits << " " << p.stereo;
        sound_close();
    }
}

// Fills one block of stereo16 output from channel 0, frame by frame.
void play_frames(int frames, int first_sample) {
    // Calls the sample handler directly, without the event clock, so one call makes one frame. The
    // mask of all ones lets the sample through unchanged, and the cast wraps the count into -128
    // to 127: sample 200 becomes -56.
    audio_channel_record& ch = audio_channel[0];
    ch.volume = 1;
    ch.output_mask = -1;
    for (int i = 0; i < frames; i++) {
        ch.current_sample = int8_t(first_sample + i);
        event_table[ev_sample].handler();
    }
}

// A block of 4096 bytes is 1024 stereo frames of 4 bytes. With at most 1000 bytes accepted per
// write it needs five or more writes, some of them interrupted, and the file must show neither a
// gap nor a repeat.
TEST_F(SoundDevice, AFullBlockIsWrittenWholeThroughShortAndInterruptedWrites) {
    current_settings.sound_stereo = 1;
    sound_wav_answer.block = 4096;
    sound_wav_answer.max_write = 1000;
    sound_wav_answer.interrupt_every = 3;
    ASSERT_TRUE(configure());
    // Silences the channels first; anything left in another one would disturb the expected zeros
    // on the right side.
    audio_clear_channels();
    play_frames(1023, 0);
    std::vector<uint8_t> file = read_bytes(wav);
    // 1023 frames are 4092 bytes, one frame short of the block, so the file holds just its 44-byte
    // header.
    ASSERT_EQ(file.size(), 44u) << "nothing before the block is full";
    play_frames(1, 1023);
    file = read_bytes(wav);
    ASSERT_EQ(file.size(), 44u + 4096);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: 44 + 4096 - 8 = 4132. The device is
    // still open here, so the header has to be brought up to date with the block and not at the
    // close.
    EXPECT_EQ(le(file, 4, 4), 36u + 4096);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le(file, 20, 2), 1u) << "PCM";
    EXPECT_EQ(le(file, 22, 2), 2u) << "channels";
    EXPECT_EQ(le(file, 24, 4), 44100u);
    EXPECT_EQ(le(file, 28, 4), 44100u * 4);
    EXPECT_EQ(le(file, 32, 2), 4u);
    EXPECT_EQ(le(file, 34, 2), 16u);
    EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
    EXPECT_EQ(le(file, 40, 4), 4096u);
    for (int i = 0; i < 1024; i++) {
        // The cast to 16 bits restores the sign that le() drops. Frame 200 was played as -56 and
        // is expected as -112 at offset 844, with the right side 2 bytes later.
        const int16_t left = int16_t(le(file, 44 + 4 * size_t(i), 2));
        const int16_t right = int16_t(le(file, 46 + 4 * size_t(i), 2));
        ASSERT_EQ(left, int8_t(i) * 2) << "frame " << i;
        ASSERT_EQ(right, 0) << "frame " << i;
    }
    // After the hand-off filling starts again at the front of the buffer; the next block would
    // otherwise begin in the wrong place.
    EXPECT_EQ(sound_output.fill_pointer, sound_output.sample_buffer);
}

TEST_F(SoundDevice, ADeviceThatRefusesAWriteTurnsSoundOffWithOneMessage) {
    sound_wav_answer.block = 256;
    ASSERT_TRUE(configure());
    // Armed by hand, as no chipset reset has run; otherwise the last check would pass without the
    // failure having cleared anything.
    event_table[ev_sample].active = 1;
    // Set after the configuration, so the set-up meets a working device and the first full block
    // meets the error.
    sound_wav_answer.fail_errno = EIO;
    testing::internal::CaptureStderr();
    // A block is 128 frames of 2 bytes, so 1000 calls would fill several. The loop ends as soon as
    // the failure removes the handler, and comparing the whole of stderr shows that the message
    // came once.
    for (int i = 0; i < 1000 && event_table[ev_sample].handler; i++)
        event_table[ev_sample].handler();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              std::string("Sound output failed: ") + strerror(EIO) + ". Sound output disabled\n");
    EXPECT_EQ(sound_available, 0);
    EXPECT_EQ(sound_sample_period, 0u) << "a reset arms no sample output";
    EXPECT_FALSE(event_table[ev_sample].active);
}

// The parent directory does not exist, so the file cannot be created. The open itself has to
// report this, before any configuration is tried.
TEST_F(SoundDevice, AWavFileThatCannotBeCreatedIsNoDevice) {
    const std::string bad = dir / "missing/out.wav";
    setenv(sound_wav_variable, bad.c_str(), 1);
    EXPECT_EQ(sound_open(), 0);
    EXPECT_EQ(sound_available, 0);
    EXPECT_EQ(sound_output.device_open, 0);
}

// A chipset reset arms the sample output only with a usable device and sound setting 2
// or 3; then blocks reach the file as the clock runs.
TEST_F(SoundDevice, AResetArmsTheSampleOutputOnlyWhenSoundIsUsableAndOn) {
    test_machine_config machine;
    machine.chipset = true;
    machine.map = test_map::reuse;
    ASSERT_TRUE(test_machine_reset(machine).ok);
    // Set again after the machine's reset, so the device opened below writes to this test's file.
    setenv(sound_wav_variable, wav.c_str(), 1);
    current_settings.sound_maxbuff = 1024;
    ASSERT_TRUE(configure());
    for (int setting : {0, 1, 2, 3}) {
        current_settings.sound_enable = setting;
        chipset_reset();
        EXPECT_EQ(event_table[ev_sample].active, setting >= 2 ? 1 : 0) << setting;
    }
    // The loop ended with setting 3, so the event is armed one period of 80 cycles ahead.
    EXPECT_EQ(event_table[ev_sample].due_time, cycle_counter + 80);
    // A block of 1024 bytes is 512 mono frames of 2 bytes. Three blocks need 1536 samples, the
    // last due at cycle 122880; the extra 40 cycles go past it but stop short of the next sample
    // at 122960.
    events_advance(80 * 512 * 3 + 40);
    EXPECT_EQ(read_bytes(wav).size(), 44u + 3 * 1024);
    // The sound setting is still 3 at this point, so the closed device alone keeps the next reset
    // from arming the event.
    sound_close();
    chipset_reset();
    EXPECT_EQ(event_table[ev_sample].active, 0) << "no device";
    current_settings.sound_enable = 0;
}

// ---- Start-up ----------------------------------------------------------------------

struct child_output {
    // Stays -1 if the child was ended by a signal and so has no exit status.
    int status = -1;
    std::string out, err;
};

// The start-up in a child process, with a display that is there and a window that is
// not: the sound steps run for real, and the child ends after the close-down.
child_output start_up(const std::string& home, const char* wav, std::vector<std::string> args) {
    // Files take the output so that a child that writes a lot cannot block on a full pipe. Their
    // names are removed at once and the open descriptors keep them alive, so nothing stays behind
    // if the test stops early.
    char out_name[] = "/tmp/jov-sound-out-XXXXXX", err_name[] = "/tmp/jov-sound-err-XXXXXX";
    const int out_fd = mkstemp(out_name), err_fd = mkstemp(err_name);
    unlink(out_name);
    unlink(err_name);
    // Text still buffered at the fork would exist in both processes and could be printed twice.
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        setenv("HOME", home.c_str(), 1);
        if (chdir(home.c_str()) != 0) _exit(126);
        if (wav) setenv(sound_wav_variable, wav, 1);
        else unsetenv(sound_wav_variable);
        // Replaced in the child's copy of memory only; the test process keeps its real steps.
        startup_steps.x11_open_display = [] { return 1; };
        startup_steps.x11_init_window = [] { return 0; };
        std::vector<char*> argv;
        // The pointers refer to the strings in args, which outlive the call, and a null pointer
        // ends the list as for main.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int st = emulator_main(int(args.size()), argv.data());
        // _exit does not flush the standard streams, so this is done first. It also keeps the
        // child out of the test program's own exit handlers.
        fflush(stdout);
        fflush(stderr);
        _exit(st);
    }
    child_output r;
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    auto slurp = [](int fd) {
        std::string s;
        char buf[4096];
        // The child's writes moved the file offset the two processes share, so reading starts with
        // a seek to the front.
        lseek(fd, 0, SEEK_SET);
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
        close(fd);
        return s;
    };
    r.out = slurp(out_fd);
    r.err = slurp(err_fd);
    return r;
}

// Runs the start-up three times: a format the layer accepts, one it refuses, and no WAV file at
// all. The fields of the -S option are the sound setting, stereo or mono, the bits and the rate.
TEST_F(SoundDevice, TheStartUpReportsTheWavLayerOrNoSound) {
    const temp_dir home;
    child_output r = start_up(home.path, wav.c_str(), {"jov", "-S", "2:s:8:22050"});
    EXPECT_EQ(r.status, exit_status_no_window);
    EXPECT_NE(r.out.find("Sound driver found and configured for 8 bits at 22050 Hz, buffer is "
                         "8192 bytes\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err.find("Sound driver unavailable"), std::string::npos) << r.err;
    const std::vector<uint8_t> file = read_bytes(wav);
    // The missing window ends the start-up before any sample is played, yet the header already
    // carries the chosen format.
    ASSERT_EQ(file.size(), 44u) << "the header of an empty stream";
    EXPECT_EQ(le(file, 22, 2), 2u);
    EXPECT_EQ(le(file, 24, 4), 22050u);
    EXPECT_EQ(le(file, 34, 2), 8u);

    r = start_up(home.path, wav.c_str(), {"jov", "-S", "2:m:12"});
    EXPECT_NE(r.err.find("Can't use sound with 12 bits\n"
                         "Sound driver unavailable: Sound output disabled\n"),
              std::string::npos)
        << r.err;

    // Without the WAV variable the outcome depends on the machine's own sound device, so this last
    // part is skipped where one exists. The checks above have already run.
    if (access("/dev/dsp", F_OK) == 0) GTEST_SKIP() << "this machine has /dev/dsp";
    r = start_up(home.path, nullptr, {"jov", "-S", "2"});
    EXPECT_EQ(r.status, exit_status_no_window);
    EXPECT_NE(r.err.find("Sound driver unavailable: Sound output disabled\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("Sound driver found"), std::string::npos) << r.out;
}

}  // namespace
