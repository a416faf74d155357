// The two steps that every handler of the compatible 68000 set shares: the refill of
// the two-word prefetch as the instruction ends, and the address error of an odd
// word or long access. The handlers themselves are generated (gen/, set "c").
#pragma once
#include <cstdint>

#include "cpu/cpu_regs.h"

// Extension word 1 of the current instruction: prefetch bytes 2-3, never memory.
inline uint32_t prefetch_word1() {
    return uint32_t(cpu_regs.prefetch[2]) << 8 | cpu_regs.prefetch[3];
}

// Moves pc_host past n bytes of instruction stream and reloads the prefetch there.
inline void refill_prefetch(int n) {
    cpu_regs.pc_host += n;
    refill_prefetch();
}

// Address error (exception 3) of an odd access at `address` by the instruction whose
// opcode word is `opcode`, after `words` of its extension words: the fault PC is the
// instruction's address + 2 + 2 x words. pc_host must still be on the instruction.
// The caller returns at once afterwards.
void raise_address_error(uint32_t address, uint32_t opcode, uint32_t words);
