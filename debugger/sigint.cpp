// SIGINT enters the debugger.
#include <signal.h>

#include "debugger/entry_points.h"

static void sigint_handler(int) { debugger_activate(); }

void install_sigint_handler() {
    struct sigaction sa = {};
    sa.sa_handler = sigint_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
}
