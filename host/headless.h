// The headless picture's modes, for the picture output.
#pragma once
#include <cstdint>

enum headless_mode_kind { headless_direct, headless_dither, headless_low_bandwidth };
extern headless_mode_kind headless_mode;
extern int headless_dither_bits;
// Row y of the headless picture (packed pixels in dithering mode).
uint8_t* headless_row(int y);
