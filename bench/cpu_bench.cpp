// Emulated instructions per second of small 680x0 loops run through m68k_run on
// the 68000 table (argument compatible:0) and on the compatible 68000 table
// (compatible:1, which also reports its rate's ratio to the first): a register loop
// (MOVEQ, ADD.L, EOR.L, DBRA), a loop of the quick forms only (MOVEQ, ADDQ.L,
// SUBQ.L, DBRA) and a memory copy loop (MOVE.L (A0)+,(A1)+ with DBRA). Each program
// ends with a word write to the stop bank (bench_setup.h), so m68k_run returns after
// exactly the instructions counted here.
//
// Host instructions per emulated instruction:
//   valgrind --tool=callgrind --toggle-collect='m68k_run()' ./jov_bench
//       --benchmark_filter=RegisterLoop --benchmark_min_time=0.05   (one command line)
// then divide the Ir total by iterations x instructions (the "instructions"
// counter times the iteration count).
//
// This file holds the benchmark main; other bench/*.cpp files only add BENCHMARK()s.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_setup.h"

namespace {

constexpr uint32_t program_address = 0x1000;

void run_benchmark(benchmark::State& state, const char* loop, const std::vector<uint16_t>& program,
                   double instructions) {
    bench::prepare_machine(state.range(0) != 0);
    bench::load_words(program_address, program);
    bench::run_loop(state, loop, program_address, instructions);
}

// The stop write: MOVE.W D0,$EF0000.L
constexpr uint16_t stop_write_words[] = {0x33c0, 0x00ef, 0x0000};

std::vector<uint16_t> with_stop(std::vector<uint16_t> words) {
    words.insert(words.end(), std::begin(stop_write_words), std::end(stop_write_words));
    return words;
}

void BM_RegisterLoop(benchmark::State& state) {
    // 65536 passes of MOVEQ #5,D1; ADD.L D1,D0; EOR.L D0,D2; DBRA D7
    const std::vector<uint16_t> program = with_stop({
        0x7000,          // moveq #0,d0
        0x7400,          // moveq #0,d2
        0x3e3c, 0xffff,  // move.w #$ffff,d7
        0x7205,          // loop: moveq #5,d1
        0xd081,          // add.l d1,d0
        0xb182,          // eor.l d0,d2
        0x51cf, 0xfff8,  // dbra d7,loop
    });
    run_benchmark(state, "register", program, 3 + 65536.0 * 4 + 1);
}
BENCHMARK(BM_RegisterLoop)->ArgName("compatible")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_QuickLoop(benchmark::State& state) {
    // 65536 passes of MOVEQ #5,D1; ADDQ.L #1,D0; SUBQ.L #1,D2; DBRA D7
    const std::vector<uint16_t> program = with_stop({
        0x7000,          // moveq #0,d0
        0x7400,          // moveq #0,d2
        0x3e3c, 0xffff,  // move.w #$ffff,d7
        0x7205,          // loop: moveq #5,d1
        0x5280,          // addq.l #1,d0
        0x5382,          // subq.l #1,d2
        0x51cf, 0xfff8,  // dbra d7,loop
    });
    run_benchmark(state, "quick", program, 3 + 65536.0 * 4 + 1);
}
BENCHMARK(BM_QuickLoop)->ArgName("compatible")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MemoryCopyLoop(benchmark::State& state) {
    // 16384 passes of MOVE.L (A0)+,(A1)+; DBRA D7: 64 KB from 0x10000 to 0x20000
    const std::vector<uint16_t> program = with_stop({
        0x41f9, 0x0001, 0x0000,  // lea $10000,a0
        0x43f9, 0x0002, 0x0000,  // lea $20000,a1
        0x3e3c, 0x3fff,          // move.w #$3fff,d7
        0x22d8,                  // loop: move.l (a0)+,(a1)+
        0x51cf, 0xfffc,          // dbra d7,loop
    });
    run_benchmark(state, "copy", program, 3 + 16384.0 * 2 + 1);
}
BENCHMARK(BM_MemoryCopyLoop)->ArgName("compatible")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
