// The built-in debugger as the start-up, the CPU loop and the host reach it.
#pragma once

// Non-zero: option -D may start the debugger.
int debugger_allowed();
// Asks the debugger to take over after the current instruction. Only stores values,
// so the SIGINT handler may call it.
int debugger_activate();
// While set, m68k_go calls debugger_run before each run of m68k_run.
extern volatile int debug_break_flag;
// The console on stdin/stdout; returns when the CPU is to run again or after a quit
// request.
void debugger_run();
