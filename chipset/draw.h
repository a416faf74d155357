// The drawing code's own interfaces between the row rendering and the pixel writers.
#pragma once
#include <cstdint>

#include "chipset/display.h"

// The pixel line: one byte per output pixel of the row being drawn (plane n's bit in bit
// n - 1, bit 7 a sprite pixel in dual playfield), and the HAM colours of its pixels.
constexpr int pixel_line_size = 880;
extern uint8_t pixel_line[pixel_line_size];
extern int ham_line[pixel_line_size];

// The drawing mode of the row, from its decision record.
struct draw_mode_record {
    int hires, planes, ham, dpf, ehb;
    int delay1, delay2;
    int pf2pri, pf1p, pf2p;
};
extern draw_mode_record draw_mode;
// The span of playfield pixels of the row.
extern int draw_start, draw_end;
// The colour set the row is drawn with: host pixels (colour 0 is the border).
extern color_info loaded_colors;
// Bytes from the row being drawn to its copy (line doubling).
extern int copy_offset;

enum class row_kind { plain, ham, dual, ehb };
row_kind current_row_kind();

// The whole visible row (copy: also into the row copy_offset bytes further).
void draw_row(bool copy);
// One segment between colour changes, of a row with and without bitplanes.
void draw_row_span(int x0, int x1);
void fill_row_span(int x0, int x1);
// Colour 0 over output pixels start..end-1 of the row at row (the start of a host row).
void fill_row(uint8_t* row, int start, int end);
// Points output_pointer at host row h (or at the line buffer).
void set_output_row(int h);
void flush_host_line(int row);
void start_frame_handoff();
void end_frame_handoff();
