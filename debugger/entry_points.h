// The built-in debugger as the start-up, the CPU loop and the host reach it.
#pragma once
#include <csignal>

// Non-zero: option -D may start the debugger.
int debugger_allowed();
// Asks the debugger to take over after the current instruction. Only stores values,
// so the SIGINT handler may call it. Returns 1.
int debugger_activate();
// While set, m68k_go calls debugger_run before each run of m68k_run.
extern volatile int debug_break_flag;
// The console; returns when the CPU is to run again.
void debugger_run();
// Set when the debugger hands the machine back for a step (t, z, f): a CPU stopped by
// STOP then lets emulated time run until the stop ends or a frame has passed, instead of
// returning at once on the break. Cleared by the debugger's entry and by every
// activation (Ctrl-C ends the wait).
extern volatile sig_atomic_t debugger_step_wait;
