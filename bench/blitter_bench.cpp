// Blitter throughput: a 5-plane 320 by 256 screen copy (A to D, 20 words by 1280 rows)
// through the generic word loop, through a generated function's word path and its
// 32-bit fast path, and with a shift; and line pixels per second. Each copy reports
// words a second and "memcpy_x", its time per copy over the host's memcpy of the same
// 51,200 bytes, measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_setup.h"
#include "chipset/blitter.h"
#include "chipset/custom.h"
#include "core/events.h"
#include "core/settings.h"

namespace {

constexpr uint32_t R = 0xDFF000;
constexpr uint32_t source = 0x20000, dest = 0x40000;
constexpr int width_words = 20, planes = 5, rows = 256 * planes;
constexpr size_t screen_bytes = size_t(width_words) * 2 * rows;

// Seconds per memcpy of one screen, the best of many.
double memcpy_seconds() {
    static double best = 0;
    if (best > 0) return best;
    std::vector<uint8_t> from(screen_bytes, 0x5A), to(screen_bytes);
    best = 1e9;
    for (int round = 0; round < 200; round++) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; i++) {
            std::memcpy(to.data(), from.data(), screen_bytes);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count() / 10);
    }
    return best;
}

void blit_now() {
    blit_event();  // performs the blit armed by the size write at once
}

void screen_copy(benchmark::State& state, uint16_t con0, uint16_t con1, bool option_32) {
    bench::prepare_machine();
    current_settings.immediate_blits = 0;
    current_settings.blits_32bit = option_32;
    custom_wput(R + 0x096, 0x7FFF);
    custom_wput(R + 0x096, SETCLR | DMA_MASTER | DMA_BLITTER);
    for (uint32_t i = 0; i < screen_bytes; i += 2) put_word(source + i, uint16_t(i * 37));
    const double copy_ref = memcpy_seconds();
    for (auto _ : state) {
        custom_wput(R + 0x040, con0);
        custom_wput(R + 0x042, con1);
        custom_wput(R + 0x044, 0xFFFF);
        custom_wput(R + 0x046, 0xFFFF);
        custom_wput(R + 0x070, 0xFFFF);  // BLTCDAT for minterm 0xF5 (A OR NOT C)
        custom_wput(R + 0x064, 0);
        custom_wput(R + 0x066, 0);
        custom_wput(R + 0x050, source >> 16);
        custom_wput(R + 0x052, source & 0xFFFF);
        custom_wput(R + 0x054, dest >> 16);
        custom_wput(R + 0x056, dest & 0xFFFF);
        custom_wput(R + 0x05C, rows);
        custom_wput(R + 0x05E, width_words);
        blit_now();
    }
    const bool shifted = con0 >> 12;
    if (!shifted && get_word(dest + screen_bytes - 2) != uint16_t((screen_bytes - 2) * 37))
        state.SkipWithError("the copy is wrong");
    current_settings.blits_32bit = 0;
    const double words = double(state.iterations()) * width_words * rows;
    state.counters["words/s"] = benchmark::Counter(words, benchmark::Counter::kIsRate);
    state.counters["memcpy_x"] = benchmark::Counter(copy_ref * double(state.iterations()),
                                                    benchmark::Counter::kIsRate |
                                                        benchmark::Counter::kInvert);
}

void BM_BlitterCopyGenericLoop(benchmark::State& state) { screen_copy(state, 0x09F5, 0, false); }
void BM_BlitterCopyFunctionWordPath(benchmark::State& state) {
    screen_copy(state, 0x09F0, 0, false);
}
void BM_BlitterCopyFunctionFastPath(benchmark::State& state) {
    screen_copy(state, 0x09F0, 0, true);
}
void BM_BlitterCopyShiftedWordPath(benchmark::State& state) { screen_copy(state, 0x39F0, 0, true); }
BENCHMARK(BM_BlitterCopyGenericLoop);
BENCHMARK(BM_BlitterCopyFunctionWordPath);
BENCHMARK(BM_BlitterCopyFunctionFastPath);
BENCHMARK(BM_BlitterCopyShiftedWordPath);

// One piece of the longest blit (BLTSIZV 0, BLTSIZH 0: 32768 rows of 2048 words) through
// the generic loop with all four channels, rows overlapping through negative modulos: the
// host time one blitter event can cost. Reports words a second and the time a piece.
void BM_BlitterLongBlitPiece(benchmark::State& state) {
    bench::prepare_machine();
    current_settings.immediate_blits = 1;
    custom_wput(R + 0x096, 0x7FFF);
    custom_wput(R + 0x096, SETCLR | DMA_MASTER | DMA_BLITTER);
    auto start_blit = [] {
        custom_wput(R + 0x040, 0x3FF5);  // ABCD, A shift 3, minterm 0xF5: the generic loop
        custom_wput(R + 0x042, 0x1000);
        for (uint32_t mod = 0x060; mod <= 0x066; mod += 2) custom_wput(R + mod, 0xF002);
        for (uint32_t pth = 0x048; pth <= 0x054; pth += 4) {
            custom_wput(R + pth, 0);
            custom_wput(R + pth + 2, 0x10000 + (pth - 0x048) * 0x2000);
        }
        custom_wput(R + 0x05C, 0);
        custom_wput(R + 0x05E, 0);
    };
    start_blit();
    double words = 0;
    for (auto _ : state) {
        if (!blit_busy) start_blit();
        blit_event();
        words += 65536;
    }
    current_settings.immediate_blits = 0;
    blitter_reset();
    state.counters["words/s"] = benchmark::Counter(words, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BlitterLongBlitPiece);

// 256 lines from the centre of a 320 by 256 plane to points around its border.
void BM_BlitterLinePixels(benchmark::State& state) {
    bench::prepare_machine();
    current_settings.immediate_blits = 0;
    custom_wput(R + 0x096, 0x7FFF);
    custom_wput(R + 0x096, SETCLR | DMA_MASTER | DMA_BLITTER);
    constexpr uint32_t plane = 0x60000;
    constexpr int stride = 40, cx = 160, cy = 128;
    double pixels = 0;
    for (auto _ : state) {
        for (int i = 0; i < 256; i++) {
            const int x2 = i < 128 ? (i * 319) / 127 : 319 - ((i - 128) * 319) / 127;
            const int y2 = i < 128 ? 0 : 255;
            const int dx = std::abs(x2 - cx), dy = std::abs(y2 - cy);
            const bool sud = dx >= dy;
            const int dmax = sud ? dx : dy, dmin = sud ? dy : dx;
            const bool aul = sud ? x2 < cx : y2 < cy, sul = sud ? y2 < cy : x2 < cx;
            const int e = 4 * dmin - 2 * dmax;
            const uint32_t at = plane + uint32_t(cy * stride + (cx >> 4) * 2);
            custom_wput(R + 0x040, uint32_t((cx & 15) << 12 | 0x0B4A));
            custom_wput(R + 0x042, uint32_t((e < 0) << 6 | sud << 4 | sul << 3 | aul << 2 | 1));
            custom_wput(R + 0x074, 0x8000);
            custom_wput(R + 0x072, 0xFFFF);
            custom_wput(R + 0x064, uint32_t(4 * (dmin - dmax)) & 0xFFFF);
            custom_wput(R + 0x062, uint32_t(4 * dmin));
            custom_wput(R + 0x060, stride);
            custom_wput(R + 0x066, stride);
            custom_wput(R + 0x050, uint32_t(e) >> 16);
            custom_wput(R + 0x052, uint32_t(e) & 0xFFFF);
            custom_wput(R + 0x048, at >> 16);
            custom_wput(R + 0x04A, at & 0xFFFF);
            custom_wput(R + 0x054, at >> 16);
            custom_wput(R + 0x056, at & 0xFFFF);
            custom_wput(R + 0x058, uint32_t((dmax + 1) << 6 | 2));
            blit_now();
            pixels += dmax + 1;
        }
    }
    state.counters["pixels/s"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BlitterLinePixels);

}  // namespace
