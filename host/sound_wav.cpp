// The WAV layer: a sound device that writes what it is given into a WAV file.
#include "host/sound_wav.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/soundcard.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

// Turns the sound device's open, control, write and close calls into a WAV file, through the
// operation table at the end. The state of the stream sits in wav: opening resets it, controls
// change its format, channels and rate, and writes put samples behind a 44-byte header. The header
// is rewritten after such a change and after a successful write, so closing needs no finishing
// step. sound_wav_answer steers the replies and how writes fail or fall short.
static_assert(sound_wav_answer_record{}.formats == (AFMT_U8 | AFMT_S16_LE));
sound_wav_answer_record sound_wav_answer;

void sound_wav_default_answers() { sound_wav_answer = sound_wav_answer_record{}; }

namespace {

constexpr int wav_header_size = 44;
constexpr int default_block = 4096;

// The one open WAV stream (the sound device is opened once).
struct wav_state {
    int fd = -1;
    int format = AFMT_U8;
    int channels = 1;
    int rate = 8000;
    int fragment = 0;  // the SETFRAGMENT value asked, 0 before
    uint64_t data_bytes = 0;
    int write_calls = 0;
} wav;

void put_le(uint8_t* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) p[i] = uint8_t(v >> (8 * i));
}

// pwrite takes its own offset, so rewriting the header at 0 does not move the place where samples
// go. A result of 0 counts as failure, which keeps the loop from spinning.
bool write_all_at(int fd, const uint8_t* p, size_t n, off_t at) {
    while (n > 0) {
        const ssize_t r = pwrite(fd, p, n, at);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
        at += r;
    }
    return true;
}

int bits_of(int format) { return format == AFMT_S16_LE ? 16 : 8; }

bool write_header() {
    // The size fields have 32 bits, so the data size stops at 4,294,967,251; the RIFF size is 36
    // more and still fits.
    const uint32_t cap = 0xFFFFFFFFu - wav_header_size;
    const uint32_t data = wav.data_bytes > cap ? cap : uint32_t(wav.data_bytes);
    const int bits = bits_of(wav.format);
    // 16-bit stereo gives 2 * 16 / 8 = 4 bytes a frame, and at 44,100 Hz a byte rate of 176,400.
    const uint32_t frame = uint32_t(wav.channels * bits / 8);
    uint8_t h[wav_header_size] = {'R', 'I', 'F', 'F', 0,   0,   0,  0, 'W', 'A',
                                  'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,   0};
    put_le(h + 4, data + wav_header_size - 8, 4);
    put_le(h + 20, 1, 2);  // PCM
    put_le(h + 22, uint32_t(wav.channels), 2);
    put_le(h + 24, uint32_t(wav.rate), 4);
    put_le(h + 28, uint32_t(wav.rate) * frame, 4);
    put_le(h + 32, frame, 2);
    put_le(h + 34, uint32_t(bits), 2);
    h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
    put_le(h + 40, data, 4);
    return write_all_at(wav.fd, h, sizeof h, 0);
}

int wav_open(const char* name) {
    wav = wav_state{};
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    wav.fd = fd;
    if (!write_header()) {
        // close may change errno, so the error of the failed write is kept for the caller.
        const int e = errno;
        close(fd);
        wav.fd = -1;
        errno = e;
        return -1;
    }
    return fd;
}

int block_answer() {
    // The marker is itself nonzero, so it has to be tested before the general nonzero answer.
    if (sound_wav_answer.block == sound_wav_zero_block) return 0;
    if (sound_wav_answer.block) return sound_wav_answer.block;
    if (!wav.fragment) return default_block;
    // The low 16 bits are a power of two: 0x0004000A gives 10 and a block of 1,024 bytes. The
    // limits keep the block between 16 and 65,536.
    int shift = wav.fragment & 0xFFFF;
    if (shift < 4) shift = 4;
    if (shift > 16) shift = 16;
    return 1 << shift;
}

int wav_control(int fd, unsigned long request, int* arg) {
    if (fd != wav.fd || fd < 0 || !arg) {
        errno = EBADF;
        return -1;
    }
    switch (request) {
    case SNDCTL_DSP_GETFMTS: *arg = sound_wav_answer.formats; return 0;
    case SNDCTL_DSP_SETFRAGMENT: wav.fragment = *arg; return 0;
    case SNDCTL_DSP_GETBLKSIZE: *arg = block_answer(); return 0;
    case SNDCTL_DSP_SETFMT: {
        // A format other than these two, or outside the offered mask, leaves the current one in
        // place, and *arg tells the caller which that is.
        int want = sound_wav_answer.format ? sound_wav_answer.format : *arg;
        if ((want == AFMT_U8 || want == AFMT_S16_LE) && (want & sound_wav_answer.formats))
            wav.format = want;
        *arg = wav.format;
        return write_header() ? 0 : -1;
    }
    case SOUND_PCM_READ_BITS: *arg = bits_of(wav.format); return 0;
    case SNDCTL_DSP_STEREO:
        wav.channels = *arg ? 2 : 1;
        *arg = wav.channels - 1;
        return write_header() ? 0 : -1;
    case SNDCTL_DSP_SPEED:
        wav.rate = sound_wav_answer.rate ? sound_wav_answer.rate : *arg;
        *arg = wav.rate;
        return write_header() ? 0 : -1;
    case SOUND_PCM_READ_RATE: *arg = wav.rate; return 0;
    default: errno = EINVAL; return -1;
    }
}

ssize_t wav_write(int fd, const void* data, size_t count) {
    if (fd != wav.fd || fd < 0) {
        errno = EBADF;
        return -1;
    }
    // Counted before the failures, so interrupted calls count too: interrupt_every 3 hits calls 3,
    // 6 and 9.
    wav.write_calls++;
    if (sound_wav_answer.fail_errno) {
        errno = sound_wav_answer.fail_errno;
        return -1;
    }
    if (sound_wav_answer.interrupt_every > 0 &&
        wav.write_calls % sound_wav_answer.interrupt_every == 0) {
        errno = EINTR;
        return -1;
    }
    size_t n = count;
    if (sound_wav_answer.max_write > 0 && n > size_t(sound_wav_answer.max_write))
        n = size_t(sound_wav_answer.max_write);
    if (!write_all_at(fd, static_cast<const uint8_t*>(data), n,
                      off_t(wav_header_size + wav.data_bytes)))
        return -1;
    // Moves on after a complete write; after a failed one the next write starts at the same
    // offset.
    wav.data_bytes += n;
    if (!write_header()) return -1;
    return ssize_t(n);
}

int wav_close(int fd) {
    if (fd != wav.fd || fd < 0) {
        errno = EBADF;
        return -1;
    }
    wav.fd = -1;
    return close(fd);
}

}  // namespace

int sound_wav_fragment_asked() { return wav.fragment; }

const sound_device_ops sound_wav_device = {wav_open, wav_control, wav_write, wav_close};
