// The game ports: mouse, joystick and pot registers.
#pragma once
#include <cstdint>

void potgo_write(uint16_t value);
void joytest_write(uint16_t value);
uint16_t joy0dat_read();
uint16_t joy1dat_read();
uint16_t pot0dat_read();
uint16_t potgor_read();
// 0 relative, 1 don't care, 2 follow sprite.
extern int mouse_mode;
void set_mouse_mode_dontcare();
void set_mouse_mode_follow_sprite();
// The pointer-position service behind the trap area's entry at 0xF0FF70.
uint32_t pointer_position_trap();
