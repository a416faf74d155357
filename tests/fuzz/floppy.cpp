// Fuzzes the floppy image reader: the plain layout from the size, the extended "JOV--ADF"
// header and its track table, the MFM build of every track, and the direct sector read of
// drive 0 (floppy_read_sector_df0) into emulated memory.
//
// The first byte chooses how the rest becomes the image file (df0.adf in a private
// directory, where no packed variant exists): bits 0-1: 0 the bytes as they are, 1 the
// extended magic followed by the bytes, 2 and 3 the bytes repeated to a double- or
// high-density size plus a signed difference of 512-byte steps (the second byte); bits
// 2-4 choose where the sectors are read to. Every track must build to at most the
// buffer's words, and a plain image's sectors read to chip RAM must be the file's bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chipset/floppy.h"
#include "fuzz_dir.h"
#include "fuzz_input.h"
#include "chipset/entry_points.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "tools/test_machine.h"

namespace {

constexpr size_t dd_size = 901120, hd_size = 1802240;
constexpr uint32_t chip_size = 0x80000;
// Where the sectors go: chip RAM, the end of chip RAM (the sector does not fit), ROM,
// the custom chips, unmapped space, the trap area, slow RAM's place, the top of memory.
constexpr uint32_t targets[8] = {0x1000,   chip_size - 256, 0xF80000, 0xDFF000,
                                 0x900000, 0xF00000,        0xC00000, 0xFFFFFF00};

std::string image_of(fuzz_input& in, uint8_t mode) {
    switch (mode % 4) {
    case 0: return in.rest();
    case 1: return std::string(floppy_extended_magic, 8) + in.rest();
    default: {
        const long step = int8_t(in.u8());
        const std::string pattern = in.rest();
        const size_t size = size_t(long(mode % 4 == 2 ? dd_size : hd_size) + step * 512);
        return fuzz_repeat(pattern, size);
    }
    }
}

void set_up_once() {
    static bool done = false;
    if (done) return;
    done = true;
    test_machine_config c;
    c.chip_size = chip_size;
    if (!test_machine_reset(c).ok) std::abort();
}

void start_drive0(const std::string& name) {
    for (int n = 0; n < 4; n++) {
        std::snprintf(current_settings.df[n], settings_name_size, "%s", n ? "" : name.c_str());
        std::snprintf(changed_settings.df[n], settings_name_size, "%s", n ? "" : name.c_str());
    }
    floppy_init();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    set_up_once();
    fuzz_input in(data, size);
    const uint8_t mode = in.u8();
    const std::string image = image_of(in, mode);
    static const std::string path = fuzz_dir() + "/df0.adf";
    if (!fuzz_write_file(path, reinterpret_cast<const uint8_t*>(image.data()), image.size()))
        std::abort();
    start_drive0(path);

    floppy_drive& d = floppy_drives[0];
    if (d.track_count > uint32_t(floppy_max_tracks) || d.sectors_per_track > 22) std::abort();
    for (uint32_t t = 0; t <= d.track_count && t < uint32_t(floppy_max_tracks); t++) {
        d.cylinder = int(t / 2);
        disk_side = int(t % 2);
        floppy_build_mfm(d);
        if (d.track_length <= 0 || d.track_length > mfm_buffer_words) std::abort();
    }
    disk_side = 0;

    const uint32_t target = targets[(mode >> 2) % 8];
    const bool plain = d.file && d.image_kind == 0;
    for (uint32_t t = 0; t < d.track_count + 1; t++) {
        for (uint32_t s = 0; s < d.sectors_per_track + 1; s++) {
            const int read = floppy_read_sector_df0(int(t), int(s), target);
            if (read && (t >= d.track_count || s >= d.sectors_per_track)) std::abort();
            if (read && plain && target == 0x1000) {
                const size_t at = (size_t(t) * d.sectors_per_track + s) * floppy_sector_bytes;
                uint8_t want[floppy_sector_bytes] = {};
                if (at < image.size())
                    std::memcpy(want, image.data() + at,
                                std::min<size_t>(floppy_sector_bytes, image.size() - at));
                if (std::memcmp(chipmemory + target, want, sizeof want) != 0) std::abort();
            }
        }
    }
    start_drive0("");
    std::remove(path.c_str());
    return 0;
}
