// The CPU main loop: m68k_go owns the run (resets, debugger, quit), m68k_run executes
// instructions and charges their time, handle_special_flags does what cannot happen
// inside a handler.
#include <cstdlib>

#include "core/log.h"
#include "cpu/dispatch.h"
#include "cpu/handlers/support.h"
#include "cpu/machine_calls.h"
#include "cpu/cpu.h"
#include "cpu/cpu_regs.h"
#include "core/events.h"
#include "core/settings.h"

static int in_m68k_go;
// The longest frame in colour clocks (313 lines of 227): how long a debugger step waits
// in STOP at most.
constexpr uint32_t stop_step_cycles = 313 * 227;
uint64_t cpu_stop_cycles;

static inline uint32_t cpu_speed() { return uint32_t(current_settings.cpu_speed); }

// Trace on change of flow: does the instruction about to run change the flow?
static bool changes_flow(uint32_t op) {
    switch (op) {
    case 0x4E72:
    case 0x4E74:
    case 0x4E75:
    case 0x4E76:
    case 0x4E77: return true;
    default: break;
    }
    if ((op & 0xFFC0) == 0x4E80 || (op & 0xFFC0) == 0x4EC0) return true;
    if ((op & 0xFF00) == 0x6100) return true;
    if ((op & 0xF000) == 0x6000) return cctrue(int(op >> 8));
    if ((op & 0xF0F8) == 0x50C8) {
        if (cctrue(int(op >> 8))) return false;
        return (m68k_dreg(int(op & 7)) & 0xFFFF) != 0;
    }
    return false;
}

static void take_interrupt_if_due() {
    const int level = interrupt_level();
    if (level != -1 && level > cpu_regs.intmask) {
        Interrupt(level);
        cpu_regs.stopped = 0;
    }
}

int handle_special_flags() {
    constexpr uint32_t blit_wait = CSF_BLIT_STALL | CSF_BLIT_HOLD;
    if (special_flags() & blit_wait) {
        // The CPU waits for the blitter; a pending break (quit, reset, debugger) ends the
        // wait so that the loop can be left; the stall resumes on the next run.
        while ((special_flags() & blit_wait) && !(special_flags() & CSF_BREAK)) {
            events_advance(cpu_speed());
            cpu_stop_cycles += cpu_speed();
            if (special_flags() & CSF_DISK_DONE) disk_dma_finish();
        }
        if (special_flags() & blit_wait) {
            unset_special(CSF_BREAK);
            return 1;
        }
    }
    if (special_flags() & CSF_TRACE_DUE) m68k_exception(9, trace_pc);
    if (special_flags() & CSF_STOP) {
        // A break ends the wait at once, except the debugger's step (t, z, f): then time
        // runs on until the stop ends or a frame has passed (a quit or reset request and
        // a new activation still end it at once).
        uint32_t step_cycles = 0;
        for (;;) {
            const uint32_t flags = special_flags();
            if (!(flags & CSF_STOP)) break;
            if ((flags & CSF_BREAK) &&
                (!debugger_step_wait || quit_request > 0 || step_cycles >= stop_step_cycles))
                break;
            if (flags & CSF_BREAK) step_cycles += cpu_speed();
            events_advance(cpu_speed());
            cpu_stop_cycles += cpu_speed();
            if (special_flags() & CSF_DISK_DONE) disk_dma_finish();
            if (special_flags() & (CSF_CHECK_INT | CSF_TAKE_INT)) {
                unset_special(CSF_CHECK_INT | CSF_TAKE_INT);
                const int level = interrupt_level();
                if (level != -1 && level > cpu_regs.intmask) {
                    Interrupt(level);
                    cpu_regs.stopped = 0;
                    unset_special(CSF_STOP);
                }
            }
        }
        if (special_flags() & CSF_STOP) {
            // Left for a break: the CPU stays stopped and waits again when the run
            // resumes (the break bit is consumed here, the stop bit kept).
            unset_special(CSF_BREAK);
            return 1;
        }
    }
    if (special_flags() & CSF_TRACE) {
        if (cpu_regs.t0) {
            const uint32_t pc = m68k_getpc();
            set_pc(pc);
            refill_prefetch();
            const uint32_t op = get_word(pc);
            if (changes_flow(op)) {
                trace_pc = pc;
                unset_special(CSF_TRACE);
                set_special(CSF_TRACE_DUE);
            }
        } else if (cpu_regs.t1) {
            trace_pc = m68k_getpc();
            unset_special(CSF_TRACE);
            set_special(CSF_TRACE_DUE);
        }
    }
    if (special_flags() & CSF_DISK_DONE) disk_dma_finish();
    if (special_flags() & CSF_TAKE_INT) {
        unset_special(CSF_TAKE_INT);
        take_interrupt_if_due();
    }
    if (special_flags() & CSF_CHECK_INT) {
        unset_special(CSF_CHECK_INT);
        set_special(CSF_TAKE_INT);
    }
    if (special_flags() & CSF_BREAK) {
        unset_special(CSF_BREAK);
        return 1;
    }
    return 0;
}

void m68k_run() {
    // A CPU left stopped (or stalled) by a break waits again before it executes.
    if ((special_flags() & (CSF_STOP | CSF_BLIT_STALL | CSF_BLIT_HOLD)) && handle_special_flags())
        return;
    for (;;) {
        const uint8_t* p = cpu_regs.pc_host;
        const uint32_t opcode = (uint32_t(p[0]) << 8) | p[1];
        cpu_function_table[opcode](opcode);
        const uint32_t n = cpu_speed();
        if (next_event_time - cycle_counter > n) cycle_counter += n;
        else events_advance(n);
        if (special_flags() && handle_special_flags()) return;
    }
}

void m68k_go(int flag) {
    if (in_m68k_go || !flag) {
        log_message("Bug! m68k_go is not reentrant.\n");
        abort();
    }
    in_m68k_go = 1;
    if (quit_request > 0) {
        if (quit_request == 1) {
            in_m68k_go = 0;
            return;
        }
        quit_request = 0;
        m68k_reset();
    }
    for (;;) {
        if (debug_break_flag) debugger_run();
        m68k_run();
        if (quit_request <= 0) continue;
        if (quit_request == 1) break;
        quit_request = 0;
        m68k_reset();
    }
    in_m68k_go = 0;
}
