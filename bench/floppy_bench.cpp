// Time per track of building the MFM words of all 160 tracks of an 880 KB image from the
// file and decoding them back into a second image, as a write DMA of a whole track does.
// The images live in a private temporary directory, removed at the end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chipset/floppy.h"
#include "chipset/entry_points.h"
#include "core/settings.h"

namespace {

std::string make_image(const std::string& path, uint32_t seed) {
    std::vector<char> bytes(901120);
    uint32_t x = seed;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

void insert(int drive, const std::string& name) {
    std::snprintf(current_settings.df[drive], settings_name_size, "%s", name.c_str());
    std::snprintf(changed_settings.df[drive], settings_name_size, "%s", name.c_str());
}

void FloppyTrackBuildAndDecode(benchmark::State& state) {
    const char* base = std::getenv("TMPDIR");
    std::string dir = std::string(base && *base ? base : "/tmp") + "/jov-bench-XXXXXX";
    if (!mkdtemp(dir.data())) {
        state.SkipWithError("no temporary directory");
        return;
    }
    set_default_settings();
    changed_settings = current_settings;
    insert(0, make_image(dir + "/a.adf", 1));
    insert(1, make_image(dir + "/b.adf", 2));
    insert(2, "");
    insert(3, "");
    floppy_init();
    floppy_drive& a = floppy_drives[0];
    floppy_drive& b = floppy_drives[1];
    for (auto _ : state) {
        for (int t = 0; t < 160; t++) {
            a.cylinder = b.cylinder = t / 2;
            disk_side = t % 2;
            a.buffered_side = 2;  // built afresh from the file every time
            floppy_build_mfm(a);
            floppy_decode_write(b, a.mfm_buffer, a.track_length);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 160);
    state.counters["us_per_track"] = benchmark::Counter(
        double(state.iterations()) * 160, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
    insert(0, "");
    insert(1, "");
    floppy_init();
    unlink((dir + "/a.adf").c_str());
    unlink((dir + "/b.adf").c_str());
    rmdir(dir.c_str());
}
BENCHMARK(FloppyTrackBuildAndDecode)->Unit(benchmark::kMillisecond);

}  // namespace
