// standin: stub of the debugger's command loop: "g" lets the CPU run again, "q" (or the
// end of input) requests a quit.
#include <cstdio>

#include "debugger/debugger.h"
#include "jov/cpu_regs.h"
#include "jov/debugger.h"
#include "jov/settings.h"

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
    debugger_leave();
}
