// The picture that tests/asm/display_picture.i sets up, written out independently of the
// program, for the tests that read it back from machine-run or from the window.
#pragma once
#include <cstdint>

namespace display_picture {

// The colour registers, and the colour number of bitmap pixel (x, y) from the five planes.
inline constexpr uint16_t colours[32] = {0x000, 0xFFF, 0x800, 0x080, 0x008, 0x880, 0x808, 0x088,
                                         0x444, 0xF00, 0x0F0, 0x00F, 0xFF0, 0xF0F, 0x0FF, 0xAAA,
                                         0x123, 0x456, 0x789, 0xABC, 0xDEF, 0x321, 0x654, 0x987,
                                         0xCBA, 0xFED, 0x135, 0x246, 0x579, 0x68A, 0x9BD, 0xACE};
inline int bitmap_colour(int x, int y) {
    int c = 0;
    for (int n = 0; n < 5; n++) {
        const uint32_t l = uint32_t(x / 32) * 0x9E3779B9u + uint32_t(y) * 0x7F4A7C15u +
                           uint32_t(n) * 0x5851F42Du;
        c |= int((l >> (31 - x % 32)) & 1) << n;
    }
    return c;
}
inline uint32_t rgb_of(uint16_t c) {
    return ((c >> 8) & 15) * 0x110000u + ((c >> 4) & 15) * 0x1100u + (c & 15) * 0x11u;
}
// Colour 0 is 0x000 above line 0x80 (bitmap row 84) and 0xF00 from there on.
inline uint32_t expected_rgb(int x, int y) {
    const int c = bitmap_colour(x, y);
    if (c == 0) return y < 0x80 - 0x2C ? 0 : rgb_of(0xF00);
    return rgb_of(colours[c]);
}

}  // namespace display_picture
