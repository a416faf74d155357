// Minimal stand-ins for the chip functions that are not built yet: disk and floppies,
// serial port, pots and joysticks, blitter, copper, display decisions and drawing,
// sprites, audio, the CIAs, the battery clock and the keyboard buffer. Each keeps the
// interface of the real part and does as little as it can without claiming success
// the real part would not give: no disk is ever in a drive, no blit ever runs, the
// copper never executes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "chipset/chip_parts.h"
#include "chipset/chipset.h"
#include "chipset/custom.h"
#include "core/log.h"
#include "cpu/dispatch.h"
#include "jov/cpu_regs.h"
#include "jov/settings.h"
#include "system/traps.h"


// ---- Disk DMA and floppies --------------------------------------------------------
int disk_dma_state;
// The value parameters are left unnamed because each write is dropped; none of them touches
// disk_dma_state, so programming the disk registers starts no transfer here.
void dskpth_write(uint16_t) {}
void dskptl_write(uint16_t) {}
void dsklen_write(uint16_t) {}
void dskdat_write(uint16_t) {}
void dsksync_write(uint16_t) {}
uint16_t dskdatr_read() { return 0; }
uint16_t dskbytr_read() { return 0; }
void floppy_frame_check() {}
// The handler takes its own slot out of the event table and sets no new time, so the event does
// not recur by itself.
void disk_event_handler() { event_table[ev_disk].active = 0; }
void floppy_init() { log_message("No disk in drive 0.\n"); }

// The special flag that asked for this call is cleared first, then bits 12 and 1 are raised
// together in one call.
void disk_dma_finish() {
    unset_special(CSF_DISK_DONE);
    raise_interrupt_bits(0x1002);
}

// ---- Serial port --------------------------------------------------------------------
static int serial_fd = -1;
// Opens the device only when the serial port is in use and not set to open on demand. If the open
// fails, serial_fd stays negative and serial_exit has nothing to close.
void serial_init() {
    if (!current_settings.use_serial || current_settings.serial_demand) return;
    // O_NONBLOCK keeps the open from waiting for a carrier on the line; O_NOCTTY keeps the device
    // from becoming the controlling terminal of the process.
    serial_fd = open(serial_device_name, O_RDWR | O_NONBLOCK | O_NOCTTY);
    if (serial_fd < 0) {
        printf("Error: Could not open Device %s\n", serial_device_name);
        fflush(stdout);
    }
}
// Resetting the descriptor to -1 makes a second call harmless: it cannot close a number the system
// has since given to another file.
void serial_exit() {
    if (serial_fd >= 0) close(serial_fd);
    serial_fd = -1;
}
void serdat_write(uint16_t) {}
void serper_write(uint16_t) {}
// Only bit 13 (TBE) is set, so a program that waits for room before writing goes on at once; bit
// 14 (RBF) is clear, so no byte ever seems to have arrived.
uint16_t serdatr_read() { return 0x2000; }
void serial_clear_received() {}

// ---- Mouse, joystick and pot registers -------------------------------------------
void potgo_write(uint16_t) {}
void joytest_write(uint16_t) {}
uint16_t joy0dat_read() { return 0; }
uint16_t joy1dat_read() { return 0; }
uint16_t pot0dat_read() { return 0; }
// Button lines on the pot port are active low: ones in the high byte read as nothing pressed,
// where 0 would look like held buttons.
uint16_t potgor_read() { return 0xFF00; }
void read_joystick_port(int) {}
void mouse_reset() {}

// ---- Blitter -------------------------------------------------------------------------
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
// On the real chip this write starts the blit. Here blit_busy keeps its value, so a program
// polling for the end does not wait for work that never runs.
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
// Besides the event and the busy mark, the stall flag has to go too, or it would stay pending with
// no blit left to end it.
void blit_event() {
    event_table[ev_blitter].active = 0;
    blit_busy = 0;
    unset_special(CSF_BLIT_STALL);
}
void blitter_reset() { blit_busy = 0; }

// ---- Copper --------------------------------------------------------------------------
int copper_state;
int copper_enabled;
void copjmp1_write(uint16_t) {}
void copjmp2_write(uint16_t) {}
void copper_handler() { event_table[ev_copper].active = 0; }
void copper_update_dma_cost() {}
// The event slot is cleared along with the state, so that an event scheduled before the reset does
// not outlive it.
void copper_reset() {
    copper_state = 0;
    copper_enabled = 0;
    event_table[ev_copper].active = 0;
}

// ---- Display decisions, sprites, colours, drawing ----------------------------------
int vdiw_open;
int hdiw_open;
void diwstrt_write(uint16_t) {}
void diwstop_write(uint16_t) {}
void ddfstrt_write(uint16_t) {}
void ddfstop_write(uint16_t) {}
void bplpth_write(int, uint16_t) {}
void bplptl_write(int, uint16_t) {}
// The value is kept although nothing here draws from it: code that looks at chipset_registers sees
// the last write.
void bplcon0_write(uint16_t value) { chipset_registers.bplcon0 = value; }
void bpl1mod_write(uint16_t) {}
void bpl2mod_write(uint16_t) {}
void decide_diw() {}
void record_bplcon1_change() {}
void decide_line_if_due() {}
void clxcon_write(uint16_t) {}
uint16_t clxdat_read() { return 0; }
void spr_pth_write(int, uint16_t) {}
void spr_ptl_write(int, uint16_t) {}
void spr_pos_write(int, uint16_t) {}
void spr_ctl_write(int, uint16_t) {}
void spr_data_write(int, uint16_t) {}
void spr_datb_write(int, uint16_t) {}
// The range check guards the array index: colour 31 is stored, 32 or a negative number is dropped.
// All 16 bits of the value are kept, unmasked.
void color_write(uint16_t value, int colour) {
    if (colour >= 0 && colour < 32) chipset_registers.color[colour] = value;
}
void finish_line_decisions() {}
void advance_plane_pointers() {}
void start_line_decisions() {}
void draw_frame_lines() {}
void request_full_redraw() {}
void display_reset() {}
void display_init() {
    for (int8_t& s : line_state) s = 1;
}

void init_frame() {
    custom_apply_changed_settings();
    cpu_apply_changed_settings();
}

// ---- Audio ---------------------------------------------------------------------------
audio_channel_record audio_channel[4];
// Replaces the high half and keeps the low one, so the two halves may be written in either order:
// location 0x00012346 with v = 2 becomes 0x00022346. The mask on n wraps the channel number, 5
// meaning channel 1.
void audio_write_lch(int n, uint16_t v) {
    audio_channel[n & 3].location = (uint32_t(v) << 16) | (audio_channel[n & 3].location & 0xFFFF);
}
// Bit 0 is dropped, which keeps the location even: 0x1235 is stored as 0x1234.
void audio_write_lcl(int n, uint16_t v) {
    audio_channel[n & 3].location = (audio_channel[n & 3].location & 0xFFFF0000u) | (v & 0xFFFEu);
}
void audio_write_len(int n, uint16_t v) { audio_channel[n & 3].length = v; }
void audio_write_per(int n, uint16_t v) { audio_channel[n & 3].period = v; }
// Only the low seven bits count: 0x0140 gives 0x40.
void audio_write_vol(int n, uint16_t v) { audio_channel[n & 3].volume = v & 0x7F; }
void audio_write_dat(int n, uint16_t v) { audio_channel[n & 3].data = v; }
void audio_event_ch0() { event_table[ev_audio0].active = 0; }
void audio_event_ch1() { event_table[ev_audio1].active = 0; }
void audio_event_ch2() { event_table[ev_audio2].active = 0; }
void audio_event_ch3() { event_table[ev_audio3].active = 0; }
void audio_clear_channels() {
    for (audio_channel_record& ch : audio_channel) {
        // The whole record is reset first; the two fields set below would be lost if this came
        // after them.
        ch = audio_channel_record{};
        ch.period = 0xFFFF;
        ch.output_mask = -1;
    }
}

// ---- CIAs: only the ROM overlay of CIA-A port A is modelled -------------------------
static uint8_t ciaa_pra_value;

// Both branches map the same range, so each call replaces what the other put there. With a ROM
// replacement active, chip memory is mapped even when the ROM is asked for.
static void map_overlay(bool rom) {
    if (rom && !rom_replacement_active) map_memory_banks(&kickmem_bank, 0x00, 0x20);
    else map_memory_banks(&chipmem_bank, 0x00, 0x20);
}

// Maps directly instead of going through cia_write_byte, which would do nothing if bit 0 was
// already 1. The stored value and the mapping must agree, since later writes are compared with it.
void CIA_reset() {
    ciaa_pra_value = 1; // OVL is pulled high at reset
    map_overlay(true);
}

void CIA_line_tick(uint32_t) {}
void CIA_frame_tick() {}
void CIA_event() { event_table[ev_cia].active = 0; }
void CIA_index_pulse() { event_table[ev_disk_index].active = 0; }
void CIA_dump() {}

// Every register reads 0, port A included: the value kept in ciaa_pra_value cannot be read back.
static uint32_t cia_read_byte(emu_addr) { return 0; }

static void cia_write_byte(emu_addr addr, uint32_t value) {
    // CIA-A answers odd addresses with A12 clear; register index in bits 8-11.
    const bool ciaa = (addr & 1) && !(addr & 0x1000);
    // An address ending in 0xE001 passes: odd, A12 clear, register 0. One ending in 0xE201 selects
    // register 2 and is ignored.
    if (!ciaa || ((addr >> 8) & 0xF) != 0) return;
    const uint8_t old = ciaa_pra_value;
    ciaa_pra_value = uint8_t(value);
    // Remaps only when bit 0 changes: from 1 to 3 the difference is 2 and nothing happens, from 1
    // to 2 it is 3 and chip memory is mapped.
    if ((old ^ ciaa_pra_value) & 1) map_overlay(ciaa_pra_value & 1);
}

static uint32_t cia_bget(emu_addr a) { return cia_read_byte(a); }
static uint32_t cia_wget(emu_addr a) { return (cia_read_byte(a) << 8) | cia_read_byte(a + 1); }
static uint32_t cia_lget(emu_addr a) { return (cia_wget(a) << 16) | cia_wget(a + 2); }
static void cia_bput(emu_addr a, uint32_t v) { cia_write_byte(a, v & 0xFF); }
// Big-endian: the high byte goes to the lower address. With an even address only the low byte can
// reach CIA-A.
static void cia_wput(emu_addr a, uint32_t v) {
    cia_write_byte(a, (v >> 8) & 0xFF);
    cia_write_byte(a + 1, v & 0xFF);
}
// The high word goes first, and the order shows: at 0xE000 both 0xE001 and 0xE003 select register
// 0, so 0x00010000 writes 1 and then 0, and the 0 stays.
static void cia_lput(emu_addr a, uint32_t v) {
    cia_wput(a, v >> 16);
    cia_wput(a + 2, v & 0xFFFF);
}
// The order is long, word, byte, for reads and then writes. The functions of a group share one
// signature, so the compiler would not notice a swap.
memory_bank cia_bank = {cia_lget, cia_wget, cia_bget,        cia_lput,
                        cia_wput, cia_bput, bank_xlate_none, bank_check_none};

// ---- Battery-backed clock: reads 0, ignores writes --------------------------------
static uint32_t clock_get(emu_addr) { return 0; }
static void clock_put(emu_addr, uint32_t) {}
// One function serves all three widths, as the answer 0 is the same for any size.
memory_bank clock_bank = {clock_get, clock_get, clock_get,       clock_put,
                          clock_put, clock_put, bank_xlate_none, bank_check_none};

// ---- Keyboard buffer ---------------------------------------------------------------
void key_buffer_init() {}
void assign_keyboard_joysticks() {}
