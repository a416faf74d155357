// The Kickstart ROM loader: 512 KB images, 256 KB images mirrored into both halves of
// the ROM block, and the checksum warning.
#include "core/memory/rom.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/unpack.h"
#include "core/memory/memory.h"
#include "core/settings.h"

uint32_t kickstart_checksum(const uint8_t* block) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < kickstart_size; i += 4) {
        uint32_t next = sum + do_get_mem_long(block + i);
        if (next < sum) next++;  // the carry out of bit 31 comes back in at bit 0
        sum = next;
    }
    return sum;
}

int load_rom_image_into(uint8_t* block) {
    FILE* f = unpack_fopen(rom_file_name, "rb");
    if (!f) {
        log_message("No Kickstart ROM found.\n");
        return 0;
    }
    size_t got = 0;
    while (got < kickstart_size) {
        size_t n = std::fread(block + got, 1, kickstart_size - got, f);
        if (n == 0) break;
        got += n;
    }
    if (got == kickstart_half_size) {
        std::memcpy(block + kickstart_half_size, block, kickstart_half_size);
    } else if (got != kickstart_size) {
        log_message("Error while reading Kickstart.\n");
        unpack_fclose(f);
        return 0;
    }
    unpack_fclose(f);
    if (kickstart_checksum(block) != 0xFFFFFFFF)
        log_message("Kickstart checksum incorrect. You probably have a corrupted ROM image.\n");
    return 1;
}

int load_rom_image() { return load_rom_image_into(kickmemory); }
