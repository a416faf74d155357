// The OSS sound device: the probe of /dev/dsp at start-up and its close.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <linux/soundcard.h>
#include <unistd.h>

#include "core/log.h"
#include "jov/host.h"

int sound_available;
uint32_t sound_sample_period;
static int sound_fd = -1;

int sound_open() {
    sound_fd = open("/dev/dsp", O_WRONLY);
    if (sound_fd < 0) return 0;
    int formats = 0;
    if (ioctl(sound_fd, SNDCTL_DSP_GETFMTS, &formats) < 0) {
        log_message("ioctl failed - can't use sound.\n");
        close(sound_fd);
        sound_fd = -1;
        return 0;
    }
    sound_available = 1;
    return 1;
}

void sound_close() {
    if (sound_fd >= 0) close(sound_fd);
    sound_fd = -1;
}
