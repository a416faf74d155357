// The audio channels: register latches, the per-channel state machine in slots 6 to 9,
// and the sample output of slot 10 that mixes the four channels into host samples.
#include "chipset/audio.h"
#include "core/log.h"

#include <cstdio>

#include "chipset/chipset.h"
#include "chipset/interrupts.h"
#include "chipset/registers.h"
#include "core/events.h"
#include "host/sound.h"
#include "core/memory/memory.h"
#include "core/settings.h"

audio_channel_record audio_channel[4];

// ---- Registers ----------------------------------------------------------------------

static uint16_t limited_period(uint16_t v) {
    if (v == 0) return 0xFFFF;
    if (v < audio_period_min && current_settings.sound_enable != 3) return audio_period_min;
    return v;
}

// AUDxVOL: bit 6 is full volume (63), else bits 5-0.
static int limited_volume(uint16_t v) { return (v & 0x40) ? 63 : (v & 63); }

void audio_write_lch(int n, uint16_t v) {
    audio_channel_record& ch = audio_channel[n & 3];
    ch.location = (uint32_t(v) << 16) | (ch.location & 0xFFFF);
}
void audio_write_lcl(int n, uint16_t v) {
    audio_channel_record& ch = audio_channel[n & 3];
    ch.location = (ch.location & 0xFFFF0000u) | (v & 0xFFFEu);
}
void audio_write_len(int n, uint16_t v) { audio_channel[n & 3].length = v; }
void audio_write_per(int n, uint16_t v) { audio_channel[n & 3].period = limited_period(v); }
void audio_write_vol(int n, uint16_t v) { audio_channel[n & 3].volume = limited_volume(v); }

static uint16_t interrupt_bit(int n) { return uint16_t(INT_AUD0 << n); }
static void raise_channel_interrupt(int n) { intreq_write(uint16_t(SETCLR | interrupt_bit(n))); }
static bool interrupt_waiting(int n) { return (intreqr_value() & interrupt_bit(n)) != 0; }

static void arm_channel(int n, uint32_t period) {
    event_slot& slot = event_table[ev_audio0 + n];
    slot.active = 1;
    slot.start_time = cycle_counter;
    slot.due_time = cycle_counter + period;
    events_reschedule();
}

static void disarm_channel(int n) {
    event_table[ev_audio0 + n].active = 0;
    events_reschedule();
}

// AUDxDAT: the word waits in the channel's data buffer (fetched_word, which DMA fills
// too) until the channel takes it as its next word. An idle channel whose interrupt is
// not pending starts with it at once: its high byte is heard from the write on, its low
// byte from the next step, and the interrupt asks for the word after it.
void audio_write_dat(int n, uint16_t v) {
    n &= 3;
    audio_channel_record& ch = audio_channel[n];
    ch.fetched_word = v;
    if (ch.state != audio_idle || interrupt_waiting(n)) return;
    ch.data = v;
    ch.current_sample = int8_t(v >> 8);
    ch.state = audio_high_byte;
    raise_channel_interrupt(n);
    arm_channel(n, ch.period);
}

// ---- The channel state machine ------------------------------------------------------

static int8_t high_byte(uint16_t w) { return int8_t(w >> 8); }
static int8_t low_byte(uint16_t w) { return int8_t(w & 0xFF); }

// ADKCON: channel n modulates the period of channel n + 1 (and not its volume).
static bool modulates_period(int n) {
    return (chipset_registers.adkcon & (ADKCON_USE0P1 << n)) != 0;
}
static bool modulates_volume(int n) {
    return (chipset_registers.adkcon & (ADKCON_USE0V1 << n)) != 0;
}
static bool period_only_modulator(int n) { return modulates_period(n) && !modulates_volume(n); }

void audio_channel_step(int n) {
    audio_channel_record& ch = audio_channel[n];
    // AUDxLEN 0 is 65,536 words: the count, loaded from the 16-bit length, never runs
    // below one word.
    if (ch.words_left <= 0) ch.words_left += audio_length_zero_words;
    if (current_settings.sound_enable == 0 && ch.state != audio_dma_started) ch.period = 0xFFFF;

    switch (ch.state) {
    case audio_idle:
        // Nothing arms an idle channel's slot; should it fall due, it is switched off so
        // that it cannot fall due again at every cycle.
        log_message("Bug in sound code\n");
        disarm_channel(n);
        return;

    case audio_dma_started: {
        // In the sweep of the line end after the start: the first word plays at the
        // next step, one line later. The line end has fetched it already unless sound
        // is off (then the line end fetches nothing and the word is taken here); taking
        // it twice would skip the first word and play one past the end of the buffer.
        event_slot& slot = event_table[ev_audio0 + n];
        slot.due_time += 227;
        slot.start_time += 227;
        events_reschedule();
        ch.state = audio_first_word_due;
        raise_channel_interrupt(n);
        if (ch.fetch_request == audio_fetch_at_line_end) {
            ch.fetch_request = audio_fetch_none;
            ch.fetched_word = uint16_t(chipmem_bank.wget(ch.dma_pointer));
            ch.dma_pointer += 2;
        }
        if (ch.words_left != 1) ch.words_left -= 1;
        else ch.dma_pointer = ch.location;  // one word long: that word again
        return;
    }

    case audio_first_word_due:
        arm_channel(n, ch.period);
        ch.state = audio_high_byte;
        ch.data = ch.fetched_word;
        ch.current_sample = high_byte(ch.data);
        if (!period_only_modulator(n)) ch.fetch_request = audio_fetch_at_line_end;
        return;

    case audio_high_byte:
        ch.current_sample = low_byte(ch.data);
        arm_channel(n, ch.period);
        ch.state = audio_low_byte;
        if (modulates_period(n)) {
            if (ch.interrupt_pending && ch.dma_enabled) raise_channel_interrupt(n);
            ch.interrupt_pending = 0;
            ch.data = ch.fetched_word;
            if (ch.dma_enabled) ch.fetch_request = audio_fetch_at_line_end;
            if (n < 3) audio_channel[n + 1].period = limited_period(ch.data);
        }
        return;

    case audio_low_byte: {
        arm_channel(n, ch.period);
        if (interrupt_waiting(n) && !ch.dma_enabled) {
            // The program did not supply the next word: the channel stops.
            ch.state = audio_idle;
            ch.current_sample = 0;
            disarm_channel(n);
            return;
        }
        const bool plays = !period_only_modulator(n);
        ch.state = audio_high_byte;
        if (plays && (!ch.dma_enabled || ch.interrupt_pending)) raise_channel_interrupt(n);
        ch.interrupt_pending = 0;
        ch.data = ch.fetched_word;
        ch.current_sample = high_byte(ch.data);
        if (ch.dma_enabled && plays) ch.fetch_request = audio_fetch_at_line_end;
        if (n < 3 && modulates_volume(n)) audio_channel[n + 1].volume = limited_volume(ch.data);
        return;
    }

    default:
        ch.state = audio_idle;
        disarm_channel(n);
        return;
    }
}

void audio_event_ch0() { audio_channel_step(0); }
void audio_event_ch1() { audio_channel_step(1); }
void audio_event_ch2() { audio_channel_step(2); }
void audio_event_ch3() { audio_channel_step(3); }

void audio_clear_channels() {
    for (audio_channel_record& ch : audio_channel) {
        ch = audio_channel_record{};
        ch.period = 0xFFFF;
    }
}

void audio_dump_state() {}

// ---- Sample output ------------------------------------------------------------------

// Channel n's contribution: its signed sample times its volume (0 to 63), or 0 while it
// modulates another channel.
static inline int32_t channel_output(int n) {
    const audio_channel_record& ch = audio_channel[n];
    return (ch.current_sample * ch.volume) & ch.output_mask;
}

// 16-bit samples go out little-endian, the byte order of the format the device is set to.
static inline void put16(uint8_t*& p, int32_t v) {
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
    p += 2;
}

// Hands a full block to the device and re-arms slot 10 for the next sample.
static inline void sample_appended() {
    sound_output_record& out = sound_output;
    if (out.fill_pointer - out.sample_buffer >= out.block_size) {
        out.fill_pointer = out.sample_buffer;
        if (!sound_write_block(out.sample_buffer, out.block_size)) return;  // sound is off now
    }
    event_slot& slot = event_table[ev_sample];
    slot.start_time = cycle_counter;
    slot.due_time = cycle_counter + out.sample_period;
    events_reschedule();
}

void sound_out_mono16() {
    const int32_t sum = channel_output(0) + channel_output(1) + channel_output(2) +
                        channel_output(3);
    put16(sound_output.fill_pointer, sum);
    sample_appended();
}

void sound_out_mono8() {
    const int32_t sum = channel_output(0) + channel_output(1) + channel_output(2) +
                        channel_output(3);
    *sound_output.fill_pointer++ = uint8_t(((sum + 0x8000) >> 8) & 0xFF);
    sample_appended();
}

void sound_out_stereo16() {
    const int32_t left = channel_output(0) + channel_output(3);
    const int32_t right = channel_output(1) + channel_output(2);
    put16(sound_output.fill_pointer, left * 2);
    put16(sound_output.fill_pointer, right * 2);
    sample_appended();
}

void sound_out_stereo8() {
    const int32_t left = channel_output(0) + channel_output(3);
    const int32_t right = channel_output(1) + channel_output(2);
    uint8_t*& p = sound_output.fill_pointer;
    p[0] = uint8_t(((left + 0x4000) >> 7) & 0xFF);
    p[1] = uint8_t(((right + 0x4000) >> 7) & 0xFF);
    p += 2;
    sample_appended();
}
