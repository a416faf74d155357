// The audio channels' register latches and their reset.
#include "chipset/audio.h"

audio_channel_record audio_channel[4];

void audio_write_lch(int n, uint16_t v) {
    audio_channel[n & 3].location = (uint32_t(v) << 16) | (audio_channel[n & 3].location & 0xFFFF);
}
void audio_write_lcl(int n, uint16_t v) {
    audio_channel[n & 3].location = (audio_channel[n & 3].location & 0xFFFF0000u) | (v & 0xFFFEu);
}
void audio_write_len(int n, uint16_t v) { audio_channel[n & 3].length = v; }
void audio_write_per(int n, uint16_t v) { audio_channel[n & 3].period = v; }
void audio_write_vol(int n, uint16_t v) { audio_channel[n & 3].volume = v & 0x7F; }
void audio_write_dat(int n, uint16_t v) { audio_channel[n & 3].data = v; }

void audio_clear_channels() {
    for (audio_channel_record& ch : audio_channel) {
        ch = audio_channel_record{};
        ch.period = 0xFFFF;
        ch.output_mask = -1;
    }
}
