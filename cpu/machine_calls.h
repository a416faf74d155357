// What the CPU calls in the machine around it: the chipset's interrupt level, disk DMA
// completion and reset, the emulator traps and the Kickstart replacement of the system
// code, the debugger's hand-over. Declared here, where the CPU needs them, and defined by
// the chipset, the system code and the debugger (whose headers include this one).
#pragma once
#include <csignal>
#include <cstdint>

// ---- Chipset ---------------------------------------------------------------------------

// The chipset reset of a machine reset and of the RESET instruction.
void chipset_reset();
// Level of the highest pending enabled interrupt, or -1 (changes nothing).
int interrupt_level();
// Completes a finished disk DMA block; clears CSF_DISK_DONE, raises the disk-sync and disk-block
// interrupts.
void disk_dma_finish();

// ---- System code -----------------------------------------------------------------------

// Runs trap n; called by illegal_opcode with pc_host past the trap word.
void run_emulator_trap(uint32_t n);
// Runs the replacement operation that follows a 0xFF0D word in its ROM.
void rom_replacement_op(uint32_t number);

// ---- Debugger --------------------------------------------------------------------------

// While set, m68k_go calls debugger_run before each run of m68k_run.
extern volatile int debug_break_flag;
// The console; returns when the CPU is to run again.
void debugger_run();
// Set when the debugger hands the machine back for a step (t, z, f): a CPU stopped by
// STOP then lets emulated time run until the stop ends or a frame has passed, instead of
// returning at once on the break. Cleared by the debugger's entry and by every
// activation (Ctrl-C ends the wait).
extern volatile sig_atomic_t debugger_step_wait;
