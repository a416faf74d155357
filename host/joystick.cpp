// The Linux joystick devices /dev/js0 and /dev/js1: fixed-size records of buttons, x and
// y, read once per frame without waiting. The analogue axes become the four directions by
// dividing each axis's range, as learnt so far, into thirds.
#include "host/joystick.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/log.h"
#include "host/host.h"

joystick_calibration joystick_range = {INT_MAX, INT_MIN, INT_MAX, INT_MIN};

namespace {

int js_fd[2] = {-1, -1};
int js_count;
std::string device_path[2] = {"/dev/js0", "/dev/js1"};

// One record of the driver: buttons (bit 0 first, bit 1 second), x, y, in host order.
struct js_record {
    int buttons, x, y;
};
static_assert(sizeof(js_record) == 12);

void widen(int v, int& lo, int& hi) {
    if (v < lo) lo = v;
    if (v > hi) hi = v;
}

// Below the first third of the range: -1; above the second: 1; else 0.
int third(int v, int lo, int hi) {
    const int64_t range = int64_t(hi) - lo;
    if (int64_t(v) < lo + range / 3) return -1;
    if (int64_t(v) > lo + 2 * range / 3) return 1;
    return 0;
}

void lost(int nr) {
    log_printf("Joystick %d is gone: its port reads centred from now on\n", nr);
    close(js_fd[nr]);
    js_fd[nr] = -1;
}

}  // namespace

void joystick_set_device_paths(const char* js0, const char* js1) {
    device_path[0] = js0 ? js0 : "/dev/js0";
    device_path[1] = js1 ? js1 : "/dev/js1";
}

void joystick_open() {
    js_count = 0;
    js_fd[0] = js_fd[1] = -1;
    js_fd[0] = open(device_path[0].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (js_fd[0] < 0) {
        log_message("No joysticks found\n");
        return;
    }
    js_count = 1;
    js_fd[1] = open(device_path[1].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (js_fd[1] < 0) {
        log_message("Found one joystick\n");
    } else {
        log_message("Found two joysticks\n");
        js_count = 2;
    }
}

void joystick_close() {
    for (int& fd : js_fd) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    js_count = 0;
}

void joystick_read(int nr, uint16_t* direction, uint16_t* buttons) {
    *direction = 0;
    *buttons = 0;
    if (nr < 0 || nr >= js_count || nr > 1 || js_fd[nr] < 0) return;
    js_record r;
    const ssize_t n = read(js_fd[nr], &r, sizeof r);
    if (n != ssize_t(sizeof r)) {
        // No record this frame leaves the port centred; a device that has gone away (end
        // of file, or the driver's error for an unplugged stick) is given up.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            lost(nr);
        return;
    }
    joystick_calibration& c = joystick_range;
    widen(r.x, c.x_min, c.x_max);
    widen(r.y, c.y_min, c.y_max);
    const int h = third(r.x, c.x_min, c.x_max), v = third(r.y, c.y_min, c.y_max);
    const int left = h<0, right = h> 0, up = v<0, down = v> 0;
    *direction = uint16_t((right << 1) | (right ^ down) | ((left ^ up) << 8) | (left << 9));
    *buttons = uint16_t(r.buttons & 3);
}
