// Host time per emulated second of sound: all four channels play by DMA at different
// periods and lengths, mixed as 16-bit stereo at 44,100 Hz into the WAV layer, 60
// emulated seconds per iteration. No CPU runs: the clock advances 4 cycles at a time, as
// under a CPU loop at the default speed, so the figure is the cost of the channel events,
// the line-end fetches, the sample output and its block writes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bench_setup.h"
#include "chipset/audio.h"
#include "chipset/chipset.h"
#include "chipset/custom.h"
#include "host/sound_wav.h"
#include "host/host.h"
#include "core/settings.h"

namespace {

constexpr uint32_t samples_address = 0x30000;
constexpr int emulated_seconds = 60;
constexpr uint32_t colour_clocks_per_second = 3541200;

void BM_FourChannelsIntoTheWavLayer(benchmark::State& state) {
    bench::prepare_machine();
    char wav[] = "/tmp/jov-audio-bench-XXXXXX";
    const int fd = mkstemp(wav);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    setenv(sound_wav_variable, wav, 1);
    settings_record& s = current_settings;
    s.sound_enable = 2;
    s.sound_stereo = 1;
    s.sound_bits = 16;
    s.sound_freq = 44100;
    s.sound_maxbuff = 8192;
    if (!sound_open() || !sound_configure()) {
        state.SkipWithError("the WAV layer could not be set up");
        unsetenv(sound_wav_variable);
        unlink(wav);
        return;
    }
    chipset_reset();  // arms the sample output
    for (uint32_t i = 0; i < 4096; i += 2)
        chipmem_bank.wput(samples_address + i, uint16_t(i * 0x0301));
    custom_wput(0xDFF09E, 0x00FF);  // no attachment
    static constexpr uint16_t periods[4] = {124, 161, 214, 428};
    static constexpr uint16_t lengths[4] = {16, 300, 1024, 2048};
    for (int n = 0; n < 4; n++) {
        const uint32_t base = 0xDFF0A0 + 0x10 * uint32_t(n);
        custom_wput(base + 0, samples_address >> 16);
        custom_wput(base + 2, uint16_t(samples_address + 0x100 * uint32_t(n)));
        custom_wput(base + 4, lengths[n]);
        custom_wput(base + 6, periods[n]);
        custom_wput(base + 8, uint16_t(16 + 12 * n));
    }
    custom_wput(0xDFF096, SETCLR | DMA_MASTER | 0x000F);
    const uint64_t cycles = uint64_t(emulated_seconds) * colour_clocks_per_second;
    for (auto _ : state) {
        for (uint64_t c = 0; c < cycles; c += 4) events_advance(4);
        benchmark::DoNotOptimize(sound_output.fill_pointer);
    }
    state.counters["host_s_per_emulated_s"] = benchmark::Counter(
        double(emulated_seconds) * double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    custom_wput(0xDFF096, 0x000F);
    sound_close();
    unsetenv(sound_wav_variable);
    unlink(wav);
    s.sound_enable = 0;
    chipset_reset();
}
BENCHMARK(BM_FourChannelsIntoTheWavLayer)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
