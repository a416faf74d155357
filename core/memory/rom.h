// The Kickstart ROM loader.
#pragma once
#include <cstdint>

constexpr uint32_t kickstart_size = 0x80000;       // the ROM block: 512 KB
constexpr uint32_t kickstart_half_size = 0x40000;  // a 256 KB image, stored twice

// Loads rom_file_name (through the packed-image opener) into kickmemory. 1 when an image
// of an accepted size was loaded, whatever its checksum; 0 when none could be used.
int load_rom_image();
// The same into a block of at least kickstart_size bytes.
int load_rom_image_into(uint8_t* block);
// Sum of the block's big-endian longs with end-around carry; 0xFFFFFFFF when valid.
uint32_t kickstart_checksum(const uint8_t* block);
