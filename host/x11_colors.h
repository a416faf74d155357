// Colour tables and ordered dithering. Everything here but x11_init_colors works without an
// X server: every colour is allocated through a callback.
#pragma once
#include <cstdint>

// Allocates the colour (r, g, b each 0 to 15) and stores its host pixel value; 1 on success.
using color_alloc_function = int (*)(int r, int g, int b, uint32_t* pixel);

// The 4-bit value v repeated to fill a field of `bits` bits, shifted left by `shift`.
uint32_t spread_color_bits(uint32_t v, uint32_t bits, uint32_t shift);
// host_color_table for a TrueColor visual with the given mask widths and positions.
void build_rgb12_pixel_table(int red_bits, int green_bits, int blue_bits, int red_shift,
                             int green_shift, int blue_shift);
// Exchanges the bytes of every host_color_table entry for a server of the other byte order:
// the low 16 bits with 2-byte pixels, the low 24 bits with 3-byte pixels, all four with 4.
void swap_color_table_bytes(int pixel_bytes);

// Palette visuals without dithering: a 6 x 6 x 6 colour cube, then exact colours for the
// colours farthest from it, up to 256 colours; host_color_table maps every colour.
void colors_alloc_cube(color_alloc_function alloc);

// Dithering: host_color_table holds the colour numbers themselves, the dither tables the host
// pixel per row phase, column phase and colour.
extern uint8_t dither_table[4][4][4096];
extern const uint8_t dither_matrix[4][4];
void dither_setup_grey(int bits, color_alloc_function alloc);
void dither_setup_grey_levels(int levels, color_alloc_function alloc);
void dither_setup_color(int bits, color_alloc_function alloc);
// The colours dither_setup_color(bits) allocates (the product of its level counts).
int dither_color_count(int bits);
// Dithers `count` colour numbers of src (masked to 12 bits) into dst, pixels of `bits` bits
// (1, 2, 4 or 8), starting at column x0 of host row y. With lsb_first the first pixel of a
// byte takes its lowest bits (the image's bit order for 1 bit, its byte order for 2 and 4).
// dst must hold (count x bits + 7) / 8 bytes.
void dither_line(uint8_t* dst, const uint16_t* src, int x0, int y, int count, int bits,
                 bool lsb_first);

// The low-bandwidth comparison: the first and last pixel (of pixel_bytes bytes, 1 to 4)
// in which the rows p and q of `width` pixels differ; false when they are equal.
bool row_changed_span(const uint8_t* p, const uint8_t* q, int width, int pixel_bytes, int* first,
                      int* last);
