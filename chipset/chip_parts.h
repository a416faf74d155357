// Interfaces of the chip functions that the register bank, the line and frame handlers
// and the chipset reset call: disk, serial, pots and joysticks, blitter, copper,
// display decisions, sprites, colours, audio, CIAs, keyboard, floppies and drawing.
// Parts that are not built yet have minimal stand-ins in chipset/standins.cpp.
#pragma once
#include <cstdint>

// ---- Disk DMA and floppies --------------------------------------------------------
void dskpth_write(uint16_t value);
void dskptl_write(uint16_t value);
void dsklen_write(uint16_t value);
void dskdat_write(uint16_t value);
void dsksync_write(uint16_t value);
uint16_t dskdatr_read();
uint16_t dskbytr_read();
void floppy_frame_check();
void disk_event_handler();
extern int disk_dma_state;

// ---- Serial port --------------------------------------------------------------------
void serdat_write(uint16_t value);
void serper_write(uint16_t value);
uint16_t serdatr_read();
// Clears the received flag (bit 14) of the SERDATR word (INTREQ RBF cleared).
void serial_clear_received();

// ---- Mouse, joystick and pot registers -------------------------------------------
void potgo_write(uint16_t value);
void joytest_write(uint16_t value);
uint16_t joy0dat_read();
uint16_t joy1dat_read();
uint16_t pot0dat_read();
uint16_t potgor_read();
void read_joystick_port(int port);
// Mouse mode reset at chipset reset.
void mouse_reset();

// ---- Blitter -------------------------------------------------------------------------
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

// ---- Copper --------------------------------------------------------------------------
extern int copper_state;
extern int copper_enabled;
void copjmp1_write(uint16_t value);
void copjmp2_write(uint16_t value);
void copper_handler();
// Refreshes the copper's DMA cost model after a DMACON change.
void copper_update_dma_cost();
void copper_reset();

// ---- Display decisions, sprites, colours ------------------------------------------
void diwstrt_write(uint16_t value);
void diwstop_write(uint16_t value);
void ddfstrt_write(uint16_t value);
void ddfstop_write(uint16_t value);
void bplpth_write(int plane, uint16_t value);
void bplptl_write(int plane, uint16_t value);
void bplcon0_write(uint16_t value);
void bpl1mod_write(uint16_t value);
void bpl2mod_write(uint16_t value);
void decide_diw();
void record_bplcon1_change();
// Brings the line's fetch decision up to the beam when it is still open and the beam
// has reached the fetch start (the guard every DMA or display change uses).
void decide_line_if_due();
void clxcon_write(uint16_t value);
uint16_t clxdat_read();
void spr_pth_write(int sprite, uint16_t value);
void spr_ptl_write(int sprite, uint16_t value);
void spr_pos_write(int sprite, uint16_t value);
void spr_ctl_write(int sprite, uint16_t value);
void spr_data_write(int sprite, uint16_t value);
void spr_datb_write(int sprite, uint16_t value);
void color_write(uint16_t value, int colour);
void finish_line_decisions();
void advance_plane_pointers();
void start_line_decisions();
void draw_frame_lines();
void request_full_redraw();
extern int vdiw_open;
extern int hdiw_open;
// Display reset: line states, geometry, row pointers, sprites (chipset reset).
void display_reset();
void display_init();

// ---- Audio ---------------------------------------------------------------------------
struct audio_channel_record {
    uint32_t location;
    uint32_t dma_pointer;
    int state; // an audio_channel_state
    int period_counter;
    int words_left;
    int current_sample;
    int volume;
    int output_mask;
    uint8_t dma_enabled;
    uint8_t interrupt_pending;
    uint8_t fetch_request; // audio_fetch_none or audio_fetch_at_line_end
    uint16_t data;
    uint16_t fetched_word;
    uint16_t period;
    uint16_t length;
};
// audio_channel_record::state.
enum audio_channel_state : int {
    audio_idle = 0,
    audio_dma_started = 1,
    audio_high_byte = 2, // playing the high byte of the data word
    audio_low_byte = 3,  // playing the low byte of the data word
    audio_first_word_due = 5,
};
// audio_channel_record::fetch_request: a word is fetched by DMA at the next line end.
constexpr uint8_t audio_fetch_none = 0, audio_fetch_at_line_end = 2;
extern audio_channel_record audio_channel[4];
void audio_write_lch(int n, uint16_t value);
void audio_write_lcl(int n, uint16_t value);
void audio_write_len(int n, uint16_t value);
void audio_write_per(int n, uint16_t value);
void audio_write_vol(int n, uint16_t value);
void audio_write_dat(int n, uint16_t value);
void audio_event_ch0();
void audio_event_ch1();
void audio_event_ch2();
void audio_event_ch3();
void audio_clear_channels();

// ---- CIAs and keyboard -----------------------------------------------------------
void CIA_line_tick(uint32_t cycles);
void CIA_frame_tick();
void CIA_event();
void CIA_index_pulse();
void CIA_dump();
// Assigns the keyboard-joystick layouts to the ports of current_settings.joystick_ports.
void assign_keyboard_joysticks();

// ---- Expansion, filesystem and graphics card hooks of the reset and frame end ------
void autoconfig_reset();
void fs_free_units();
void fs_flush_aino_cache();
void picasso_reset();
void picasso_display_switch(int rtg_on);
void picasso_show_screen(int rtg_on);
