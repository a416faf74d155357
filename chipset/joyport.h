// The game ports: mouse, joystick and pot registers.
#pragma once
#include <cstdint>

void potgo_write(uint16_t value);
void joytest_write(uint16_t value);
uint16_t joy0dat_read();
uint16_t joy1dat_read();
uint16_t pot0dat_read();
uint16_t potgor_read();
// Mouse mode reset at chipset reset.
void mouse_reset();
