// The debugger's own state, shared by its entry and its command loop.
#pragma once
#include <cstdint>
#include <cstdio>

// Ends a debugger session: the next debugger_activate starts a new one.
void debugger_leave();

// Where the module finder prints (standard output unless redirected).
extern FILE* debugger_output;

// Searches the whole chip-RAM block (whatever is mapped at address 0) for music modules
// and player routines and prints one line per candidate; prints nothing when none is found.
void debugger_find_modules();
// Prints the two lines of a tracker module that starts at chip-RAM offset start: where
// it is, its song name and its total length.
void debugger_report_module(uint32_t start, const char* name);
