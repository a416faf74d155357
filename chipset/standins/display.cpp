// standin: stubs of the display decisions and drawing: no line is fetched or drawn.
#include "chipset/display.h"

// Holds the display state as plain globals while the register writes, line decisions and drawing
// do nothing, so nothing in these functions moves current_decision or line_planes from their
// starting values.
int vdiw_open;
int hdiw_open;
display_window_record display_window;
line_decision current_decision = {-1, -1, 0, 0, -1, -2, -1, 0, 0, 0};
int line_planes = -1;
int line_hires;
void diwstrt_write(uint16_t) {}
void diwstop_write(uint16_t) {}
void ddfstrt_write(uint16_t) {}
void ddfstop_write(uint16_t) {}
void bplpth_write(int, uint16_t) {}
void bplptl_write(int, uint16_t) {}
void bpl1mod_write(uint16_t) {}
void bpl2mod_write(uint16_t) {}
void decide_diw() {}
void record_bplcon1_change() {}
void decide_line_if_due() {}
void finish_line_decisions() {}
void advance_plane_pointers() {}
void start_line_decisions() {}
void draw_frame_lines() {}
void request_full_redraw() {}
int res_shift;
int frame_widest_window_end;
// Null from static initialisation; init_row_pointers does not point it at a row either.
uint8_t* output_pointer;
void invalidate_line_decisions() {}
void init_decode_tables() {}
void init_row_pointers() {}
