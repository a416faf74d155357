// The Linux joystick devices: opening, reading, and the device paths, which the tests
// point at FIFOs.
#pragma once
#include <cstdint>

// Joysticks.
void joystick_open();
void joystick_close();
// Host joystick nr (0 or 1): direction in the JOYxDAT counter encoding, buttons (bit 0 fire).
void joystick_read(int nr, uint16_t* direction, uint16_t* buttons);

// Names the devices joystick_open opens next: two paths, or nullptr for
// "/dev/js0" and "/dev/js1".
void joystick_set_device_paths(const char* js0, const char* js1);

// The calibration both joysticks share: the range of every x and y read so far.
struct joystick_calibration {
    int x_min, x_max, y_min, y_max;
};
extern joystick_calibration joystick_range;
