// The graphics card: its memory board, the hooks of the chipset reset and the frame end,
// and the driver operations that the host-service gate forwards.
#pragma once
#include <cstdint>

#include "jov/memory.h"

void picasso_reset();
// The display switches between the chipset picture (0) and the card's screen.
void picasso_display_switch(int rtg_on);
void picasso_show_screen(int rtg_on);

// ---- Card memory -----------------------------------------------------------------------

// The card's memory block (null without a card; its size is gfxmem_size), the base the
// emulated system configured and the mask (size - 1).
extern uint8_t* gfxcard_memory;
extern uint32_t gfxcard_base;
extern uint32_t gfxcard_mask;
extern memory_bank gfxcard_bank;
// The card board's autoconfig identity into the configuration area, and its mapping at
// the configured base.
void gfxcard_init();
void gfxcard_map();

// ---- Driver operations (host-service calls 16 to 32 and 34) -----------------------------

// Each reads its arguments from the emulated registers and answers for D0.
uint32_t picasso_find_card();
uint32_t picasso_fill_rect();
uint32_t SetSwitch();
uint32_t picasso_set_colors();
uint32_t SetDAC();
uint32_t SetGC();
uint32_t SetPanning();
uint32_t picasso_bytes_per_row();
uint32_t BlitPlanar2Chunky();
uint32_t picasso_blit_rect();
uint32_t picasso_call_26();
uint32_t BlitTemplate();
uint32_t picasso_blit_rect_two();
uint32_t picasso_init_card();
uint32_t BlitPattern();
uint32_t InvertRect();
uint32_t BlitPlanar2Direct();
uint32_t picasso_call_34();
