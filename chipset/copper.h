// The copper: its strobes, the copper slot's handler and its reset.
#pragma once
#include <cstdint>

extern int copper_state;
extern int copper_enabled;
void copjmp1_write(uint16_t value);
void copjmp2_write(uint16_t value);
void copper_handler();
// Refreshes the copper's DMA cost model after a DMACON change.
void copper_update_dma_cost();
void copper_reset();
