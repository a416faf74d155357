// The joystick devices /dev/js0 and /dev/js1.
#include <fcntl.h>
#include <unistd.h>

#include "core/log.h"
#include "jov/host.h"

static int js_fd[2] = {-1, -1};

void joystick_open() {
    js_fd[0] = open("/dev/js0", O_RDONLY);
    if (js_fd[0] >= 0) js_fd[1] = open("/dev/js1", O_RDONLY);
    if (js_fd[0] < 0) log_message("No joysticks found\n");
    else if (js_fd[1] < 0) log_message("Found one joystick\n");
    else log_message("Found two joysticks\n");
}

void joystick_close() {
    for (int& fd : js_fd) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

// The joystick events are not decoded yet: a host joystick reads centred, buttons up.
void joystick_read(int, uint16_t* direction, uint16_t* buttons) {
    *direction = 0;
    *buttons = 0;
}
