// Emulated instructions per second of a CRC-16 loop on the 68000 table and on the
// compatible 68000 table (argument compatible:1, with its ratio to the first): the
// reflected CRC-16 (polynomial 0xA001) of 4 KB, one bit at a time with LSR.W, BCC,
// EOR.W and two DBRA loops. The program ends with a word write to the stop bank
// (bench_setup.h); the CRC it leaves in D0 is checked against the host's.
//
// Host instructions per emulated instruction:
//   valgrind --tool=callgrind --toggle-collect='m68k_run()' ./jov_bench
//       --benchmark_filter=Crc16Loop --benchmark_min_time=0.05   (one command line)
// then divide the Ir total by iterations x instructions.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_setup.h"

namespace {

constexpr uint32_t crc_program = 0x1000;
constexpr uint32_t crc_data = 0x10000;
constexpr uint32_t crc_length = 4096;
const uint16_t crc_words[] = {
    0x41f9, 0x0001, 0x0000,  //        lea     $10000,a0
    0x7000,                  //        moveq   #0,d0
    0x7200,                  //        moveq   #0,d1
    0x363c, 0xa001,          //        move.w  #$a001,d3
    0x3e3c, 0x0fff,          //        move.w  #4095,d7
    0x1218,                  // byte:  move.b  (a0)+,d1
    0xb340,                  //        eor.w   d1,d0
    0x7407,                  //        moveq   #7,d2
    0xe248,                  // bit:   lsr.w   #1,d0
    0x6402,                  //        bcc.s   skip
    0xb740,                  //        eor.w   d3,d0
    0x51ca, 0xfff8,          // skip:  dbra    d2,bit
    0x51cf, 0xffee,          //        dbra    d7,byte
    0x33c0, 0x00ef, 0x0000,  //        move.w  d0,$ef0000 (stop)
};

// The CRC and the number of instructions the program executes for it.
uint16_t host_crc(const std::vector<uint8_t>& data, double& instructions) {
    uint16_t crc = 0;
    instructions = 5 + 1;  // set-up and the stop write
    for (uint8_t b : data) {
        crc ^= b;
        instructions += 3 + 1;  // MOVE.B, EOR.W, MOVEQ; DBRA D7
        for (int k = 0; k < 8; k++) {
            bool carry = crc & 1;
            crc >>= 1;
            instructions += 3;  // LSR.W, BCC, DBRA D2
            if (carry) {
                crc ^= 0xa001;
                instructions += 1;
            }
        }
    }
    return crc;
}

void BM_Crc16Loop(benchmark::State& state) {
    bench::prepare_machine(state.range(0) != 0);
    bench::load_words(crc_program, crc_words);
    std::vector<uint8_t> data(crc_length);
    uint32_t seed = 0x12345678;
    for (uint8_t& b : data) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    for (uint32_t i = 0; i < crc_length; i++) put_byte(crc_data + i, data[i]);
    double instructions = 0;
    const uint16_t want = host_crc(data, instructions);
    bench::run_loop(state, "crc16", crc_program, instructions);
    if (uint16_t(m68k_dreg(0)) != want)
        state.SkipWithError("the emulated CRC differs from the host's");
}
BENCHMARK(BM_Crc16Loop)->ArgName("compatible")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
