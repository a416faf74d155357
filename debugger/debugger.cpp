// The debugger console: "g" lets the CPU run again, "q" (or the end of input) requests
// a quit.
#include <cstdio>
#include <cstring>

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

void debugger_run() {
    debug_break_flag = 0;
    fprintf(stdout, "Debugger: g = go, q = quit (PC %08x)\n", unsigned(m68k_getpc()));
    for (;;) {
        fputs(">", stdout);
        fflush(stdout);
        char line[256];
        if (!fgets(line, sizeof line, stdin)) {
            request_quit();
            break;
        }
        const char* p = line;
        while (*p == ' ' || *p == '\t') p++;
        if (*p == 'g') break;
        if (*p == 'q') {
            request_quit();
            break;
        }
        if (*p != '\n' && *p != 0) fputs("Commands: g (go), q (quit)\n", stdout);
    }
    debugger_active = 0;
}
