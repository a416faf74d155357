// The register loop of cpu_bench.cpp run the way m68k-run runs a program: through the
// harness, which counts from the emulated clock and ends at STOP #$2700. Its
// emulated_ips should match BM_RegisterLoop's (the harness adds nothing per
// instruction). The machine's set-up is not timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_setup.h"
#include "tools/harness.h"

namespace {

void BM_HarnessRegisterLoop(benchmark::State& state) {
    // 16 x 65536 passes of MOVEQ #5,D1; ADD.L D1,D0; EOR.L D0,D2; DBRA D7
    const std::vector<uint8_t> program = {
        0x70, 0x00,              // moveq #0,d0
        0x74, 0x00,              // moveq #0,d2
        0x7C, 0x0F,              // moveq #15,d6
        0x3E, 0x3C, 0xFF, 0xFF,  // outer: move.w #$ffff,d7
        0x72, 0x05,              // loop: moveq #5,d1
        0xD0, 0x81,              // add.l d1,d0
        0xB5, 0x80,              // eor.l d0,d2
        0x51, 0xCF, 0xFF, 0xF8,  // dbra d7,loop
        0x51, 0xCE, 0xFF, 0xF0,  // dbra d6,outer
        0x4E, 0x72, 0x27, 0x00,  // stop #$2700
    };
    const double instructions = 3 + 16 * (1 + 65536.0 * 4 + 1) + 1;
    harness_config config;
    std::string error;
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = harness_setup_bytes(config, program.data(), program.size(), error);
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError(error.c_str());
            break;
        }
        const harness_outcome out = harness_run();
        if (out.end != harness_end::stopped || double(out.instructions) != instructions) {
            state.SkipWithError("the loop did not run to its STOP");
            break;
        }
    }
    // The CPU benchmarks set their own machine up again after this one.
    bench::machine_ready = false;
    state.counters["instructions"] = instructions;
    state.counters["emulated_ips"] = benchmark::Counter(instructions * double(state.iterations()),
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HarnessRegisterLoop)->Unit(benchmark::kMillisecond);

}  // namespace
