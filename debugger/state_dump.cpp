// The CPU state dump: registers, stack pointers, status bits, the floating-point
// registers, the prefetch of the compatible 68000 and the instruction at the PC.
#include <cinttypes>
#include <cstdio>

#include "debugger/debugger.h"
#include "cpu/cpu_regs.h"
#include "core/settings.h"

void m68k_dump_state(uint32_t* next) {
    FILE* out = debugger_output;
    for (int n = 0; n < 8; n++) {
        fprintf(out, "D%d: %08" PRIx32 " ", n, cpu_regs.regs[n]);
        if (n == 3 || n == 7) fputs("\n", out);
    }
    for (int n = 0; n < 8; n++) {
        fprintf(out, "A%d: %08" PRIx32 " ", n, cpu_regs.regs[8 + n]);
        if (n == 3 || n == 7) fputs("\n", out);
    }
    // The active stack pointer is A7: its slot shows it up to date.
    if (!cpu_regs.s) cpu_regs.USP = cpu_regs.regs[15];
    else if (cpu_regs.m) cpu_regs.MSP = cpu_regs.regs[15];
    else cpu_regs.ISP = cpu_regs.regs[15];
    fprintf(out, "USP=%08" PRIx32 " ISP=%08" PRIx32 " MSP=%08" PRIx32 " VBR=%08" PRIx32 "\n",
            cpu_regs.USP, cpu_regs.ISP, cpu_regs.MSP, cpu_regs.VBR);
    fprintf(out, "T=%d%d S=%d M=%d X=%d N=%d Z=%d V=%d C=%d IMASK=%d\n", cpu_regs.t1, cpu_regs.t0,
            cpu_regs.s, cpu_regs.m, int(cpu_flags.x), int(cpu_flags.n), int(cpu_flags.z),
            int(cpu_flags.v), int(cpu_flags.c), int(cpu_regs.intmask));
    for (int n = 0; n < 8; n++) {
        fprintf(out, "FP%d: %g ", n, cpu_regs.FP[n]);
        if (n == 3 || n == 7) fputs("\n", out);
    }
    const uint32_t fpsr = cpu_regs.FPSR;
    fprintf(out, "N=%d Z=%d I=%d NAN=%d\n", int((fpsr >> 27) & 1), int((fpsr >> 26) & 1),
            int((fpsr >> 25) & 1), int((fpsr >> 24) & 1));
    if (current_settings.cpu_compatible)
        fprintf(out, "prefetch %08" PRIx32 "\n",
                (uint32_t(cpu_regs.prefetch[0]) << 24) | (uint32_t(cpu_regs.prefetch[1]) << 16) |
                    (uint32_t(cpu_regs.prefetch[2]) << 8) | cpu_regs.prefetch[3]);
    m68k_disassemble(m68k_getpc(), next, 1);
    if (next) fprintf(out, "next PC: %08" PRIx32 "\n", *next);
}
