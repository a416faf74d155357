// The sprites and the collision registers.
#pragma once
#include <cstdint>

void clxcon_write(uint16_t value);
uint16_t clxdat_read();
void spr_pth_write(int sprite, uint16_t value);
void spr_ptl_write(int sprite, uint16_t value);
void spr_pos_write(int sprite, uint16_t value);
void spr_ctl_write(int sprite, uint16_t value);
void spr_data_write(int sprite, uint16_t value);
void spr_datb_write(int sprite, uint16_t value);
// Sprite pixels per sprite: 16 with the lores setting, 32 otherwise.
extern int sprite_width;
extern uint8_t collision_enable_mask;
extern uint16_t clxdat_value;
extern int sprite_armed[8];
extern int armed_sprite_count;
void reset_sprites();
