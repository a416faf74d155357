// The machine's memory map at start-up (and afresh for every further machine of a
// tool or test): RAM at the sizes of the memory-size globals, every part's bank in the
// bank table, the ROM image or the replacement ROM, the trap area.
#pragma once

void init_memory_map();
