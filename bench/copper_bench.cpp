// Emulated frames per second with a busy copper: a list that waits for the start of each
// of the lines 0 to 255 and then writes 50 colour registers, 1,000 frames per iteration.
// No CPU runs: the clock advances 4 cycles at a time, as under a CPU loop at the default
// speed, so the figure is the cost of the copper, the line ends and the frame ends.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_setup.h"
#include "chipset/chipset.h"
#include "chipset/copper.h"
#include "chipset/custom.h"

namespace {

constexpr uint32_t list_address = 0x20000;
constexpr int moves_per_line = 50;
constexpr int frames_per_iteration = 1000;

std::vector<uint16_t> colour_list() {
    std::vector<uint16_t> words;
    for (int line = 0; line < 256; line++) {
        words.push_back(uint16_t((line << 8) | 0x01));  // WAIT line, column 0
        words.push_back(0xFFFE);
        for (int i = 0; i < moves_per_line; i++) {
            words.push_back(uint16_t(0x180 + 2 * (i % 32)));  // MOVE COLORnn
            words.push_back(uint16_t((line * 16 + i) & 0xFFF));
        }
    }
    words.push_back(0xFFFF);
    words.push_back(0xFFFE);
    return words;
}

void BM_CopperColourMoves(benchmark::State& state) {
    bench::prepare_machine();
    chipset_reset();
    bench::load_words(list_address, colour_list());
    custom_wput(0xDFF080, list_address >> 16);
    custom_wput(0xDFF082, list_address & 0xFFFF);
    custom_wput(0xDFF096, SETCLR | DMA_MASTER | DMA_COPPER);
    const uint32_t cycles = uint32_t(frames_per_iteration) * cycles_per_line * lines_short_frame;
    for (auto _ : state) {
        for (uint32_t c = 0; c < cycles; c += 4) events_advance(4);
        benchmark::DoNotOptimize(chipset_registers.color[0]);
    }
    state.counters["emulated_fps"] = benchmark::Counter(
        double(frames_per_iteration) * double(state.iterations()), benchmark::Counter::kIsRate);
    custom_wput(0xDFF096, DMA_COPPER);
}
BENCHMARK(BM_CopperColourMoves)->Unit(benchmark::kMillisecond);

}  // namespace
