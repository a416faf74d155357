// Exception entry with the stack frames of every CPU level, interrupts and reset.
#include <cstdlib>

#include "core/log.h"
#include "cpu/machine_calls.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "core/settings.h"

namespace {

inline void push_word(uint32_t v) {
    m68k_areg(7) -= 2;
    put_word(m68k_areg(7), v & 0xFFFF);
}
inline void push_long(uint32_t v) {
    m68k_areg(7) -= 4;
    put_long(m68k_areg(7), v);
}

}  // namespace

void m68k_exception(uint32_t nr, uint32_t oldpc) {
    const int level = current_settings.cpu_level;
    const uint32_t pc = m68k_getpc();
    sr_from_flags();

    if (!cpu_regs.s) {
        cpu_regs.USP = m68k_areg(7);
        if (level >= 2 && cpu_regs.m) m68k_areg(7) = cpu_regs.MSP;
        else m68k_areg(7) = cpu_regs.ISP;
        cpu_regs.s = 1;
    }

    bool master_to_interrupt_stack = false;
    if (level >= 1) {
        if (nr == 3) {
            for (int i = 0; i < 12; i++) push_word(0);
            push_word(0xA000 + 4 * nr);
        } else if (nr == 5 || nr == 6 || nr == 7 || nr == 9) {
            push_long(oldpc);
            push_word(0x2000 + 4 * nr);
        } else if (nr >= 24 && nr < 32 && cpu_regs.m && level >= 2) {
            // Interrupt on the master stack: a normal frame there, then a throwaway
            // frame on the interrupt stack, where the handler runs.
            push_word(4 * nr);
            push_long(pc);
            push_word(cpu_regs.sr);
            cpu_regs.sr |= 0x2000;
            cpu_regs.MSP = m68k_areg(7);
            m68k_areg(7) = cpu_regs.ISP;
            push_word(0x1000 + 4 * nr);
            master_to_interrupt_stack = true;
        } else {
            push_word(4 * nr);
        }
        push_long(pc);
        push_word(cpu_regs.sr);
    } else if (nr == 3) {
        // The 68000 bus/address-error frame: access address, instruction word,
        // status register and program counter, with the status register on top too.
        uint32_t sp = m68k_areg(7) - 12;
        m68k_areg(7) = sp;
        put_long(sp, address_error_info.fault_address);
        put_word(sp + 4, address_error_info.fault_opcode);
        put_long(sp + 8, address_error_info.fault_pc);
        log_message("Exception!\n");
        push_word(cpu_regs.sr);
        put_word(sp + 6, cpu_regs.sr);
    } else {
        push_long(pc);
        push_word(cpu_regs.sr);
    }

    set_pc(get_long(cpu_regs.VBR + 4 * nr));
    refill_prefetch();
    // M selects a stack on the 68020 only. It is cleared where the stack changed with
    // it (the throwaway frame); any other exception keeps running on the stack that
    // M names, so M must stay as it is, or the next SR write would switch stacks
    // with the wrong pointers.
    if (level < 2 || master_to_interrupt_stack) cpu_regs.m = 0;
    cpu_regs.t0 = cpu_regs.t1 = 0;
    unset_special(CSF_TRACE | CSF_TRACE_DUE);
}

void Interrupt(int nr) {
    if (nr < 0 || nr > 7) {
        log_message("newcpu.c: Interrupt: Assertion `nr < 8 && nr >= 0' failed.\n");
        std::abort();
    }
    m68k_exception(24 + uint32_t(nr), 0);
    cpu_regs.intmask = nr;
    set_special(CSF_CHECK_INT);
}

void m68k_reset() {
    m68k_areg(7) = bank_table[0xF8]->lget(0xF80000);
    set_pc(bank_table[0xF8]->lget(0xF80004));
    refill_prefetch();
    cpu_regs.s = 1;
    cpu_regs.m = 0;
    cpu_regs.stopped = 0;
    cpu_regs.t1 = cpu_regs.t0 = 0;
    cpu_flags.c = cpu_flags.z = cpu_flags.n = cpu_flags.v = 0;
    cpu_regs.cpu_special_flags.store(0, std::memory_order_relaxed);
    cpu_regs.intmask = 7;
    cpu_regs.SFC = cpu_regs.DFC = cpu_regs.VBR = 0;
    cpu_regs.FPCR = cpu_regs.FPSR = cpu_regs.FPIAR = 0;
    chipset_reset();
}
