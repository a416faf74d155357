// Graphics-card drawing throughput: the fill (call 17) and the rectangle copy (call 25) at
// 1, 2 and 4 bytes a pixel, on 1024 x 768 and 16 x 16 rectangles, into a frame that is shown
// (every rectangle also goes into the card image) or not. Each reports pixels a second and
// "host_rate", the fraction of the host's memset (fill) or memmove (copy) of the same bytes,
// measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "chipset/chipset.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "rtg/rtg.h"
#include "core/settings.h"
#include "tools/test_machine.h"

namespace {

constexpr uint32_t base = 0x40000000, size = 0x800000, ri = 0x1000;

void prepare(bool shown, int bpp) {
    static bool ready = false;
    if (!ready) {
        test_machine_config config;
        config.cpu_level = 2;
        config.address_space_24 = false;
        test_machine_reset(config);
        gfxmem_size = size;
        gfxcard_memory = allocate_memory_block(size);
        register_host_block(gfxcard_memory, size);
        gfxcard_mask = size - 1;
        gfxcard_base = base;
        map_memory_banks(&gfxcard_bank, int(base >> 16), int(size >> 16));
        ready = true;
    }
    static const int bits[5] = {0, 8, 16, 24, 32};
    headless_card_screen = {1024, 768, bits[bpp], bits[bpp] == 16 ? 16 : bits[bpp]};
    picasso_forget_modes();
    rtg_screen_shown = rtg_screen_requested = 0;
    picasso_display_switch(0);
    std::FILE* saved = stdout;
    stdout = std::fopen("/dev/null", "w");
    picasso_reset();
    const uint32_t format = bpp == 1 ? 1 : bpp == 2 ? 5 : 9;
    const uint32_t mode = 0x3000;
    put_word(mode + 18, 1024);
    put_word(mode + 20, 768);
    put_byte(mode + 22, uint32_t(bpp) * 8);
    m68k_areg(1) = mode;
    SetGC();
    m68k_areg(1) = base;
    m68k_dreg(0) = 1024;
    m68k_dreg(7) = format;
    SetPanning();
    if (shown) {
        rtg_screen_shown = rtg_screen_requested = 1;
        picasso_display_switch(1);
        picasso_show_screen(1);
    }
    std::fclose(stdout);
    stdout = saved;
    put_long(ri, base);
    put_word(ri + 4, 1024 * uint32_t(bpp));
    put_long(ri + 8, format);
}

// Seconds of the host's memset or memmove of `rows` rows of `row` bytes, best of several.
double host_seconds(bool copy, size_t row, size_t rows, size_t pitch) {
    std::vector<uint8_t> buf(pitch * (rows + 2) + row);
    double best = 1e9;
    for (int k = 0; k < 20; k++) {
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t y = 0; y < rows; y++) {
            uint8_t* d = buf.data() + (y + 1) * pitch;
            if (copy) std::memmove(d, d - pitch + 4, row);
            else std::memset(d, int(k), row);
        }
        benchmark::DoNotOptimize(buf.data());
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, s);
    }
    return best;
}

// Arguments: 0 fill / 1 copy, bytes a pixel, 1 for 1024 x 768 / 0 for 16 x 16, shown.
void BM_CardDraw(benchmark::State& state) {
    const bool copy = state.range(0) != 0;
    const int bpp = int(state.range(1));
    const bool large = state.range(2) != 0;
    const bool shown = state.range(3) != 0;
    prepare(shown, bpp);
    const uint32_t w = large ? 1024 : 16, h = large ? 767 : 16;
    const uint32_t format = bpp == 1 ? 1 : bpp == 2 ? 5 : 9;
    uint32_t pen = 0;
    for (auto _ : state) {
        m68k_areg(1) = ri;
        if (copy) {
            m68k_dreg(0) = 1;
            m68k_dreg(1) = 1;
            m68k_dreg(2) = 0;
            m68k_dreg(3) = 0;
            m68k_dreg(4) = w - (large ? 1 : 0);
            m68k_dreg(5) = h;
            m68k_dreg(6) = 0xFF;
            benchmark::DoNotOptimize(picasso_blit_rect());
        } else {
            m68k_dreg(0) = 0;
            m68k_dreg(1) = 0;
            m68k_dreg(2) = w;
            m68k_dreg(3) = h;
            m68k_dreg(4) = pen++;
            m68k_dreg(5) = 0xFF;
            m68k_dreg(7) = format;
            benchmark::DoNotOptimize(picasso_fill_rect());
        }
        picasso_clear_row_marks();
    }
    const double pixels = double(w) * h;
    state.counters["pixels"] = benchmark::Counter(pixels,
                                                  benchmark::Counter::kIsIterationInvariantRate);
    const double host = host_seconds(copy, size_t(w) * size_t(bpp), h, 1024 * size_t(bpp));
    state.counters["host_pixels"] = pixels / host;
    state.counters["host_rate"] = benchmark::Counter(host,
                                                     benchmark::Counter::kIsIterationInvariantRate);
    rtg_screen_shown = rtg_screen_requested = 0;
    picasso_display_switch(0);
}

void card_args(benchmark::internal::Benchmark* b) {
    for (int copy : {0, 1})
        for (int bpp : {1, 2, 4})
            for (int large : {1, 0})
                for (int shown : {0, 1}) b->Args({copy, bpp, large, shown});
}
BENCHMARK(BM_CardDraw)->Apply(card_args)->ArgNames({"copy", "bpp", "large", "shown"});

}  // namespace
