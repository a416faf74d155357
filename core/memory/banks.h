// The memory banks that the subsystems export for the memory map: each is defined by
// the part that owns the addresses, init_memory_map puts them into the bank table.
#pragma once

#include "core/memory/memory.h"

// Chipset: the custom registers at 0xDFF000, the two CIAs, the battery-backed clock.
extern memory_bank custom_bank;
extern memory_bank cia_bank;
extern memory_bank clock_bank;
// System: the trap area at 0xF00000 and the autoconfig area at 0xE80000.
extern memory_bank trap_area_bank;
extern memory_bank expamem_bank;
// Set while the replacement ROM (system code) is mapped instead of a loaded image.
extern int rom_replacement_active;
