// Builds a 512 KB ROM image from an assembled program linked at 0xF80000: pads it
// with zeros and fixes the checksum so that the ROM loader accepts the image.
//
//   mkrom PROGRAM OUTPUT     build OUTPUT from the flat binary PROGRAM
//   mkrom --check IMAGE      exit 0 when IMAGE is 512 KB (or 256 KB) and sums right
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/rom_image.h"

namespace {

// Reads at most limit bytes; sets *too_long when the file holds more.
bool read_file(const char* name, std::vector<uint8_t>& data, size_t limit, bool* too_long) {
    FILE* f = std::fopen(name, "rb");
    if (!f) {
        std::fprintf(stderr, "mkrom: cannot open %s: %s\n", name, std::strerror(errno));
        return false;
    }
    data.assign(limit + 1, 0);
    size_t n = std::fread(data.data(), 1, limit + 1, f);
    bool err = std::ferror(f);
    std::fclose(f);
    if (err) {
        std::fprintf(stderr, "mkrom: cannot read %s\n", name);
        return false;
    }
    *too_long = n > limit;
    data.resize(n > limit ? limit : n);
    return true;
}

int check(const char* name) {
    std::vector<uint8_t> image;
    bool too_long = false;
    if (!read_file(name, image, rom_image_size, &too_long)) return 1;
    if (too_long || (image.size() != rom_image_size && image.size() != rom_image_size / 2)) {
        std::fprintf(stderr, "mkrom: %s: %zu%s bytes is no ROM image size\n", name, image.size(),
                     too_long ? " or more" : "");
        return 1;
    }
    if (image.size() == rom_image_size / 2)  // the loader mirrors a 256 KB image
        image.insert(image.end(), image.begin(), image.end());
    uint32_t sum = rom_checksum(image.data(), image.size());
    if (sum != 0xFFFFFFFF) {
        std::fprintf(stderr, "mkrom: %s: checksum %08x, should be ffffffff\n", name, sum);
        return 1;
    }
    std::printf("%s: checksum ok\n", name);
    return 0;
}

int build(const char* in, const char* out) {
    std::vector<uint8_t> image;
    bool too_long = false;
    if (!read_file(in, image, rom_checksum_offset, &too_long)) return 1;
    if (too_long) {
        std::fprintf(stderr,
                     "mkrom: %s is longer than %zu bytes and would overwrite the checksum\n", in,
                     rom_checksum_offset);
        return 1;
    }
    image.resize(rom_image_size, 0);
    rom_fix_checksum(image.data());
    FILE* f = std::fopen(out, "wb");
    if (!f) {
        std::fprintf(stderr, "mkrom: cannot create %s: %s\n", out, std::strerror(errno));
        return 1;
    }
    bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        std::fprintf(stderr, "mkrom: cannot write %s\n", out);
        std::remove(out);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return check(argv[2]);
    if (argc == 3 && argv[1][0] != '-') return build(argv[1], argv[2]);
    std::fprintf(stderr, "usage: mkrom PROGRAM OUTPUT\n       mkrom --check IMAGE\n");
    return 1;
}
