// standin: stubs of the sprites and collisions: writes are ignored, no collision is seen.
#include "chipset/display.h"
#include "chipset/sprites.h"

void clxcon_write(uint16_t) {}
uint16_t clxdat_read() { return 0; }
void spr_pth_write(int, uint16_t) {}
void spr_ptl_write(int, uint16_t) {}
void spr_pos_write(int, uint16_t) {}
void spr_ctl_write(int, uint16_t) {}
void spr_data_write(int, uint16_t) {}
void spr_datb_write(int, uint16_t) {}
int sprite_width;
uint8_t collision_enable_mask;
uint16_t clxdat_value;
int sprite_armed[8];
int armed_sprite_count;
void reset_sprites() {}
void do_sprite_dma(int, int) {}
void decide_sprites(int) {}
void draw_sprites(int) {}
bool sprite_entries_differ(int, int, int) { return false; }
