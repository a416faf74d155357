// Emulated frames per second of the display, drawing every frame into the headless
// picture: (a) a static 5-plane lowres picture, (b) a 640x512 hires interlaced 4-plane
// picture with line doubling that scrolls every frame (pictures_per_s: one picture per
// two fields), (c) a HAM6 picture that changes every frame, (d) a BPLCON1 change on
// every line. The copper sets the plane pointers each frame; between frames the bench
// changes the list's pointers where the picture moves. No CPU runs: the clock advances
// 4 cycles at a time, as under a CPU loop at the default speed.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_setup.h"
#include "chipset/chipset.h"
#include "chipset/custom.h"
#include "chipset/display.h"
#include "host/host.h"
#include "core/settings.h"

namespace {

constexpr uint32_t list_address = 0x10000;
constexpr uint32_t plane_address = 0x20000;
constexpr int frames_per_iteration = 100;

struct display_case {
    int width, height;
    bool lores, doubled;
    uint16_t bplcon0, ddfstrt, ddfstop;
    int planes;
    int plane_bytes;        // bytes a plane, the whole bitmap
    int16_t modulo;         // both modulos
    int scroll_bytes;       // the pointers move by this much every frame (0: static)
    bool bplcon1_per_line;  // a BPLCON1 write inside the fetch of every line
};

// The copper list: pointers (the bench rewrites their words), the display registers, and
// optionally a WAIT and a BPLCON1 MOVE for every line of the window.
std::vector<uint16_t> copper_list(const display_case& c, uint32_t offset) {
    std::vector<uint16_t> w;
    for (int n = 0; n < c.planes; n++) {
        const uint32_t a = plane_address + uint32_t(n * c.plane_bytes) + offset;
        w.insert(w.end(), {uint16_t(0x0E0 + 4 * n), uint16_t(a >> 16), uint16_t(0x0E2 + 4 * n),
                           uint16_t(a)});
    }
    w.insert(w.end(), {0x08E, 0x2C81, 0x090, 0x2CC1, 0x092, c.ddfstrt, 0x094, c.ddfstop, 0x100,
                       c.bplcon0, 0x108, uint16_t(c.modulo), 0x10A, uint16_t(c.modulo)});
    for (int i = 0; i < 32; i++) w.insert(w.end(), {uint16_t(0x180 + 2 * i), uint16_t(i * 0x83)});
    if (c.bplcon1_per_line)
        for (int line = 0x2C; line < 0x12C; line++) {
            // Lines from 256 on wait in the low byte after the wrap of the 8-bit position.
            w.insert(w.end(), {uint16_t((line & 0xFF) << 8 | 0x61), 0xFFFE, 0x102,
                               uint16_t((line & 7) * 0x11)});
            if (line == 0xFF) w.insert(w.end(), {0xFFDF, 0xFFFE});
        }
    w.insert(w.end(), {0xFFFF, 0xFFFE});
    return w;
}

void run_case(benchmark::State& state, const display_case& c, bool pictures) {
    bench::prepare_machine();
    current_settings.gfx_width = c.width;
    current_settings.gfx_height = c.height;
    current_settings.gfx_lores = c.lores;
    current_settings.gfx_linedbl = c.doubled;
    current_settings.gfx_xcenter = current_settings.gfx_ycenter = 0;
    current_settings.framerate = 1;
    changed_settings = current_settings;
    headless_display_init(4);
    picture_sink = headless_picture_sink;
    chipset_reset();
    for (int i = 0; i < c.planes * c.plane_bytes + 0x10000; i++)
        chipmem_bank.bput(plane_address + uint32_t(i), uint32_t(i * 7 + (i >> 9)));
    bench::load_words(list_address, copper_list(c, 0));
    custom_wput(0xDFF080, list_address >> 16);
    custom_wput(0xDFF082, list_address & 0xFFFF);
    custom_wput(0xDFF096, SETCLR | DMA_MASTER | DMA_COPPER | DMA_BITPLANE);
    uint32_t offset = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        for (int f = 0; f < frames_per_iteration; f++) {
            headless_output.rows_put = 0;
            while (beam_state.vpos == 0) events_advance(4);
            while (beam_state.vpos != 0) events_advance(4);
            rows += headless_output.rows_put;
            if (c.scroll_bytes) {
                offset = (offset + uint32_t(c.scroll_bytes)) & 0xFFFF;
                for (int n = 0; n < c.planes; n++) {
                    const uint32_t a = plane_address + uint32_t(n * c.plane_bytes) + offset;
                    put_word(list_address + uint32_t(n * 8 + 2), a >> 16);
                    put_word(list_address + uint32_t(n * 8 + 6), a & 0xFFFF);
                }
            }
        }
    }
    const double frames = double(frames_per_iteration) * double(state.iterations());
    state.counters["emulated_fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    if (pictures)
        state.counters["pictures_per_s"] = benchmark::Counter(frames / 2,
                                                              benchmark::Counter::kIsRate);
    state.counters["rows_per_frame"] = double(rows) / frames;
    custom_wput(0xDFF096, DMA_COPPER | DMA_BITPLANE);
    headless_display_close();
    set_default_settings();
    changed_settings = current_settings;
    chipset_reset();
}

void BM_DisplayStaticFivePlanes(benchmark::State& state) {
    run_case(state, {800, 300, false, false, 0x5200, 0x38, 0xD0, 5, 40 * 256, 0, 0, false}, false);
}
void BM_DisplayHiresLaceDoubledScrolling(benchmark::State& state) {
    // Every field shows the other half of the lines: modulo one line, the pointers one
    // line further in the long field. The picture moves two lines every frame.
    run_case(state,
             {640, 512, false, true, 0xC204, 0x3C, 0xD4, 4, 80 * 512 + 0x4000, 80, 160, false},
             true);
}
void BM_DisplayHamChanging(benchmark::State& state) {
    run_case(state,
             {800, 300, false, false, 0x6A00, 0x38, 0xD0, 6, 40 * 256 + 0x1000, 0, 40, false},
             false);
}
void BM_DisplayBplcon1EveryLine(benchmark::State& state) {
    run_case(state, {800, 300, false, false, 0x5200, 0x38, 0xD0, 5, 40 * 256, 0, 0, true}, false);
}

BENCHMARK(BM_DisplayStaticFivePlanes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayHiresLaceDoubledScrolling)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayHamChanging)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayBplcon1EveryLine)->Unit(benchmark::kMillisecond);

}  // namespace
