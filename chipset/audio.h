// The four audio channels: their register latches, DMA state and event handlers.
#pragma once
#include <cstdint>

struct audio_channel_record {
    uint32_t location;
    uint32_t dma_pointer;
    int state; // 0 idle, 1 DMA started, 5 first word due, 2 high byte, 3 low byte
    int period_counter;
    int words_left;
    int current_sample;
    int volume;
    int output_mask;
    uint8_t dma_enabled;
    uint8_t interrupt_pending;
    uint8_t fetch_request;
    uint16_t data;
    uint16_t fetched_word;
    uint16_t period;
    uint16_t length;
};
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
