// The register loop of cpu_bench.cpp run the way m68k-run runs a program: through the
// harness, which counts from the emulated clock and ends at STOP #$2700. The harness
// adds nothing per instruction, so its emulated_ips match BM_ChipsetRegisterLoop's,
// the same loop run by m68k_run alone on a machine whose chipset runs its lines and
// frames (the CPU benchmarks run without line ends). The machine's set-up is not timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_setup.h"
#include "chipset/entry_points.h"
#include "tools/harness.h"

namespace {

// 16 x 65536 passes of MOVEQ #5,D1; ADD.L D1,D0; EOR.L D0,D2; DBRA D7, then the end.
std::vector<uint8_t> register_loop(const std::vector<uint8_t>& end) {
    std::vector<uint8_t> program = {
        0x70, 0x00,              // moveq #0,d0
        0x74, 0x00,              // moveq #0,d2
        0x7C, 0x0F,              // moveq #15,d6
        0x3E, 0x3C, 0xFF, 0xFF,  // outer: move.w #$ffff,d7
        0x72, 0x05,              // loop: moveq #5,d1
        0xD0, 0x81,              // add.l d1,d0
        0xB5, 0x80,              // eor.l d0,d2
        0x51, 0xCF, 0xFF, 0xF8,  // dbra d7,loop
        0x51, 0xCE, 0xFF, 0xF0,  // dbra d6,outer
    };
    for (uint8_t b : end) program.push_back(b);
    return program;
}
constexpr double register_loop_instructions = 3 + 16 * (1 + 65536.0 * 4 + 1) + 1;

void BM_ChipsetRegisterLoop(benchmark::State& state) {
    const std::vector<uint8_t> program = register_loop({
        0x33, 0xC0, 0x00, 0xEF, 0x00, 0x00,  // move.w d0,$ef0000: the stop write
    });
    bench::prepare_machine();
    for (auto _ : state) {
        state.PauseTiming();
        chipset_reset();  // the line-end slot armed, the clock at 0
        for (size_t i = 0; i < program.size(); i++) put_byte(0x1000 + uint32_t(i), program[i]);
        state.ResumeTiming();
        bench::run_from(0x1000);
    }
    bench::machine_table = -1;
    state.counters["instructions"] = register_loop_instructions;
    state.counters["emulated_ips"] = benchmark::Counter(
        register_loop_instructions * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChipsetRegisterLoop)->Unit(benchmark::kMillisecond);

void BM_HarnessRegisterLoop(benchmark::State& state) {
    const std::vector<uint8_t> program = register_loop({0x4E, 0x72, 0x27, 0x00});  // stop #$2700
    const double instructions = register_loop_instructions;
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
    bench::machine_table = -1;
    state.counters["instructions"] = instructions;
    state.counters["emulated_ips"] = benchmark::Counter(instructions * double(state.iterations()),
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HarnessRegisterLoop)->Unit(benchmark::kMillisecond);

}  // namespace
