// The debugger's entry: activation from the start-up, the SIGINT handler and the CPU loop.
#include "debugger/debugger.h"

#include "jov/cpu_regs.h"
#include "jov/debugger.h"
#include "jov/settings.h"

volatile int debug_break_flag;
static volatile int debugger_active;

int debugger_allowed() { return 1; }

int debugger_activate() {
    if (!debugger_active) {
        debugger_active = 1;
        debug_break_flag = 1;
        debug_start = 1;
        set_special(CSF_BREAK);
    }
    return 1;
}

void debugger_leave() { debugger_active = 0; }
