// The four audio channels: their register latches, DMA state and event handlers, and the
// sample output that mixes them into the host sound buffer.
#pragma once
#include <cstdint>

struct audio_channel_record {
    uint32_t location;
    uint32_t dma_pointer;
    int state;  // an audio_channel_state
    int period_counter;
    int words_left;
    int current_sample;
    int volume;       // 0 to 63
    int output_mask;  // all ones while the channel is heard, 0 while it modulates
    uint8_t dma_enabled;
    uint8_t interrupt_pending;
    uint8_t fetch_request;  // audio_fetch_none or audio_fetch_at_line_end
    uint16_t data;
    uint16_t fetched_word;
    uint16_t period;
    uint16_t length;
};
// audio_channel_record::state.
enum audio_channel_state : int {
    audio_idle = 0,
    audio_dma_started = 1,
    audio_high_byte = 2,  // playing the high byte of the data word
    audio_low_byte = 3,   // playing the low byte of the data word
    audio_first_word_due = 5,
};
// audio_channel_record::fetch_request: a word is fetched by DMA at the next line end.
constexpr uint8_t audio_fetch_none = 0, audio_fetch_at_line_end = 2;
// AUDxLEN counts words; 0 stands for 65,536.
constexpr int audio_length_zero_words = 65536;
// Periods of 112 colour clocks or less play as 113, except in the exact sound setting.
constexpr uint16_t audio_period_min = 113;
extern audio_channel_record audio_channel[4];
void audio_write_lch(int n, uint16_t value);
void audio_write_lcl(int n, uint16_t value);
void audio_write_len(int n, uint16_t value);
void audio_write_per(int n, uint16_t value);
void audio_write_vol(int n, uint16_t value);
void audio_write_dat(int n, uint16_t value);
// One step of channel n's state machine (the slot events of slots 6 to 9).
void audio_channel_step(int n);
void audio_event_ch0();
void audio_event_ch1();
void audio_event_ch2();
void audio_event_ch3();
// Chipset reset: every field cleared (idle, silent until the next ADKCON write sets
// the output masks), period 0xFFFF.
void audio_clear_channels();
// The chip dump's audio part: prints nothing.
void audio_dump_state();
// The sample output of slot 10 (sound_out_mono16 and its sisters, declared with the
// sound_output record in host/host.h) mixes the channels' current samples.
