// The built-in debugger as the start-up, the CPU loop and the host reach it.
#pragma once
#include <csignal>

#include "cpu/machine_calls.h"

// Non-zero: option -D may start the debugger.
int debugger_allowed();
// Asks the debugger to take over after the current instruction. Only stores values,
// so the SIGINT handler may call it. Returns 1.
int debugger_activate();
// debug_break_flag, debugger_run and debugger_step_wait, which the CPU loop uses:
// cpu/machine_calls.h.

// SIGINT enters the debugger.
void install_sigint_handler();
