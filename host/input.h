// Input from the host into the machine: the key events and the mouse record that the
// host front end fills, and the state it reads back. Declared here, with the host, and
// defined by the chipset (keyboard buffer, mouse ports, frame state), so that the host
// needs nothing of the chipset.
#pragma once

// Host-side input state shared with the host front end.
struct host_input_state_record {
    int pointer_x;
    int pointer_y;
    int pointer_entered;
    int mouse_buttons;
    int frame_inhibit;  // non-zero: no chipset frame is drawn
};
// frame_inhibit bits set by the chipset: a quit or reset request is pending, the graphics
// card's screen is shown.
constexpr int frame_inhibit_quit = 2, frame_inhibit_rtg = 4;
extern host_input_state_record host_input_state;
// 1 while the graphics card's screen is shown (the chipset's frame end switches it).
extern int rtg_screen_shown;

// The Amiga key code of the Control key.
constexpr int key_ctrl = 0x63;
// An event from the host; keyboard-joystick keys only move their joystick. A full
// buffer reports the overrun and drops the event.
void key_buffer_put(int event);
// The F12 key: the don't-care mouse mode becomes follow-sprite and back (with a message);
// the relative mode stays.
void toggle_mouse_mode();
