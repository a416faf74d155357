// The blitter: its registers, the start and completion of a blit (event slot 3), area
// blits with fill, the generated minterm functions' record and line mode.
#pragma once
#include <cstdint>

// The record the area routines and the generated minterm functions work on.
struct blit_info_record {
    int zero_flag;  // 1 at a blit's start, 0 once it computes a non-zero D word
    int a_shift;
    int b_shift;
    int a_shift_complement;  // 16 - a_shift (descending blits)
    int b_shift_complement;
    uint16_t bltadat;
    uint16_t bltbdat;  // as written
    uint16_t bltcdat;
    uint16_t bltddat;  // the last D word computed
    uint16_t b_hold;   // the B word after the barrel shift
    uint16_t bltafwm;
    uint16_t bltalwm;
    int vblitsize;                           // rows, 1 to 32768
    int hblitsize;                           // words per row, 1 to 2048
    int bltamod, bltbmod, bltcmod, bltdmod;  // bytes, bit 0 clear, sign-extended
};
extern blit_info_record blit_info;
// DMACONR's BZERO is the blit's zero flag.
extern int& zero_flag;

// Register state.
extern uint16_t bltcon0, bltcon1;
extern uint32_t bltapt, bltbpt, bltcpt, bltdpt;
extern uint16_t bltsizv;
extern int blit_line_shift;  // the pixel of a line blit within its word, 0 to 15
// Non-zero from a BLTSIZE or BLTSIZH write until the blit has been performed.
extern int blit_busy;

// Warnings given once a run: a register written while a blit was pending, a fill mode
// with both IFE and EFE.
extern int blit_wait_warned, fill_warning_enabled;

// Derived at every start.
extern int blit_line, blit_desc, blit_fill_mode, blit_fill_inclusive;

// BLTCON0 / BLTCON1 bits.
constexpr uint16_t BC0_USEA = 0x0800, BC0_USEB = 0x0400, BC0_USEC = 0x0200, BC0_USED = 0x0100;
constexpr uint16_t BC1_LINE = 0x0001, BC1_DESC = 0x0002, BC1_FCI = 0x0004, BC1_IFE = 0x0008;
constexpr uint16_t BC1_EFE = 0x0010;
constexpr uint16_t BC1_SING = 0x0002, BC1_AUL = 0x0004, BC1_SUL = 0x0008, BC1_SUD = 0x0010;
constexpr uint16_t BC1_SIGN = 0x0040;

// Per-position A masks of an area blit: 0xFFFF outside a blit; during one, entry 0
// holds BLTAFWM and entry hblitsize - 1 is ANDed with BLTALWM.
constexpr int blit_max_width = 2048;
extern int blit_mask_table[blit_max_width];
// {output byte, carry out} by data byte and mode (bit 0 carry in, bit 1 inclusive).
extern uint8_t blit_fill_table[256][4][2];

// Register write handlers (custom bank offsets 0x040 to 0x074). Each first completes a
// pending blit: at once within a bounded number of words, else the write is queued until
// the blit has ended and the CPU is held (CSF_BLIT_HOLD) meanwhile.
void bltcon0_write(uint16_t value);
void bltcon1_write(uint16_t value);
void bltafwm_write(uint16_t value);
void bltalwm_write(uint16_t value);
// BLTxPTH and BLTxPTL of channel 0 A, 1 B, 2 C, 3 D.
void bltpth_write(int channel, uint16_t value);
void bltptl_write(int channel, uint16_t value);
void bltsize_write(uint16_t value);
void bltcon0l_write(uint16_t value);
void bltsizv_write(uint16_t value);
void bltsizh_write(uint16_t value);
void bltcmod_write(uint16_t value);
void bltbmod_write(uint16_t value);
void bltamod_write(uint16_t value);
void bltdmod_write(uint16_t value);
void bltcdat_write(uint16_t value);
void bltbdat_write(uint16_t value);
void bltadat_write(uint16_t value);

// Duration, set-up, slot 3 and the CPU stall of a blit whose size was just written.
void blit_start();
void blit_setup();
// Slot 3's handler: performs the blit (a piece of a long one) when blitter DMA is on or
// writes wait for the blit, else waits 10 more cycles.
void blit_event();
// Performs a pending blit at once (no BLIT interrupt).
void blit_finish_pending();
// Performs the whole blit (area or line), or the rest of one begun in pieces.
void blit_run();
void blit_area_ascending();
void blit_area_descending();
// Chipset reset: the blitter is idle, its registers survive.
void blitter_reset();
// Start-up: the mask table and the fill table.
void blit_fill_table_init();

// True while the blitter's DMA may run: DMACON's DMAEN and BLTEN both set.
bool blitter_dma_on();
