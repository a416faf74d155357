// A binary 24-bit PPM picture as machine-run writes it, read back for comparison.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct ppm_picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // The pixel at x, y as 0xRRGGBB.
    uint32_t at(int x, int y) const {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
    }
};

inline bool read_ppm(const std::string& path, ppm_picture& p) {
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(f >> magic >> p.width >> p.height >> maxval) || magic != "P6" || maxval != 255)
        return false;
    f.get();
    p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
    return bool(f.read(reinterpret_cast<char*>(p.rgb.data()), std::streamsize(p.rgb.size())));
}
