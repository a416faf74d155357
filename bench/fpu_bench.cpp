// Emulated instructions per second of a floating-point loop on the 68020-with-FPU
// table: 65536 passes of FMOVE.L D7,FP1; FMUL.X FP2,FP1; FADD.X FP1,FP0;
// FCMP.X FP3,FP0; FBGT (to the next instruction); DBRA D7. The program ends with a
// word write to the stop bank (bench_setup.h). The table is switched to the FPU
// model for the run and back to the 68000 model the other benchmarks use.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_setup.h"
#include "cpu/dispatch.h"
#include "core/settings.h"

namespace {

constexpr uint32_t program_address = 0x1000;

void use_cpu_level(int level) {
    current_settings.cpu_level = level;
    changed_settings.cpu_level = level;
    build_cpu_function_table();
}

void BM_FpuLoop(benchmark::State& state) {
    bench::prepare_machine();
    const std::vector<uint16_t> program = {
        0x7200,                          // moveq #0,d1
        0xf201, 0x4000,                  // fmove.l d1,fp0
        0x7003,                          // moveq #3,d0
        0xf200, 0x4100,                  // fmove.l d0,fp2
        0xf23c, 0x4180, 0x000f, 0x4240,  // fmove.l #1000000,fp3
        0x3e3c, 0xffff,                  // move.w #$ffff,d7
        0xf207, 0x4080,                  // loop: fmove.l d7,fp1
        0xf200, 0x08a3,                  // fmul.x fp2,fp1
        0xf200, 0x0422,                  // fadd.x fp1,fp0
        0xf200, 0x0c38,                  // fcmp.x fp3,fp0
        0xf292, 0x0002,                  // fbgt.w the next instruction
        0x51cf, 0xffea,                  // dbra d7,loop
        0x33c0, 0x00ef, 0x0000,          // move.w d0,$ef0000 (stop)
    };
    bench::load_words(program_address, program);
    use_cpu_level(3);
    for (auto _ : state) bench::run_from(program_address);
    use_cpu_level(0);
    const double instructions = 6 + 65536.0 * 6 + 1;
    state.counters["instructions"] = instructions;
    state.counters["emulated_ips"] = benchmark::Counter(instructions * double(state.iterations()),
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FpuLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
