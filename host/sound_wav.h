// The sound device's operations, and the WAV layer that takes the OSS device's place when
// the environment variable JOV_SOUND_WAV names a file: it answers the device's controls
// as a device would and writes the bytes it is given into the file as a WAV stream,
// without pacing the machine.
#pragma once
#include <sys/types.h>

#include <cstddef>

// What the sound code does with a device (OSS or the WAV layer).
struct sound_device_ops {
    int (*open)(const char* name);                            // a descriptor, or -1
    int (*control)(int fd, unsigned long request, int* arg);  // ioctl: -1 with errno on failure
    ssize_t (*write)(int fd, const void* data, size_t count);
    int (*close)(int fd);
};
extern const sound_device_ops sound_wav_device;

constexpr const char* sound_wav_variable = "JOV_SOUND_WAV";

// The WAV layer's answers, which tests change before the sound set-up.
struct sound_wav_answer_record {
    int formats = 0x18;  // the format mask it offers (OSS codes: U8 and S16_LE)
    int rate = 0;        // the rate it takes whatever is asked; 0: the rate asked
    int block = 0;       // its block size in bytes; 0: the fragment size asked (4,096 without)
    int format = 0;      // the format it takes whatever is asked; 0: the one asked
    // Writes: at most this many bytes a call (0: all), every n-th call interrupted by a
    // signal (EINTR, 0: none), and every call failing with this errno (0: none).
    int max_write = 0;
    int interrupt_every = 0;
    int fail_errno = 0;
};
extern sound_wav_answer_record sound_wav_answer;
// sound_wav_answer_record::block for a device that answers a block size of 0.
constexpr int sound_wav_zero_block = -0x7FFFFFFF - 1;
// The answers of a plain device: U8 and S16_LE offered, everything taken as asked.
void sound_wav_default_answers();
// The SETFRAGMENT value last asked of the WAV layer (0 before any).
int sound_wav_fragment_asked();
