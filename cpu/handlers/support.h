// Run-time helpers of the generated instruction handlers: instruction-stream reads
// at pc_host, the indexed-mode extension decoding, the sixteen integer conditions.
// The handlers themselves are generated at build time (see gen/).
#pragma once
#include <cstdint>

#include "cpu/dispatch.h"       // the MOVEM register-mask bit tables
#include "cpu/machine_calls.h"  // chipset_reset, which the RESET instruction performs
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"

// Step of a byte operand in (An)+ and -(An): A7 moves by 2 to keep the stack even.
inline constexpr int addr_reg_byte_step[8] = {1, 1, 1, 1, 1, 1, 1, 2};
// Value of a 3-bit quick field (ADDQ, SUBQ, immediate shift counts): 0 means 8.
inline constexpr int quick_data_values[8] = {8, 1, 2, 3, 4, 5, 6, 7};

// The instruction stream, read byte by byte at pc_host + offset (pc_host is only
// 2-byte aligned and the host byte order is irrelevant).
inline uint32_t get_iword(int offset) { return do_get_mem_word(cpu_regs.pc_host + offset); }
inline uint32_t get_ilong(int offset) { return do_get_mem_long(cpu_regs.pc_host + offset); }

// The sixteen integer conditions on the unpacked flags (X never takes part).
// Generated handlers spell their fixed condition out; the trace test of the CPU
// loop and other run-time users call this.
inline bool cctrue(int cc) {
    const cpu_flag_record& f = cpu_flags;
    switch (cc & 15) {
    case 0: return true;                 // T
    case 1: return false;                // F
    case 2: return !f.c && !f.z;         // HI
    case 3: return f.c || f.z;           // LS
    case 4: return !f.c;                 // CC
    case 5: return f.c;                  // CS
    case 6: return !f.z;                 // NE
    case 7: return f.z;                  // EQ
    case 8: return !f.v;                 // VC
    case 9: return f.v;                  // VS
    case 10: return !f.n;                // PL
    case 11: return f.n;                 // MI
    case 12: return f.n == f.v;          // GE
    case 13: return f.n != f.v;          // LT
    case 14: return !f.z && f.n == f.v;  // GT
    default: return f.z || f.n != f.v;   // LE
    }
}

// Index register of an extension word: D0-D7/A0-A7 by bits 15-12, word (sign-
// extended) or long by bit 11.
inline uint32_t extension_index_register(uint32_t ext) {
    uint32_t index = cpu_regs.regs[(ext >> 12) & 15];
    if (!(ext & 0x800)) index = uint32_t(int32_t(int16_t(index)));
    return index;
}

// The index register scaled by bits 10-9 (68020).
inline uint32_t extension_index(uint32_t ext) {
    return extension_index_register(ext) << ((ext >> 9) & 3);
}

// Full-format (68020) extension: base/index suppress, base and outer displacements
// and memory indirection. The extension word itself has been consumed; reads the
// displacements at pc_host and advances past them.
uint32_t get_disp_ea_020_full(uint32_t base, uint32_t ext);

// Address of an indexed operand, (d8,An,Xn) or (d8,PC,Xn) with the 68020 formats.
// pc_host points at the operand's extension word and is advanced past every word
// the decoding consumes. For the PC form base is the address of that word.
inline uint32_t get_disp_ea_020(uint32_t base) {
    uint32_t ext = get_iword(0);
    cpu_regs.pc_host += 2;
    if (!(ext & 0x100)) return base + uint32_t(int32_t(int8_t(ext))) + extension_index(ext);
    return get_disp_ea_020_full(base, ext);
}

// Address of an indexed operand in the 68000/68010 tables, which know only the
// brief extension format: base + the sign-extended low byte + the index register
// (its low word sign-extended unless bit 11 is set). Bits 10-8 (scale and the
// full-format flag) are not looked at. The caller reads the extension word and
// moves pc_host itself; for the PC form base is the address of that word.
inline uint32_t get_disp_ea_000(uint32_t base, uint32_t ext) {
    return base + uint32_t(int32_t(int8_t(ext))) + extension_index_register(ext);
}
