// standin: stubs of the graphics card: no card screen exists to reset or show.
#include "jov/rtg.h"

void picasso_reset() {}
void picasso_display_switch(int) {}
void picasso_show_screen(int) {}

// The card's memory reads 0 and ignores writes until the card's bank exists.
static uint32_t gfxcard_get(emu_addr) { return 0; }
static void gfxcard_put(emu_addr, uint32_t) {}
memory_bank gfxcard_bank = {gfxcard_get, gfxcard_get, gfxcard_get,     gfxcard_put,
                            gfxcard_put, gfxcard_put, bank_xlate_none, bank_check_none};

// The driver operations answer 0, the one that answers 1 in any case 1.
uint32_t picasso_find_card() { return 0; }
uint32_t picasso_fill_rect() { return 0; }
uint32_t SetSwitch() { return 0; }
uint32_t picasso_set_colors() { return 0; }
uint32_t SetDAC() { return 0; }
uint32_t SetGC() { return 0; }
uint32_t SetPanning() { return 0; }
uint32_t picasso_bytes_per_row() { return 0; }
uint32_t BlitPlanar2Chunky() { return 0; }
uint32_t picasso_blit_rect() { return 0; }
uint32_t picasso_call_26() { return 0; }
uint32_t BlitTemplate() { return 0; }
uint32_t picasso_blit_rect_two() { return 0; }
uint32_t picasso_init_card() { return 0; }
uint32_t BlitPattern() { return 0; }
uint32_t InvertRect() { return 0; }
uint32_t BlitPlanar2Direct() { return 0; }
uint32_t picasso_call_34() { return 1; }
