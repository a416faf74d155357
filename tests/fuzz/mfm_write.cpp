// Fuzzes the decoding of a disk write DMA's MFM words back into the sectors of the
// selected drives' images (floppy_dma_write_finish, floppy_decode_write).
//
// Input: a byte of settings (bit 0: drive 0 holds a high-density image, else a
// double-density one; bit 1: the same for drive 1; bits 4-7: the drive-select lines, low
// active), the track (a byte: cylinder * 2 + side, also past the images' last cylinder),
// the word count (two bytes), a byte choosing the words: even, the rest of the input as
// words; odd, the words of the track that a source drive builds from a patterned image
// (of the density of bit 2), with the rest of the input as edits (two bytes of position,
// two of value). Drives 0 and 1 start each run with fresh writable images of zeros.
// The words of an unedited track, written in full to a drive of its density, must put
// the source's sectors into that image's track byte for byte.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chipset/floppy.h"
#include "fuzz_dir.h"
#include "fuzz_input.h"
#include "chipset/entry_points.h"
#include "core/settings.h"
#include "tools/test_machine.h"

namespace {

constexpr size_t dd_size = 901120, hd_size = 1802240;

std::string pattern_image(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; i++) s[i] = char((i / 512 * 31 + i * 7) ^ (i >> 11));
    return s;
}

struct images {
    std::string dir, source[2], drive[2];
    std::string source_bytes[2];
};

const images& set_up_once() {
    static images im;
    static bool done = false;
    if (done) return im;
    done = true;
    test_machine_config c;
    c.chip_size = 0x80000;
    if (!test_machine_reset(c).ok) std::abort();
    im.dir = fuzz_dir();
    for (int hd = 0; hd < 2; hd++) {
        im.source_bytes[hd] = pattern_image(hd ? hd_size : dd_size);
        im.source[hd] = im.dir + (hd ? "/source_hd.adf" : "/source_dd.adf");
        const std::string& b = im.source_bytes[hd];
        if (!fuzz_write_file(im.source[hd], reinterpret_cast<const uint8_t*>(b.data()), b.size()))
            std::abort();
        im.drive[hd] = im.dir + (hd ? "/df1.adf" : "/df0.adf");
    }
    return im;
}

std::string read_back(const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

void set_drives(const std::string& df0, const std::string& df1, const std::string& df2) {
    const std::string* names[4] = {&df0, &df1, &df2, nullptr};
    for (int n = 0; n < 4; n++) {
        const char* name = names[n] ? names[n]->c_str() : "";
        std::snprintf(current_settings.df[n], settings_name_size, "%s", name);
        std::snprintf(changed_settings.df[n], settings_name_size, "%s", name);
    }
    floppy_init();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const images& im = set_up_once();
    fuzz_input in(data, size);
    const uint8_t settings = in.u8();
    const int track = in.u8();
    int count = in.u16();
    const uint8_t source = in.u8();
    const bool drive_hd[2] = {(settings & 1) != 0, (settings & 2) != 0};
    const int source_hd = (settings >> 2) & 1;

    for (int n = 0; n < 2; n++) {
        // Zeros without writing them: emptied, then extended.
        if (truncate(im.drive[n].c_str(), 0) != 0 && errno != ENOENT) std::abort();
        if (!fuzz_write_file(im.drive[n], nullptr, 0) ||
            truncate(im.drive[n].c_str(), off_t(drive_hd[n] ? hd_size : dd_size)) != 0)
            std::abort();
    }
    set_drives(im.drive[0], im.drive[1], im.source[source_hd]);

    std::memset(disk_write_buffer, 0, sizeof disk_write_buffer);
    bool unedited = false;
    int built_words = 0;
    if (source % 2 == 0) {
        for (int i = 0; i < mfm_buffer_words && !in.empty(); i++) disk_write_buffer[i] = in.u16();
    } else {
        floppy_drive& s = floppy_drives[2];
        s.cylinder = track / 2;
        disk_side = track % 2;
        floppy_build_mfm(s);
        built_words = s.track_length;
        std::memcpy(disk_write_buffer, s.mfm_buffer, sizeof(uint16_t) * size_t(built_words));
        unedited = in.empty();
        while (!in.empty()) {
            const uint16_t at = in.u16();
            disk_write_buffer[at % mfm_buffer_words] = in.u16();
        }
    }

    drive_select = settings >> 4 | 0x04;  // the source drive never takes the write
    for (int n = 0; n < 2; n++) floppy_drives[n].cylinder = track / 2;
    disk_side = track % 2;
    floppy_dma_write_finish(count);

    set_drives("", "", "");
    if (unedited && count >= built_words && track < 160) {
        for (int n = 0; n < 2; n++) {
            if ((settings >> 4) & (1 << n) || drive_hd[n] != bool(source_hd)) continue;
            const size_t track_bytes = (source_hd ? 22 : 11) * size_t(floppy_sector_bytes);
            const std::string written = read_back(im.drive[n]);
            if (written.compare(size_t(track) * track_bytes, track_bytes,
                                im.source_bytes[source_hd], size_t(track) * track_bytes,
                                track_bytes) != 0)
                std::abort();
        }
    }
    return 0;
}
