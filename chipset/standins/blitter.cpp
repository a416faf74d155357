// standin: stubs of the blitter: writes are ignored, no blit ever runs.
#include "chipset/blitter.h"
#include "jov/cpu_regs.h"
#include "jov/events.h"

// Stands in for a blitter whose registers drop each write, so nothing here sets blit_busy or arms
// the blitter slot; blit_event and blitter_reset only bring that state back to idle.
int blit_busy;
int zero_flag;
void bltcon0_write(uint16_t) {}
void bltcon1_write(uint16_t) {}
void bltafwm_write(uint16_t) {}
void bltalwm_write(uint16_t) {}
void bltcpth_write(uint16_t) {}
void bltcptl_write(uint16_t) {}
void bltbpth_write(uint16_t) {}
void bltbptl_write(uint16_t) {}
void bltapth_write(uint16_t) {}
void bltaptl_write(uint16_t) {}
void bltdpth_write(uint16_t) {}
void bltdptl_write(uint16_t) {}
void bltsize_write(uint16_t) {}
void bltcon0l_write(uint16_t) {}
void bltsizv_write(uint16_t) {}
void bltsizh_write(uint16_t) {}
void bltcmod_write(uint16_t) {}
void bltbmod_write(uint16_t) {}
void bltamod_write(uint16_t) {}
void bltdmod_write(uint16_t) {}
void bltcdat_write(uint16_t) {}
void bltbdat_write(uint16_t) {}
void bltadat_write(uint16_t) {}
void blit_event() {
    // Cleared directly, without event_disarm: events_sweep recomputes next_event_time after its
    // handlers, and a slot left active would still be due on the next pass.
    event_table[ev_blitter].active = 0;
    blit_busy = 0;
    unset_special(CSF_BLIT_STALL);
}
void blitter_reset() { blit_busy = 0; }
void blit_fill_table_init() {}
