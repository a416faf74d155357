// Emulated frames per second with eight DMA sprites on every line of a 5-plane lowres
// picture at full resolution, every row redrawn (the speed-test setting): the sprite
// fetches, the entries of every line and the drawing with priorities and collisions
// (sprites 0-3 behind playfield 2 so that the playfield pixels are looked at, pairs 2/3
// and 6/7 attached). The copper sets the plane and sprite pointers each frame; the
// sprites move one pixel a frame so that their entries change. No CPU runs: the clock
// advances 4 cycles at a time, as under a CPU loop at the default speed.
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
constexpr uint32_t sprite_address = 0x18000;  // sprite n at sprite_address + n * 0x800
constexpr uint32_t plane_address = 0x20000;
constexpr int frames_per_iteration = 50;

std::vector<uint16_t> copper_list() {
    std::vector<uint16_t> w;
    for (int n = 0; n < 5; n++) {
        const uint32_t a = plane_address + uint32_t(n * 40 * 256);
        w.insert(w.end(), {uint16_t(0x0E0 + 4 * n), uint16_t(a >> 16), uint16_t(0x0E2 + 4 * n),
                           uint16_t(a)});
    }
    for (int n = 0; n < 8; n++) {
        const uint32_t a = sprite_address + uint32_t(n) * 0x800;
        w.insert(w.end(), {uint16_t(0x120 + 4 * n), uint16_t(a >> 16), uint16_t(0x122 + 4 * n),
                           uint16_t(a)});
    }
    w.insert(w.end(), {0x08E, 0x2C81, 0x090, 0x2CC1, 0x092, 0x38, 0x094, 0xD0, 0x100, 0x5200, 0x104,
                       0x0012, 0x108, 0, 0x10A, 0, 0xFFFF, 0xFFFE});
    return w;
}

// Sprite n from line 0x2C to 0x12B (the stop line's ninth bit in CTL) at x.
void sprite_list(int n, int x) {
    uint32_t a = sprite_address + uint32_t(n) * 0x800;
    const bool attach = (n & 1) && (n == 3 || n == 7);
    put_word(a, uint32_t(0x2C00 | ((x >> 1) & 0xFF)));
    put_word(a + 2, uint32_t(0x2C00 | (attach ? 0x80 : 0) | 0x02 | (x & 1)));
    a += 4;
    for (int line = 0; line < 256; line++, a += 4) {
        put_word(a, uint32_t(0xF0F0 ^ (line * 0x1111 + n * 0x0F0F)) & 0xFFFF);
        put_word(a + 2, uint32_t(0x3C3C ^ (line * 0x0101)) & 0xFFFF);
    }
    put_word(a, 0);
    put_word(a + 2, 0);
}

void BM_SpritesEightOnEveryLine(benchmark::State& state) {
    bench::prepare_machine();
    current_settings.gfx_width = 800;
    current_settings.gfx_height = 300;
    current_settings.gfx_lores = 0;
    current_settings.gfx_linedbl = 0;
    current_settings.gfx_xcenter = current_settings.gfx_ycenter = 0;
    current_settings.framerate = 1;
    current_settings.speed_test = 1;
    changed_settings = current_settings;
    headless_display_init(4);
    picture_sink = headless_picture_sink;
    chipset_reset();
    for (int i = 0; i < 5 * 40 * 256; i++)
        chipmem_bank.bput(plane_address + uint32_t(i), uint32_t(i * 7 + (i >> 9)));
    bench::load_words(list_address, copper_list());
    custom_wput(0xDFF080, list_address >> 16);
    custom_wput(0xDFF082, list_address & 0xFFFF);
    custom_wput(0xDFF096, SETCLR | DMA_MASTER | DMA_COPPER | DMA_BITPLANE | DMA_SPRITE);
    int step = 0;
    for (auto _ : state) {
        for (int f = 0; f < frames_per_iteration; f++) {
            step = (step + 1) & 63;
            for (int n = 0; n < 8; n++)
                sprite_list(n, 0x90 + n * 12 + step - (n == 2 || n == 6) * 12);
            while (beam_state.vpos == 0) events_advance(4);
            while (beam_state.vpos != 0) events_advance(4);
        }
    }
    const double frames = double(frames_per_iteration) * double(state.iterations());
    state.counters["emulated_fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    custom_wput(0xDFF096, DMA_COPPER | DMA_BITPLANE | DMA_SPRITE);
    headless_display_close();
    set_default_settings();
    changed_settings = current_settings;
    chipset_reset();
}

BENCHMARK(BM_SpritesEightOnEveryLine)->Unit(benchmark::kMillisecond);

}  // namespace
