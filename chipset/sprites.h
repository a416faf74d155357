// The sprites and the collision registers.
#pragma once
#include <cstdint>

#include "chipset/display.h"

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

// The output pixel up to which the current line's sprites are recorded (0 at line start).
extern int sprite_position;

// One sprite's registers and DMA state.
enum sprite_dma_state : int {
    sprite_idle = 0,       // nothing to fetch
    sprite_fetch_control,  // the pointer was written: the next slot fetches POS and CTL
    sprite_wait_start,     // waiting for the start line
    sprite_displaying,     // every line fetches DATA and DATB
};
struct sprite_record {
    uint32_t pointer;
    uint16_t pos, ctl, data, datb;
    int dma_state;        // a sprite_dma_state
    int pointer_written;  // the DMA runs only while it is set
    int x;                // first output pixel
    int start_line, stop_line;
};
extern sprite_record sprites[8];

// A sprite's appearance on a line: its 16 pixels two bits each, pixel p (0 leftmost) in
// bits 2p (from DATA) and 2p + 1 (from DATB).
struct sprite_entry {
    int x;
    int number;
    int ctl;  // bit 7: attached to the sprite below
    uint32_t pixels;
};
// The frame's sprite entries, double-buffered with the other frame lists (list_toggle).
extern sprite_entry sprite_entries[2][change_list_capacity];

// The 2-bit pixels of a DATA/DATB pair.
uint32_t sprite_pixels(uint16_t data, uint16_t datb);
