// The sound device: /dev/dsp through its OSS controls, or the WAV layer in its place.
// Opened at start-up, configured from the sound setting (-S), closed at close-down.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/soundcard.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "host/sound_wav.h"
#include "core/events.h"
#include "host/host.h"
#include "core/settings.h"

// Opens a sound output, settles its sample format with it and then hands it finished blocks of
// samples. sound_open picks the OSS device or the WAV layer, and every later call goes through
// that choice. sound_configure needs an open device; it negotiates format, rate and block size,
// then installs the matching handler in the ev_sample slot. The results are kept in sound_output,
// and a failed step falls back to sound_unusable, which turns the output off.
sound_output_record sound_output = {-1, 0, 0, 0, 0, nullptr, {}, 0};
int& sound_available = sound_output.available;
uint32_t& sound_sample_period = sound_output.sample_period;

namespace {

constexpr int buffer_setting_min = 128, buffer_setting_max = 16384, buffer_setting_default = 8192;
// A device that keeps interrupting one write is given up after this many tries.
constexpr int write_interrupt_limit = 1000;

int oss_open(const char* name) { return open(name, O_WRONLY | O_CLOEXEC); }
int oss_control(int fd, unsigned long request, int* arg) { return ioctl(fd, request, arg); }
const sound_device_ops oss_device = {oss_open, oss_control, write, close};

const sound_device_ops* device = &oss_device;

// OSS requests use arg both ways: it carries the wanted value in and the device's answer out.
int control(unsigned long request, int* arg) {
    return device->control(sound_output.device_fd, request, arg);
}

// Nothing is usable: no sample output, slot 10 stays unarmed at the next reset.
void sound_unusable() {
    // The descriptor stays open here, so sound_configure can be tried again with other settings.
    sound_output.available = 0;
    sound_output.sample_period = 0;
    sound_output.block_size = 0;
    sound_output.fill_pointer = sound_output.sample_buffer;
    event_table[ev_sample].handler = nullptr;
    event_table[ev_sample].active = 0;
    events_reschedule();
}

int configure_failed() {
    sound_unusable();
    return 0;
}

}  // namespace

// Counts the halvings until 1 is left: 8192 gives 13, and so does 10000. Zero and negative values
// skip the loop and give 0.
int floor_log2(int n) {
    int k = 0;
    while (n > 1) {
        n >>= 1;
        k++;
    }
    return k;
}

int sound_open() {
    const char* wav = getenv(sound_wav_variable);
    // A variable that is set but empty counts as unset.
    const bool use_wav = wav && *wav;
    device = use_wav ? &sound_wav_device : &oss_device;
    sound_output.fill_pointer = sound_output.sample_buffer;
    sound_output.device_fd = device->open(use_wav ? wav : "/dev/dsp");
    sound_output.device_open = sound_output.device_fd >= 0;
    if (!sound_output.device_open) {
        sound_output.device_fd = -1;
        sound_unusable();
        return 0;
    }
    int formats = 0;
    if (control(SNDCTL_DSP_GETFMTS, &formats) < 0) {
        log_message("ioctl failed - can't use sound.\n");
        sound_close();
        return 0;
    }
    sound_output.formats = formats;
    sound_output.available = 1;
    return 1;
}

int sound_configure() {
    settings_record& s = current_settings;
    // Output is off from the start, so each early return below leaves no old handler or period
    // behind.
    sound_unusable();
    if (!sound_output.device_open) return 0;

    if (s.sound_maxbuff < buffer_setting_min || s.sound_maxbuff > buffer_setting_max) {
        log_printf("Sound buffer size %d out of range.\n", s.sound_maxbuff);
        s.sound_maxbuff = buffer_setting_default;
    }
    // OSS takes the fragment count in the upper 16 bits and the log2 of the fragment size in the
    // lower: 8192 gives 0x4000D, four fragments of 8192 bytes.
    int fragment = 0x40000 + floor_log2(s.sound_maxbuff);
    control(SNDCTL_DSP_SETFRAGMENT, &fragment);
    int block = 0;
    // A failed query leaves 0, which the block check further down refuses.
    if (control(SNDCTL_DSP_GETBLKSIZE, &block) < 0) block = 0;

    if (s.sound_bits != 8 && s.sound_bits != 16) {
        log_printf("Can't use sound with %d bits\n", s.sound_bits);
        return configure_failed();
    }
    int format = s.sound_bits == 16 ? AFMT_S16_LE : AFMT_U8;
    int bits = 0;
    // A driver may substitute another format without failing, so the width is read back and
    // compared.
    if (control(SNDCTL_DSP_SETFMT, &format) < 0 || control(SOUND_PCM_READ_BITS, &bits) < 0 ||
        bits != s.sound_bits) {
        log_printf("Can't use sound with %d bits\n", s.sound_bits);
        return configure_failed();
    }

    int stereo = s.sound_stereo ? 1 : 0;
    control(SNDCTL_DSP_STEREO, &stereo);

    int rate = s.sound_freq;
    control(SNDCTL_DSP_SPEED, &rate);
    rate = 0;
    // 64-bit arithmetic keeps the products below from overflowing. Asking for 44100 accepts 39690
    // to 48510.
    const int64_t asked = s.sound_freq;
    if (control(SOUND_PCM_READ_RATE, &rate) < 0 || rate <= 0 || rate > colour_clocks_per_second ||
        int64_t(rate) < asked * 90 / 100 || int64_t(rate) > asked * 110 / 100) {
        log_printf("Can't use sound with desired frequency %d\n", s.sound_freq);
        return configure_failed();
    }

    const int needed = bits == 16 ? AFMT_S16_LE : AFMT_U8;
    if (!(sound_output.formats & needed)) return configure_failed();

    // The block is handed over whole from the buffer: whole frames, at most the buffer.
    const int frame_bytes = (bits / 8) * (s.sound_stereo ? 2 : 1);
    const int answered = block;
    if (block > sound_buffer_size) block = sound_buffer_size;
    // A partial frame is cut off: with 4-byte frames 1022 becomes 1020, and a block shorter than
    // one frame becomes 0 and is refused.
    if (block > 0) block -= block % frame_bytes;
    if (block <= 0) {
        log_printf("Can't use sound with a device block of %d bytes\n", answered);
        return configure_failed();
    }

    event_handler out;
    if (bits == 16) out = s.sound_stereo ? sound_out_stereo16 : sound_out_mono16;
    else out = s.sound_stereo ? sound_out_stereo8 : sound_out_mono8;
    event_table[ev_sample].handler = out;
    sound_output.block_size = block;
    // The rate was checked to lie between 1 and colour_clocks_per_second, so this neither divides
    // by zero nor rounds down to a period of 0.
    sound_output.sample_period = uint32_t(colour_clocks_per_second / rate);
    sound_output.fill_pointer = sound_output.sample_buffer;
    sound_output.available = 1;
    printf("Sound driver found and configured for %d bits at %d Hz, buffer is %d bytes\n", bits,
           rate, block);
    fflush(stdout);
    return 1;
}

int sound_write_block(const uint8_t* data, int count) {
    int interrupts = 0;
    while (count > 0) {
        const ssize_t r = device->write(sound_output.device_fd, data, size_t(count));
        if (r > 0) {
            data += r;
            count -= int(r);
            // Progress resets the count, so the limit applies only to interruptions in a row.
            interrupts = 0;
            continue;
        }
        // A return of 0 is not retried; it would otherwise loop here forever.
        if (r < 0 && errno == EINTR && ++interrupts < write_interrupt_limit) continue;
        log_printf("Sound output failed: %s. Sound output disabled\n",
                   r < 0 ? strerror(errno) : "the device takes no data");
        sound_unusable();
        return 0;
    }
    return 1;
}

int sound_paces_machine() {
    return device == &oss_device && sound_output.available && sound_output.sample_period != 0 &&
           current_settings.sound_enable >= 2 && event_table[ev_sample].handler != nullptr;
}

void sound_close() {
    // The descriptor is needed for this call, so it is reset only afterwards. With no device open
    // the close is skipped, and a repeated call does no harm.
    if (sound_output.device_open) device->close(sound_output.device_fd);
    sound_output.device_open = 0;
    sound_output.device_fd = -1;
    sound_unusable();
}
