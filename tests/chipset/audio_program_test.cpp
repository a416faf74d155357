// Assembled programs play the audio channels into the WAV layer: the samples of each
// output format, the frequency, the channel interrupt's timing, words written by the CPU
// and two channels mixed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chipset/audio.h"
#include "host/sound_wav.h"
#include "cpu/cpu_regs.h"
#include "core/events.h"
#include "host/host.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "tests/support/temp_dir.h"
#include "tools/harness.h"

namespace {

const std::string fixtures = std::string(JOV_BINARY_DIR) + "/fixtures/";
// The test writes its parameters into emulated memory at params and the program leaves its answers
// at results; the sample bytes go at wave, well apart from both.
constexpr uint32_t params = 0x7000, wave = 0x6000, results = 0x8000;

struct format {
    const char* name;
    int bits, stereo;
};
constexpr format mono16{"mono 16", 16, 0}, stereo16{"stereo 16", 16, 1}, mono8{"mono 8", 8, 0},
    stereo8{"stereo 8", 8, 1};

// The samples of one side, as the WAV file holds them (16 bits signed, 8 bits unsigned).
struct played {
    std::vector<int> left, right;
    int rate = 0;
};

// Counts samples by the file's size and not by a length in the header, since the tests read the
// recording before TearDown calls sound_close. A file shorter than the 44 header bytes gives no
// samples and a rate of 0, which the callers' checks then catch.
played read_wav(const std::string& path, const format& f) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    played p;
    if (b.size() < 44) return p;
    p.rate = b[24] | b[25] << 8 | b[26] << 16 | b[27] << 24;
    const size_t bytes = f.bits / 8, frame = bytes * (f.stereo ? 2 : 1);
    // Stops at the last whole frame, so a sample cut short at the end of the file is dropped and
    // not read past the buffer.
    for (size_t at = 44; at + frame <= b.size(); at += frame) {
        auto sample = [&](size_t o) {
            // The cast to int16_t gives the sign: bytes C0 E0 become 0xE0C0, which is -8000. 8-bit
            // samples stay unsigned with silence at 128.
            return bytes == 2 ? int(int16_t(b[o] | b[o + 1] << 8)) : int(b[o]);
        };
        p.left.push_back(sample(at));
        if (f.stereo) p.right.push_back(sample(at + bytes));
    }
    return p;
}

// State shared between load(), run() and bounded_output(): the handler that was replaced and the
// number of samples the program may still play.
event_handler real_output;
int64_t samples_left;

// The sample output, with a bound: a program that never ends asks to quit.
void bounded_output() {
    real_output();
    if (--samples_left <= 0) quit_request = 1;
}

class AudioProgram : public ::testing::Test {
protected:
    temp_dir dir;
    std::string wav = dir / "out.wav";
    // Tests with several formats also call this by hand after each case. quit_request has to go
    // back to 0 because bounded_output may have set it, and it would otherwise carry over into the
    // next run.
    void TearDown() override {
        sound_close();
        unsetenv(sound_wav_variable);
        quit_request = 0;
        set_default_settings();
    }
    // Sets the machine up with the program, then the sound output through the WAV layer.
    void load(const char* program, const format& f) {
        std::string error;
        harness_config config;
        ASSERT_TRUE(harness_setup(config, (fixtures + program + ".bin").c_str(), error)) << error;
        settings_record& s = current_settings;
        s.sound_enable = 2;
        s.sound_bits = f.bits;
        s.sound_stereo = f.stereo;
        s.sound_freq = 44100;
        s.sound_maxbuff = 256;
        // The variable has to be set before sound_open, which is where the WAV output gets chosen.
        setenv(sound_wav_variable, wav.c_str(), 1);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(sound_open() && sound_configure());
        testing::internal::GetCapturedStdout();
        event_slot& slot = event_table[ev_sample];
        // Keeps the handler that is in place after sound_configure, then puts the counting one in
        // front of it. The other order would make bounded_output call itself.
        real_output = slot.handler;
        slot.handler = bounded_output;
        slot.active = 1;
        slot.start_time = cycle_counter;
        // The first sample is due one full period from now. events_reschedule comes last so that
        // it sees the new due time.
        slot.due_time = cycle_counter + sound_sample_period;
        events_reschedule();
    }
    void run(int64_t max_samples) {
        samples_left = max_samples;
        const harness_outcome out = harness_run();
        ASSERT_EQ(out.end, harness_end::stopped) << out.message;
    }
    // A record takes 12 bytes, of which the last two are left alone: channel 1 starts at 0x700C,
    // with its volume at 0x7014.
    static void channel(int n, uint32_t location, uint16_t length, uint16_t period,
                        uint16_t volume) {
        const uint32_t at = params + 12 * uint32_t(n);
        put_long(at, location);
        put_word(at + 4, length);
        put_word(at + 6, period);
        put_word(at + 8, volume);
    }
    static void dma(uint16_t channels, uint16_t interrupts) {
        // The two control words follow four channel records, 4 x 12 = 48 bytes in.
        put_word(params + 48, channels);
        put_word(params + 50, interrupts);
    }
    static void square_wave() {
        // Eight bytes are four words, so a channel length of 4 plays exactly one cycle per pass.
        put_long(wave, 0x7F7F7F7F);  // four bytes at +127, four at -128
        put_long(wave + 4, 0x80808080);
    }
};

// The values after the first sound, in order of first appearance.
std::vector<int> values_after_start(const std::vector<int>& side, int silence,
                                    size_t* first = nullptr) {
    // Only leading silence is skipped. A return to silence later counts as a value, and a side
    // with no sound gives an empty list and first equal to its size.
    size_t i = 0;
    while (i < side.size() && side[i] == silence) i++;
    if (first) *first = i;
    std::vector<int> seen;
    for (; i < side.size(); i++) {
        bool known = false;
        for (int v : seen) known |= v == side[i];
        if (!known) seen.push_back(side[i]);
    }
    return seen;
}

TEST_F(AudioProgram, ASquareWaveByDmaPlaysItsExactSamplesInEveryFormat) {
    struct expect {
        format f;
        std::vector<int> left, right;
        int silence;
    };
    // Volume 64 scales by 63: 127 x 63 = 8001 and -128 x 63 = -8064, doubled in stereo. The 8-bit
    // values are the high byte plus 128: 8001 >> 8 is 31, giving 159, and -8064 >> 8 is -32,
    // giving 96. Channel 0 plays on the left, so the right side holds silence alone.
    const expect cases[] = {
        {mono16, {8001, -8064}, {}, 0},
        {stereo16, {16002, -16128}, {0}, 0},
        {mono8, {159, 96}, {}, 128},
        {stereo8, {190, 65}, {128}, 128},
    };
    for (const expect& c : cases) {
        load("audio_dma", c.f);
        square_wave();
        channel(0, wave, 4, 124, 64);
        // 100 passes of 8 samples at 124 colour clocks are 99,200 colour clocks, about 1,235
        // output samples, enough for the check on more than 1,000.
        dma(1, 100);
        run(1 << 20);
        const played p = read_wav(wav, c.f);
        ASSERT_GT(p.left.size(), 1000u) << c.f.name;
        EXPECT_EQ(values_after_start(p.left, c.silence), c.left) << c.f.name;
        if (c.f.stereo) {
            std::set<int> right(p.right.begin(), p.right.end());
            EXPECT_EQ(std::vector<int>(right.begin(), right.end()), c.right) << c.f.name;
        }
        // Closes this format's output before the next load, which records to the same path.
        TearDown();
    }
}

TEST_F(AudioProgram, TheSquareWavesFrequencyAndTheChannelInterruptsFollowPeriodAndLength) {
    load("audio_dma", mono16);
    square_wave();
    channel(0, wave, 4, 124, 64);
    constexpr int interrupts = 400;
    dma(1, interrupts);
    run(1 << 20);

    // Rising edges of the square wave over the whole recording.
    const played p = read_wav(wav, mono16);
    ASSERT_EQ(p.rate, 44100);
    std::vector<size_t> rising;
    for (size_t i = 1; i < p.left.size(); i++)
        if (p.left[i - 1] < 0 && p.left[i] > 0) rising.push_back(i);
    ASSERT_GT(rising.size(), 100u);
    // n rising edges enclose n - 1 whole cycles. One cycle is only about 12.35 output samples, so
    // the rate is taken over the whole recording to even out the rounding of each edge.
    const double cycles = double(rising.size() - 1);
    const double seconds = double(rising.back() - rising.front()) / p.rate;
    // Colour clocks per second (50 frames x 312 lines x 227) over the 992 in one cycle: about
    // 3,570 Hz.
    const double expect = 3541200.0 / (124 * 8);
    EXPECT_NEAR(cycles / seconds, expect, expect * 0.01);

    // Beam positions as VPOSR longs: line in bits 16-8, colour clock in bits 7-0.
    auto at = [](uint32_t v) { return int((v >> 8) & 0x1FF) * 227 + int(v & 0xFF); };
    const int frame = 312 * 227;
    const uint32_t start = harness_read_long(results + 4);
    const uint32_t first = harness_read_long(results + 8);
    EXPECT_EQ(((first >> 8) & 0x1FF), (((start >> 8) & 0x1FF) + 1) % 312)
        << "the first interrupt at the line end after the DMACON write";
    EXPECT_LT(first & 0xFF, 60u);
    for (int i = 1; i < interrupts; i++) {
        // Positions carry no frame number, so a gap across the frame's end comes out negative;
        // adding a frame before the modulo corrects it. This holds because a gap is far shorter
        // than a frame.
        const int gap = (at(harness_read_long(results + 8 + 4 * uint32_t(i))) -
                         at(harness_read_long(results + 4 + 4 * uint32_t(i))) + frame) %
                        frame;
        // Four words of two samples at 124 colour clocks make 992. The tolerance is one line, as
        // the interrupts come at line ends.
        ASSERT_NEAR(gap, 4 * 248, 227) << "interrupt " << i;
    }
}

TEST_F(AudioProgram, WordsTheCpuWritesWithDmaOffAreHeard) {
    load("audio_cpu", mono16);
    run(1 << 20);
    EXPECT_EQ(harness_read_word(results), 0u) << "every word asked for";
    const played p = read_wav(wav, mono16);
    size_t first = 0;
    // The closing 0 is the silence after the last word, which shows that the channel stops.
    EXPECT_EQ(values_after_start(p.left, 0, &first), (std::vector<int>{8001, -8064, 0}));
    // 64 words of 400 colour clocks, alternating: the sound lasts as long, then the
    // channel stops.
    size_t last = p.left.size();
    while (last > first && p.left[last - 1] == 0) last--;
    EXPECT_NEAR(double(last - first), 64 * 400 / 80.0, 8);
    int changes = 0;
    for (size_t i = first + 1; i < last; i++) changes += p.left[i] != p.left[i - 1];
    // 64 alternating words have 63 borders between them, so a lost or repeated word changes the
    // count. The drop to silence lies outside the range.
    EXPECT_EQ(changes, 63);
}

TEST_F(AudioProgram, TwoChannelsAtDifferentVolumesMixOnTheirSides) {
    // The mono values hold only if both channels start on the same output sample; with channel 0
    // ahead, 8001 would be seen first.
    const struct {
        format f;
        std::vector<int> left, right;
    } cases[] = {
        {mono16, {9025, -7040}, {}},             // 127 x 63 + 64 x 16, -128 x 63 + 1024
        {stereo16, {16002, -16128}, {0, 2048}},  // channel 1 on the right
        {stereo8, {190, 65}, {128, 136}},        // (1024 + 16384) >> 7
    };
    for (const auto& c : cases) {
        load("audio_dma", c.f);
        square_wave();
        put_long(wave + 16, 0x40404040);
        channel(0, wave, 4, 124, 64);
        // Channel 1 repeats the one value 0x40, so its period does not affect the samples and it
        // adds a constant 64 x 16 = 1024 (2048 in stereo).
        channel(1, wave + 16, 2, 300, 16);
        dma(3, 50);
        run(1 << 20);
        const played p = read_wav(wav, c.f);
        const int silence = c.f.bits == 8 ? 128 : 0;
        EXPECT_EQ(values_after_start(p.left, silence), c.left) << c.f.name;
        if (c.f.stereo) {
            std::set<int> right(p.right.begin(), p.right.end());
            EXPECT_EQ(std::vector<int>(right.begin(), right.end()), c.right) << c.f.name;
        }
        TearDown();
    }
}

}  // namespace
