// Emulated instructions per second of a CRC-16 loop on the 68000 table: the
// reflected CRC-16 (polynomial 0xA001) of 4 KB, one bit at a time with LSR.W, BCC,
// EOR.W and two DBRA loops. The program ends with a word write to a bank that asks
// the CPU loop to stop; the CRC it leaves in D0 is checked against the host's.
//
// Host instructions per emulated instruction:
//   valgrind --tool=callgrind --toggle-collect='m68k_run()' ./jov_bench
//       --benchmark_filter=Crc16Loop --benchmark_min_time=0.05   (one command line)
// then divide the Ir total by iterations x instructions.
//
// Run this benchmark alone (--benchmark_filter=Crc16Loop): it sets the machine up
// unless another benchmark of the same run already has.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "chipset/chipset.h"
#include "cpu/dispatch.h"
#include "cpu_regs.h"
#include "memory.h"
#include "settings.h"
#include "system/traps.h"

namespace {

constexpr uint32_t crc_program = 0x1000;
constexpr uint32_t crc_data = 0x10000;
constexpr uint32_t crc_length = 4096;
constexpr int crc_stop_bank = 0xEE;  // a write anywhere in 0xEE0000-0xEEFFFF stops the run

uint32_t crc_stop_read(emu_addr) { return 0; }
void crc_stop_write(emu_addr, uint32_t) { set_special(CSF_BREAK); }

memory_bank crc_stop = {crc_stop_read,  crc_stop_read,  crc_stop_read,   crc_stop_write,
                        crc_stop_write, crc_stop_write, bank_xlate_none, bank_check_none};

void crc_prepare() {
    if (!chipmemory) {
        set_default_settings();
        chipmem_size = 0x200000;
        bogomem_size = fastmem_size = z3fastmem_size = gfxmem_size = 0;
        rom_file_name[0] = 0;
        trap_area_init();
        key_buffer_init();
        autoconfig_alloc_memory();
        init_memory_map();
        chipset_init();
        init_cpu_tables();
    }
    current_settings.cpu_level = 0;
    current_settings.cpu_compatible = 0;
    changed_settings = current_settings;
    build_cpu_function_table();
    map_memory_banks(&chipmem_bank, 0x00, 0x20);  // chip RAM from 0, no ROM overlay
    map_memory_banks(&crc_stop, crc_stop_bank, 1);
}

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
    0x33c0, 0x00ee, 0x0000,  //        move.w  d0,$ee0000 (stop)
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
    crc_prepare();
    uint32_t a = crc_program;
    for (uint16_t w : crc_words) {
        put_word(a, w);
        a += 2;
    }
    std::vector<uint8_t> data(crc_length);
    uint32_t seed = 0x12345678;
    for (uint8_t& b : data) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    for (uint32_t i = 0; i < crc_length; i++) put_byte(crc_data + i, data[i]);
    double instructions = 0;
    const uint16_t want = host_crc(data, instructions);
    for (auto _ : state) {
        std::memset(cpu_regs.regs, 0, sizeof cpu_regs.regs);
        m68k_areg(7) = 0x8000;
        cpu_regs.s = 1;
        cpu_regs.intmask = 7;
        cpu_regs.cpu_special_flags.store(0);
        set_pc(crc_program);
        m68k_run();
    }
    if (uint16_t(m68k_dreg(0)) != want) state.SkipWithError("the emulated CRC differs from the host's");
    state.counters["instructions"] = instructions;
    state.counters["emulated_ips"] =
        benchmark::Counter(instructions * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Crc16Loop)->Unit(benchmark::kMicrosecond);

}  // namespace
