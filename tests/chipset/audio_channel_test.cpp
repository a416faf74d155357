// The audio channels: register limits, the state machine with DMA and with words the CPU
// writes, attachment, and the four sample-output formats.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chipset/audio.h"
#include "chipset/custom.h"
#include "chipset/entry_points.h"
#include "cpu/cpu_regs.h"
#include "core/events.h"
#include "host/host.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "tools/test_machine.h"

namespace {

constexpr uint32_t samples_at = 0x4000;

class Audio : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine_config config;
        config.chipset = true;
        config.map = test_map::reuse;
        config.clear_size = 0x10000;
        ASSERT_TRUE(test_machine_reset(config).ok);
        current_settings.sound_enable = 2;
        chipset_reset();
        chipset_registers.intreq = 0;
        chipset_registers.adkcon = 0;
        unset_special(~0u);
    }
    void TearDown() override {
        current_settings.sound_enable = 0;
        chipset_registers.intreq = 0;
        chipset_registers.adkcon = 0;
        audio_clear_channels();
        for (int n = 0; n < 4; n++) event_table[ev_audio0 + n].active = 0;
        events_reschedule();
        unset_special(~0u);
    }
    static void reg(uint32_t offset, uint16_t v) { custom_wput(0xDFF000 + offset, v); }
    static void chan(int n, uint32_t r, uint16_t v) { reg(0x0A0 + 0x10 * uint32_t(n) + r, v); }
    static void words(uint32_t at, std::initializer_list<uint16_t> ws) {
        for (uint16_t w : ws) {
            chipmem_bank.wput(at, w);
            at += 2;
        }
    }
    static bool pending(int n) { return chipset_registers.intreq & (INT_AUD0 << n); }
    static void clear_interrupt(int n) { reg(custom_reg::INTREQ, uint16_t(INT_AUD0 << n)); }
    // Starts channel n by DMA on the buffer at samples_at.
    static void start_dma(int n, uint16_t length, uint16_t period, uint16_t volume) {
        chan(n, 0x0, 0);
        chan(n, 0x2, uint16_t(samples_at));
        chan(n, 0x4, length);
        chan(n, 0x6, period);
        chan(n, 0x8, volume);
        reg(custom_reg::ADKCON, 0x00FF);  // no attachment: every channel heard
        reg(custom_reg::DMACON, uint16_t(SETCLR | DMA_MASTER | (DMA_AUD0 << n)));
    }
};

TEST_F(Audio, RegistersKeepTheirLimits) {
    struct reg_case {
        const char* what;
        uint32_t offset;
        uint16_t value;
        int sound_setting;
        int expect;
    };
    const reg_case cases[] = {
        {"period 0 is the slowest", 0x6, 0, 2, 0xFFFF},
        {"period 100 raised", 0x6, 100, 2, 113},
        {"period 112 raised", 0x6, 112, 2, 113},
        {"period 100 kept when exact", 0x6, 100, 3, 100},
        {"period 113 kept", 0x6, 113, 2, 113},
        {"period 0 when exact", 0x6, 0, 3, 0xFFFF},
        {"volume 64 is full", 0x8, 0x40, 2, 63},
        {"volume 0x7F is full", 0x8, 0x7F, 2, 63},
        {"volume 63", 0x8, 0x3F, 2, 63},
        {"volume 0x80 is silent", 0x8, 0x80, 2, 0},
        {"volume 0x25", 0x8, 0x25, 2, 0x25},
    };
    for (const reg_case& c : cases) {
        current_settings.sound_enable = c.sound_setting;
        for (int n = 0; n < 4; n++) {
            chan(n, c.offset, c.value);
            const audio_channel_record& ch = audio_channel[n];
            EXPECT_EQ(c.offset == 0x6 ? int(ch.period) : ch.volume, c.expect)
                << c.what << ", channel " << n;
        }
    }
    chan(2, 0x0, 0x0007);
    chan(2, 0x2, 0x1235);
    EXPECT_EQ(audio_channel[2].location, 0x00071234u) << "AUD2LCL keeps even addresses";
}

TEST_F(Audio, AResetLeavesEveryChannelIdleAndSilentUntilAnAdkconWrite) {
    for (audio_channel_record& ch : audio_channel) {
        ch.current_sample = 127;
        ch.volume = 63;
        ch.output_mask = -1;
    }
    chipset_reset();
    sound_output.block_size = sound_buffer_size;
    sound_output.sample_period = 80;
    for (const audio_channel_record& ch : audio_channel) {
        EXPECT_EQ(ch.state, audio_idle);
        EXPECT_EQ(ch.period, 0xFFFF);
        EXPECT_EQ(ch.output_mask, 0);
    }
    audio_channel[0].current_sample = 127;
    audio_channel[0].volume = 63;
    sound_output.fill_pointer = sound_output.sample_buffer;
    sound_out_mono16();
    EXPECT_EQ(sound_output.sample_buffer[0] | sound_output.sample_buffer[1] << 8, 0);
    reg(custom_reg::ADKCON, 0x00FF);
    sound_output.fill_pointer = sound_output.sample_buffer;
    sound_out_mono16();
    EXPECT_EQ(sound_output.sample_buffer[0] | sound_output.sample_buffer[1] << 8, 8001);
    sound_output.sample_period = 0;
    event_table[ev_sample].active = 0;
}

// DMA plays the words of one length in order, each byte for one period, and starts the
// buffer again; the channel interrupt comes once one line after the start, then once a
// length, as the last word of the buffer starts (the program may set up the next one).
TEST_F(Audio, DmaPlaysEveryWordOfTheBufferInOrderAndInterruptsOnceALength) {
    words(samples_at, {0x0102, 0x0304, 0x0506, 0x0708, 0x7F7F});
    const uint32_t line_end = event_table[ev_line_end].due_time;
    start_dma(0, 4, 200, 64);
    events_advance(line_end - cycle_counter);
    EXPECT_TRUE(pending(0)) << "the interrupt of the start, at the line end";
    clear_interrupt(0);
    events_advance(227);  // the first word starts one line after the start
    std::vector<int> heard;
    int interrupts = 0;
    for (int step = 0; step < 24; step++) {
        heard.push_back(audio_channel[0].current_sample);
        if (pending(0)) {
            interrupts++;
            clear_interrupt(0);
        }
        events_advance(200);
    }
    const std::vector<int> expect = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4,
                                     5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(heard, expect) << "no word outside the four is heard";
    EXPECT_EQ(interrupts, 3) << "one interrupt as each buffer's last word starts";
}

TEST_F(Audio, OneWordBuffersRepeatTheirWord) {
    words(samples_at, {0x1122, 0x7F7F});
    const uint32_t line_end = event_table[ev_line_end].due_time;
    start_dma(1, 1, 150, 40);
    events_advance(line_end - cycle_counter + 227);
    std::vector<int> heard;
    for (int step = 0; step < 8; step++) {
        heard.push_back(audio_channel[1].current_sample);
        events_advance(150);
    }
    EXPECT_EQ(heard, (std::vector<int>{0x11, 0x22, 0x11, 0x22, 0x11, 0x22, 0x11, 0x22}));
}

TEST_F(Audio, ALengthOfZeroPlays65536WordsBeforeTheBufferStartsAgain) {
    const uint32_t line_end = event_table[ev_line_end].due_time;
    start_dma(0, 0, 124, 64);
    events_advance(line_end - cycle_counter);
    clear_interrupt(0);
    events_advance(227);
    // The interrupt comes as the last of the 65,536 words starts.
    int min_left = 1 << 30, max_left = 0;
    for (int w = 0; w < 65534; w++) {
        events_advance(248);
        ASSERT_FALSE(pending(0)) << "interrupt after " << w + 1 << " words";
        min_left = std::min(min_left, audio_channel[0].words_left);
        max_left = std::max(max_left, audio_channel[0].words_left);
    }
    events_advance(248);
    EXPECT_TRUE(pending(0));
    EXPECT_GE(min_left, 1);
    EXPECT_LE(max_left, 65536);
}

// With DMA off the CPU feeds the channel through AUDxDAT: the write starts it with an
// interrupt and is heard at once, high byte then low byte; the word written in the
// interrupt is the next one heard whole (not an older DMA word); a channel whose
// interrupt was not answered stops at its next word.
TEST_F(Audio, WordsTheCpuWritesArePlayedAndAnUnansweredInterruptStopsTheChannel) {
    chan(2, 0x6, 300);
    chan(2, 0x8, 63);
    reg(custom_reg::ADKCON, 0x00FF);
    audio_channel[2].fetched_word = 0x5555;  // a stale DMA word that must not be heard
    chan(2, 0xA, 0x10F0);
    EXPECT_EQ(audio_channel[2].state, audio_high_byte);
    EXPECT_TRUE(pending(2));
    EXPECT_EQ(audio_channel[2].current_sample, 0x10) << "the high byte at once";
    clear_interrupt(2);
    chan(2, 0xA, 0x2030);
    events_advance(300);
    EXPECT_EQ(audio_channel[2].current_sample, int8_t(0xF0)) << "the written word's low byte";
    events_advance(300);
    EXPECT_EQ(audio_channel[2].current_sample, 0x20);
    EXPECT_TRUE(pending(2)) << "asks for the next word";
    events_advance(300);
    EXPECT_EQ(audio_channel[2].current_sample, 0x30);
    events_advance(300);  // the interrupt was not answered
    EXPECT_EQ(audio_channel[2].state, audio_idle);
    EXPECT_EQ(audio_channel[2].current_sample, 0);
    EXPECT_FALSE(event_table[ev_audio2].active);

    // A write while the interrupt is still pending does not start an idle channel.
    chan(2, 0xA, 0x4444);
    EXPECT_EQ(audio_channel[2].state, audio_idle);
}

TEST_F(Audio, AVolumeModulatorSetsTheNextChannelsVolumeByTheVolumeRule) {
    struct mod_case {
        uint16_t word;
        int volume;
    };
    const mod_case cases[] = {{0x0040, 63}, {0x0025, 0x25}, {0x1234, 0x34},
                              {0x00C0, 63}, {0xFFBF, 63},   {0x0080, 0}};
    for (const mod_case& c : cases) {
        SetUp();
        words(samples_at, {c.word, c.word, c.word, c.word});
        const uint32_t line_end = event_table[ev_line_end].due_time;
        start_dma(0, 4, 200, 64);
        reg(custom_reg::ADKCON, SETCLR | ADKCON_USE0V1);
        EXPECT_EQ(audio_channel[0].output_mask, 0) << "the modulator is not heard";
        EXPECT_EQ(audio_channel[1].output_mask, -1);
        events_advance(line_end - cycle_counter + 227 + 3 * 200);
        EXPECT_EQ(audio_channel[1].volume, c.volume) << std::hex << c.word;
        TearDown();
    }
    reg(custom_reg::ADKCON, SETCLR | 0x88);  // channel 3's attach bits
    for (int n = 0; n < 3; n++) EXPECT_EQ(audio_channel[n].output_mask, -1);
    EXPECT_EQ(audio_channel[3].output_mask, 0);
}

// A period modulator (ADKCON USEnPn+1 alone) is not heard and fetches one word every
// second step: at each step that plays a word's low byte, channel n + 1's period becomes
// the word just fetched, under the AUDxPER limits (0 the slowest, at least 113), the words
// of one buffer over and over.
TEST_F(Audio, APeriodModulatorSetsTheNextChannelsPeriodWordByWord) {
    constexpr uint16_t buffer[4] = {300, 0, 100, 0x1234};
    constexpr int period = 300;  // longer than a line: a fetch too early would show
    for (int n = 0; n < 3; n++) {
        SCOPED_TRACE(testing::Message() << "channel " << n << " modulating " << n + 1);
        SetUp();
        words(samples_at, {buffer[0], buffer[1], buffer[2], buffer[3]});
        const uint32_t line_end = event_table[ev_line_end].due_time;
        start_dma(n, 4, period, 64);
        chan(n + 1, 0x6, 400);
        reg(custom_reg::ADKCON, uint16_t(SETCLR | (ADKCON_USE0P1 << n)));
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(audio_channel[k].output_mask, k == n ? 0 : -1) << "channel " << k;
        // The modulator's first word starts one line after the line end that started DMA.
        const uint32_t first_word = line_end + 227;
        events_advance(first_word + period - 1 - cycle_counter);
        EXPECT_EQ(audio_channel[n + 1].period, 400) << "before the first modulation";
        std::vector<int> periods;
        for (int step = 0; step < 8; step++) {
            events_advance(first_word + uint32_t((2 * step + 1) * period + 1) - cycle_counter);
            periods.push_back(audio_channel[n + 1].period);
        }
        EXPECT_EQ(periods, (std::vector<int>{300, 0xFFFF, 113, 0x1234, 300, 0xFFFF, 113, 0x1234}));
        EXPECT_EQ(audio_channel[n].volume, 63) << "its own volume untouched";
        TearDown();
    }
}

TEST_F(Audio, ASlotEventInAStateWithoutAStepSwitchesTheChannelOff) {
    for (int state : {int(audio_idle), 4, 6, 99, -1}) {
        audio_channel[3].state = state;
        event_arm(ev_audio3, cycle_counter + 10);
        testing::internal::CaptureStderr();
        events_advance(1000);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, state == audio_idle ? "Bug in sound code\n" : "") << state;
        EXPECT_EQ(audio_channel[3].state, audio_idle) << state;
        EXPECT_FALSE(event_table[ev_audio3].active) << state;
    }
}

// Any register traffic of a program keeps every channel in its ranges: a known state,
// a period of at least one colour clock, a volume of 0 to 63, a word count the DMA
// pointer can follow, and mixed samples that fit their formats.
TEST_F(Audio, RandomRegisterTrafficKeepsEveryChannelInRange) {
    uint32_t seed = 0x12345678;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    sound_output.block_size = sound_buffer_size;
    sound_output.sample_period = 80;
    for (int i = 0; i < 20000; i++) {
        const uint32_t r = next();
        const uint16_t v = uint16_t(next());
        switch (r % 8) {
        case 0: reg(custom_reg::DMACON, uint16_t(v & 0x820F)); break;
        case 1: reg(custom_reg::ADKCON, uint16_t(v & 0x80FF)); break;
        case 2: reg(custom_reg::INTREQ, uint16_t(v & 0x0780)); break;
        case 3: chan(int(r >> 3) & 3, 0x6, uint16_t(v % 400)); break;
        default: chan(int(r >> 3) & 3, (r >> 5) % 6 * 2, v); break;
        }
        events_advance(next() % 600);
        for (int n = 0; n < 4; n++) {
            const audio_channel_record& ch = audio_channel[n];
            const int s = ch.state;
            ASSERT_TRUE(s == 0 || s == 1 || s == 2 || s == 3 || s == 5) << i;
            ASSERT_GE(ch.period, 1) << i;
            ASSERT_TRUE(ch.volume >= 0 && ch.volume <= 63) << i;
            ASSERT_TRUE(ch.current_sample >= -128 && ch.current_sample <= 127) << i;
            ASSERT_TRUE(ch.words_left >= 0 && ch.words_left <= 65536) << i;
            const event_slot& slot = event_table[ev_audio0 + n];
            if (slot.active) {
                ASSERT_LE(slot.due_time - cycle_counter, 0xFFFFu + 227) << i;
            }
        }
        sound_output.fill_pointer = sound_output.sample_buffer;
        sound_out_mono16();
        const int16_t mono = int16_t(sound_output.sample_buffer[0] | sound_output.sample_buffer[1]
                                                                         << 8);
        ASSERT_TRUE(mono >= -32256 && mono <= 32004) << i;
    }
    sound_output.sample_period = 0;
    sound_output.fill_pointer = sound_output.sample_buffer;
    event_table[ev_sample].active = 0;
    events_reschedule();
}

// ---- Sample output ------------------------------------------------------------------

struct mix_case {
    const char* what;
    int sample[4];
    int volume[4];
    int mask[4];
    std::vector<uint8_t> mono16, mono8, stereo16, stereo8;
};

TEST_F(Audio, TheFourFormatsMixAsTheHardwareSides) {
    constexpr int all = -1;
    const mix_case cases[] = {
        {"silence",
         {0, 0, 0, 0},
         {63, 63, 63, 63},
         {all, all, all, all},
         {0, 0},
         {0x80},
         {0, 0, 0, 0},
         {0x80, 0x80}},
        {"channel 0 at 127, volume 63",
         {127, 0, 0, 0},
         {63, 0, 0, 0},
         {all, all, all, all},
         {0x41, 0x1F},
         {159},
         {0x82, 0x3E, 0, 0},
         {190, 128}},
        {"channel 0 at -128, volume 63",
         {-128, 0, 0, 0},
         {63, 0, 0, 0},
         {all, all, all, all},
         {0x80, 0xE0},
         {96},
         {0x00, 0xC1, 0, 0},
         {65, 128}},
        {"channel 1 masked",
         {0, 127, 0, 0},
         {0, 63, 0, 0},
         {all, 0, all, all},
         {0, 0},
         {0x80},
         {0, 0, 0, 0},
         {0x80, 0x80}},
        {"channel 2 right, 3 left",
         {0, 0, 100, -100},
         {0, 0, 10, 20},
         {all, all, all, all},
         {0x18, 0xFC},
         {124},
         {0x60, 0xF0, 0xD0, 0x07},
         {112, 135}},
        {"all four at full",
         {127, 127, 127, 127},
         {63, 63, 63, 63},
         {all, all, all, all},
         {0x04, 0x7D},
         {253},
         {0x04, 0x7D, 0x04, 0x7D},
         {253, 253}},
    };
    using handler = void (*)();
    const handler handlers[4] = {sound_out_mono16, sound_out_mono8, sound_out_stereo16,
                                 sound_out_stereo8};
    sound_output.block_size = sound_buffer_size;
    sound_output.sample_period = 80;
    for (const mix_case& c : cases) {
        for (int n = 0; n < 4; n++) {
            audio_channel[n].current_sample = c.sample[n];
            audio_channel[n].volume = c.volume[n];
            audio_channel[n].output_mask = c.mask[n];
        }
        const std::vector<uint8_t>* expect[4] = {&c.mono16, &c.mono8, &c.stereo16, &c.stereo8};
        for (int h = 0; h < 4; h++) {
            sound_output.fill_pointer = sound_output.sample_buffer;
            const uint32_t now = cycle_counter;
            handlers[h]();
            const std::vector<uint8_t> got(sound_output.sample_buffer, sound_output.fill_pointer);
            EXPECT_EQ(got, *expect[h]) << c.what << ", format " << h;
            EXPECT_EQ(event_table[ev_sample].due_time, now + 80);
        }
    }
    sound_output.sample_period = 0;
    sound_output.fill_pointer = sound_output.sample_buffer;
    event_table[ev_sample].active = 0;
    events_reschedule();
}

}  // namespace
