// Fuzzes the Kickstart ROM loader: the image file is read through load_rom_image_into
// from a private directory (where no packed variant of its name exists, so no unpacker
// runs). An image of 256 KB or of at least 512 KB must be accepted and fill the whole
// block (its first 512 KB, or the 256 KB twice); any other size must be refused.
//
// The first byte chooses how the rest becomes the file, so that short inputs reach the
// accepted sizes: 0 as it is; 1 and 2 repeated to 256 KB or 512 KB; 3 the second byte
// is a signed difference from 256 KB (even) or 512 KB (odd), the rest repeated to that.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/rom.h"
#include "fuzz_dir.h"
#include "core/settings.h"

namespace {

std::vector<uint8_t> image_of(const uint8_t* data, size_t size) {
    if (size == 0) return {};
    const uint8_t* rest = data + 1;
    size_t rest_size = size - 1;
    size_t length;
    switch (data[0] % 4) {
    case 0: return std::vector<uint8_t>(rest, rest + rest_size);
    case 1: length = kickstart_half_size; break;
    case 2: length = kickstart_size; break;
    default:
        if (rest_size == 0) return {};
        length = (rest[0] % 2 ? kickstart_size : kickstart_half_size) + size_t(int8_t(rest[0]));
        rest++;
        rest_size--;
        break;
    }
    std::vector<uint8_t> image(length, 0);
    if (rest_size > 0)
        for (size_t i = 0; i < length; i++) image[i] = rest[i % rest_size];
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> block(kickstart_size);
    static const std::string path = fuzz_dir() + "/kick.rom";
    if (path.size() >= size_t(settings_name_size)) std::abort();
    std::memcpy(rom_file_name, path.c_str(), path.size() + 1);
    std::vector<uint8_t> image = image_of(data, size);
    if (!fuzz_write_file(path, image.data(), image.size())) std::abort();
    std::memset(block.data(), 0xA5, block.size());
    int loaded = load_rom_image_into(block.data());
    bool accepted_size = image.size() >= kickstart_size || image.size() == kickstart_half_size;
    if (loaded != int(accepted_size)) std::abort();
    if (loaded) {
        const uint8_t* first = image.data();
        const uint8_t* second = image.size() >= kickstart_size ? first + kickstart_half_size
                                                               : first;
        if (std::memcmp(block.data(), first, kickstart_half_size) != 0 ||
            std::memcmp(block.data() + kickstart_half_size, second, kickstart_half_size) != 0)
            std::abort();
    }
    std::remove(path.c_str());
    return 0;
}
