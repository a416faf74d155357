// The debugger's own state and routines, shared by its command loop, the disassembler,
// the state dump and the module finder.
#pragma once
#include <csignal>
#include <cstdint>
#include <cstdio>

// Where the debugger prints (standard output unless redirected) and where it reads its
// command lines (standard input unless redirected).
extern FILE* debugger_output;
extern FILE* debugger_input;

// The machine runs one instruction at a time, without a prompt, until the PC equals
// debugger_step_target (commands z and f).
extern volatile sig_atomic_t debugger_skipping;
extern uint32_t debugger_step_target;
// Set by an activation (Ctrl-C) while the debugger lists (m, d, H): ends the listing early.
extern volatile sig_atomic_t debugger_interrupted;
// 1 while the debugger owns the machine.
extern volatile sig_atomic_t debugger_active;

// PCs of the stops at which the debugger prompted: a ring that keeps the last 9999.
constexpr uint32_t pc_history_size = 10000;
struct pc_history_ring {
    uint32_t pc[pc_history_size];
    uint32_t write_index, oldest_index;
};
extern pc_history_ring pc_history;

// Line parser over a NUL-terminated line; each advances the cursor.
void debugger_skip_blanks(char** cursor);
// The character under the cursor after the blanks (NUL at the end), moved past.
int debugger_next_char(char** cursor);
// 1 when anything but the end of the line follows the blanks.
int debugger_more_args(char** cursor);
// Hexadecimal digits after the blanks, in 32 bits (excess digits shift the top ones
// out); 0 when none follows. Leaves the cursor on the first non-digit.
uint32_t debugger_read_hex(char** cursor);

// Prints lines lines of 16 words from address on; stores the address after the last.
void debugger_dump_memory(uint32_t address, uint32_t* next, uint32_t lines);

// The emulated address of the next word the disassembler reads.
extern uint32_t disasm_address;
// Prints lines instructions from address on; stores the address after the last one when
// next is given.
void m68k_disassemble(uint32_t address, uint32_t* next, uint32_t lines);
// Prints an operand of the given mode (0-15) and size (0 byte, 1 word, 2 long), reading its
// extension words at disasm_address; gives the value of the immediate modes 12-15, else 0.
uint32_t format_effective_address(int reg, int mode, int size);

// Prints the CPU state and the instruction at the PC; stores the address of the
// instruction after it when next is given, and then prints it as "next PC".
void m68k_dump_state(uint32_t* next);

// Searches the whole chip-RAM block (whatever is mapped at address 0) for music modules
// and player routines and prints one line per candidate; prints nothing when none is found.
void debugger_find_modules();
// Prints the two lines of a tracker module that starts at chip-RAM offset start: where
// it is, its song name and its total length.
void debugger_report_module(uint32_t start, const char* name);
