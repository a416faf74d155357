// The custom-register bank: the register table and its dispatch, the write shadow and
// the byte and long forms; the DMA control registers DMACON, ADKCON and VPOSW (INTENA
// and INTREQ: interrupts.cpp).
#include "chipset/custom.h"

#include <array>

#include "chipset/audio.h"
#include "chipset/blitter.h"
#include "chipset/chipset.h"
#include "chipset/copper.h"
#include "chipset/disk.h"
#include "chipset/display.h"
#include "chipset/joyport.h"
#include "chipset/serial.h"
#include "chipset/sprites.h"
#include "core/log.h"
#include "cpu/cpu_regs.h"
#include "core/settings.h"

// Counts byte writes only up to 2, so it can't overflow in a long run. custom_bput logs only while
// the count is still 0, which gives one message however many byte writes follow.
int custom_byte_write_count;
// Set to 1 by the first blitter-priority warning and not cleared in this file, so a program that
// toggles the bit every frame fills no log.
static int blitpri_warned;

// The entries go in the order long, word, byte reads, then long, word, byte writes, then the two
// address helpers. The long and byte forms are built on custom_wget and custom_wput, so a register
// handler sees nothing but 16-bit values and needs no knowledge of the access size.
memory_bank custom_bank = {custom_lget, custom_wget, custom_bget,     custom_lput,
                           custom_wput, custom_bput, bank_xlate_none, bank_check_none};

// ---- The DMA control registers ----------------------------------------------------

uint16_t dmaconr_value() {
    // dmacon_write stores only the bits in DMACON_WRITABLE. The busy and zero bits are therefore
    // merged in here from the blitter's live state at the moment of the read, and the stored word
    // stays unchanged.
    uint16_t v = chipset_registers.dmacon;
    if (blit_busy) v |= DMA_BBUSY;
    if (zero_flag) v |= DMA_BZERO;
    return v;
}

// Applies a set or clear write in a fixed order: settle the line under the old bits, store the new
// word, then bring the copper, the CPU stall, the audio channels and the event slots into step
// with it. Most steps compare old with now, because programs often rewrite bits that are already
// set and this must not restart anything.
void dmacon_write(uint16_t value) {
    const uint16_t old = chipset_registers.dmacon;
    // Must come before the store: the part of the line the beam has already passed has to be
    // decided with the DMA bits that were in force then.
    decide_line_if_due();
    // Bit 15 of the written word selects setting or clearing, and bits written as 0 keep their
    // state. With 0x0200 stored, writing 0x8080 gives 0x0280, and writing 0x0080 afterwards gives
    // 0x0200 again.
    chipset_registers.dmacon = uint16_t(set_clear(old, value) & DMACON_WRITABLE);
    const uint16_t now = chipset_registers.dmacon;

    // Only the 0 to 1 edge of the copper bit restarts the list at COP1LC; a write that leaves the
    // bit set lets the copper carry on where it is. The master bit plays no part in this test. The
    // argument is a dummy, since the strobe ignores its value.
    if ((now & DMA_COPPER) && !(old & DMA_COPPER)) copjmp1_write(0);

    // Blitter priority stalls the CPU only while the blitter can run; turning blitter
    // DMA off ends a stall, since nothing would end it before DMA came back.
    if ((now & DMA_BLITPRI) && !(old & DMA_BLITPRI) && blit_busy && blitter_dma_on()) {
        if (!blitpri_warned) {
            blitpri_warned = 1;
            log_message("warning: program is doing blitpri hacks.\n");
        }
        set_special(CSF_BLIT_STALL);
    }
    // Checked on every write and not just on an edge, so it also covers a stall that began under
    // an earlier write. Clearing the flag when it is not set does nothing.
    if (!blitter_dma_on()) unset_special(CSF_BLIT_STALL);

    // Gathers the slot edits of the audio loop and the copper, so that the scheduler is rebuilt at
    // most once, after all of them are in place.
    bool slots_changed = false;
    for (int n = 0; n < 4; n++) {
        audio_channel_record& ch = audio_channel[n];
        event_slot& slot = event_table[ev_audio0 + n];
        // A channel needs both the master bit and its own bit, so dropping the master bit switches
        // off all four at once. The channel bits are adjacent: channel 2 tests DMA_AUD0 << 2.
        const bool on = (now & DMA_MASTER) && (now & (DMA_AUD0 << n));
        ch.dma_enabled = on ? 1 : 0;
        // Only an idle channel is started. One that is already playing keeps its pointer and
        // counters, so an unrelated DMACON write in the middle of a sample doesn't send it back to
        // the beginning.
        if (on && ch.state == audio_idle) {
            ch.state = audio_dma_started;
            ch.fetch_request = audio_fetch_at_line_end;
            // Pointer, period and length are copied from the programmed values into the working
            // ones. The programmed values stay as they are, ready for the next start.
            ch.dma_pointer = ch.location;
            ch.period_counter = ch.period;
            ch.words_left = ch.length;
            // Start in the sweep of the next line end, just after the line end has
            // fetched the channel's first word.
            slot.active = 1;
            // Copying both times from the line-end slot makes the two slots due on the same cycle.
            // Changing only one of them would break the pairing of start and due time.
            slot.due_time = event_table[ev_line_end].due_time;
            slot.start_time = event_table[ev_line_end].start_time;
            slots_changed = true;
        } else if (!on && (ch.state == audio_dma_started || ch.state == audio_first_word_due)) {
            // Only the two start-up states are cut off here, along with their slot. A channel in
            // another state just has dma_enabled cleared above; its state and slot are left alone
            // by this write.
            ch.state = audio_idle;
            ch.current_sample = 0;
            slot.active = 0;
            slots_changed = true;
        }
    }

    // Has to follow the store, because the cost mode depends on DMACON, and it comes before the
    // copper slot is armed so that the copper wakes with the current mode.
    copper_update_cost_mode();

    // Resumes a copper that has been strobed and has not stopped since. Without the copper_enabled
    // test, turning DMA on would run a copper that has already finished its list; without the
    // active test, a copper sleeping in a WAIT would be woken early by any DMACON write.
    if ((now & DMA_COPPER) && (now & DMA_MASTER) && copper_enabled &&
        !event_table[ev_copper].active) {
        event_table[ev_copper].active = 1;
        // Due one cycle from now, so the copper runs from the event loop and not inside this
        // register write.
        event_table[ev_copper].due_time = cycle_counter + 1;
        event_table[ev_copper].start_time = cycle_counter;
        slots_changed = true;
    }
    if (slots_changed) events_reschedule();
}

// Stores the word by the same set or clear rule as DMACON, then derives each channel's output mask
// again from the complete result, so channels whose bits were not written keep the right mask.
void adkcon_write(uint16_t value) {
    chipset_registers.adkcon = set_clear(chipset_registers.adkcon, value);
    for (int n = 0; n < 4; n++) {
        // Each channel has one volume and one period modulation bit, four bits apart. With the
        // standard bits 0x0001 and 0x0010 for channel 0, channel 1 tests 0x0022. Either one is
        // enough to give the mask 0, since a channel that modulates another is not heard itself;
        // otherwise -1 keeps all bits.
        const bool modulates = chipset_registers.adkcon & ((ADKCON_USE0V1 | ADKCON_USE0P1) << n);
        audio_channel[n].output_mask = modulates ? 0 : -1;
    }
}

// Only the long-frame bit is taken from the written word; the line number bits are ignored, so a
// program can't move the beam this way.
void vposw_write(uint16_t value) {
    const uint16_t lof = value & VPOS_LOF;
    // Compared before the store, so the flag marks a real change of the bit and a rewrite of the
    // same value leaves it alone.
    if (lof != beam_state.LOF) lof_written_flag = 1;
    beam_state.LOF = lof;
}

// ---- Handlers of the register table ------------------------------------------------

static uint16_t read_vposr() {
    return uint16_t(beam_state.LOF | (uint32_t(beam_state.vpos) >> 8) | VPOSR_AGNUS_ID);
}
static uint16_t read_vhposr() {
    return uint16_t((uint32_t(beam_state.vpos) << 8) | current_hpos());
}
static uint16_t read_adkconr() { return chipset_registers.adkcon; }
static uint16_t read_intenar() { return chipset_registers.intena; }

static void write_copcon(uint16_t v) { chipset_registers.copcon = v; }
// Replaces the upper half and keeps the lower one, so the two halves may be written in either
// order. The running copper is not touched: a new address takes effect at the next jump strobe.
static void write_cop1lch(uint16_t v) {
    uint32_t& lc = chipset_registers.cop1lc;
    lc = (lc & 0xFFFF) | (uint32_t(v) << 16);
}
static void write_cop1lcl(uint16_t v) {
    uint32_t& lc = chipset_registers.cop1lc;
    // Bit 0 is dropped to keep the list word-aligned: writing 0x1235 over 0x00020000 gives
    // 0x00021234.
    lc = (lc & 0xFFFF0000u) | (v & 0xFFFEu);
}
static void write_cop2lch(uint16_t v) {
    uint32_t& lc = chipset_registers.cop2lc;
    lc = (lc & 0xFFFF) | (uint32_t(v) << 16);
}
static void write_cop2lcl(uint16_t v) {
    uint32_t& lc = chipset_registers.cop2lc;
    lc = (lc & 0xFFFF0000u) | (v & 0xFFFEu);
}

// A change of the scroll, priority or ECS control word brings the line's decisions up
// to the beam first; a rewrite of the same value changes nothing.
static void write_bplcon1(uint16_t v) {
    if (v == chipset_registers.bplcon1) return;
    // Runs while the old scroll value is still stored, and the change is recorded only after the
    // store. Swapping these steps would apply the new scroll to pixels the beam has already
    // passed.
    decide_diw();
    chipset_registers.bplcon1 = v;
    record_bplcon1_change();
}
static void write_bplcon2(uint16_t v) {
    // The decision must be made before the store, while the old priorities are still in the
    // register.
    if (v != chipset_registers.bplcon2) decide_line_if_due();
    chipset_registers.bplcon2 = v;
}
static void write_bplcon3(uint16_t v) {
    if (v != chipset_registers.bplcon3) decide_line_if_due();
    chipset_registers.bplcon3 = v;
}

// The registers of audio channel N, bitplane N, sprite N and colour N.
namespace {
// The register table holds plain function pointers that take only the value, so the channel number
// has to be fixed at compile time. Each instantiation is one table entry's handler.
template <int N> void write_audlch(uint16_t v) { audio_write_lch(N, v); }
template <int N> void write_audlcl(uint16_t v) { audio_write_lcl(N, v); }
template <int N> void write_audlen(uint16_t v) { audio_write_len(N, v); }
template <int N> void write_audper(uint16_t v) { audio_write_per(N, v); }
template <int N> void write_audvol(uint16_t v) { audio_write_vol(N, v); }
template <int N> void write_auddat(uint16_t v) { audio_write_dat(N, v); }
// The blitter channels are numbered A 0, B 1, C 2 and D 3, which is not their address order: the
// table starts with C at 0x048 and reaches A only at 0x050.
template <int N> void write_bltpth(uint16_t v) { bltpth_write(N, v); }
template <int N> void write_bltptl(uint16_t v) { bltptl_write(N, v); }
// N counts from 0 while the register names count from 1, so BPL1PTH is plane 0 and BPL6PTH is
// plane 5.
template <int N> void write_bplpth(uint16_t v) { bplpth_write(N, v); }
template <int N> void write_bplptl(uint16_t v) { bplptl_write(N, v); }
template <int N> void write_bpldat(uint16_t v) { chipset_registers.bpldat[N] = v; }
template <int N> void write_sprpth(uint16_t v) { spr_pth_write(N, v); }
template <int N> void write_sprptl(uint16_t v) { spr_ptl_write(N, v); }
template <int N> void write_sprpos(uint16_t v) { spr_pos_write(N, v); }
template <int N> void write_sprctl(uint16_t v) { spr_ctl_write(N, v); }
template <int N> void write_sprdata(uint16_t v) { spr_data_write(N, v); }
template <int N> void write_sprdatb(uint16_t v) { spr_datb_write(N, v); }
// Colours have 4 bits for each of red, green and blue, so the top four bits are dropped: 0xF123 is
// stored as 0x123. Note that color_write takes the value first and the index second, unlike the
// other calls here.
template <int N> void write_color(uint16_t v) { color_write(uint16_t(v & 0xFFF), N); }
}  // namespace

// ---- The register table -------------------------------------------------------------

// The registers of the chip set, OCS and ECS. Only the offsets from 0x020 to 0x1BE have
// write handlers; the registers below are read-only and the ECS beam registers from
// 0x1C0 keep their writes in the shadow alone.
static constexpr custom_register register_table[] = {
    {0x000, "BLTDDAT", nullptr, nullptr},
    {0x002, "DMACONR", dmaconr_value, nullptr},
    {0x004, "VPOSR", read_vposr, nullptr},
    {0x006, "VHPOSR", read_vhposr, nullptr},
    {0x008, "DSKDATR", dskdatr_read, nullptr},
    {0x00A, "JOY0DAT", joy0dat_read, nullptr},
    {0x00C, "JOY1DAT", joy1dat_read, nullptr},
    {0x00E, "CLXDAT", clxdat_read, nullptr},
    {0x010, "ADKCONR", read_adkconr, nullptr},
    {0x012, "POT0DAT", pot0dat_read, nullptr},
    {0x014, "POT1DAT", nullptr, nullptr},
    {0x016, "POTGOR", potgor_read, nullptr},
    {0x018, "SERDATR", serdatr_read, nullptr},
    {0x01A, "DSKBYTR", dskbytr_read, nullptr},
    {0x01C, "INTENAR", read_intenar, nullptr},
    {0x01E, "INTREQR", intreqr_value, nullptr},
    {0x020, "DSKPTH", nullptr, dskpth_write},
    {0x022, "DSKPTL", nullptr, dskptl_write},
    {0x024, "DSKLEN", nullptr, dsklen_write},
    {0x026, "DSKDAT", nullptr, dskdat_write},
    {0x028, "REFPTR", nullptr, nullptr},
    {0x02A, "VPOSW", nullptr, vposw_write},
    {0x02C, "VHPOSW", nullptr, nullptr},
    {0x02E, "COPCON", nullptr, write_copcon},
    {0x030, "SERDAT", nullptr, serdat_write},
    {0x032, "SERPER", nullptr, serper_write},
    {0x034, "POTGO", nullptr, potgo_write},
    {0x036, "JOYTEST", nullptr, joytest_write},
    {0x038, "STREQU", nullptr, nullptr},
    {0x03A, "STRVBL", nullptr, nullptr},
    {0x03C, "STRHOR", nullptr, nullptr},
    {0x03E, "STRLONG", nullptr, nullptr},
    {0x040, "BLTCON0", nullptr, bltcon0_write},
    {0x042, "BLTCON1", nullptr, bltcon1_write},
    {0x044, "BLTAFWM", nullptr, bltafwm_write},
    {0x046, "BLTALWM", nullptr, bltalwm_write},
    {0x048, "BLTCPTH", nullptr, write_bltpth<2>},
    {0x04A, "BLTCPTL", nullptr, write_bltptl<2>},
    {0x04C, "BLTBPTH", nullptr, write_bltpth<1>},
    {0x04E, "BLTBPTL", nullptr, write_bltptl<1>},
    {0x050, "BLTAPTH", nullptr, write_bltpth<0>},
    {0x052, "BLTAPTL", nullptr, write_bltptl<0>},
    {0x054, "BLTDPTH", nullptr, write_bltpth<3>},
    {0x056, "BLTDPTL", nullptr, write_bltptl<3>},
    {0x058, "BLTSIZE", nullptr, bltsize_write},
    {0x05A, "BLTCON0L", nullptr, bltcon0l_write},
    {0x05C, "BLTSIZV", nullptr, bltsizv_write},
    {0x05E, "BLTSIZH", nullptr, bltsizh_write},
    {0x060, "BLTCMOD", nullptr, bltcmod_write},
    {0x062, "BLTBMOD", nullptr, bltbmod_write},
    {0x064, "BLTAMOD", nullptr, bltamod_write},
    {0x066, "BLTDMOD", nullptr, bltdmod_write},
    {0x070, "BLTCDAT", nullptr, bltcdat_write},
    {0x072, "BLTBDAT", nullptr, bltbdat_write},
    {0x074, "BLTADAT", nullptr, bltadat_write},
    {0x07E, "DSKSYNC", nullptr, dsksync_write},
    {0x080, "COP1LCH", nullptr, write_cop1lch},
    {0x082, "COP1LCL", nullptr, write_cop1lcl},
    {0x084, "COP2LCH", nullptr, write_cop2lch},
    {0x086, "COP2LCL", nullptr, write_cop2lcl},
    {0x088, "COPJMP1", nullptr, copjmp1_write},
    {0x08A, "COPJMP2", nullptr, copjmp2_write},
    {0x08C, "COPINS", nullptr, nullptr},
    {0x08E, "DIWSTRT", nullptr, diwstrt_write},
    {0x090, "DIWSTOP", nullptr, diwstop_write},
    {0x092, "DDFSTRT", nullptr, ddfstrt_write},
    {0x094, "DDFSTOP", nullptr, ddfstop_write},
    {0x096, "DMACON", nullptr, dmacon_write},
    {0x098, "CLXCON", nullptr, clxcon_write},
    {0x09A, "INTENA", nullptr, intena_write},
    {0x09C, "INTREQ", nullptr, intreq_write},
    {0x09E, "ADKCON", nullptr, adkcon_write},
    {0x0A0, "AUD0LCH", nullptr, write_audlch<0>},
    {0x0A2, "AUD0LCL", nullptr, write_audlcl<0>},
    {0x0A4, "AUD0LEN", nullptr, write_audlen<0>},
    {0x0A6, "AUD0PER", nullptr, write_audper<0>},
    {0x0A8, "AUD0VOL", nullptr, write_audvol<0>},
    {0x0AA, "AUD0DAT", nullptr, write_auddat<0>},
    {0x0B0, "AUD1LCH", nullptr, write_audlch<1>},
    {0x0B2, "AUD1LCL", nullptr, write_audlcl<1>},
    {0x0B4, "AUD1LEN", nullptr, write_audlen<1>},
    {0x0B6, "AUD1PER", nullptr, write_audper<1>},
    {0x0B8, "AUD1VOL", nullptr, write_audvol<1>},
    {0x0BA, "AUD1DAT", nullptr, write_auddat<1>},
    {0x0C0, "AUD2LCH", nullptr, write_audlch<2>},
    {0x0C2, "AUD2LCL", nullptr, write_audlcl<2>},
    {0x0C4, "AUD2LEN", nullptr, write_audlen<2>},
    {0x0C6, "AUD2PER", nullptr, write_audper<2>},
    {0x0C8, "AUD2VOL", nullptr, write_audvol<2>},
    {0x0CA, "AUD2DAT", nullptr, write_auddat<2>},
    {0x0D0, "AUD3LCH", nullptr, write_audlch<3>},
    {0x0D2, "AUD3LCL", nullptr, write_audlcl<3>},
    {0x0D4, "AUD3LEN", nullptr, write_audlen<3>},
    {0x0D6, "AUD3PER", nullptr, write_audper<3>},
    {0x0D8, "AUD3VOL", nullptr, write_audvol<3>},
    {0x0DA, "AUD3DAT", nullptr, write_auddat<3>},
    {0x0E0, "BPL1PTH", nullptr, write_bplpth<0>},
    {0x0E2, "BPL1PTL", nullptr, write_bplptl<0>},
    {0x0E4, "BPL2PTH", nullptr, write_bplpth<1>},
    {0x0E6, "BPL2PTL", nullptr, write_bplptl<1>},
    {0x0E8, "BPL3PTH", nullptr, write_bplpth<2>},
    {0x0EA, "BPL3PTL", nullptr, write_bplptl<2>},
    {0x0EC, "BPL4PTH", nullptr, write_bplpth<3>},
    {0x0EE, "BPL4PTL", nullptr, write_bplptl<3>},
    {0x0F0, "BPL5PTH", nullptr, write_bplpth<4>},
    {0x0F2, "BPL5PTL", nullptr, write_bplptl<4>},
    {0x0F4, "BPL6PTH", nullptr, write_bplpth<5>},
    {0x0F6, "BPL6PTL", nullptr, write_bplptl<5>},
    {0x100, "BPLCON0", nullptr, bplcon0_write},
    {0x102, "BPLCON1", nullptr, write_bplcon1},
    {0x104, "BPLCON2", nullptr, write_bplcon2},
    {0x106, "BPLCON3", nullptr, write_bplcon3},
    {0x108, "BPL1MOD", nullptr, bpl1mod_write},
    {0x10A, "BPL2MOD", nullptr, bpl2mod_write},
    {0x110, "BPL1DAT", nullptr, write_bpldat<0>},
    {0x112, "BPL2DAT", nullptr, write_bpldat<1>},
    {0x114, "BPL3DAT", nullptr, write_bpldat<2>},
    {0x116, "BPL4DAT", nullptr, write_bpldat<3>},
    {0x118, "BPL5DAT", nullptr, write_bpldat<4>},
    {0x11A, "BPL6DAT", nullptr, write_bpldat<5>},
    {0x120, "SPR0PTH", nullptr, write_sprpth<0>},
    {0x122, "SPR0PTL", nullptr, write_sprptl<0>},
    {0x124, "SPR1PTH", nullptr, write_sprpth<1>},
    {0x126, "SPR1PTL", nullptr, write_sprptl<1>},
    {0x128, "SPR2PTH", nullptr, write_sprpth<2>},
    {0x12A, "SPR2PTL", nullptr, write_sprptl<2>},
    {0x12C, "SPR3PTH", nullptr, write_sprpth<3>},
    {0x12E, "SPR3PTL", nullptr, write_sprptl<3>},
    {0x130, "SPR4PTH", nullptr, write_sprpth<4>},
    {0x132, "SPR4PTL", nullptr, write_sprptl<4>},
    {0x134, "SPR5PTH", nullptr, write_sprpth<5>},
    {0x136, "SPR5PTL", nullptr, write_sprptl<5>},
    {0x138, "SPR6PTH", nullptr, write_sprpth<6>},
    {0x13A, "SPR6PTL", nullptr, write_sprptl<6>},
    {0x13C, "SPR7PTH", nullptr, write_sprpth<7>},
    {0x13E, "SPR7PTL", nullptr, write_sprptl<7>},
    {0x140, "SPR0POS", nullptr, write_sprpos<0>},
    {0x142, "SPR0CTL", nullptr, write_sprctl<0>},
    {0x144, "SPR0DATA", nullptr, write_sprdata<0>},
    {0x146, "SPR0DATB", nullptr, write_sprdatb<0>},
    {0x148, "SPR1POS", nullptr, write_sprpos<1>},
    {0x14A, "SPR1CTL", nullptr, write_sprctl<1>},
    {0x14C, "SPR1DATA", nullptr, write_sprdata<1>},
    {0x14E, "SPR1DATB", nullptr, write_sprdatb<1>},
    {0x150, "SPR2POS", nullptr, write_sprpos<2>},
    {0x152, "SPR2CTL", nullptr, write_sprctl<2>},
    {0x154, "SPR2DATA", nullptr, write_sprdata<2>},
    {0x156, "SPR2DATB", nullptr, write_sprdatb<2>},
    {0x158, "SPR3POS", nullptr, write_sprpos<3>},
    {0x15A, "SPR3CTL", nullptr, write_sprctl<3>},
    {0x15C, "SPR3DATA", nullptr, write_sprdata<3>},
    {0x15E, "SPR3DATB", nullptr, write_sprdatb<3>},
    {0x160, "SPR4POS", nullptr, write_sprpos<4>},
    {0x162, "SPR4CTL", nullptr, write_sprctl<4>},
    {0x164, "SPR4DATA", nullptr, write_sprdata<4>},
    {0x166, "SPR4DATB", nullptr, write_sprdatb<4>},
    {0x168, "SPR5POS", nullptr, write_sprpos<5>},
    {0x16A, "SPR5CTL", nullptr, write_sprctl<5>},
    {0x16C, "SPR5DATA", nullptr, write_sprdata<5>},
    {0x16E, "SPR5DATB", nullptr, write_sprdatb<5>},
    {0x170, "SPR6POS", nullptr, write_sprpos<6>},
    {0x172, "SPR6CTL", nullptr, write_sprctl<6>},
    {0x174, "SPR6DATA", nullptr, write_sprdata<6>},
    {0x176, "SPR6DATB", nullptr, write_sprdatb<6>},
    {0x178, "SPR7POS", nullptr, write_sprpos<7>},
    {0x17A, "SPR7CTL", nullptr, write_sprctl<7>},
    {0x17C, "SPR7DATA", nullptr, write_sprdata<7>},
    {0x17E, "SPR7DATB", nullptr, write_sprdatb<7>},
    {0x180, "COLOR00", nullptr, write_color<0>},
    {0x182, "COLOR01", nullptr, write_color<1>},
    {0x184, "COLOR02", nullptr, write_color<2>},
    {0x186, "COLOR03", nullptr, write_color<3>},
    {0x188, "COLOR04", nullptr, write_color<4>},
    {0x18A, "COLOR05", nullptr, write_color<5>},
    {0x18C, "COLOR06", nullptr, write_color<6>},
    {0x18E, "COLOR07", nullptr, write_color<7>},
    {0x190, "COLOR08", nullptr, write_color<8>},
    {0x192, "COLOR09", nullptr, write_color<9>},
    {0x194, "COLOR10", nullptr, write_color<10>},
    {0x196, "COLOR11", nullptr, write_color<11>},
    {0x198, "COLOR12", nullptr, write_color<12>},
    {0x19A, "COLOR13", nullptr, write_color<13>},
    {0x19C, "COLOR14", nullptr, write_color<14>},
    {0x19E, "COLOR15", nullptr, write_color<15>},
    {0x1A0, "COLOR16", nullptr, write_color<16>},
    {0x1A2, "COLOR17", nullptr, write_color<17>},
    {0x1A4, "COLOR18", nullptr, write_color<18>},
    {0x1A6, "COLOR19", nullptr, write_color<19>},
    {0x1A8, "COLOR20", nullptr, write_color<20>},
    {0x1AA, "COLOR21", nullptr, write_color<21>},
    {0x1AC, "COLOR22", nullptr, write_color<22>},
    {0x1AE, "COLOR23", nullptr, write_color<23>},
    {0x1B0, "COLOR24", nullptr, write_color<24>},
    {0x1B2, "COLOR25", nullptr, write_color<25>},
    {0x1B4, "COLOR26", nullptr, write_color<26>},
    {0x1B6, "COLOR27", nullptr, write_color<27>},
    {0x1B8, "COLOR28", nullptr, write_color<28>},
    {0x1BA, "COLOR29", nullptr, write_color<29>},
    {0x1BC, "COLOR30", nullptr, write_color<30>},
    {0x1BE, "COLOR31", nullptr, write_color<31>},
    {0x1C0, "HTOTAL", nullptr, nullptr},
    {0x1C2, "HSSTOP", nullptr, nullptr},
    {0x1C4, "HBSTRT", nullptr, nullptr},
    {0x1C6, "HBSTOP", nullptr, nullptr},
    {0x1C8, "VTOTAL", nullptr, nullptr},
    {0x1CA, "VSSTOP", nullptr, nullptr},
    {0x1CC, "VBSTRT", nullptr, nullptr},
    {0x1CE, "VBSTOP", nullptr, nullptr},
    {0x1DC, "BEAMCON0", nullptr, nullptr},
    {0x1DE, "HSSTRT", nullptr, nullptr},
    {0x1E0, "VSSTRT", nullptr, nullptr},
    {0x1E2, "HCENTER", nullptr, nullptr},
    {0x1E4, "DIWHIGH", nullptr, nullptr},
    {0x1FE, "NOOP", nullptr, nullptr},
};

// The size of the register window in bytes. Registers are words, so the lookup arrays below have
// half as many entries, 256.
constexpr uint32_t custom_offsets = 0x200;

static_assert(std::size(register_table) < 0xFF, "indexed by a byte with 0xFF for none");
// Even offsets below 0x200 in increasing order, so each offset has at most one register.
static constexpr bool offsets_well_formed() {
    // The lowest offset the next entry may have. After 0x066 it is 0x068, so the gap up to 0x070
    // passes, while a second 0x066 or an entry out of order fails the build.
    uint32_t next = 0;
    for (const custom_register& r : register_table) {
        if (r.offset < next || (r.offset & 1) || r.offset >= custom_offsets) return false;
        next = r.offset + 2u;
    }
    return true;
}
static_assert(offsets_well_formed(), "register offsets: even, increasing, below 0x200");

// Per word offset: the index of its register in the table (0xFF: none) and the two
// handlers (nullptr where the register has none or there is no register).
static constexpr auto register_index = [] {
    std::array<uint8_t, custom_offsets / 2> index{};
    // 0 can't stand for an empty place, because it is the index of the first register, BLTDDAT.
    // Hence the explicit fill.
    index.fill(0xFF);
    for (size_t i = 0; i < std::size(register_table); i++)
        index[register_table[i].offset >> 1] = uint8_t(i);
    return index;
}();
static constexpr auto read_dispatch = [] {
    // The empty braces set every entry to nullptr, so offsets without a register look the same as
    // registers without a handler, and the access functions need just one test.
    std::array<custom_read_handler, custom_offsets / 2> d{};
    for (const custom_register& r : register_table) d[r.offset >> 1] = r.read;
    return d;
}();
static constexpr auto write_dispatch = [] {
    std::array<custom_write_handler, custom_offsets / 2> d{};
    for (const custom_register& r : register_table) d[r.offset >> 1] = r.write;
    return d;
}();

// Readable registers whose read handler changes state: a peek gives their shadow.
static constexpr uint32_t read_changes_state[] = {custom_reg::DSKDATR, custom_reg::CLXDAT,
                                                  custom_reg::DSKBYTR};
static constexpr auto peek_dispatch = [] {
    // Starts as a copy of the read handlers, so a newly added readable register can be peeked at
    // once. If its handler changes state, it must also be added to read_changes_state.
    std::array<custom_read_handler, custom_offsets / 2> d = read_dispatch;
    for (uint32_t offset : read_changes_state) d[offset >> 1] = nullptr;
    // SERDATR has a handler of its own for peeks, so a peek still shows the live value and not the
    // shadow.
    d[custom_reg::SERDATR >> 1] = serdatr_peek;
    return d;
}();

std::span<const custom_register> custom_register_table() { return register_table; }

// Accepts a full address as well as an offset, since the mask removes the upper bits, and the
// shift makes both bytes of a word find the same register. Returns nullptr for a gap such as
// 0x068. The pointer leads into the static table and stays valid for the whole run.
const custom_register* custom_register_at(uint32_t offset) {
    const uint8_t i = register_index[(offset & CUSTOM_OFFSET_MASK) >> 1];
    return i == 0xFF ? nullptr : &register_table[i];
}

// ---- Word, byte and long accesses ---------------------------------------------------

uint32_t custom_wget(emu_addr addr) {
    const uint32_t offset = addr & CUSTOM_OFFSET_MASK;
    if (custom_read_handler f = read_dispatch[offset >> 1]) return f();
    // Not readable: the access is a write of 0 on the real bus.
    custom_wput(addr, 0);
    // The value the CPU gets for a register that can't be read, whatever was last written to it.
    // The shadow now holds 0 because of the write above.
    return 0xFFFF;
}

// Looks at a register without disturbing the machine. Where there is no peek handler, it gives the
// last word written to that offset, and unlike custom_wget it performs no write.
uint16_t custom_peek(uint32_t offset) {
    offset &= CUSTOM_OFFSET_MASK;
    if (custom_read_handler f = peek_dispatch[offset >> 1]) return f();
    return chipset_registers.custom_write_shadow[offset >> 1];
}

// Reads the whole word and picks one half, the high byte being at the even address. From 0x1234
// the even address gives 0x12 and the odd one 0x34. Reading both bytes runs the handler twice,
// which matters for registers whose read changes state.
uint32_t custom_bget(emu_addr addr) {
    const uint32_t w = custom_wget(addr & ~1u);
    return (addr & 1) ? (w & 0xFF) : (w >> 8);
}

uint32_t custom_lget(emu_addr addr) {
    // The two reads are separate statements because their order counts: handlers may change state,
    // and the high word at the lower address must come first, as on a 16-bit bus.
    const uint32_t hi = custom_wget(addr & ~1u);
    const uint32_t lo = custom_wget((addr + 2) & ~1u);
    return (hi << 16) | lo;
}

void custom_wput(emu_addr addr, uint32_t value) {
    const uint32_t offset = addr & CUSTOM_OFFSET_MASK;
    const uint16_t v = uint16_t(value);
    // The shadow is updated for every offset, even for read-only registers and gaps, and before
    // the handler runs. It keeps the raw word, including bits the handler masks off: COLOR00
    // written with 0xF123 keeps 0xF123 here.
    chipset_registers.custom_write_shadow[offset >> 1] = v;
    if (custom_write_handler f = write_dispatch[offset >> 1]) f(v);
}

void custom_bput(emu_addr addr, uint32_t value) {
    if (custom_byte_write_count == 0) log_message("Byte put to custom register.\n");
    if (custom_byte_write_count < 2) custom_byte_write_count++;
    const uint32_t b = value & 0xFF;
    // The byte appears on both halves of the bus, so the entire register changes: writing 0x12 to
    // either 0x180 or 0x181 writes 0x1212, and COLOR00 becomes 0x212. An odd address needs no
    // rounding, because the shift in custom_wput drops bit 0.
    custom_wput(addr, (b << 8) | b);
}

void custom_lput(emu_addr addr, uint32_t value) {
    // High word first, so one long write to 0x080 fills COP1LCH and then COP1LCL. The order also
    // matters for pairs in which the second register starts something, such as BLTSIZV at 0x05C
    // followed by BLTSIZH.
    custom_wput(addr & ~1u, value >> 16);
    custom_wput((addr + 2) & ~1u, value & 0xFFFF);
}
