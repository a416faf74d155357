// The host serial device: opened at start-up when the serial port is in use (and not
// opened on demand), closed at close-down.
#include "chipset/serial.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "jov/chipset.h"
#include "jov/settings.h"

static int serial_fd = -1;

void serial_init() {
    if (!current_settings.use_serial || current_settings.serial_demand) return;
    serial_fd = open(serial_device_name, O_RDWR | O_NONBLOCK | O_NOCTTY);
    if (serial_fd < 0) {
        printf("Error: Could not open Device %s\n", serial_device_name);
        fflush(stdout);
    }
}

void serial_exit() {
    if (serial_fd >= 0) close(serial_fd);
    serial_fd = -1;
}
