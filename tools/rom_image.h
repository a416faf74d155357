// Kickstart-style ROM images: the end-around-carry checksum and its fix-up long.
// Header-only so that the ROM builder (which links nothing else) and the tests share it.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t rom_image_size = 0x80000;
// Kickstarts keep the checksum fix-up long 24 bytes before the end of the image.
constexpr size_t rom_checksum_offset = 0x7FFE8;

// Sum of the big-endian longs of the image, with the carry out of bit 31 added back
// in. A valid image sums to 0xFFFFFFFF. size is rounded down to whole longs.
inline uint32_t rom_checksum(const uint8_t* image, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= size; i += 4) {
        uint32_t w = (uint32_t(image[i]) << 24) | (uint32_t(image[i + 1]) << 16) |
                     (uint32_t(image[i + 2]) << 8) | image[i + 3];
        uint32_t s = sum + w;
        if (s < sum) s++;
        sum = s;
    }
    return sum;
}

// Sets the fix-up long of a 512 KB image so that its checksum is 0xFFFFFFFF.
// In ones'-complement arithmetic x + ~x is 0xFFFFFFFF, and the running sum can only
// be 0 while every long so far is 0, so storing ~(sum of the rest) always verifies.
inline void rom_fix_checksum(uint8_t* image) {
    uint8_t* fix = image + rom_checksum_offset;
    fix[0] = fix[1] = fix[2] = fix[3] = 0;
    uint32_t v = ~rom_checksum(image, rom_image_size);
    fix[0] = uint8_t(v >> 24);
    fix[1] = uint8_t(v >> 16);
    fix[2] = uint8_t(v >> 8);
    fix[3] = uint8_t(v);
}
