// SIGINT enters the debugger; an unpack that the program waits for gives up, so that
// the debugger is not held back by it.
#include <signal.h>

#include "core/unpack.h"
#include "debugger/entry_points.h"

static void sigint_handler(int) {
    unpack_interrupt();
    debugger_activate();
}

void install_sigint_handler() {
    struct sigaction sa = {};
    sa.sa_handler = sigint_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
}
