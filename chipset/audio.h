// The four audio channels: their register latches, DMA state and event handlers.
#pragma once
#include <cstdint>

struct audio_channel_record {
    uint32_t location;
    uint32_t dma_pointer;
    int state;  // an audio_channel_state
    int period_counter;
    int words_left;
    int current_sample;
    int volume;
    int output_mask;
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
extern audio_channel_record audio_channel[4];
void audio_write_lch(int n, uint16_t value);
void audio_write_lcl(int n, uint16_t value);
void audio_write_len(int n, uint16_t value);
void audio_write_per(int n, uint16_t value);
void audio_write_vol(int n, uint16_t value);
void audio_write_dat(int n, uint16_t value);
void audio_event_ch0();
void audio_event_ch1();
void audio_event_ch2();
void audio_event_ch3();
// Chipset reset: every channel idle, period 0xFFFF, output unmasked.
void audio_clear_channels();
