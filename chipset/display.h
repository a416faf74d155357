// The display: the window and fetch decisions of each line, the bitplane registers,
// the colour registers, the line records with their change lists, and the drawing of
// the frame's lines into the host picture.
#pragma once
#include <cstdint>

// ---- Registers and decisions (display.cpp) ------------------------------------------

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
// Brings the line's fetch decision up to the beam when it is still open and the beam
// has reached the fetch start (the guard every DMA or display change uses).
void decide_line_if_due();
void decide_line();
void decide_plane();
void advance_plane_pointers();
void compute_display_window();
// The display registers and the line state of a chipset reset.
void reset_display_registers();
extern int vdiw_open;
extern int hdiw_open;
// Pixel coordinates are shifted left by it: 0 with the lores setting, 1 otherwise.
extern int res_shift;
// The widest display window end (largest diw_last) of the frame being decided.
extern int frame_widest_window_end;
// The smallest diw_first, the first line above 20 and the last line that fetch planes.
extern int frame_narrowest_window_start;
extern int frame_first_fetch_line;
extern int frame_last_fetch_line;

// The display window and the data-fetch window, from DIWSTRT/DIWSTOP and DDFSTRT/DDFSTOP.
struct display_window_record {
    int diw_first, diw_last;      // horizontal window edges in output pixels
    int first_line, last_line;    // vertical window edges in lines
    int fetch_start, fetch_stop;  // data-fetch window in cycles, multiples of 4
    int fetch_length;             // cycles of plane fetch per line, a multiple of 8
};
extern display_window_record display_window;

struct display_register_state {
    uint32_t bplpt[6];
    int16_t bpl1mod, bpl2mod;
    uint16_t diwstrt, diwstop;
    uint16_t ddfstrt, ddfstop;  // low bytes
    int planes;                 // BPLCON0 bits 12-14
    int lores_planes;           // planes, doubled in hires
    int window_set;             // DIWSTRT or DIWSTOP written since the chipset reset
};
extern display_register_state display_registers;

// What a line shows, as decided while the beam passes it.
struct line_decision {
    int border_color;  // colour 0 at the line start, or -1
    int fetch_state;   // 0 not yet decided, 1 fetches bitplanes, -1 does not, -2 invalid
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
extern int line_mod1, line_mod2;
extern int planes_fetched, pointers_advanced, late_start;

// The plane data fetched for each host row: six planes of 100 bytes.
constexpr int plane_bytes_max = 100;
constexpr int display_rows = 627;
extern uint8_t plane_buffer[display_rows][6 * plane_bytes_max];
// Bytes of each plane that a line with this fetch reads (whole words, rounded up),
// 0 to plane_bytes_max.
int plane_bytes_of(int fetch_length, int hires);

// Output pixel x of a beam cycle: (2 x cycle - 56) << res_shift.
inline int beam_pixel(int cycle) { return (2 * cycle - 56) * (1 << res_shift); }

// The sprites' part of the decisions and the drawing: sprite DMA up to the beam, the
// sprite entries of the line up to a cycle, the sprite pixels of a row, and whether a
// row's sprite entries differ from the previous frame's.
void do_sprite_dma(int vpos, int hpos);
void decide_sprites(int hpos);
void draw_sprites(int row);
bool sprite_entries_differ(int previous_first, int current_first, int count);

// ---- Line records and change lists (lines.cpp) -------------------------------------

void color_write(uint16_t value, int colour);
void record_bplcon1_change();
void record_register_change(int reg, int value);
void start_line_decisions();
void finish_line_decisions();
void init_line_states();
// The stored decision of every line is marked invalid (start-up).
void invalidate_line_decisions();
void mark_row_changed(int row);
// current_colors from the colour registers (chipset reset).
void sync_color_registers();

struct color_info {
    uint32_t pixels[32];  // host pixels
    uint16_t values[32];  // 12-bit colours
};
// The colour registers as the drawing code reads them.
extern color_info current_colors;

struct color_change {
    int cycle, reg, value;
};
struct bplcon1_change {
    int cycle, value;
};
// Every list holds this many entries per frame.
constexpr int change_list_capacity = 227 * 626;
constexpr int color_set_capacity = 627;
// Per row: the ranges of its entries in the frame lists.
enum line_list_field : int {
    ll_sprite_first,
    ll_sprite_end,
    ll_color_first,
    ll_color_end,
    ll_bplcon1_first,
    ll_bplcon1_end,
    ll_color_count,
    ll_sprite_count,
    ll_fields
};
extern line_decision line_decisions[display_rows];
extern uint8_t line_changed[display_rows];
// Instance list_toggle of the double-buffered lists is the current frame's.
extern int list_toggle;
extern int line_lists[2][display_rows][ll_fields];
extern color_change color_changes[2][change_list_capacity];
extern bplcon1_change bplcon1_changes[change_list_capacity];
extern color_info color_sets[2][color_set_capacity];
extern int color_change_count, bplcon1_change_count, sprite_entry_count;
extern int next_color_set, current_color_set;
// Resets the per-frame list state and flips the double buffers (frame start).
void start_frame_lists();

// ---- Drawing (draw.cpp, pixels.cpp) -------------------------------------------------

void draw_frame_lines();
void request_full_redraw();
// The display part of the frame start: lists, row states, placement.
void init_display_frame();
extern int redraw_counter;
// Set by the frame start: the row states restart when the frame's first line ends.
extern int line_states_pending;
void restart_line_states();
extern int x_offset, x_end, y_top, top_row, row_count;
// The row being drawn (the start of its host row or of the line buffer).
extern uint8_t* output_pointer;
// The bitplane decode tables (start-up).
void init_decode_tables();
// The host row addresses (chipset reset).
void init_row_pointers();
// The line states of the first frame (chipset_init).
void display_init();
