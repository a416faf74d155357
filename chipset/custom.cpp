// The custom-register bank: offset decoding, the write shadow, the readable registers,
// the write dispatch and the byte and long forms; the interrupt and DMA control
// registers INTENA, INTREQ, DMACON, ADKCON and VPOSW.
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
#include "jov/cpu_regs.h"
#include "jov/settings.h"

chipset_register_state chipset_registers;
int custom_byte_write_count;
static int blitpri_warned;

memory_bank custom_bank = {custom_lget, custom_wget, custom_bget,     custom_lput,
                           custom_wput, custom_bput, bank_xlate_none, bank_check_none};

// ---- Set/clear protocol and the control registers ---------------------------------

static inline uint16_t set_clear(uint16_t reg, uint16_t value) {
    if (value & 0x8000) return uint16_t(reg | (value & 0x7FFF));
    return uint16_t(reg & ~value);
}

void intena_write(uint16_t value) {
    chipset_registers.intena = set_clear(chipset_registers.intena, value);
    set_special(CSF_CHECK_INT);
}

void intreq_write(uint16_t value) {
    chipset_registers.intreq = set_clear(chipset_registers.intreq, value);
    set_special(CSF_CHECK_INT);
    if ((value & 0x8800) == 0x0800) serial_clear_received();
}

void raise_interrupt_bits(uint16_t bits) {
    chipset_registers.intreq = uint16_t(chipset_registers.intreq | (bits & 0x7FFF));
    set_special(CSF_CHECK_INT);
}

int interrupt_level() {
    const uint16_t ena = chipset_registers.intena;
    const uint16_t x = chipset_registers.intreq & ena;
    if (x == 0 || !(ena & INT_INTEN)) return -1;
    if (x & 0x2000) return 6;
    if (x & 0x1800) return 5;
    if (x & 0x0780) return 4;
    if (x & 0x0070) return 3;
    if (x & 0x0008) return 2;
    if (x & 0x0007) return 1;
    return -1;
}

uint16_t intreqr_value() {
    uint16_t v = chipset_registers.intreq;
    if (current_settings.use_serial) v |= INT_TBE;
    return v;
}

uint16_t dmaconr_value() {
    uint16_t v = chipset_registers.dmacon;
    if (blit_busy) v |= DMA_BBUSY;
    if (zero_flag) v |= DMA_BZERO;
    return v;
}

void dmacon_write(uint16_t value) {
    const uint16_t old = chipset_registers.dmacon;
    decide_line_if_due();
    chipset_registers.dmacon = uint16_t(set_clear(old, value) & 0x1FFF);
    const uint16_t now = chipset_registers.dmacon;

    if ((now & DMA_COPPER) && !(old & DMA_COPPER)) copjmp1_write(0);

    if ((now & DMA_BLITPRI) && !(old & DMA_BLITPRI) && blit_busy) {
        if (!blitpri_warned) {
            blitpri_warned = 1;
            log_message("warning: program is doing blitpri hacks.\n");
        }
        set_special(CSF_BLIT_STALL);
    }

    bool slots_changed = false;
    for (int n = 0; n < 4; n++) {
        audio_channel_record& ch = audio_channel[n];
        event_slot& slot = event_table[ev_audio0 + n];
        const bool on = (now & DMA_MASTER) && (now & (1u << n));
        ch.dma_enabled = on ? 1 : 0;
        if (on && ch.state == 0) {
            ch.state = 1;
            ch.fetch_request = 2;
            ch.dma_pointer = ch.location;
            ch.period_counter = ch.period;
            ch.words_left = ch.length;
            // Start in the sweep of the next line end, just after the line end has
            // fetched the channel's first word.
            slot.active = 1;
            slot.due_time = event_table[ev_line_end].due_time;
            slot.start_time = event_table[ev_line_end].start_time;
            slots_changed = true;
        } else if (!on && (ch.state == 1 || ch.state == 5)) {
            ch.state = 0;
            ch.current_sample = 0;
            slot.active = 0;
            slots_changed = true;
        }
    }

    copper_update_dma_cost();

    if ((now & DMA_COPPER) && (now & DMA_MASTER) && copper_enabled && !event_table[ev_copper].active) {
        event_table[ev_copper].active = 1;
        event_table[ev_copper].due_time = cycle_counter + 1;
        event_table[ev_copper].start_time = cycle_counter;
        slots_changed = true;
    }
    if (slots_changed) events_reschedule();
}

void adkcon_write(uint16_t value) {
    chipset_registers.adkcon = set_clear(chipset_registers.adkcon, value);
    for (int n = 0; n < 4; n++) {
        const bool modulates = chipset_registers.adkcon & ((1u << n) | (1u << (n + 4)));
        audio_channel[n].output_mask = modulates ? 0 : -1;
    }
}

void vposw_write(uint16_t value) {
    const uint16_t lof = value & 0x8000;
    if (lof != beam_state.LOF) lof_written_flag = 1;
    beam_state.LOF = lof;
}

// ---- Reads --------------------------------------------------------------------------

using custom_read_func = uint16_t (*)();

static uint16_t read_dmaconr() { return dmaconr_value(); }
static uint16_t read_vposr() {
    return uint16_t(beam_state.LOF | (uint32_t(beam_state.vpos) >> 8) | 0x2000);
}
static uint16_t read_vhposr() { return uint16_t((uint32_t(beam_state.vpos) << 8) | current_hpos()); }
static uint16_t read_adkconr() { return chipset_registers.adkcon; }
static uint16_t read_intenar() { return chipset_registers.intena; }
static uint16_t read_intreqr() { return intreqr_value(); }

static constexpr std::array<custom_read_func, 16> custom_read_table = {
    nullptr,      read_dmaconr, read_vposr,    read_vhposr,  dskdatr_read, joy0dat_read,
    joy1dat_read, clxdat_read,  read_adkconr,  pot0dat_read, nullptr,      potgor_read,
    serdatr_read, dskbytr_read, read_intenar,  read_intreqr,
};

uint32_t custom_wget(emu_addr addr) {
    const uint32_t offset = addr & 0x1FE;
    if (offset < 0x20) {
        if (custom_read_func f = custom_read_table[offset >> 1]) return f();
    }
    // Not readable: the access is a write of 0 on the real bus.
    custom_wput(addr, 0);
    return 0xFFFF;
}

uint32_t custom_bget(emu_addr addr) {
    const uint32_t w = custom_wget(addr & ~1u);
    return (addr & 1) ? (w & 0xFF) : (w >> 8);
}

uint32_t custom_lget(emu_addr addr) {
    const uint32_t hi = custom_wget(addr & ~1u);
    const uint32_t lo = custom_wget((addr + 2) & ~1u);
    return (hi << 16) | lo;
}

// ---- Writes -------------------------------------------------------------------------

static void write_to(uint32_t offset, uint16_t v) {
    using namespace custom_reg;
    chipset_register_state& r = chipset_registers;
    switch (offset) {
    case 0x020: dskpth_write(v); return;
    case 0x022: dskptl_write(v); return;
    case 0x024: dsklen_write(v); return;
    case 0x026: dskdat_write(v); return;
    case VPOSW: vposw_write(v); return;
    case COPCON: r.copcon = v; return;
    case 0x030: serdat_write(v); return;
    case 0x032: serper_write(v); return;
    case 0x034: potgo_write(v); return;
    case 0x036: joytest_write(v); return;
    case 0x040: bltcon0_write(v); return;
    case 0x042: bltcon1_write(v); return;
    case 0x044: bltafwm_write(v); return;
    case 0x046: bltalwm_write(v); return;
    case 0x048: bltcpth_write(v); return;
    case 0x04A: bltcptl_write(v); return;
    case 0x04C: bltbpth_write(v); return;
    case 0x04E: bltbptl_write(v); return;
    case 0x050: bltapth_write(v); return;
    case 0x052: bltaptl_write(v); return;
    case 0x054: bltdpth_write(v); return;
    case 0x056: bltdptl_write(v); return;
    case 0x058: bltsize_write(v); return;
    case 0x05A: bltcon0l_write(v); return;
    case 0x05C: bltsizv_write(v); return;
    case 0x05E: bltsizh_write(v); return;
    case 0x060: bltcmod_write(v); return;
    case 0x062: bltbmod_write(v); return;
    case 0x064: bltamod_write(v); return;
    case 0x066: bltdmod_write(v); return;
    case 0x070: bltcdat_write(v); return;
    case 0x072: bltbdat_write(v); return;
    case 0x074: bltadat_write(v); return;
    case 0x07E: dsksync_write(v); return;
    case COP1LCH: r.cop1lc = (r.cop1lc & 0xFFFF) | (uint32_t(v) << 16); return;
    case COP1LCL: r.cop1lc = (r.cop1lc & 0xFFFF0000u) | (v & 0xFFFEu); return;
    case COP2LCH: r.cop2lc = (r.cop2lc & 0xFFFF) | (uint32_t(v) << 16); return;
    case COP2LCL: r.cop2lc = (r.cop2lc & 0xFFFF0000u) | (v & 0xFFFEu); return;
    case COPJMP1: copjmp1_write(v); return;
    case COPJMP2: copjmp2_write(v); return;
    case 0x08E: diwstrt_write(v); return;
    case 0x090: diwstop_write(v); return;
    case 0x092: ddfstrt_write(v); return;
    case 0x094: ddfstop_write(v); return;
    case DMACON: dmacon_write(v); return;
    case 0x098: clxcon_write(v); return;
    case INTENA: intena_write(v); return;
    case INTREQ: intreq_write(v); return;
    case ADKCON: adkcon_write(v); return;
    case BPLCON0: bplcon0_write(v); return;
    case BPLCON1:
        if (v != r.bplcon1) {
            decide_diw();
            r.bplcon1 = v;
            record_bplcon1_change();
        }
        return;
    case BPLCON2:
        if (v != r.bplcon2) decide_line_if_due();
        r.bplcon2 = v;
        return;
    case BPLCON3:
        if (v != r.bplcon3) decide_line_if_due();
        r.bplcon3 = v;
        return;
    case 0x108: bpl1mod_write(v); return;
    case 0x10A: bpl2mod_write(v); return;
    default: break;
    }
    if (offset >= 0x0A0 && offset < 0x0E0) {
        const int n = int((offset - 0x0A0) >> 4);
        switch (offset & 0xF) {
        case 0x0: audio_write_lch(n, v); return;
        case 0x2: audio_write_lcl(n, v); return;
        case 0x4: audio_write_len(n, v); return;
        case 0x6: audio_write_per(n, v); return;
        case 0x8: audio_write_vol(n, v); return;
        case 0xA: audio_write_dat(n, v); return;
        default: return;
        }
    }
    if (offset >= 0x0E0 && offset < 0x0F8) {
        const int n = int((offset - 0x0E0) >> 2);
        if (offset & 2) bplptl_write(n, v);
        else bplpth_write(n, v);
        return;
    }
    if (offset >= 0x110 && offset < 0x11C) {
        r.bpldat[(offset - 0x110) >> 1] = v;
        return;
    }
    if (offset >= 0x120 && offset < 0x140) {
        const int n = int((offset - 0x120) >> 2);
        if (offset & 2) spr_ptl_write(n, v);
        else spr_pth_write(n, v);
        return;
    }
    if (offset >= 0x140 && offset < 0x180) {
        const int n = int((offset - 0x140) >> 3);
        switch (offset & 6) {
        case 0: spr_pos_write(n, v); return;
        case 2: spr_ctl_write(n, v); return;
        case 4: spr_data_write(n, v); return;
        default: spr_datb_write(n, v); return;
        }
    }
    if (offset >= 0x180 && offset < 0x1C0) {
        color_write(uint16_t(v & 0xFFF), int((offset - 0x180) >> 1));
        return;
    }
    // Everything else (0x000-0x01E, 0x1C0-0x1FE and the unused offsets) is only shadowed.
}

void custom_wput(emu_addr addr, uint32_t value) {
    const uint32_t offset = addr & 0x1FE;
    const uint16_t v = uint16_t(value);
    chipset_registers.custom_write_shadow[offset >> 1] = v;
    if (offset < 0x20 || offset >= 0x1C0) return;
    write_to(offset, v);
}

void custom_bput(emu_addr addr, uint32_t value) {
    if (custom_byte_write_count == 0) log_message("Byte put to custom register.\n");
    if (custom_byte_write_count < 2) custom_byte_write_count++;
    const uint32_t b = value & 0xFF;
    custom_wput(addr, (b << 8) | b);
}

void custom_lput(emu_addr addr, uint32_t value) {
    custom_wput(addr & ~1u, value >> 16);
    custom_wput((addr + 2) & ~1u, value & 0xFFFF);
}
