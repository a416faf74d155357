// The display decisions: the bitplane, window and fetch registers, the window and fetch
// arithmetic, each line's fetch decision, the copy of its plane data and the pointer and
// modulo arithmetic. A register write first brings the line's decisions up to the beam
// (decide before change) and only then stores the new value.
#include "chipset/display.h"

#include <cstring>

#include "chipset/chipset.h"
#include "chipset/copper.h"
#include "chipset/registers.h"
#include "chipset/sprites.h"
#include "core/log.h"

// Turns the display registers into what each line fetches and shows. compute_display_window
// derives display_window from the registers, and decide_line copies its fetch range into
// current_decision when the beam reaches the fetch start. After the fetch end, decide_plane copies
// the plane data into plane_buffer and advance_plane_pointers moves the pointers on, in that
// order, because the copy needs the pointers from before the step. planes_fetched and
// pointers_advanced keep these two steps from running again. Differences from the stored
// line_decisions or plane data mark the host row as changed.
int vdiw_open;
int hdiw_open;
int res_shift;
int frame_widest_window_end;
int frame_narrowest_window_start = 10000;
int frame_first_fetch_line = -1;
int frame_last_fetch_line = -1;
display_window_record display_window;
display_register_state display_registers;
// diw_first -1 means the window has not opened on this line. diw_last starts at -2, not -1,
// because decide_diw closes the window only after its opening has set -1 there.
line_decision current_decision = {-1, -1, 0, 0, -1, -2, -1, 0, 0, 0};
int line_planes = -1;
int line_hires;
int line_mod1, line_mod2;
int planes_fetched, pointers_advanced, late_start;
uint8_t plane_buffer[display_rows][6 * plane_bytes_max];

namespace {

bool frame_skipped() { return frame_skip_counter != 0; }
int hpos() { return int(current_hpos()); }
// A host_line outside the picture falls back to row 0, which keeps every index into the row arrays
// in range.
int current_row() { return (host_line >= 0 && host_line < display_rows) ? host_line : 0; }

bool bitplane_dma_on() {
    return (chipset_registers.dmacon & (DMA_BITPLANE | DMA_MASTER)) == (DMA_BITPLANE | DMA_MASTER);
}

int fetch_end() { return current_decision.fetch_start + current_decision.fetch_length; }

// Planes (counted from 0) whose fetch slot inside the fetch unit lies before a late
// start of the given position: they fetched one word less on this line.
bool before_late_start(int plane, int hires, int late) {
    // late_start is below 8 in lores and below 4 in hires, so a limit of 99 is never exceeded. In
    // lores a late start of 5 exceeds the limits of planes 1, 3 and 5 (3, 1 and 2), but not that
    // of plane 2, which is 5.
    static constexpr int lores_limit[6] = {99, 3, 5, 1, 6, 2};
    static constexpr int hires_limit[6] = {99, 1, 2, 0, 99, 99};
    return late > (hires ? hires_limit[plane] : lores_limit[plane]);
}

void note_fetch_line() {
    const int v = beam_state.vpos;
    if (v > 20 && (frame_first_fetch_line < 0 || v < frame_first_fetch_line))
        frame_first_fetch_line = v;
    frame_last_fetch_line = v;
}

// Compares with the decision stored for the same host row, so only a row whose fetch or control
// words differ is marked. The window edges are compared in decide_diw.
void compare_fetch_record() {
    const line_decision& s = line_decisions[current_row()];
    const line_decision& d = current_decision;
    if (s.fetch_start != d.fetch_start || s.fetch_length != d.fetch_length ||
        s.bplcon0 != d.bplcon0 || s.bplcon2 != d.bplcon2)
        mark_row_changed(current_row());
}

// New modulos reach the line only until its fetch ends, or when it fetches nothing. After that the
// line keeps its latched pair, which advance_plane_pointers may still have to use.
void latch_modulos() {
    decide_line_if_due();
    if (line_planes == -1 || hpos() < fetch_end()) {
        line_mod1 = display_registers.bpl1mod;
        line_mod2 = display_registers.bpl2mod;
    }
}

// 0x5200 gives 5 planes and lores_planes 5; 0xC200 (hires) gives 4 planes and lores_planes 8.
void set_plane_count(uint16_t v) {
    display_registers.planes = (v & BPLCON0_BPU) >> 12;
    display_registers.lores_planes = (v & BPLCON0_HIRES) ? display_registers.planes * 2
                                                         : display_registers.planes;
}

}  // namespace

// A word takes 8 cycles per plane in lores and 4 in hires, so a fetch of 160 cycles gives 40 or 80
// bytes. The cap keeps a plane inside its slot of plane_buffer.
int plane_bytes_of(int fetch_length, int hires) {
    if (fetch_length <= 0) return 0;
    const int unit = hires ? 4 : 8;
    const int bytes = 2 * ((fetch_length + unit - 1) / unit);
    return bytes > plane_bytes_max ? plane_bytes_max : bytes;
}

void compute_display_window() {
    display_register_state& r = display_registers;
    display_window_record& w = display_window;
    const int s = 1 << res_shift;
    // With res_shift 1, DIWSTRT 0x2C81 gives (129 - 57) * 2 = 144 and DIWSTOP 0x2CC1 gives (193 +
    // 199) * 2 = 784.
    w.diw_first = ((r.diwstrt & 0xFF) - 57) * s;
    if (w.diw_first < 0) w.diw_first = 0;
    w.diw_last = ((r.diwstop & 0xFF) + 199) * s;
    if (w.diw_last > 404 * s) w.diw_last = 404 * s;
    w.first_line = r.diwstrt >> 8;
    // A stop line with its top bit clear lies in the second 256 lines: 0x2C becomes 300, while
    // 0xF4 stays 244.
    w.last_line = (r.diwstop >> 8) + ((r.diwstop & 0x8000) ? 0 : 0x100);
    // After a reset no line opens the window until the system sets one.
    if (!r.window_set) w.first_line = w.last_line = -1;
    // Both ends are brought into 24 to 216, with start no later than stop, and rounded down to
    // multiples of 4. 0x38 and 0xD0 give (208 - 56 + 15) AND ~7 = 160 cycles; equal ends still
    // give 8.
    int start = r.ddfstrt, stop = r.ddfstop;
    if (start <= 23) start = 24;
    if (stop <= 23) stop = 24;
    if (stop > 216) stop = 216;
    if (start > stop) start = stop;
    stop &= ~3;
    start &= ~3;
    w.fetch_start = start;
    w.fetch_stop = stop;
    w.fetch_length = (stop - start + 15) & ~7;
}

void decide_line_if_due() {
    if (current_decision.fetch_state == 0 && hpos() >= display_window.fetch_start) decide_line();
}

void decide_line() {
    const int v = beam_state.vpos;
    do_sprite_dma(v, hpos());
    // The window opens and closes on an exact line match and keeps its state in between. If both
    // lines are equal, it opens and closes in the same call.
    if (!vdiw_open && v == display_window.first_line) {
        vdiw_open = 1;
        copper_update_cost_mode();
    }
    if (vdiw_open && v == display_window.last_line) {
        vdiw_open = 0;
        copper_update_cost_mode();
    }
    // On a skipped frame sprite DMA and the vertical window still advance, but fetch_state is left
    // alone.
    if (frame_skipped()) return;
    line_decision& d = current_decision;
    // Copied even when the line turns out not to fetch, because bplcon0_write needs this range to
    // start the planes late.
    d.fetch_start = display_window.fetch_start;
    d.fetch_length = display_window.fetch_length;
    if (bitplane_dma_on() && vdiw_open && display_registers.planes != 0) {
        line_planes = display_registers.planes;
        d.fetch_state = 1;
        line_hires = (chipset_registers.bplcon0 & BPLCON0_HIRES) ? 1 : 0;
        d.bplcon0 = chipset_registers.bplcon0;
        d.bplcon2 = chipset_registers.bplcon2;
        note_fetch_line();
        compare_fetch_record();
    } else {
        d.fetch_state = -1;
    }
}

// Opens and closes the horizontal window once the beam has passed each edge. With res_shift 1,
// cycle 64 is pixel (128 - 56) * 2 = 144. Opening sets diw_last to -1, so a single late call can
// do both.
void decide_diw() {
    line_decision& d = current_decision;
    const int x = beam_pixel(hpos());
    const line_decision& s = line_decisions[current_row()];
    if (!hdiw_open && d.diw_first == -1 && x >= display_window.diw_first) {
        d.diw_first = display_window.diw_first;
        d.bplcon1 = chipset_registers.bplcon1;
        hdiw_open = 1;
        d.diw_last = -1;
        if (s.diw_first != d.diw_first) mark_row_changed(current_row());
    }
    if (hdiw_open && d.diw_last == -1 && x >= display_window.diw_last) {
        d.diw_last = display_window.diw_last;
        hdiw_open = 0;
        if (s.diw_last != d.diw_last) mark_row_changed(current_row());
    }
}

void decide_plane() {
    // Nothing is copied before the fetch has ended, since until then bplcon0_write may still
    // shorten it.
    if (frame_skipped() || planes_fetched || line_planes == -1 || hpos() < fetch_end()) return;
    planes_fetched = 1;
    const int n = plane_bytes_of(current_decision.fetch_length, line_hires);
    const int row = current_row();
    uint8_t* dst_row = plane_buffer[row];
    const int planes = line_planes > 6 ? 6 : line_planes;
    for (int p = 0; p < planes; p++) {
        uint32_t src = display_registers.bplpt[p];
        // This plane missed its first slot. Reading from 2 bytes earlier puts its first fetched
        // word second in the row, level with the other planes.
        if (late_start && before_late_start(p, line_hires, late_start)) src -= 2;
        if (!chipmem_bank.check(src, uint32_t(n))) {
            static bool warned;
            if (!warned) {
                warned = true;
                log_message("Warning: Bad playfield pointer\n");
            }
            src = 0;
        }
        const uint8_t* from = chipmem_bank.xlate(src);
        uint8_t* to = dst_row + p * plane_bytes_max;
        // A row already marked needs no comparison; otherwise the copy is made, and the row
        // marked, only if the data differs.
        if (line_changed[row]) {
            std::memcpy(to, from, size_t(n));
        } else if (std::memcmp(to, from, size_t(n)) != 0) {
            std::memcpy(to, from, size_t(n));
            mark_row_changed(row);
        }
    }
}

void advance_plane_pointers() {
    // Requiring planes_fetched keeps the pointers in place until decide_plane has read through
    // them.
    if (line_planes == -1 || !planes_fetched || pointers_advanced || hpos() < fetch_end()) return;
    const int len = plane_bytes_of(current_decision.fetch_length, line_hires);
    if (line_planes >= 1 && line_planes <= 8) {
        const int planes = line_planes > 6 ? 6 : line_planes;
        for (int p = 0; p < planes; p++) {
            // Planes 0, 2 and 4 use the first modulo, planes 1, 3 and 5 the second. With 40 bytes
            // fetched, a modulo of 40 skips a row and -40 shows the same row again.
            int step = len + ((p & 1) ? line_mod2 : line_mod1);
            if (late_start && before_late_start(p, line_hires, late_start)) step -= 2;
            display_registers.bplpt[p] += uint32_t(step);
        }
    }
    pointers_advanced = 1;
}

// ---- Register handlers --------------------------------------------------------------

void diwstrt_write(uint16_t value) {
    // window_set is tested too, so that the first write after a reset counts even if it equals the
    // zeroed register.
    if (value == display_registers.diwstrt && display_registers.window_set) return;
    decide_line_if_due();
    display_registers.diwstrt = value;
    display_registers.window_set = 1;
    compute_display_window();
}

void diwstop_write(uint16_t value) {
    if (value == display_registers.diwstop && display_registers.window_set) return;
    display_registers.diwstop = value;
    display_registers.window_set = 1;
    compute_display_window();
}

void ddfstrt_write(uint16_t value) {
    // Only the low byte is stored, so only the low byte is compared; a difference in the high byte
    // is no change.
    if ((value & 0xFF) == display_registers.ddfstrt) return;
    decide_line_if_due();
    display_registers.ddfstrt = value & 0xFF;
    compute_display_window();
}

void ddfstop_write(uint16_t value) {
    if ((value & 0xFF) == display_registers.ddfstop) return;
    decide_line_if_due();
    display_registers.ddfstop = value & 0xFF;
    compute_display_window();
}

// The line must have read its data and moved its pointers before one is overwritten. Otherwise the
// step for this line would be added to the new pointer.
static void before_pointer_write() {
    decide_line_if_due();
    decide_plane();
    advance_plane_pointers();
}

void bplpth_write(int plane, uint16_t value) {
    if (plane < 0 || plane > 5) return;
    before_pointer_write();
    uint32_t& p = display_registers.bplpt[plane];
    p = (uint32_t(value) << 16) | (p & 0xFFFF);
}

void bplptl_write(int plane, uint16_t value) {
    if (plane < 0 || plane > 5) return;
    before_pointer_write();
    uint32_t& p = display_registers.bplpt[plane];
    // Bit 0 is dropped, so pointers stay word aligned; the high half is kept.
    p = (value & 0xFFFEu) | (p & 0xFFFF0000u);
}

void bpl1mod_write(uint16_t value) {
    // The modulo is signed and even: 0xFFD9 is stored as -40.
    const int16_t v = int16_t(value & 0xFFFE);
    if (v == display_registers.bpl1mod) return;
    display_registers.bpl1mod = v;
    latch_modulos();
}

void bpl2mod_write(uint16_t value) {
    const int16_t v = int16_t(value & 0xFFFE);
    if (v == display_registers.bpl2mod) return;
    display_registers.bpl2mod = v;
    latch_modulos();
}

void bplcon0_write(uint16_t w) {
    uint16_t v = w & 0xFF0E;
    // Hires with more than 4 planes is taken as no planes and no hires: 0xD200 becomes 0x0200.
    // Below, 7 lores planes become 6: 0x7200 becomes 0x6200.
    if ((v & 0xF000) > 0xC000) v = w & 0x0F0E;
    if ((v & 0xF000) == 0x7000) v &= uint16_t(~0x1000);
    if (v == chipset_registers.bplcon0) return;
    // The line is decided with the old BPLCON0 first; the cases below then adjust that decision
    // for the rest of the line.
    decide_line_if_due();
    chipset_registers.bplcon0 = v;
    set_plane_count(v);
    line_decision& d = current_decision;
    const int h = hpos();
    const bool planes_on = display_registers.planes != 0 && bitplane_dma_on();
    if (!frame_skipped()) {
        if (d.fetch_state == 1 && h < fetch_end() && !planes_on) {
            // The planes stop after the whole fetch units already under way.
            const int unit = line_hires ? 4 : 8;
            // A lores fetch from cycle 56 stopped at cycle 83 has done 27 cycles, of which 24
            // count. Less than one unit leaves no fetch at all.
            const int done = h - d.fetch_start;
            d.fetch_length = done > 0 ? done - done % unit : 0;
            if (d.fetch_length == 0) d.fetch_state = -1;
            // Marking the step as done keeps the pointers where they are for this line.
            pointers_advanced = 1;
        } else if (d.fetch_state == -1 && vdiw_open && planes_on && h < fetch_end()) {
            line_hires = (v & BPLCON0_HIRES) ? 1 : 0;
            line_planes = display_registers.planes;
            // Units are counted here from cycle 0. Planes enabled at cycle 101 in lores start at
            // 96 with late_start 5.
            const int u = h - h % (line_hires ? 4 : 8);
            late_start = h - u;
            mark_row_changed(current_row());
            d.fetch_state = 1;
            // The fetch end stays where it was: a fetch of 160 cycles from 56 becomes one of 120
            // from 96, both ending at 216. The length must be computed before fetch_start is
            // replaced.
            d.fetch_length = d.fetch_start + d.fetch_length - u;
            d.fetch_start = u;
            note_fetch_line();
            d.bplcon0 = v;
            d.bplcon2 = chipset_registers.bplcon2;
        }
    }
    copper_update_cost_mode();
}

void reset_display_registers() {
    // Clearing comes first: it resets window_set, so compute_display_window leaves the vertical
    // window without lines. The plane counts are then derived again from the current BPLCON0.
    display_registers = {};
    set_plane_count(chipset_registers.bplcon0);
    compute_display_window();
    current_decision = {-1, -1, 0, 0, -1, -2, -1, 0, 0, 0};
    line_planes = -1;
    line_hires = 0;
    planes_fetched = pointers_advanced = late_start = 0;
    // 0 and 10000 are starting values for a maximum and a minimum, to be replaced by real window
    // edges.
    frame_widest_window_end = 0;
    frame_narrowest_window_start = 10000;
    frame_first_fetch_line = frame_last_fetch_line = -1;
}

void display_init() {
    for (int8_t& s : line_state) s = line_undecided;
    init_line_states();
}
