// Illegal instructions, line A and line F, and the doorways from emulated code to the
// host: emulator traps in the trap area and the operations of the Kickstart
// replacement in its ROM.
#include "core/log.h"
#include "core/memory/banks.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "cpu/machine_calls.h"

namespace {

// The areas are told by the bank that serves the PC, so that no other memory whose
// address happens to share the area bits counts.
inline bool pc_in_rom(uint32_t pc) { return bank_table[pc >> 16] == &kickmem_bank; }
inline bool pc_in_trap_area(uint32_t pc) { return bank_table[pc >> 16] == &trap_area_bank; }

}  // namespace

void illegal_opcode(uint32_t opcode) {
    // Straight-line code ran off the end of its host block into the guard tail:
    // translate the PC through the bank table and go on at the mirrored address.
    uintptr_t here = uintptr_t(cpu_regs.pc_host);
    if (cpu_regs.pc_block_end != 0 &&
        (here < cpu_regs.pc_block_start || here >= cpu_regs.pc_block_end)) {
        set_pc(m68k_getpc());
        refill_prefetch();
        return;
    }

    const uint32_t pc = m68k_getpc();
    opcode &= 0xFFFF;

    if (opcode == 0x4E7B && get_long(0x10) == 0 && pc_in_rom(pc)) {
        log_message("Your Kickstart requires a 68020 CPU. Giving up.\n");
        quit_request = 1;
        set_special(CSF_BREAK);
    }

    if (opcode == 0xFF0D) {
        if (pc_in_rom(pc) && rom_replacement_active) {
            uint32_t number = (uint32_t(cpu_regs.pc_host[2]) << 8) | cpu_regs.pc_host[3];
            cpu_regs.pc_host += 4;
            rom_replacement_op(number);
            refill_prefetch();
            return;
        }
        if (pc_in_trap_area(pc)) {
            cpu_regs.stopped = 1;
            set_special(CSF_STOP);
            return;
        }
    }

    if ((opcode & 0xF000) == 0xA000 && pc_in_trap_area(pc)) {
        cpu_regs.pc_host += 2;
        run_emulator_trap(opcode & 0xFFF);
        refill_prefetch();
        return;
    }

    if ((opcode & 0xF000) == 0xF000) {
        m68k_exception(11, 0);
        return;
    }
    if ((opcode & 0xF000) == 0xA000) {
        m68k_exception(10, 0);
        return;
    }
    log_printf("Illegal instruction: %04x at %08lx\n", unsigned(opcode), (unsigned long)pc);
    m68k_exception(4, 0);
}
