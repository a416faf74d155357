// The display: the window and fetch decisions of each line, the bitplane registers,
// the colour registers and the drawing of the frame's lines.
#pragma once
#include <cstdint>

void diwstrt_write(uint16_t value);
void diwstop_write(uint16_t value);
void ddfstrt_write(uint16_t value);
void ddfstop_write(uint16_t value);
void bplpth_write(int plane, uint16_t value);
void bplptl_write(int plane, uint16_t value);
void bplcon0_write(uint16_t value);
void bpl1mod_write(uint16_t value);
void bpl2mod_write(uint16_t value);
void decide_diw();
void record_bplcon1_change();
// Brings the line's fetch decision up to the beam when it is still open and the beam
// has reached the fetch start (the guard every DMA or display change uses).
void decide_line_if_due();
void color_write(uint16_t value, int colour);
void finish_line_decisions();
void advance_plane_pointers();
void start_line_decisions();
void draw_frame_lines();
void request_full_redraw();
extern int vdiw_open;
extern int hdiw_open;
// Pixel coordinates are shifted left by it: 0 with the lores setting, 1 otherwise.
extern int res_shift;
// The widest display window end of the frame being drawn.
extern int frame_widest_window_end;
// Where the drawing code writes the row being drawn.
extern uint8_t* output_pointer;
// The stored decision of every line is marked invalid (start-up).
void invalidate_line_decisions();
// The bitplane decode tables (start-up).
void init_decode_tables();
// The host row addresses (chipset reset).
void init_row_pointers();
// The line states of the first frame (chipset_init).
void display_init();
