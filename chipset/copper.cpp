// The copper: instruction fetch and the MOVE, WAIT and SKIP states in event slot 1,
// the wait-position arithmetic and the bus-slot cost of its accesses.
#include "chipset/copper.h"

#include "chipset/blitter.h"
#include "chipset/chipset.h"
#include "chipset/registers.h"
#include "chipset/display.h"
#include "core/events.h"
#include "core/memory/memory.h"

uint32_t copper_pc;
uint16_t copper_ir1, copper_ir2;
int copper_state;
int copper_enabled;
int copper_waiting_blitter;
int copper_cost_mode = 2;

namespace {

// Lines walked by the wait arithmetic before a position counts as not in this frame.
constexpr int last_wait_line = 313;
// The last column at which an access may start on a line; the rest of the line is lost.
constexpr int last_access_column = 223;
// The bound of the column walk when nothing nearer limits it.
constexpr int no_limit = 0x7FFF;

// Instruction type by (first word bit 0) | (second word bit 0) << 1.
constexpr copper_state_value instruction_state[4] = {copper_move, copper_wait, copper_move,
                                                     copper_skip};

bool copper_dma_on() {
    return (chipset_registers.dmacon & (DMA_COPPER | DMA_MASTER)) == (DMA_COPPER | DMA_MASTER);
}

int beam_line() { return beam_state.vpos; }
int beam_column() { return int(current_hpos()); }

// The position compared by WAIT and SKIP, from the two words.
struct wait_position {
    int vmask;   // line bits compared (bit 7 always)
    int line;    // wait line, masked
    int hmask;   // column bits compared
    int column;  // wait column, masked
    bool blitter_too;
};

wait_position position_of(uint16_t w1, uint16_t w2) {
    wait_position p;
    p.vmask = ((w2 >> 8) & 0x7F) | 0x80;
    p.line = (w1 & (w2 | 0x8000)) >> 8;
    p.hmask = w2 & 0xFE;
    p.column = w1 & w2 & 0xFE;
    p.blitter_too = !(w2 & COPPER_BFD);
    return p;
}

// The lores-equivalent plane count of BPLCON0 (planes, doubled in hires).
int fetch_cost() {
    const uint16_t b = chipset_registers.bplcon0;
    const int planes = (b & BPLCON0_BPU) >> 12;
    return (b & BPLCON0_HIRES) ? planes * 2 : planes;
}

// The line being decided fetches four hires planes and h lies inside that fetch.
bool inside_hires4_fetch(int h) {
    if (line_planes != 4 || !line_hires) return false;
    const int start = current_decision.fetch_start;
    return h >= start && h < start + current_decision.fetch_length;
}

void stop_copper() {
    copper_state = copper_stopped;
    copper_enabled = 0;
    event_table[ev_copper].active = 0;
}

void arm_in(int cycles) { event_arm(ev_copper, cycle_counter + uint32_t(cycles)); }

void jump_to(uint32_t address) {
    copper_state = copper_fetch_request;
    copper_pc = address;
    copper_enabled = 1;
    copper_waiting_blitter = 0;
    event_arm(ev_copper, cycle_counter + 4);
}

}  // namespace

int copper_wait_cycles(int v, int h) {
    const wait_position p = position_of(copper_ir1, copper_ir2);
    if ((v & p.vmask) >= p.line) return 0;
    int cycles = int(cycles_per_line) - h;
    for (int line = v + 1; line <= last_wait_line; line++) {
        if ((line & p.vmask) >= p.line) return cycles;
        cycles += int(cycles_per_line);
    }
    return -1;
}

int copper_check_wait(int v, int h) {
    decide_line_if_due();
    const wait_position p = position_of(copper_ir1, copper_ir2);
    const int call_line = v;
    int n = 0;
    int cv = v & p.vmask;
    if (cv == p.line && inside_hires4_fetch(h))
        n = current_decision.fetch_start + current_decision.fetch_length - h;

    const bool reached = cv > p.line || (cv == p.line && (h & p.hmask) >= p.column);
    if (reached && (!p.blitter_too || !blit_busy)) return n;

    // Walks to the first line whose masked number reaches the wait line.
    auto walk_lines = [&]() {
        while ((v & p.vmask) < p.line) {
            n += int(cycles_per_line) - h;
            h = 0;
            if (++v > last_wait_line) return false;
        }
        cv = v & p.vmask;
        return true;
    };
    if (!reached && !walk_lines()) return -1;

    int limit = no_limit;
    if ((chipset_registers.bplcon0 & 0xF000) == 0xC000) {
        if (n > 0) return n;
        limit = display_window.fetch_start - beam_column();
        if (limit < 0) limit = no_limit;
    }

    if (cv > p.line || (cv == p.line && (h & p.hmask) >= p.column)) return n ? n : 1;

    // Column by column; inside the four-plane hires fetch of the beam's line the copper
    // gets no slot, so the compared column stands still there.
    int compared = h;
    for (;;) {
        h++;
        n++;
        if (h >= int(cycles_per_line)) {
            h = 0;
            if (++v > last_wait_line || !walk_lines()) return -1;
            compared = 0;
            if (cv > p.line) return n;
        } else if (!(v == call_line && inside_hires4_fetch(h))) {
            compared = h;
        }
        if (n >= limit) return n;
        if ((compared & p.hmask) >= p.column) return n;
    }
}

int copper_access_cycles(int n) {
    if (n <= 0) return 0;
    decide_line_if_due();
    int h = beam_column();
    const int cost = fetch_cost();
    const int start = display_window.fetch_start;
    const int end = start + display_window.fetch_length;
    int total = 0;
    for (int i = 0; i < n; i++) {
        if (h > last_access_column) {
            total += int(cycles_per_line) - h;
            h = 0;
        }
        int c = 2;
        if (copper_cost_mode == -1 && h > 19 && h >= start && h < end) {
            if (cost == 6) c = 4;
            else if (cost == 5) c = (h % 8) <= 3 ? 4 : 2;
        }
        h += c;
        if (h >= int(cycles_per_line)) h -= int(cycles_per_line);
        total += c;
    }
    return total;
}

void copper_update_cost_mode() {
    const bool planes_on = (chipset_registers.dmacon & (DMA_BITPLANE | DMA_MASTER)) ==
                           (DMA_BITPLANE | DMA_MASTER);
    copper_cost_mode = (vdiw_open && planes_on && fetch_cost() > 4) ? -1 : 2;
}

void copjmp1_write(uint16_t) { jump_to(chipset_registers.cop1lc); }
void copjmp2_write(uint16_t) { jump_to(chipset_registers.cop2lc); }

void copper_blitter_done() {
    if (!copper_waiting_blitter) return;
    copper_waiting_blitter = 0;
    arm_in(1);
}

void copper_handler() {
    // Every path through the states ends in one that arms or disarms the slot; a MOVE
    // and a dropped SKIP instruction always pass through the fetch request.
    for (;;) {
        switch (copper_state) {
        case copper_fetch_request:
        case copper_skip_request:
            if (!copper_dma_on()) {
                copper_state = copper_fetch_request;
                event_table[ev_copper].active = 0;
                return;
            }
            copper_state = copper_state == copper_skip_request ? copper_skip_fetch : copper_fetch;
            arm_in(copper_access_cycles(2));
            return;

        case copper_fetch:
            copper_ir1 = uint16_t(chipmem_wget(copper_pc));
            copper_ir2 = uint16_t(chipmem_wget(copper_pc + 2));
            copper_pc += 4;
            copper_state = instruction_state[(copper_ir1 & 1) | ((copper_ir2 & 1) << 1)];
            break;

        case copper_skip_fetch:
            copper_pc += 4;
            copper_state = copper_fetch_request;
            break;

        case copper_wait: {
            if (copper_ir1 == 0x0001 && copper_ir2 == 0x0000) {
                if (blit_busy) {
                    copper_state = copper_waiting;
                    copper_waiting_blitter = 1;
                    event_table[ev_copper].active = 0;
                    return;
                }
                copper_state = copper_fetch_request;
                break;
            }
            const int e = copper_wait_cycles(beam_line(), beam_column());
            if (e > 0) {
                copper_state = copper_waiting;
                arm_in(e);
                return;
            }
            if (e < 0) {
                stop_copper();
                return;
            }
            const int c = copper_check_wait(beam_line(), beam_column());
            if (c < 0) {
                stop_copper();
                return;
            }
            if (c == 0) {
                copper_state = copper_fetch_request;
                break;
            }
            copper_state = copper_waiting;
            arm_in(c);
            return;
        }

        case copper_waiting: {
            const int c = copper_check_wait(beam_line(), beam_column());
            if (c < 0) {
                stop_copper();
                return;
            }
            if (c > 0) {
                arm_in(c);
                return;
            }
            if (!copper_dma_on()) {
                copper_state = copper_fetch_request;
                event_table[ev_copper].active = 0;
                return;
            }
            copper_state = copper_fetch;
            arm_in(copper_access_cycles(3));
            return;
        }

        case copper_move: {
            // The register offset decides, whatever the address bits above it.
            const uint32_t offset = copper_ir1 & CUSTOM_OFFSET_MASK;
            const uint32_t first_allowed = (chipset_registers.copcon & COPCON_CDANG) ? 0x040u
                                                                                     : 0x080u;
            if (offset < first_allowed) {
                stop_copper();
                return;
            }
            // A blitter register waits for the blit under way, as a blitter wait does.
            if (blit_busy && offset >= 0x040 && offset <= 0x074) {
                copper_waiting_blitter = 1;
                event_table[ev_copper].active = 0;
                return;
            }
            custom_bank.wput(offset, copper_ir2);
            // After a strobe the fetch request reads the new list.
            copper_state = copper_fetch_request;
            break;
        }

        case copper_skip: {
            copper_state = copper_fetch_request;
            if (copper_check_wait(beam_line(), beam_column()) == 0)
                copper_state = copper_skip_request;
            break;
        }

        default:  // stopped, or a state no path sets
            stop_copper();
            return;
        }
    }
}

void copper_reset() {
    copper_state = copper_stopped;
    copper_enabled = 0;
    copper_waiting_blitter = 0;
    copper_cost_mode = 2;
    chipset_registers.copcon = 0;
    event_table[ev_copper].active = 0;
}
