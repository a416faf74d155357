// The headless picture's modes, for the picture output.
#pragma once
#include <cstdint>

enum headless_mode_kind { headless_direct, headless_dither, headless_low_bandwidth };
extern headless_mode_kind headless_mode;
extern int headless_dither_bits;
// Row y of the headless picture (packed pixels in dithering mode).
uint8_t* headless_row(int y);
// The headless card picture operations (headless_picture_sink's card_ and cell operations):
// the headless card screen, the image in plain host memory, no puts, no window, no cells.
void headless_card_screen_format(int* width, int* height, int* bits_per_pixel, int* depth);
bool headless_card_image_open(int width, int height, int bits_per_pixel, uint8_t** data,
                              int* bytes_per_line);
void headless_card_image_close();
void headless_card_put_rows(int first, int count, int width);
void headless_card_resize_window(int width, int height);
int headless_card_chipset_cell(int i, uint32_t* pixel);
void headless_card_restore_chipset_cells();
void headless_card_store_cell(uint32_t pixel, uint16_t red, uint16_t green, uint16_t blue);
