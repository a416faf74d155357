// Writes a floppy image (a plain 880 KB ADF) from a boot block and further files:
//
//   mkadf OUTPUT BOOT [OFFSET FILE]...
//
// BOOT (at most 1,024 bytes) goes to the image's start; when it begins with "DOS" its
// boot-block checksum (the long at byte 4) is fixed up as a Kickstart checks it. Each
// FILE is written at byte OFFSET (decimal or 0x hexadecimal). The rest is zeros.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t image_size = 80 * 2 * 11 * 512;
constexpr size_t boot_block_size = 1024;

bool read_file(const char* name, std::vector<uint8_t>& data) {
    FILE* f = std::fopen(name, "rb");
    if (!f) {
        std::fprintf(stderr, "mkadf: cannot open %s: %s\n", name, std::strerror(errno));
        return false;
    }
    data.clear();
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && data.size() <= image_size)
        data.insert(data.end(), buf, buf + n);
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) std::fprintf(stderr, "mkadf: cannot read %s\n", name);
    return !failed;
}

uint32_t get_long(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The boot block's longs summed with end-around carry, the checksum long counted as 0,
// then inverted.
void fix_boot_checksum(uint8_t* boot) {
    std::memset(boot + 4, 0, 4);
    uint32_t sum = 0;
    for (size_t i = 0; i < boot_block_size; i += 4) {
        const uint32_t v = get_long(boot + i);
        sum += v;
        if (sum < v) sum++;
    }
    sum = ~sum;
    for (int k = 0; k < 4; k++) boot[4 + k] = uint8_t(sum >> (24 - 8 * k));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: mkadf OUTPUT BOOT [OFFSET FILE]...\n");
        return 2;
    }
    std::vector<uint8_t> image(image_size, 0);
    std::vector<uint8_t> data;
    if (!read_file(argv[2], data)) return 1;
    if (data.size() > boot_block_size) {
        std::fprintf(stderr, "mkadf: %s: %zu bytes do not fit in the boot block\n", argv[2],
                     data.size());
        return 1;
    }
    std::memcpy(image.data(), data.data(), data.size());
    if (std::memcmp(image.data(), "DOS", 3) == 0) fix_boot_checksum(image.data());
    for (int i = 3; i + 1 < argc; i += 2) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long offset = std::strtoull(argv[i], &end, 0);
        if (errno || !end || *end || offset > image_size) {
            std::fprintf(stderr, "mkadf: bad offset %s\n", argv[i]);
            return 1;
        }
        if (!read_file(argv[i + 1], data)) return 1;
        if (data.size() > image_size - offset) {
            std::fprintf(stderr, "mkadf: %s does not fit at offset %s\n", argv[i + 1], argv[i]);
            return 1;
        }
        std::memcpy(image.data() + offset, data.data(), data.size());
    }
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "mkadf: cannot create %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const bool ok = std::fwrite(image.data(), 1, image.size(), out) == image.size();
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "mkadf: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
