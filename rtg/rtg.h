// The graphics card: card memory and its bank, the display state, the driver operations
// that the host-service gate reaches (calls 16-35) and the card's picture on the host.
#pragma once
#include <cstdint>

#include "chipset/machine_calls.h"
#include "host/picture_sink.h"

#include "core/memory/memory.h"

// ---- Card memory -----------------------------------------------------------------------
// The block of card memory (gfxmem_size bytes, with the guard tail of every block), the
// address the board was configured at and size - 1.
extern uint8_t* gfxcard_memory;
extern uint32_t gfxcard_base;
extern uint32_t gfxcard_mask;
extern memory_bank gfxcard_bank;
// The card board's autoconfig identity into the configuration area, and its mapping at
// the configured base.
void gfxcard_init();
void gfxcard_map();
// Bytes of the card memory block: gfxmem_size while the block exists, else 0.
uint32_t gfxcard_size();
// The top of card memory that holds the mode records and is withheld from the driver.
constexpr uint32_t gfxcard_reserved_top = 0x8000;

// ---- Display state ----------------------------------------------------------------------
struct picasso_pen {
    uint8_t red, green, blue, unused;
};
struct picasso_state_record {
    uint32_t rgb_format;
    picasso_pen palette[256];
    uint32_t display_start;  // emulated address of the frame's first byte; 0 = none
    uint32_t display_end;    // display_start + bytes_per_row * height
    uint16_t width;
    uint16_t virtual_width;
    uint16_t bytes_per_row;
    uint16_t height;
    uint16_t virtual_height;
    uint8_t depth;
    uint8_t mode_flags;
    int32_t x_offset;
    int32_t y_offset;
    uint8_t bytes_per_pixel;
    uint8_t card_found;
};
extern picasso_state_record picasso_state;

// The pending changed stretch of one row of the displayed frame (offsets into card memory).
constexpr uint32_t dirty_row_none = 0xFFFFFFFF;
struct picasso_dirty_row_record {
    uint32_t row_start;  // dirty_row_none: no row pending
    uint32_t row_end;
    uint32_t span_start, span_end;
    int row_number;
};
extern picasso_dirty_row_record picasso_dirty_row;

// 1 while the displayed frame lies wholly inside card memory: only then are CPU writes
// tracked and the frame copied into the card image.
extern int picasso_frame_valid;
// Checks the frame of picasso_state against card memory (after SetGC and SetPanning);
// reports a frame outside card memory once.
void picasso_check_frame();

// Writes of n bytes at card offset o, from the bank (tracking) and the flush.
void picasso_track_write(uint32_t offset, uint32_t n);
void picasso_flush_dirty_row();
void picasso_forget_dirty_row();
// The drawing target starts exactly at the shown frame.
bool picasso_is_displayed(const uint8_t* target_memory);
// Copies the rectangle (x, y, w, h) of the displayed frame into the card image and marks
// its rows, clipped to the frame and to the image. With one_row every image row is copied
// from the rectangle's first frame row (the fill's rows are all alike).
void picasso_copy_frame_rect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, bool one_row = false);

// ---- Board and modes --------------------------------------------------------------------
struct card_mode {
    uint32_t width, height;
    uint32_t bytes_per_pixel;
    uint32_t refresh;
    char name[28];
};
constexpr int card_mode_max = 64;
extern card_mode host_mode_list[card_mode_max];
extern int host_mode_count;
extern uint16_t host_rgb_formats;
extern uint32_t depth_class_maxima[5][2];
extern uint8_t planar_to_chunky_table[256][8];

// picasso_reset: chipset/machine_calls.h.
// Forgets the mode list and tables so the next reset builds them again (tests).
void picasso_forget_modes();
int GetBytesPerPixel(uint32_t rgb_format);

// ---- Driver operations (calls 16-32 and 34): read the emulated registers, answer D0 ----
uint32_t picasso_find_card();      // 16
uint32_t picasso_fill_rect();      // 17
uint32_t SetSwitch();              // 18
uint32_t picasso_set_colors();     // 19
uint32_t SetDAC();                 // 20
uint32_t SetGC();                  // 21
uint32_t SetPanning();             // 22
uint32_t picasso_bytes_per_row();  // 23
uint32_t BlitPlanar2Chunky();      // 24
uint32_t picasso_blit_rect();      // 25
uint32_t picasso_call_26();        // 26
uint32_t BlitTemplate();           // 27
uint32_t picasso_blit_rect_two();  // 28
uint32_t picasso_init_card();      // 29
uint32_t BlitPattern();            // 30
uint32_t InvertRect();             // 31
uint32_t BlitPlanar2Direct();      // 32
uint32_t picasso_call_34();        // 34
// The routing of the host-service gate: calls 16-35, 0 for other numbers.
uint32_t picasso_dispatch(uint32_t number);

// ---- Screen switch (frame end and reset) ------------------------------------------------
// picasso_display_switch and picasso_show_screen: chipset/machine_calls.h.
void picasso_refresh();

// ---- The host side of the card picture --------------------------------------------------
struct picasso_host_mode_record {
    int width, height, depth;
    int bytes_per_row;  // of the card image
    int pixel_bytes;    // of the host picture; 1 = palette visual
    int can_render;
};
extern picasso_host_mode_record picasso_host_mode;
int picasso_fill_modes(uint16_t* formats);
void picasso_set_host_mode(int width, int height, int depth);
void picasso_store_palette(int first, int count);
void picasso_mark_rows_dirty(int first, int last);
uint8_t* picasso_image_pointer();
void picasso_image_done();
int picasso_bits_per_gun();
// The card image's size in pixels (0 while none exists).
int picasso_image_width();
int picasso_image_height();
// The host pixel value of card pen n on a palette visual (n itself when the cells are in
// order).
extern uint8_t picasso_pen_cells[256];
extern int picasso_pen_cells_identity;
// The headless card screen: host/picture_sink.h.
// Row marks of the card image (one per row plus one).
bool picasso_row_marked(int row);
void picasso_clear_row_marks();
