// The game ports: mouse, joystick and pot registers.
#pragma once
#include <cstdint>

void potgo_write(uint16_t value);
void joytest_write(uint16_t value);
uint16_t joy0dat_read();
uint16_t joy1dat_read();
uint16_t pot0dat_read();
uint16_t potgor_read();
// host_input_state.mouse_buttons: one bit per button, in the X server's button order.
constexpr int mouse_button_left = 1, mouse_button_middle = 2, mouse_button_right = 4;

// 0 relative, 1 don't care, 2 follow sprite.
extern int mouse_mode;
void set_mouse_mode_dontcare();
void set_mouse_mode_follow_sprite();
// Brings the mouse counters up to the host pointer (a JOYxDAT read of a mouse port).
void update_mouse_counters();

// The counters; their low 8 bits are what JOYxDAT shows.
extern int mouse_x_counter, mouse_y_counter;
// Mode 0: the host position passed on so far. Modes 1 and 2: the reference position
// (mode 1 the host's, mode 2 the sprite's at the last update).
extern int mouse_last_x, mouse_last_y;
extern int mouse_ref_x, mouse_ref_y;
// Mode 2: the steps last added, and the 16.16 factors learnt from how the sprite moved.
extern int mouse_last_dx, mouse_last_dy;
extern int mouse_scale_x, mouse_scale_y;
// Sprite 0's position words as the sprite DMA last captured them; 2 after a capture,
// counted down by the follow-sprite updates (a new capture only at 0).
extern int follow_sprite_pos, follow_sprite_ctl, follow_sprite_count;
extern uint16_t potgo_value, pot0_value;

// The emulator trap that tells Amiga-side software the host pointer's position: D0 = 0
// asks whether it may be used, 1 gives x (and holds the counters at 0 for ten frames),
// 2 gives y (the service behind the trap area's entry at 0xF0FF70).
uint32_t pointer_position_trap();
