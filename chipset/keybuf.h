// The keyboard buffer and the keyboard joysticks (key_buffer_init is a start-up step,
// declared in chipset/entry_points.h). A key event is the Amiga key code shifted left by one with
// bit 0 set for a release.
#pragma once
#include <cstdint>

#include "host/input.h"

constexpr int key_buffer_size = 256;  // holds at most 255 events
// The host's right Control key, outside the Amiga range: the cursor-key joystick's fire.
constexpr int key_right_control = 0x103;
// key_ctrl: host/input.h.

struct key_buffer_record {
    int events[key_buffer_size];
    int kpb_first;  // read index
    int kpb_last;   // write index
};
extern key_buffer_record key_buffer;

// One port's keyboard joystick: 1 while a switch is pressed. The port is read once a frame:
// a switch pressed since the last read also reads pressed (`tapped`, bits 0 up, 1 left,
// 2 right, 3 down, 4 fire), so that a key pressed and released between two reads is seen.
struct keyboard_joystick_record {
    int up, left, right, down, fire;
    int tapped;
};
extern keyboard_joystick_record keyboard_joystick[2];

// Each port's direction (the JOYxDAT counter encoding) and buttons (bit 0 fire), filled
// at every frame end.
extern uint16_t port_direction[2];
extern uint16_t port_buttons[2];

// key_buffer_put, the host's key events: host/input.h.
int key_buffer_nonempty();
// Removes and returns the oldest event (the buffer must not be empty).
int get_next_key();
// Assigns the keyboard-joystick layouts to the ports of current_settings.joystick_ports.
void assign_keyboard_joysticks();
// Fills direction and buttons of port (0 or 1) from a host joystick, the mouse (nothing:
// it is read through the mouse registers) or a keyboard joystick.
void read_joystick_port(int port, uint16_t* direction, uint16_t* buttons);
