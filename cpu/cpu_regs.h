// The CPU register file, condition flags and special-condition bits.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/memory/memory.h"

// cpu_special_flags bits
constexpr uint32_t CSF_STOP = 0x2;
constexpr uint32_t CSF_DISK_DONE = 0x4;
constexpr uint32_t CSF_CHECK_INT = 0x8;
constexpr uint32_t CSF_BREAK = 0x10;
constexpr uint32_t CSF_TRACE = 0x40;
constexpr uint32_t CSF_TRACE_DUE = 0x80;
constexpr uint32_t CSF_TAKE_INT = 0x100;
constexpr uint32_t CSF_BLIT_STALL = 0x200;
// The CPU waits for a blit that register writes it made are queued behind.
constexpr uint32_t CSF_BLIT_HOLD = 0x400;

struct cpu_register_file {
    uint32_t regs[16];  // D0-D7, A0-A7
    uint32_t USP, ISP, MSP;
    uint16_t sr;
    uint8_t t1, t0, s, m;
    uint8_t stopped;
    int32_t intmask;
    uint32_t pc;
    uint8_t* pc_host;
    uint8_t* pc_host_base;
    uint32_t VBR, SFC, DFC;
    double FP[8];
    uint32_t FPCR, FPSR, FPIAR;
    // Changed by the SIGINT handler too: every change is an atomic or/and.
    std::atomic<uint32_t> cpu_special_flags;
    uint8_t prefetch[4];
    // The host block that holds the current code: relative branches that leave it
    // go through set_pc (bank translation) instead of moving pc_host.
    uintptr_t pc_block_start, pc_block_end;
};

struct cpu_flag_record {
    int32_t c, z, n, v, x;
};

extern cpu_register_file cpu_regs;
extern cpu_flag_record cpu_flags;
extern uint32_t CACR, CAAR;
extern uint32_t trace_pc;

struct address_error_record {
    uint32_t fault_address;
    uint32_t fault_pc;
    uint16_t fault_opcode;
};
extern address_error_record address_error_info;

inline uint32_t& m68k_dreg(int n) { return cpu_regs.regs[n]; }
inline uint32_t& m68k_areg(int n) { return cpu_regs.regs[8 + n]; }

inline void set_special(uint32_t bits) {
    cpu_regs.cpu_special_flags.fetch_or(bits, std::memory_order_relaxed);
}
inline void unset_special(uint32_t bits) {
    cpu_regs.cpu_special_flags.fetch_and(~bits, std::memory_order_relaxed);
}
inline uint32_t special_flags() {
    return cpu_regs.cpu_special_flags.load(std::memory_order_relaxed);
}

inline uint32_t m68k_getpc() {
    return cpu_regs.pc + uint32_t(cpu_regs.pc_host - cpu_regs.pc_host_base);
}

// The jump operation: pc = target, host pointers from the target bank's xlate.
void set_pc(uint32_t target);
// Moves the PC by disp bytes from the current PC; stays on pc_host while the target
// lies in the current host block, else translates through the bank table.
inline void branch_relative(int32_t disp) {
    uintptr_t p = uintptr_t(cpu_regs.pc_host) + uintptr_t(intptr_t(disp));
    if (p >= cpu_regs.pc_block_start && p < cpu_regs.pc_block_end)
        cpu_regs.pc_host = reinterpret_cast<uint8_t*>(p);
    else set_pc(m68k_getpc() + uint32_t(disp));
}
inline void refill_prefetch() {
    for (int i = 0; i < 4; i++) cpu_regs.prefetch[i] = cpu_regs.pc_host[i];
}

void sr_from_flags();
void flags_from_sr();

// Exceptions, interrupts, reset, illegal instructions.
void m68k_exception(uint32_t nr, uint32_t oldpc);
void Interrupt(int nr);
void m68k_reset();
void illegal_opcode(uint32_t opcode);

// MOVEC and 64-bit multiply/divide. The MOVEC routines return false when they
// refused the register number (the illegal-instruction exception has been raised).
bool m68k_movec_write(uint32_t number, const uint32_t* source);
bool m68k_movec_read(uint32_t number, uint32_t* destination);
void m68k_divl(uint32_t opcode, uint32_t divisor, uint32_t extension, uint32_t oldpc);
void m68k_mull(uint32_t opcode, uint32_t source, uint32_t extension);

// Main loop.
void m68k_go(int flag);
void m68k_run();
int handle_special_flags();
