// The blitter: the register write handlers, the start of a blit with its duration and
// slot 3, the CPU stall under blitter priority, completion and forced completion; area
// blits in both directions with masks, shifts, modulos and fill through the generic word
// loop or the generated minterm functions; line mode.
//
// A blit is performed when its duration has passed, in pieces of whole rows when it is
// longer than one piece (see "Bounded work"). The channels are walked by
// offsets into chip RAM: each channel's touched bytes are checked once per blit, and a
// channel whose bytes do not all lie in chip RAM is left out of that blit.
#include "chipset/blitter.h"

#include <cstdio>

#include "chipset/blitfuncs/blitfuncs.h"
#include "chipset/copper.h"
#include "chipset/custom.h"
#include "core/log.h"
#include "cpu/cpu_regs.h"
#include "core/events.h"
#include "core/memory/memory.h"
#include "core/settings.h"

blit_info_record blit_info;
int& zero_flag = blit_info.zero_flag;

uint16_t bltcon0, bltcon1;
uint32_t bltapt, bltbpt, bltcpt, bltdpt;
uint16_t bltsizv;
int blit_line_shift;
int blit_busy;
int blit_line, blit_desc, blit_fill_mode, blit_fill_inclusive;

int blit_mask_table[blit_max_width];
uint8_t blit_fill_table[256][4][2];

int blit_wait_warned;
int fill_warning_enabled = 1;

// Line state (from the set-up of a line blit to its end).
static uint16_t blit_line_a;
static uint16_t blit_line_texture;
static uint32_t blit_line_next_cpt, blit_line_next_dpt;
static int blit_line_single;
static int blit_line_dot_drawn;
static int blit_line_sign;

bool blitter_dma_on() {
    const uint16_t d = chipset_registers.dmacon;
    return (d & DMA_MASTER) && (d & DMA_BLITTER);
}

// ---- Bounded work ---------------------------------------------------------------------
//
// A blit's event performs at most blit_piece_words words (one piece of whole rows, at
// least one row); a longer blit goes on in pieces one colour clock apart from its due
// time on. A register write while a blit is pending completes the blit first: at once
// while the words left fit the forced-completion budget (refilled by one word a colour
// clock up to one piece), else the write waits in a queue, the CPU is held, and the
// blit goes on in pieces (blitter DMA or not); when it ends, the queued writes are made
// in order and the CPU goes on.

// Every blit that BLTSIZE can start is a single piece.
constexpr int64_t blit_piece_words = 65536;
constexpr int blit_queue_limit = 64;

struct queued_write {
    uint16_t offset, value;
};
static queued_write blit_queue[blit_queue_limit];
static int blit_queued;
static int blit_queue_full_warned;
static int64_t forced_budget = blit_piece_words;
static uint32_t forced_budget_time;

// The area blit under way: its progress record and the rows done, from its first piece.
static blit_progress area_progress;
static int area_rows_done;
static int area_begun;

static int64_t words_left() {
    if (blit_line) return blit_info.vblitsize;
    return int64_t(blit_info.vblitsize - (area_begun ? area_rows_done : 0)) * blit_info.hblitsize;
}

// A blitter register write while a blit is pending: completes the blit at once when the
// budget allows (false: the write goes on), else queues the write (true).
static bool write_waits(uint16_t offset, uint16_t value) {
    if (!blit_wait_warned) {
        blit_wait_warned = 1;
        log_message("warning: Program does not wait for blitter\n");
    }
    event_slot& slot = event_table[ev_blitter];
    if (!slot.active) {
        log_message_stdout("FOO!!?\n");
    }
    forced_budget += cycle_counter - forced_budget_time;
    forced_budget_time = cycle_counter;
    if (forced_budget > blit_piece_words) forced_budget = blit_piece_words;
    const int64_t left = words_left();
    if (!blit_queued && left <= forced_budget) {
        forced_budget -= left;
        blit_finish_pending();
        return false;
    }
    if (!slot.active) event_arm(ev_blitter, cycle_counter + 1);
    if (blit_queued == blit_queue_limit) {
        if (!blit_queue_full_warned) {
            blit_queue_full_warned = 1;
            log_message("warning: blitter register writes dropped while a blit is pending\n");
        }
        return true;
    }
    blit_queue[blit_queued++] = {offset, value};
    set_special(CSF_BLIT_HOLD);
    return true;
}

// ---- Register writes ------------------------------------------------------------------

static inline uint32_t with_high(uint32_t pt, uint16_t v) {
    return (uint32_t(v) << 16) | (pt & 0xFFFF);
}
static inline uint32_t with_low(uint32_t pt, uint16_t v) {
    return (pt & 0xFFFF0000u) | (v & 0xFFFEu);
}
static inline int modulo(uint16_t v) { return int(int16_t(v & 0xFFFE)); }

void bltcon0_write(uint16_t v) {
    if (blit_busy && write_waits(0x040, v)) return;
    bltcon0 = v;
    blit_line_shift = v >> 12;
}
void bltcon1_write(uint16_t v) {
    if (blit_busy && write_waits(0x042, v)) return;
    bltcon1 = v;
}
void bltafwm_write(uint16_t v) {
    if (blit_busy && write_waits(0x044, v)) return;
    blit_info.bltafwm = v;
}
void bltalwm_write(uint16_t v) {
    if (blit_busy && write_waits(0x046, v)) return;
    blit_info.bltalwm = v;
}
// The pointer registers' high-word offsets, by channel (0 A, 1 B, 2 C, 3 D).
static constexpr uint16_t blit_pointer_offset[4] = {0x050, 0x04C, 0x048, 0x054};
static uint32_t* const blit_channel_pointer[4] = {&bltapt, &bltbpt, &bltcpt, &bltdpt};
void bltpth_write(int channel, uint16_t v) {
    const int c = channel & 3;
    if (blit_busy && write_waits(blit_pointer_offset[c], v)) return;
    uint32_t& p = *blit_channel_pointer[c];
    p = with_high(p, v);
}
void bltptl_write(int channel, uint16_t v) {
    const int c = channel & 3;
    if (blit_busy && write_waits(uint16_t(blit_pointer_offset[c] + 2), v)) return;
    uint32_t& p = *blit_channel_pointer[c];
    p = with_low(p, v);
}
void bltsize_write(uint16_t v) {
    if (blit_busy && write_waits(0x058, v)) return;
    blit_info.vblitsize = (v >> 6) ? (v >> 6) : 1024;
    blit_info.hblitsize = (v & 63) ? (v & 63) : 64;
    blit_busy = 1;
    blit_start();
}
void bltcon0l_write(uint16_t v) {
    if (blit_busy && write_waits(0x05A, v)) return;
    bltcon0 = uint16_t((bltcon0 & 0xFF00) | (v & 0xFF));
}
void bltsizv_write(uint16_t v) {
    if (blit_busy && write_waits(0x05C, v)) return;
    bltsizv = v & 0x7FFF;
}
void bltsizh_write(uint16_t v) {
    if (blit_busy && write_waits(0x05E, v)) return;
    blit_info.hblitsize = (v & 0x7FF) ? (v & 0x7FF) : 2048;
    blit_info.vblitsize = bltsizv ? bltsizv : 32768;
    blit_busy = 1;
    blit_start();
}
void bltcmod_write(uint16_t v) {
    if (blit_busy && write_waits(0x060, v)) return;
    blit_info.bltcmod = modulo(v);
}
void bltbmod_write(uint16_t v) {
    if (blit_busy && write_waits(0x062, v)) return;
    blit_info.bltbmod = modulo(v);
}
void bltamod_write(uint16_t v) {
    if (blit_busy && write_waits(0x064, v)) return;
    blit_info.bltamod = modulo(v);
}
void bltdmod_write(uint16_t v) {
    if (blit_busy && write_waits(0x066, v)) return;
    blit_info.bltdmod = modulo(v);
}
void bltcdat_write(uint16_t v) {
    if (blit_busy && write_waits(0x070, v)) return;
    blit_info.bltcdat = v;
}
void bltbdat_write(uint16_t v) {
    if (blit_busy && write_waits(0x072, v)) return;
    blit_info.bltbdat = v;
    const int bsh = bltcon1 >> 12;
    blit_info.b_hold = (bltcon1 & BC1_DESC) ? uint16_t(v << bsh) : uint16_t(v >> bsh);
}
void bltadat_write(uint16_t v) {
    if (blit_busy && write_waits(0x074, v)) return;
    blit_info.bltadat = v;
}

// By (offset - 0x040) / 2; null where no blitter register lies.
template <int C> void pointer_high_write(uint16_t v) { bltpth_write(C, v); }
template <int C> void pointer_low_write(uint16_t v) { bltptl_write(C, v); }
static void (*const blit_register_writes[])(uint16_t) = {
    bltcon0_write,
    bltcon1_write,
    bltafwm_write,
    bltalwm_write,
    pointer_high_write<2>,
    pointer_low_write<2>,
    pointer_high_write<1>,
    pointer_low_write<1>,
    pointer_high_write<0>,
    pointer_low_write<0>,
    pointer_high_write<3>,
    pointer_low_write<3>,
    bltsize_write,
    bltcon0l_write,
    bltsizv_write,
    bltsizh_write,
    bltcmod_write,
    bltbmod_write,
    bltamod_write,
    bltdmod_write,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    bltcdat_write,
    bltbdat_write,
    bltadat_write,
};

// The queued writes, in order, once the blit they waited for has ended; a write that meets
// a blit started by an earlier one is queued again, and the CPU stays held until none is.
static void replay_queue() {
    if (!blit_queued) return;
    queued_write writes[blit_queue_limit];
    const int n = blit_queued;
    for (int i = 0; i < n; i++) writes[i] = blit_queue[i];
    blit_queued = 0;
    for (int i = 0; i < n; i++)
        blit_register_writes[(writes[i].offset - 0x040) / 2](writes[i].value);
    if (!blit_queued) unset_special(CSF_BLIT_HOLD);
}

// ---- Start and completion -------------------------------------------------------------

void blit_start() {
    uint32_t duration;
    if (current_settings.immediate_blits) {
        duration = 1;
    } else if (bltcon1 & BC1_LINE) {
        duration = 2;
    } else {
        uint32_t n = 2;
        if (bltcon0 & BC0_USEB) n++;
        if ((bltcon0 & (BC0_USEC | BC0_USED)) == (BC0_USEC | BC0_USED)) n++;
        duration = uint32_t(blit_info.hblitsize) * uint32_t(blit_info.vblitsize) * n;
    }
    blit_setup();
    area_begun = 0;
    event_table[ev_blitter].active = 1;
    event_table[ev_blitter].start_time = cycle_counter;
    event_table[ev_blitter].due_time = cycle_counter + duration;
    events_reschedule();
    // Blitter priority holds the CPU off the bus only while the blitter can run: a stall
    // begun with blitter DMA off would wait for a DMACON write the CPU cannot make.
    if ((chipset_registers.dmacon & DMA_BLITPRI) && blitter_dma_on()) set_special(CSF_BLIT_STALL);
}

static void line_setup();

void blit_setup() {
    blit_info.zero_flag = 1;
    blit_line = bltcon1 & BC1_LINE;
    blit_info.a_shift = bltcon0 >> 12;
    blit_info.a_shift_complement = 16 - blit_info.a_shift;
    blit_info.b_shift = bltcon1 >> 12;
    blit_info.b_shift_complement = 16 - blit_info.b_shift;
    if (blit_line) {
        line_setup();
        return;
    }
    blit_fill_inclusive = (bltcon1 & BC1_IFE) ? 1 : 0;
    blit_fill_mode = bltcon1 & (BC1_IFE | BC1_EFE);
    if (blit_fill_mode == (BC1_IFE | BC1_EFE)) {
        if (fill_warning_enabled)
            log_message("warning: weird fill mode (further messages suppressed)\n");
        fill_warning_enabled = 0;
    }
    blit_desc = (bltcon1 & BC1_DESC) ? 1 : 0;
    if (blit_fill_mode && !blit_desc) log_message("warning: blitter fill without desc\n");
}

static bool area_piece(int max_rows);

void blit_event() {
    event_slot& slot = event_table[ev_blitter];
    // A blit that queued writes wait for goes on whatever the state of blitter DMA.
    if (!blitter_dma_on() && !blit_queued) {
        slot.active = 1;
        slot.start_time = cycle_counter;
        slot.due_time = cycle_counter + 10;
        return;
    }
    if (!blit_line) {
        const int rows = int(blit_piece_words / blit_info.hblitsize);
        if (!area_piece(rows > 0 ? rows : 1)) {
            slot.active = 1;
            slot.start_time = cycle_counter;
            slot.due_time = cycle_counter + 1;
            return;
        }
    }
    // A blit completed for a waiting write raises no BLIT interrupt, as when it is
    // completed at once.
    const bool forced = blit_queued != 0;
    blit_run();
    if (!forced) intreq_write(SETCLR | INT_BLIT);
    unset_special(CSF_BLIT_STALL);
    slot.active = 0;
    events_reschedule();
    replay_queue();
}

void blit_finish_pending() {
    if (!blit_busy) return;
    blit_run();
    event_table[ev_blitter].active = 0;
    unset_special(CSF_BLIT_STALL);
    events_reschedule();
}

static void line_run();

void blit_run() {
    if (blit_line) {
        line_run();
    } else if (blit_busy) {
        area_piece(blit_info.vblitsize);
    }
    blit_busy = 0;
    copper_blitter_done();
}

void blitter_reset() {
    blit_busy = 0;
    event_table[ev_blitter].active = 0;
    area_begun = 0;
    blit_queued = 0;
    unset_special(CSF_BLIT_HOLD);
    forced_budget = blit_piece_words;
    forced_budget_time = cycle_counter;
}

// ---- Area blits -----------------------------------------------------------------------

void blit_fill_table_init() {
    for (int& m : blit_mask_table) m = 0xFFFF;
    for (int d = 0; d < 256; d++) {
        for (int j = 0; j < 4; j++) {
            int carry = j & 1;
            int out = 0;
            for (int k = 0; k < 8; k++) {
                const int bit = (d >> k) & 1;
                out |= ((j & 2) ? (bit | carry) : (bit ^ carry)) << k;
                if (bit) carry ^= 1;
            }
            blit_fill_table[d][j][0] = uint8_t(out);
            blit_fill_table[d][j][1] = uint8_t(carry);
        }
    }
}

// The chip-RAM offset of a channel's first word, or blit_absent when the channel is off
// or any byte it would touch lies outside chip RAM. Rows are `step` bytes apart (twice
// the width plus the modulo, negated when descending); each row covers the width's bytes
// upwards (ascending) or downwards from its first word (descending). The extremes lie
// on the first or the last row.
static uint32_t channel_offset(uint16_t enable, uint32_t address, int mod) {
    if (!(bltcon0 & enable)) return blit_absent;
    const int64_t width_bytes = 2 * int64_t(blit_info.hblitsize);
    int64_t step = width_bytes + mod;
    if (blit_desc) step = -step;
    const int64_t start = address & chip_mask;
    const int64_t last_row = start + step * int64_t(blit_info.vblitsize - 1);
    int64_t low = start < last_row ? start : last_row;
    int64_t high = start > last_row ? start : last_row;
    if (blit_desc) {
        low -= width_bytes - 2;
        high += 2;
    } else {
        high += width_bytes;
    }
    if (low < 0 || high > int64_t(allocated_chipmem)) return blit_absent;
    return uint32_t(start);
}

// Moves a channel's address register past the blit, whether or not it took part.
static void advance_address(uint32_t& address, uint16_t enable, int mod) {
    if (!(bltcon0 & enable)) return;
    const int64_t n = (2 * int64_t(blit_info.hblitsize) + mod) * int64_t(blit_info.vblitsize);
    address = blit_desc ? uint32_t(int64_t(address) - n) : uint32_t(int64_t(address) + n);
}

// The minterm as eight all-ones-or-zero masks, bit (4a + 2b + c) of the minterm each.
struct minterm_masks {
    uint32_t m[8];
    explicit minterm_masks(uint8_t minterm) {
        for (int i = 0; i < 8; i++) m[i] = ((minterm >> i) & 1) ? 0xFFFFu : 0u;
    }
    // Bit k of the result is bit (4a + 2b + c) of the minterm: a tree of selects on c,
    // then b, then a.
    uint16_t apply(uint32_t a, uint32_t b, uint32_t c) const {
        const uint32_t nc = ~c;
        const uint32_t b1a1 = (c & m[7]) | (nc & m[6]), b0a1 = (c & m[5]) | (nc & m[4]);
        const uint32_t b1a0 = (c & m[3]) | (nc & m[2]), b0a0 = (c & m[1]) | (nc & m[0]);
        const uint32_t a1 = (b & b1a1) | (~b & b0a1), a0 = (b & b1a0) | (~b & b0a0);
        return uint16_t((a & a1) | (~a & a0));
    }
};

static inline uint16_t minterm_value(uint8_t m, uint16_t a, uint16_t b, uint16_t c) {
    return minterm_masks(m).apply(a, b, c);
}

// Performs `rows` rows from where `st` stands, as the generated functions do.
template <bool descending> static void generic_loop(blit_progress& st, int rows) {
    uint8_t* const mem = chipmemory;
    blit_info_record& bi = blit_info;
    // Locals: the byte stores into chip RAM could otherwise alias the record.
    uint32_t pa = st.pa, pb = st.pb, pc = st.pc, pd = st.pd;
    const minterm_masks m(uint8_t(bltcon0 & 0xFF));
    const int width = bi.hblitsize;
    const int ash = descending ? bi.a_shift_complement : bi.a_shift;
    const int bsh = descending ? bi.b_shift_complement : bi.b_shift;
    const uint32_t step = descending ? uint32_t(-2) : 2;
    const int sign = descending ? -1 : 1;
    const uint32_t amod = uint32_t(sign * bi.bltamod), bmod = uint32_t(sign * bi.bltbmod);
    const uint32_t cmod = uint32_t(sign * bi.bltcmod), dmod = uint32_t(sign * bi.bltdmod);
    const uint32_t adat = bi.bltadat;
    const int fill_base = blit_fill_mode ? (blit_fill_inclusive ? 2 : 0) : -1;
    const int fci = (bltcon1 & BC1_FCI) ? 1 : 0;
    uint32_t prev_a = st.prev_a, prev_b = st.prev_b;
    uint16_t bval = bi.b_hold, cval = bi.bltcdat, ddat = bi.bltddat;
    uint16_t nonzero = 0;
    uint32_t pending_at = st.pending_at;
    for (int y = 0; y < rows; y++) {
        int carry = fci;
        for (int x = 0; x < width; x++) {
            uint32_t aw = adat;
            if (pa != blit_absent) {
                aw = blit_get16(mem, pa);
                pa += step;
            }
            aw &= uint32_t(blit_mask_table[x]);
            const uint16_t a = descending ? uint16_t(((aw << 16) | prev_a) >> ash)
                                          : uint16_t(((prev_a << 16) | aw) >> ash);
            prev_a = aw;
            if (pb != blit_absent) {
                const uint32_t w = blit_get16(mem, pb);
                pb += step;
                bval = descending ? uint16_t(((w << 16) | prev_b) >> bsh)
                                  : uint16_t(((prev_b << 16) | w) >> bsh);
                prev_b = w;
            }
            if (pc != blit_absent) {
                cval = blit_get16(mem, pc);
                pc += step;
            }
            if (pending_at != blit_absent) blit_put16(mem, pending_at, ddat);
            uint16_t d = m.apply(a, bval, cval);
            if (fill_base >= 0) {
                const uint8_t* lo = blit_fill_table[d & 0xFF][fill_base + carry];
                carry = lo[1];
                const uint8_t* hi = blit_fill_table[d >> 8][fill_base + carry];
                carry = hi[1];
                d = uint16_t((hi[0] << 8) | lo[0]);
            }
            ddat = d;
            nonzero |= d;
            if (pd != blit_absent) {
                pending_at = pd;
                pd += step;
            }
        }
        if (pa != blit_absent) pa += amod;
        if (pb != blit_absent) pb += bmod;
        if (pc != blit_absent) pc += cmod;
        if (pd != blit_absent) pd += dmod;
    }
    if (nonzero) bi.zero_flag = 0;
    bi.bltcdat = cval;
    bi.bltddat = ddat;
    bi.b_hold = bval;
    st = {pa, pb, pc, pd, prev_a, prev_b, ddat, pending_at, st.fast};
}

// The first piece finds the channels (and moves the address registers past the blit);
// every piece sets the A masks for its rows and restores them. True when the blit ended:
// the last D word is written and the blitter is idle.
template <bool descending> static bool area_rows(int max_rows) {
    blit_info_record& bi = blit_info;
    blit_progress& st = area_progress;
    if (!area_begun) {
        st.pa = channel_offset(BC0_USEA, bltapt, bi.bltamod);
        advance_address(bltapt, BC0_USEA, bi.bltamod);
        st.pb = channel_offset(BC0_USEB, bltbpt, bi.bltbmod);
        advance_address(bltbpt, BC0_USEB, bi.bltbmod);
        st.pc = channel_offset(BC0_USEC, bltcpt, bi.bltcmod);
        advance_address(bltcpt, BC0_USEC, bi.bltcmod);
        st.pd = channel_offset(BC0_USED, bltdpt, bi.bltdmod);
        advance_address(bltdpt, BC0_USED, bi.bltdmod);
        st.prev_a = st.prev_b = 0;
        st.pending = 0;
        st.pending_at = blit_absent;
        st.fast = -1;
        area_rows_done = 0;
        area_begun = 1;
    }
    const int left = bi.vblitsize - area_rows_done;
    const int rows = max_rows < left ? max_rows : left;
    const int last = bi.hblitsize - 1;
    blit_mask_table[0] = bi.bltafwm;
    blit_mask_table[last] &= bi.bltalwm;
    const blitfunc f = (descending ? blitfunc_desc_table : blitfunc_asc_table)[bltcon0 & 0xFF];
    if (f && blit_fill_mode == 0) f(st, rows, bi);
    else generic_loop<descending>(st, rows);
    blit_mask_table[0] = 0xFFFF;
    blit_mask_table[last] = 0xFFFF;
    area_rows_done += rows;
    if (area_rows_done < bi.vblitsize) return false;
    if (st.pending_at != blit_absent) blit_put16(chipmemory, st.pending_at, st.pending);
    area_begun = 0;
    blit_busy = 0;
    return true;
}

static bool area_piece(int max_rows) {
    return blit_desc ? area_rows<true>(max_rows) : area_rows<false>(max_rows);
}

void blit_area_ascending() { area_rows<false>(blit_info.vblitsize); }
void blit_area_descending() { area_rows<true>(blit_info.vblitsize); }

// ---- Line mode ------------------------------------------------------------------------

static void line_setup() {
    if (blit_info.hblitsize != 2)
        log_printf("weird hblitsize in linemode: %d\n", blit_info.hblitsize);
    blit_line_dot_drawn = 0;
    blit_line_next_cpt = bltcpt;
    blit_line_next_dpt = bltdpt;
    blit_line_single = (bltcon1 & BC1_SING) ? 1 : 0;
    blit_line_a = blit_info.bltadat;
    const int bsh = blit_info.b_shift;
    const uint16_t bdat = blit_info.bltbdat;
    blit_line_texture = uint16_t((bdat >> bsh) | (bdat << ((16 - bsh) & 15)));
    blit_line_sign = (bltcon1 & BC1_SIGN) ? 1 : 0;
}

static inline void line_move_vertical(bool up) {
    const uint32_t stride = uint32_t(blit_info.bltcmod);
    if (up) {
        blit_line_next_cpt -= stride;
        blit_line_next_dpt -= stride;
    } else {
        blit_line_next_cpt += stride;
        blit_line_next_dpt += stride;
    }
    blit_line_dot_drawn = 0;
}

static inline void line_move_horizontal(bool left) {
    if (left) {
        if (--blit_line_shift < 0) {
            blit_line_shift = 15;
            blit_line_next_cpt -= 2;
            blit_line_next_dpt -= 2;
        }
    } else if (++blit_line_shift > 15) {
        blit_line_shift = 0;
        blit_line_next_cpt += 2;
        blit_line_next_dpt += 2;
    }
}

static void blit_line_step() {
    uint16_t a = uint16_t(blit_line_a >> blit_line_shift);
    if (blit_line_single && blit_line_dot_drawn) a = 0;
    blit_line_dot_drawn = 1;
    const uint16_t b = (blit_line_texture & 1) ? 0xFFFF : 0;
    blit_info.bltddat = minterm_value(uint8_t(bltcon0 & 0xFF), a, b, blit_info.bltcdat);

    const bool sud = bltcon1 & BC1_SUD, sul = bltcon1 & BC1_SUL, aul = bltcon1 & BC1_AUL;
    if (blit_line_sign) {
        bltapt += uint32_t(int32_t(int16_t(blit_info.bltbmod)));
    } else {
        bltapt += uint32_t(int32_t(int16_t(blit_info.bltamod)));
        if (sud) line_move_vertical(sul);
        else line_move_horizontal(sul);
    }
    if (sud) line_move_horizontal(aul);
    else line_move_vertical(aul);
    blit_line_sign = (bltapt & 0x8000) ? 1 : 0;
}

static void line_run() {
    const bool dma = blitter_dma_on();
    do {
        if ((bltcon0 & BC0_USEC) && dma) blit_info.bltcdat = uint16_t(chipmem_wget(bltcpt));
        blit_line_step();
        if (blit_info.bltddat) blit_info.zero_flag = 0;
        if (dma) chipmem_wput(bltdpt, blit_info.bltddat);
        bltcpt = blit_line_next_cpt;
        bltdpt = blit_line_next_dpt;
        blit_line_texture = uint16_t((blit_line_texture << 1) | (blit_line_texture >> 15));
    } while (--blit_info.vblitsize > 0);
    blit_busy = 0;
}
