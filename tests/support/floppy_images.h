// Floppy image fixtures made in the tests: plain ADF images with distinct bytes in every
// sector, extended "JOV--ADF" images from a list of tracks, and the drive set-up that
// the floppy tests share.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chipset/floppy.h"
#include "chipset/entry_points.h"
#include "core/settings.h"

namespace floppy_fixture {

// A plain image of size bytes: byte i of the image is a mix of its sector number and
// its place, so that a sector written to the wrong place shows.
inline std::string plain_image(size_t size, uint32_t seed = 1) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; i++) {
        const uint32_t sector = uint32_t(i / 512), at = uint32_t(i % 512);
        uint32_t x = (sector + 1) * 2654435761u ^ (at * 40503u) ^ seed * 0x9E3779B9u;
        x ^= x >> 13;
        s[i] = char(x * 0x5bd1e995u >> 24);
    }
    return s;
}

constexpr size_t dd_size = 901120;   // 160 tracks of 11 sectors
constexpr size_t hd_size = 1802240;  // 160 tracks of 22 sectors

struct extended_track {
    uint16_t sync;
    uint16_t length;
    std::string data;  // written as given (may be shorter or longer than length)
};

// An extended image: magic, 160 entries (the tracks given, then empty entries), the data.
inline std::string extended_image(const std::vector<extended_track>& tracks) {
    std::string s = "JOV--ADF";
    for (int i = 0; i < 160; i++) {
        const uint16_t sync = i < int(tracks.size()) ? tracks[size_t(i)].sync : 0;
        const uint16_t len = i < int(tracks.size()) ? tracks[size_t(i)].length : 0;
        s += char(sync >> 8);
        s += char(sync);
        s += char(len >> 8);
        s += char(len);
    }
    for (const extended_track& t : tracks) s += t.data;
    return s;
}

// Puts the drives back to their power-on state with the given images (empty names leave
// a drive empty).
inline void start_drives(const std::string& df0, const std::string& df1 = "",
                         const std::string& df2 = "", const std::string& df3 = "") {
    const std::string* names[4] = {&df0, &df1, &df2, &df3};
    for (int n = 0; n < 4; n++) {
        std::snprintf(current_settings.df[n], settings_name_size, "%s", names[n]->c_str());
        std::snprintf(changed_settings.df[n], settings_name_size, "%s", names[n]->c_str());
    }
    floppy_init();
}

// Puts the head of drive d on a track (cylinder * 2 + side) without stepping.
inline void place_head(int d, int track) {
    floppy_drives[d].cylinder = track / 2;
    disk_side = track % 2;
}

// The MFM words of a track of drive d, as built.
inline std::vector<uint16_t> track_words(int d, int track) {
    place_head(d, track);
    floppy_build_mfm(floppy_drives[d]);
    const floppy_drive& f = floppy_drives[d];
    return std::vector<uint16_t>(f.mfm_buffer, f.mfm_buffer + f.track_length);
}

}  // namespace floppy_fixture
