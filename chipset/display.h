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

// The display window and the data-fetch window, from DIWSTRT/DIWSTOP and DDFSTRT/DDFSTOP.
struct display_window_record {
    int diw_first, diw_last;      // horizontal window edges in output pixels
    int first_line, last_line;    // vertical window edges in lines
    int fetch_start, fetch_stop;  // data-fetch window in cycles, multiples of 4
    int fetch_length;             // cycles of plane fetch per line, a multiple of 8
};
extern display_window_record display_window;

// What a line shows, as decided while the beam passes it.
struct line_decision {
    int border_color;
    int fetch_state;   // 0 not yet decided, 1 fetches bitplanes, -1 does not
    int fetch_start;   // first cycle of the line's fetch
    int fetch_length;  // cycles of the line's fetch
    int diw_first, diw_last;
    int color_set;
    uint16_t bplcon0, bplcon1, bplcon2;
};
// The line being decided, and the planes (-1: none) and resolution it fetches.
extern line_decision current_decision;
extern int line_planes;
extern int line_hires;
// The line states of the first frame (chipset_init).
void display_init();
