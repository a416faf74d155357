// The CPU's entry points that the start-up and the chipset's frame start call.
#pragma once
#include <cstdint>

// Builds the bit tables, the opcode table and its groups, then the dispatch table.
void init_cpu_tables();
// Takes the CPU model (rebuilding the table when it changed) and the speed over
// from changed_settings.
void cpu_apply_changed_settings();

// Colour clocks the CPU has spent waiting in STOP or for the blitter since the program
// started (the instructions executed are the other clocks divided by the speed setting).
extern uint64_t cpu_stop_cycles;
