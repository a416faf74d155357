// The Kickstart ROM loader: 512 KB images, 256 KB images mirrored into both halves of
// the ROM block, and the checksum warning.
#include "core/memory/rom.h"

#include <sys/stat.h>

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/file_words.h"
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

// Names the image that cannot be opened, and why.
static void report_open_failure(const char* name, int open_errno) {
    struct stat st;
    const char* why = std::strerror(open_errno ? open_errno : EIO);
    if (stat(name, &st) != 0) why = std::strerror(errno);
    // No error number for a file that is there: the opener refused it and has said why.
    else if (!open_errno && S_ISREG(st.st_mode)) return;
    else if (S_ISDIR(st.st_mode)) why = "it is a directory";
    else if (!S_ISREG(st.st_mode)) why = "it is not a regular file";
    log_printf("Kickstart image %s cannot be opened: %s\n", name, why);
}

// Names the image that was opened but holds no Kickstart: its size, or why it could not
// be read to the end.
static void report_unusable_image(const char* name, FILE* f, size_t got) {
    std::string why;
    if (std::ferror(f))
        why = std::string("it cannot be read: ") + std::strerror(errno ? errno : EIO);
    else
        why = file_size_words(got) + "; a Kickstart image has " +
              byte_count_words(kickstart_half_size) + " or " + byte_count_words(kickstart_size) +
              " bytes";
    log_message(
        ("Kickstart image " + std::string(name) + " cannot be used: " + why + "\n").c_str());
}

int load_rom_image_into(uint8_t* block) {
    // A packed ROM unpacks to at most the ROM block: a larger one is stopped and refused.
    errno = 0;
    FILE* f = unpack_fopen_limited(rom_file_name, "rb", kickstart_size);
    if (!f) {
        if (rom_file_name[0]) report_open_failure(rom_file_name, errno);
        log_message("No Kickstart ROM found.\n");
        return 0;
    }
    size_t got = 0;
    errno = 0;
    while (got < kickstart_size) {
        size_t n = std::fread(block + got, 1, kickstart_size - got, f);
        if (n == 0) break;
        got += n;
    }
    if (got == kickstart_half_size) {
        std::memcpy(block + kickstart_half_size, block, kickstart_half_size);
    } else if (got != kickstart_size) {
        report_unusable_image(rom_file_name, f, got);
        unpack_fclose(f);
        return 0;
    }
    unpack_fclose(f);
    if (kickstart_checksum(block) != 0xFFFFFFFF)
        log_message("Kickstart checksum incorrect. You probably have a corrupted ROM image.\n");
    return 1;
}

int load_rom_image() { return load_rom_image_into(kickmemory); }
