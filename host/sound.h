// The host sound device and the sample output.
#pragma once
#include <cstdint>

// Sound device and the sample output. The device is /dev/dsp, or the WAV file named by
// the environment variable JOV_SOUND_WAV, which takes its place.
constexpr int sound_buffer_size = 88200;  // bytes of sample_buffer
struct sound_output_record {
    int device_fd;  // -1 while closed
    int device_open;
    int formats;     // the device's format mask (OSS codes: 0x08 U8, 0x10 S16_LE)
    int available;   // 1 while the device can be used
    int block_size;  // bytes handed to the device at a time: whole frames, at most the buffer
    uint8_t* fill_pointer;  // next free byte of sample_buffer
    uint8_t sample_buffer[sound_buffer_size];
    uint32_t sample_period;  // colour clocks between two host samples (0: no output)
};
extern sound_output_record sound_output;
// sound_output.available and sound_output.sample_period by their older names.
extern int& sound_available;
extern uint32_t& sound_sample_period;
int sound_open();       // 1 with sound_available set; 0 when no device can be used
int sound_configure();  // 1 on success, 0 on failure (message on stderr)
void sound_close();
// floor(log2 n): 0 for n of 0 or 1.
int floor_log2(int n);
// Hands count bytes of the sample buffer to the device (the sample output, once a block).
// A write the device refuses turns sound output off with one message: 0 then, else 1.
int sound_write_block(const uint8_t* data, int count);
// 1 while a sound device (not the WAV layer) takes the samples at its own rate, so that its
// blocking writes pace the machine.
int sound_paces_machine();
// The sample output's handlers of slot 10 (audio channels, chipset/audio.cpp), one per
// host format; sound_configure installs the one that matches the device.
void sound_out_mono16();
void sound_out_mono8();
void sound_out_stereo16();
void sound_out_stereo8();
