// The blitter: its registers, the blitter slot's handler and its reset.
#pragma once
#include <cstdint>

extern int blit_busy;
extern int zero_flag;
void bltcon0_write(uint16_t value);
void bltcon1_write(uint16_t value);
void bltafwm_write(uint16_t value);
void bltalwm_write(uint16_t value);
void bltcpth_write(uint16_t value);
void bltcptl_write(uint16_t value);
void bltbpth_write(uint16_t value);
void bltbptl_write(uint16_t value);
void bltapth_write(uint16_t value);
void bltaptl_write(uint16_t value);
void bltdpth_write(uint16_t value);
void bltdptl_write(uint16_t value);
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
void blit_event();
void blitter_reset();
// The area-fill table (start-up).
void blit_fill_table_init();
