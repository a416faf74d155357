// The card memory block and the board's configured base, as the board configuration sets
// them.
#include "jov/rtg.h"

uint8_t* gfxcard_memory;
uint32_t gfxcard_base;
uint32_t gfxcard_mask;
