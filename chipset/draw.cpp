// The frame drawing: at the end of a drawn frame every row whose line differs from the
// previous drawn frame is rendered from its decision record (planes decoded to the pixel
// line, scrolled, clipped to the window, HAM colours worked out), written with the pixel
// writers and handed over; line doubling and interlace by row states. The frame start
// places the picture in the host window.
#include <cstring>

#include "chipset/chipset.h"
#include "chipset/registers.h"
#include "chipset/display.h"
#include "chipset/draw.h"
#include "chipset/geometry.h"
#include "core/log.h"
#include "host/host.h"
#include "core/settings.h"

// Turns the recorded line decisions of a frame into host pixels, redrawing only the rows that
// changed. init_display_frame runs first: it chooses the part of the picture the host shows and
// marks the row states for a restart. draw_frame_lines then walks the visible rows. For a row with
// planes it unpacks the mode, clips, decodes into pixel_line, loads colours, works out HAM and
// adds sprites before the writers run. These steps communicate through shared globals (pixel_line,
// ham_line, draw_mode, loaded_colors), so their order matters, and init_decode_tables must have
// run before the first decode.
uint8_t pixel_line[pixel_line_size];
int ham_line[pixel_line_size];
draw_mode_record draw_mode;
int draw_start, draw_end;
color_info loaded_colors;
int redraw_counter;
// x_offset and x_end bound the visible output pixels, end exclusive. y_top is a line number, while
// top_row and row_count count rows, two per line when lines are doubled. The initial 291 is 312 -
// 21.
int x_offset, x_end, y_top = 21, top_row = 21, row_count = 291;

namespace {

int x_offset_prev, y_top_prev;
// -1 matches no set, because load_color_set maps numbers out of range to 0; storing it forces the
// next call to copy the set afresh.
int loaded_set = -1;
bool loaded_full;
bool use_ham_colors;

// Decode tables: one output pixel per bit (8 bytes), two per bit (16 bytes), every second
// bit (4 bytes); byte k is 0 or 1.
uint64_t decode_1x[256];
// Entry [0] holds the left eight output pixels of the byte and [1] the right eight.
uint64_t decode_2x[256][2];
uint32_t decode_half[256];

// Goes through memcpy because p can be at any alignment. Any n other than 8 is handled as 4.
inline void or_bytes(uint8_t* p, const void* src, int n) {
    uint64_t a, b;
    if (n == 8) {
        std::memcpy(&a, p, 8);
        std::memcpy(&b, src, 8);
        a |= b;
        std::memcpy(p, &a, 8);
    } else {
        uint32_t c, d;
        std::memcpy(&c, p, 4);
        std::memcpy(&d, src, 4);
        c |= d;
        std::memcpy(p, &c, 4);
    }
}

// Output pixels per lores pixel: delays and cycle positions are multiplied by this.
int scale() { return 1 << res_shift; }

// The first output pixel of a row's plane data with delay 0, and the pixels per byte.
int data_origin(const line_decision& d, int hires) {
    // Example at full resolution: a lores fetch from 56 gives 4 * 56 - 80 = 144, and a hires fetch
    // from 60 gives 4 * 60 - 96 = 144, the same pixel. The result can be negative, so callers have
    // to check it.
    if (res_shift) return hires ? 4 * d.fetch_start - 96 : 4 * d.fetch_start - 80;
    return hires ? 2 * d.fetch_start - 48 : 2 * d.fetch_start - 40;
}
int pixels_per_byte(int hires) {
    // The result also selects the table in decode_planes: 16 uses decode_2x, 8 decode_1x and 4
    // decode_half.
    if (res_shift) return hires ? 8 : 16;
    return hires ? 4 : 8;
}

// The decoded span of a row, with room for the largest delay, inside the pixel line.
void decoded_span(const line_decision& d, int& lo, int& hi) {
    const int hires = draw_mode.hires;
    const int bytes = plane_bytes_of(d.fetch_length, hires);
    lo = data_origin(d, hires);
    // Four spare bytes cover the largest delay of 15 lores pixels. The tightest cases are hires: 4
    // * 8 = 32 pixels for a delay of 30 at full resolution, and 4 * 4 = 16 for 15 at half.
    hi = lo + (bytes + 4) * pixels_per_byte(hires);
    if (lo < 0) lo = 0;
    if (hi > pixel_line_size) hi = pixel_line_size;
    if (hi < lo) hi = lo;
}

void unpack_bplcon(const line_decision& d) {
    draw_mode_record& m = draw_mode;
    const uint16_t c0 = d.bplcon0, c1 = d.bplcon1, c2 = d.bplcon2;
    m.hires = (c0 & BPLCON0_HIRES) ? 1 : 0;
    m.planes = (c0 & BPLCON0_BPU) >> 12;
    m.ham = (c0 & BPLCON0_HAM) ? 1 : 0;
    m.dpf = (c0 & BPLCON0_DPF) ? 1 : 0;
    // The mask covers hires, the plane count, HAM and dual playfield together, so this holds only
    // for exactly six planes with the other three bits clear.
    m.ehb = (c0 & 0xFC00) == 0x6000;
    m.delay1 = c1 & 0xF;
    m.delay2 = (c1 >> 4) & 0xF;
    m.pf2pri = (c2 & 0x40) ? 1 : 0;
    // Each priority step moves the bit two places: a field of 0 gives 1, 1 gives 4 and 4 gives
    // 256.
    m.pf1p = 1 << (2 * (c2 & 7));
    m.pf2p = 1 << (2 * ((c2 >> 3) & 7));
}

// The pixel line of a row: its planes at their positions, every plane's bit ORed in.
void decode_planes(int row, const line_decision& d, int delay1, int delay2) {
    // Pixels without plane data must read as colour 0, and the plane-by-plane path below ORs into
    // the line and skips zero bytes, so nothing of the previous row may remain.
    std::memset(pixel_line, 0, sizeof pixel_line);
    // The three-bit field can hold 7; with six planes at most, the pixel values made here stay
    // below 0x40.
    const int planes = draw_mode.planes > 6 ? 6 : draw_mode.planes;
    if (planes == 0) return;
    const int hires = draw_mode.hires;
    const int bytes = plane_bytes_of(d.fetch_length, hires);
    const int ppb = pixels_per_byte(hires);
    const int origin = data_origin(d, hires);
    if (delay1 == delay2 || planes == 1) {
        // Every plane at the same place: each byte position's pixels are gathered from
        // all planes and stored once.
        const int x0 = origin + delay1 * scale();
        // One range check for the whole row replaces the check per byte. A row that sticks out at
        // either end falls through to the slower loop, which drops only the bytes that do not fit.
        if (x0 >= 0 && x0 + bytes * ppb <= pixel_line_size) {
            const uint8_t* src = plane_buffer[row];
            uint8_t* dst = pixel_line + x0;
            for (int i = 0; i < bytes; i++, dst += ppb) {
                if (ppb == 16) {
                    uint64_t a = 0, b = 0;
                    for (int p = 0; p < planes; p++) {
                        const uint8_t v = src[p * plane_bytes_max + i];
                        // Table bytes are 0 or 1, so a shift of at most 5 moves each bit within
                        // its own byte and never into a neighbouring pixel. A pixel set in p = 0
                        // and p = 2 becomes 1 | 4 = 5.
                        a |= decode_2x[v][0] << p;
                        b |= decode_2x[v][1] << p;
                    }
                    std::memcpy(dst, &a, 8);
                    std::memcpy(dst + 8, &b, 8);
                } else if (ppb == 8) {
                    uint64_t a = 0;
                    for (int p = 0; p < planes; p++)
                        a |= decode_1x[src[p * plane_bytes_max + i]] << p;
                    std::memcpy(dst, &a, 8);
                } else {
                    uint32_t a = 0;
                    for (int p = 0; p < planes; p++)
                        a |= decode_half[src[p * plane_bytes_max + i]] << p;
                    std::memcpy(dst, &a, 4);
                }
            }
            return;
        }
    }
    for (int p = 0; p < planes; p++) {
        // p counts from 0, so delay1 goes to p = 0, 2, 4 and delay2 to p = 1, 3, 5, the same split
        // as the 0x55 and 0xAA masks in apply_bplcon1_changes.
        const int delay = (p & 1) ? delay2 : delay1;
        // Delays count lores pixels: two output pixels each at full resolution, and a
        // hires row's delay of 8 or more starts its data one fetch unit later.
        const int x0 = origin + delay * scale();
        const uint8_t* src = plane_buffer[row] + p * plane_bytes_max;
        const int shift = p;
        for (int i = 0; i < bytes; i++) {
            const int x = x0 + i * ppb;
            // A byte that would cross either end of pixel_line is dropped whole, which keeps the
            // eight- or four-byte writes below inside the array.
            if (x < 0 || x + ppb > pixel_line_size) continue;
            const uint8_t b = src[i];
            if (!b) continue;
            uint8_t* dst = pixel_line + x;
            if (ppb == 16) {
                const uint64_t w[2] = {decode_2x[b][0] << shift, decode_2x[b][1] << shift};
                or_bytes(dst, &w[0], 8);
                or_bytes(dst + 8, &w[1], 8);
            } else if (ppb == 8) {
                const uint64_t w = decode_1x[b] << shift;
                or_bytes(dst, &w, 8);
            } else {
                const uint32_t w = decode_half[b] << shift;
                or_bytes(dst, &w, 4);
            }
        }
    }
}

// Mid-line BPLCON1 changes: the row was decoded without delays; each segment between
// changes moves the odd planes right by its d1 and the even ones by its d2. Every segment
// is kept inside the decoded span, and pixels left of the span read as 0.
void apply_bplcon1_changes(const line_decision& d, int first, int end) {
    int lo, hi;
    decoded_span(d, lo, hi);
    const int hires = draw_mode.hires;
    const int s = scale();
    // Maps a cycle to an output pixel on the same scale as data_origin, so the fetch start lands
    // on the first undelayed pixel.
    auto x_of = [&](int c) { return (2 * c - (hires ? 48 : 40)) * s; };
    const int n = end - first;
    // The shift is done in place and reads from the left, so both the segments and the pixels
    // within them run from right to left. In the other direction, pixels already moved would be
    // read and delayed again.
    for (int k = n; k >= 0; k--) {
        // Segment 0 begins at the fetch start with the row's own BPLCON1 value; segment k begins
        // at change k - 1 and takes that change's value. This relies on the changes being in cycle
        // order.
        const int c_from = k == 0 ? d.fetch_start : bplcon1_changes[first + k - 1].cycle;
        const int c_to = k == n ? d.fetch_start + d.fetch_length + 8
                                : bplcon1_changes[first + k].cycle;
        const int value = k == 0 ? d.bplcon1 : bplcon1_changes[first + k - 1].value;
        int x_from = x_of(c_from), x_to = x_of(c_to);
        if (x_from < lo) x_from = lo;
        if (x_to > hi) x_to = hi;
        const int d1 = (value & 0xF) * s, d2 = ((value >> 4) & 0xF) * s;
        for (int x = x_to - 1; x >= x_from; x--) {
            const uint8_t a = x - d1 >= lo ? pixel_line[x - d1] : 0;
            const uint8_t b = x - d2 >= lo ? pixel_line[x - d2] : 0;
            // Example: the value 0x31 at full resolution gives d1 = 2 and d2 = 6, so bits 0, 2 and
            // 4 come from two pixels to the left and bits 1, 3 and 5 from six.
            pixel_line[x] = uint8_t((a & 0x55) | (b & 0xAA));
        }
    }
}

void clip_playfield(const line_decision& d, bool sprites) {
    draw_start = d.diw_first;
    draw_end = d.diw_last;
    const int dmin = draw_mode.delay1 < draw_mode.delay2 ? draw_mode.delay1 : draw_mode.delay2;
    const int dmax = draw_mode.delay1 < draw_mode.delay2 ? draw_mode.delay2 : draw_mode.delay1;
    const int u = draw_mode.hires ? 4 : 8;
    const int s = scale();
    // Sprites can lie outside the fetched data, so a row that has them keeps the full window as
    // its span.
    if (!sprites) {
        // The left edge takes the smaller delay and the right edge the larger, so neither
        // playfield loses pixels. A lores fetch from 56 without delay gives (64 * 2 - 56) * 2 =
        // 144 at full resolution, in agreement with data_origin.
        const int data_start = ((d.fetch_start + u) * 2 + dmin - 56) * s;
        const int data_end = ((d.fetch_start + d.fetch_length + u) * 2 + dmax - 56) * s;
        if (draw_start < data_start) draw_start = data_start;
        if (draw_end > data_end) draw_end = data_end;
    }
    if (draw_end < draw_start) draw_end = draw_start;
}

int ham_color;

// Bits 4 and 5 choose between loading a colour and replacing one component of the previous pixel's
// colour. From 0x123, pixel 0x1A gives 0x12A, 0x2A gives 0xA23 and 0x3A gives 0x1A3. Pixels
// therefore have to be visited from left to right without gaps.
void ham_step(int x) {
    const unsigned v = pixel_line[x];
    switch (v & 0x30) {
    case 0x00: ham_color = loaded_colors.values[v & 0xF] & 0xFFF; break;
    case 0x10: ham_color = (ham_color & 0xFF0) | int(v & 0xF); break;
    case 0x20: ham_color = (ham_color & 0x0FF) | int(v & 0xF) << 8; break;
    default: ham_color = (ham_color & 0xF0F) | int(v & 0xF) << 4; break;
    }
}

int ham_window_start(const line_decision& d) {
    return d.diw_first < 0 ? 0 : (d.diw_first > pixel_line_size ? pixel_line_size : d.diw_first);
}

// The first visible pixel's colour depends on the pixels to its left, so they are stepped through
// here without being stored. ham_decode carries on from the ham_color this leaves.
void ham_scan(const line_decision& d, int to) {
    ham_color = loaded_colors.values[0] & 0xFFF;
    if (to > pixel_line_size) to = pixel_line_size;
    for (int x = ham_window_start(d); x < to; x++) ham_step(x);
}

void ham_decode(const line_decision& d, int from, int to) {
    if (!use_ham_colors) return;
    if (to > d.diw_last) to = d.diw_last;
    if (to > pixel_line_size) to = pixel_line_size;
    const int w = ham_window_start(d);
    // A range that begins left of the window restarts from the current colour 0, so a change of
    // colour 0 before the window edge still counts.
    if (from < w) {
        from = w;
        ham_color = loaded_colors.values[0] & 0xFFF;
    }
    for (int x = from; x < to; x++) {
        ham_step(x);
        ham_line[x] = ham_color;
    }
}

void load_color_set(int set, bool full) {
    if (set < 0 || set >= color_set_capacity) set = 0;
    const color_info& c = color_sets[list_toggle][set];
    // Rows in sequence often share a set, and the copy is skipped then. set_loaded_color alters
    // only the copy, so whoever uses it must reset loaded_set before the next row.
    if (loaded_set != set || (full && !loaded_full)) {
        loaded_colors = c;
        // The host pixels follow the host's colour table as it is now.
        for (int i = 0; i < 32; i++)
            loaded_colors.pixels[i] = host_color_table[c.values[i] & 0xFFF];
        loaded_set = set;
        loaded_full = true;
    }
}

void set_loaded_color(int reg, int value) {
    if (reg < 0 || reg > 31) return;
    // Both forms are kept in step: ham_step reads values, while pixels holds the host's form of
    // the colour.
    loaded_colors.values[reg] = uint16_t(value & 0xFFF);
    loaded_colors.pixels[reg] = host_color_table[value & 0xFFF];
}

enum class segment_kind { fill, span, ham };

// A row with colour changes, drawn in segments between them.
void color_segments(const line_decision& d, const int* lists, segment_kind kind) {
    // The caller has loaded the row's set already. The changes below spoil that copy, so it is
    // marked as not loaded for the rows that follow.
    loaded_set = -1;
    if (d.border_color != -1) set_loaded_color(0, d.border_color);
    const int first = lists[ll_color_first];
    const int n = lists[ll_color_end] - first;
    const int right = 404 * scale();
    int x0 = 0;
    for (int k = 0; k <= n; k++) {
        const color_change* c = k < n && first + k < change_list_capacity
                                    ? &color_changes[list_toggle][first + k]
                                    : nullptr;
        // A null c means the last segment, which runs to the right end. Otherwise a change at
        // cycle 100 falls on (200 - 65) * 2 = 270 at full resolution.
        const int x1 = c ? (2 * c->cycle - 65) * scale() : right;
        switch (kind) {
        case segment_kind::fill: fill_row_span(x0, x1); break;
        case segment_kind::span: draw_row_span(x0, x1); break;
        case segment_kind::ham: ham_decode(d, x0, x1); break;
        }
        // Applied after the segment is drawn, since the new colour holds only from x1 onwards.
        if (c) set_loaded_color(c->reg, c->value);
        // x0 never moves left: a change before the left edge, such as cycle 20 at a negative
        // position, still sets its colour but takes up no pixels.
        if (x1 > x0) x0 = x1;
        if (x0 >= x_end) break;
    }
    // The picture right of the display's last pixel gets colour 0, as a whole row has.
    if (kind != segment_kind::ham)
        fill_row(output_pointer, x_end, x_offset + display_buffer_info.width);
}

bool direct_mode() { return display_buffer_info.line_buffer == nullptr; }

void invalidate_row(int r) {
    // Row records also serve as the memory of what a row shows. Code that puts something else on a
    // row has to call this, or a later identical line could pass as already drawn.
    if (r >= 0 && r < display_rows) line_decisions[r].fetch_state = -2;
}

void copy_host_row(int h, int h2) {
    const display_buffer_info_record& b = display_buffer_info;
    if (!b.buffer || h < 0 || h2 < 0 || h >= b.height || h2 >= b.height) return;
    std::memmove(b.buffer + size_t(h2) * size_t(b.row_bytes),
                 b.buffer + size_t(h) * size_t(b.row_bytes), size_t(b.row_bytes));
}

void log_bug_once() {
    static bool warned;
    if (!warned) {
        warned = true;
        log_message("Shouldn't get here... this is a bug.\n");
    }
}

}  // namespace

row_kind current_row_kind() {
    // HAM is tested first, so a six-plane row with both the HAM and dual playfield bits set is
    // drawn as HAM.
    if (use_ham_colors) return row_kind::ham;
    if (draw_mode.dpf) return row_kind::dual;
    if (draw_mode.ehb) return row_kind::ehb;
    return row_kind::plain;
}

void init_decode_tables() {
    for (int v = 0; v < 256; v++) {
        uint8_t b8[8], b16[16], b4[4];
        for (int k = 0; k < 8; k++) {
            // Bit 7 is the leftmost pixel. The arrays are copied as bytes, so the pixel order in
            // memory does not depend on the host's byte order.
            const uint8_t bit = uint8_t((v >> (7 - k)) & 1);
            b8[k] = bit;
            b16[2 * k] = b16[2 * k + 1] = bit;
        }
        // Keeps bits 6, 4, 2 and 0: 0x40 gives 1, 0, 0, 0, while 0x80 gives four zeros.
        for (int k = 0; k < 4; k++) b4[k] = uint8_t((v >> (6 - 2 * k)) & 1);
        std::memcpy(&decode_1x[v], b8, 8);
        std::memcpy(decode_2x[v], b16, 16);
        std::memcpy(&decode_half[v], b4, 4);
    }
}

// init_display_frame counts down before the rows are drawn, so 2 leaves 1 for the next frame and
// that one is drawn in full.
void request_full_redraw() { redraw_counter = 2; }

int line_states_pending;

void restart_line_states() {
    line_states_pending = 0;
    const int rows = current_settings.gfx_linedbl ? 627 : 314;
    // A row last shown as a copy is remembered as such, which lets draw_frame_lines see that the
    // copy is still on the host; the other rows start undecided.
    for (int r = 0; r < rows && r < line_state_rows; r++)
        line_state[r] = line_state[r] == line_done_as_previous ? line_remembered_as_previous
                                                               : line_undecided;
}

void init_display_frame() {
    // The extents were gathered during the previous frame. These defaults stand in when it
    // recorded no window or no fetched line.
    if (frame_widest_window_end == 0) frame_widest_window_end = display_window.diw_last;
    if (frame_narrowest_window_start > frame_widest_window_end) frame_narrowest_window_start = 0;
    if (frame_first_fetch_line == -1) frame_first_fetch_line = 21;
    if (frame_last_fetch_line < frame_first_fetch_line)
        frame_last_fetch_line = frame_first_fetch_line;

    const bool dbl = current_settings.gfx_linedbl != 0;
    line_states_pending = 1;
    start_frame_handoff();
    if (current_settings.speed_test) redraw_counter = 1;
    else if (redraw_counter > 0) redraw_counter--;
    loaded_set = -1;
    loaded_full = false;
    start_frame_lists();

    x_offset_prev = x_offset;
    y_top_prev = y_top;
    const int W = display_buffer_info.width;
    const int f = frame_narrowest_window_start, l = frame_widest_window_end;
    const int right = 404 * scale();
    const int xc = current_settings.gfx_xcenter;
    if (!xc) {
        x_offset = right - W;
    } else if (xc == 2 && l - f < W) {
        // Example with a window of 144 to 784 and W = 720: 144 + (640 - 720) / 2 = 104. Clearing
        // the low bit keeps the offset even.
        x_offset = (f + (l - f - W) / 2) & ~1;
    } else {
        x_offset = l - W;
    }
    // Keeps the previous offset while it still shows both edges of the window, so small changes in
    // window size do not shift the picture.
    if (xc == 2 && x_offset < x_offset_prev && x_offset_prev < f) x_offset = x_offset_prev;
    if (x_offset < 0) x_offset = 0;
    x_end = x_offset + W < right ? x_offset + W : right;

    y_top = 21;
    const int yc = current_settings.gfx_ycenter;
    if (yc) {
        const int a = frame_first_fetch_line, b = frame_last_fetch_line, n = bottom_cut_line;
        if (yc == 2 && b - a < n) y_top = a + (b - a - n) / 2;
        else y_top = a;
        if (yc == 2 && y_top != y_top_prev && y_top_prev <= a && y_top_prev + n > b)
            y_top = y_top_prev;
        if (n >= 0 && y_top + n > 312) y_top = 312 - n;
        if (y_top <= 20) y_top = 21;
    }
    top_row = dbl ? 2 * y_top : y_top;
    row_count = dbl ? 2 * (312 - y_top) : 312 - y_top;

    // When the picture moves, the host rows hold the old position and must be redrawn. A value of
    // 1 covers this frame; 2 also covers the next, for the other field of a doubled interlaced
    // picture.
    if (x_offset != x_offset_prev || y_top != y_top_prev)
        redraw_counter |= ((chipset_registers.bplcon0 & BPLCON0_LACE) && dbl) ? 2 : 1;

    // Reset only after the placement above has used them, so that the coming frame gathers its own
    // extents.
    frame_widest_window_end = 0;
    frame_narrowest_window_start = 10000;
    frame_first_fetch_line = frame_last_fetch_line = -1;
}

void draw_frame_lines() {
    if (line_states_pending) restart_line_states();
    const display_buffer_info_record& buf = display_buffer_info;
    const bool direct = direct_mode();
    const int cur = list_toggle;
    for (int i = 0; i < row_count; i++) {
        const int r = top_row + i;
        const int li = first_drawn_line + i;
        if (r < 0 || r >= display_rows || li < 0 || li >= line_count || !amiga_to_host_row) break;
        const int h = amiga_to_host_row[li];
        const int h2 = li + 1 <= line_count ? amiga_to_host_row[li + 1] : -1;
        // The first undecided row ends the walk; rows below it are not looked at in this call.
        if (line_state[r] == line_undecided || h >= buf.height) break;
        if (h < 0) continue;

        int src = r;
        bool copying = false;
        bool no_planes = false;
        switch (line_state[r]) {
        case line_decided_double:
            invalidate_row(r + 1);
            if (h2 >= 0 && h2 < buf.height && r + 1 < display_rows) {
                copying = true;
                // The distance is taken from the host row table, because the two rows need not be
                // adjacent in the buffer.
                copy_offset = (h2 - h) * buf.row_bytes;
            }
            break;
        // A row shown black is painted from a neighbouring row's record: its own record
        // no longer describes what the row shows, so its next line is drawn again.
        case line_black:
            src = r + 1;
            no_planes = true;
            invalidate_row(r);
            break;
        case line_remembered_as_black:
            src = r - 1;
            no_planes = true;
            invalidate_row(r);
            break;
        case line_done: continue;
        case line_done_as_previous: invalidate_row(r); continue;
        case line_as_previous:
        case line_remembered_as_previous:
            log_bug_once();
            invalidate_row(r);
            continue;
        default: break;
        }
        if (src < 0 || src >= display_rows) continue;
        const line_decision& d = line_decisions[src];
        const int* lists = line_lists[cur][src];
        if (d.fetch_state != 1) no_planes = true;
        // Has to be read before the state of row r + 1 is overwritten below.
        const bool copy_was_there = copying && line_state[r + 1] == line_remembered_as_previous;

        bool changed = line_changed[src] || redraw_counter != 0;
        // Without the picture in host memory a copy row cannot be filled from the row
        // above: a doubled row whose copy is missing is drawn again.
        if (!changed && copying && !copy_was_there && !direct) changed = true;
        if (!changed) {
            if (copying && !copy_was_there) {
                copy_host_row(h, h2);
                invalidate_row(r + 1);
                flush_host_line(h2);
            }
            if (copying) line_state[r + 1] = line_done_as_previous;
            line_state[r] = line_done;
            continue;
        }

        set_output_row(h);
        // A row drawn from another row's record that this frame did not decide has list
        // ranges of an earlier frame: they are taken only when they lie in this frame's.
        const bool has_changes = lists[ll_color_end] > lists[ll_color_first] &&
                                 lists[ll_color_first] >= 0 &&
                                 lists[ll_color_end] <= color_change_count;
        if (no_planes) {
            load_color_set(d.color_set, false);
            if (!has_changes) {
                fill_row(output_pointer, x_offset, x_offset + buf.width);
                flush_host_line(h);
                line_state[r] = line_done;
                if (copying) {
                    if (direct) {
                        set_output_row(h2);
                        fill_row(output_pointer, x_offset, x_offset + buf.width);
                    }
                    // With a line buffer, the pixels just drawn are still in it, so handing it
                    // over again under h2 makes the copy.
                    flush_host_line(h2);
                    line_state[r + 1] = line_done_as_previous;
                }
                continue;
            }
            color_segments(d, lists, segment_kind::fill);
            flush_host_line(h);
            line_state[r] = line_done;
        } else {
            unpack_bplcon(d);
            const bool sprites = lists[ll_sprite_end] > lists[ll_sprite_first] &&
                                 lists[ll_sprite_end] <= sprite_entry_count;
            clip_playfield(d, sprites);
            const int b1_first = lists[ll_bplcon1_first], b1_end = lists[ll_bplcon1_end];
            if (b1_end > b1_first && b1_first >= 0 && b1_end <= bplcon1_change_count) {
                // Decoded without delays, because apply_bplcon1_changes adds the delay of each
                // segment itself.
                decode_planes(src, d, 0, 0);
                apply_bplcon1_changes(d, b1_first, b1_end);
            } else {
                decode_planes(src, d, draw_mode.delay1, draw_mode.delay2);
            }
            use_ham_colors = draw_mode.ham && draw_mode.planes == 6;
            load_color_set(d.color_set, use_ham_colors || draw_mode.ehb);
            if (use_ham_colors) {
                ham_scan(d, x_offset);
                if (!has_changes) {
                    ham_decode(d, x_offset, x_end);
                } else {
                    color_segments(d, lists, segment_kind::ham);
                    loaded_set = -1;
                    // The HAM pass left the colours as they stand at the end of the line; the span
                    // pass below needs them as at its start.
                    load_color_set(d.color_set, true);
                }
            }
            // Comes after the HAM decoding, which needs the plain plane bits in pixel_line to
            // carry colours along the row.
            if (sprites) draw_sprites(src);
            if (!has_changes) {
                draw_row(copying && direct);
                flush_host_line(h);
                line_state[r] = line_done;
                if (copying) {
                    line_state[r + 1] = line_done_as_previous;
                    flush_host_line(h2);
                }
                continue;
            }
            color_segments(d, lists, segment_kind::span);
            line_state[r] = line_done;
            flush_host_line(h);
        }
        if (copying) {
            // Drawing in segments fills only the first row, so in direct mode the finished row is
            // copied in host memory.
            if (direct) copy_host_row(h, h2);
            line_state[r + 1] = line_done_as_previous;
            invalidate_row(r + 1);
            flush_host_line(h2);
        }
    }
    end_frame_handoff();
}
