// The pixel writers: the pixel line (or the HAM colours) turned into host pixels of 1, 2,
// 3 or 4 bytes in the host picture, the dispatchers that clip a span to the visible
// range, the table of host row addresses and the hand-off of finished rows.
#include <cstdlib>
#include <cstring>

#include "chipset/display.h"
#include "chipset/draw.h"
#include "chipset/playfield.h"
#include "core/log.h"
#include "host/host.h"

// Converts one line of pixels to the host's format and passes finished rows on. set_output_row
// picks the destination, the draw and fill functions clip a span and choose a writer by bytes per
// pixel, and flush_host_line collects neighbouring rows into runs for picture_sink.
// init_row_pointers must have run for the present buffer before set_output_row uses its table.
// start_frame_handoff and end_frame_handoff enclose the flushes of a frame.
uint8_t* output_pointer;
// Distance in bytes from the output row to the second row that draw_row(true) writes.
int copy_offset;

namespace {

// Rows 0 to 2048: one more than the greatest height, because init_row_pointers also fills the
// entry just past the last row.
constexpr int row_pointer_count = 2049;
uint8_t* row_pointers[row_pointer_count];

// The hand-off state of the frame being drawn.
int lowest_row = 32767, highest_row = 0;
// -2 in run_first means that no run is waiting.
int run_first = -2, run_last = -2;

template <int PB> inline void put_pixel(uint8_t* p, uint32_t v) {
    if constexpr (PB == 1) {
        p[0] = uint8_t(v);
    } else if constexpr (PB == 2) {
        const uint16_t w = uint16_t(v);
        // A byte copy, so the pixel address need not be aligned.
        std::memcpy(p, &w, 2);
    } else if constexpr (PB == 3) {
        // The value 0x112233 is stored as 11 22 33 with the high byte first, else as 33 22 11.
        if (host_image_msb_first) {
            p[0] = uint8_t(v >> 16);
            p[1] = uint8_t(v >> 8);
            p[2] = uint8_t(v);
        } else {
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
            p[2] = uint8_t(v >> 16);
        }
    } else {
        std::memcpy(p, &v, 4);
    }
}

// Writes pixels [from, to) by the pixel value function f(x) into row (at x - x_offset),
// and into the row copy_offset bytes further when COPY is set.
template <int PB, bool COPY, typename F>
inline void write_run(uint8_t* row, int from, int to, F f) {
    // The row's first byte is pixel x_offset: with x_offset 16 and 2 bytes per pixel, x = 20
    // starts at byte 8.
    uint8_t* p = row + (from - x_offset) * PB;
    for (int x = from; x < to; x++, p += PB) {
        const uint32_t v = f(x);
        put_pixel<PB>(p, v);
        if constexpr (COPY) put_pixel<PB>(p + copy_offset, v);
    }
}

// Writes background, playfield and background again. The limits are first forced into the order
// start, pf_start, pf_end, end, so the three runs cover the span without gap or overlap.
template <int PB, bool COPY> void span_writer(int start, int pf_start, int pf_end, int end) {
    if (pf_start < start) pf_start = start;
    if (pf_end > end) pf_end = end;
    if (pf_end < pf_start) pf_end = pf_start;
    // A playfield wholly to the right leaves background alone: for a span of 0 to 100 and a
    // playfield of 120 to 150, both limits become 100.
    if (pf_start > end) pf_start = pf_end = end;
    uint8_t* const row = output_pointer;
    const uint32_t* const pix = loaded_colors.pixels;
    const uint32_t bg = pix[0];
    write_run<PB, COPY>(row, start, pf_start, [bg](int) { return bg; });
    const uint8_t* const pl = pixel_line;
    // Chosen once for the span, which keeps the test out of the pixel loops.
    switch (current_row_kind()) {
    case row_kind::ham:
        // These pixels come from ham_line, which holds 12-bit colours instead of colour numbers.
        write_run<PB, COPY>(row, pf_start, pf_end,
                            [](int x) { return host_color_table[ham_line[x] & 0xFFF]; });
        break;
    case row_kind::dual: {
        const uint8_t* t = draw_mode.pf2pri ? dual_playfield_colour_pf2 : dual_playfield_colour_pf1;
        write_run<PB, COPY>(row, pf_start, pf_end,
                            [pix, pl, t](int x) { return pix[t[pl[x]] & 31]; });
        break;
    }
    case row_kind::ehb: {
        const uint16_t* values = loaded_colors.values;
        write_run<PB, COPY>(row, pf_start, pf_end, [pix, pl, values](int x) {
            // Numbers 32 to 63 show colour v - 32 at half brightness. The mask removes the bit
            // each component shifts into its neighbour: 0xF5A becomes 0x7AD, then 0x725.
            const unsigned v = pl[x] & 63;
            if (v < 32) return pix[v];
            return host_color_table[(values[v - 32] >> 1) & 0x777];
        });
        break;
    }
    default:
        write_run<PB, COPY>(row, pf_start, pf_end, [pix, pl](int x) { return pix[pl[x] & 31]; });
        break;
    }
    write_run<PB, COPY>(row, pf_end, end, [bg](int) { return bg; });
}

template <int PB> void fill_writer(uint8_t* row, int start, int end) {
    const uint32_t bg = loaded_colors.pixels[0];
    write_run<PB, false>(row, start, end, [bg](int) { return bg; });
}

using span_fn = void (*)(int, int, int, int);
using fill_fn = void (*)(uint8_t*, int, int);
// Indexed by bytes per pixel. Entry 0 is null, so callers test pixel_size first.
constexpr span_fn span_writers[5] = {nullptr, span_writer<1, false>, span_writer<2, false>,
                                     span_writer<3, false>, span_writer<4, false>};
constexpr span_fn copy_writers[5] = {nullptr, span_writer<1, true>, span_writer<2, true>,
                                     span_writer<3, true>, span_writer<4, true>};
constexpr fill_fn fill_writers[5] = {nullptr, fill_writer<1>, fill_writer<2>, fill_writer<3>,
                                     fill_writer<4>};

// 0 stands for an unsupported size and makes the draw and fill functions return without writing.
int pixel_size() {
    const int pb = display_buffer_info.pixel_bytes;
    return (pb >= 1 && pb <= 4) ? pb : 0;
}

// The visible part [x_offset, x_end) of a span, or false when nothing is left.
bool clip_visible(int& x0, int& x1) {
    if (x0 < x_offset) x0 = x_offset;
    if (x1 > x_end) x1 = x_end;
    return x1 > x0;
}

}  // namespace

// Covers the full buffer width, and the same pixels go to a second row when copy is set.
void draw_row(bool copy) {
    const int pb = pixel_size();
    if (!pb || !output_pointer) return;
    const int start = x_offset, end = x_offset + display_buffer_info.width;
    if (end <= start) return;
    const int pf_start = draw_start > start ? draw_start : start;
    const int pf_end = draw_end < end ? draw_end : end;
    (copy ? copy_writers : span_writers)[pb](start, pf_start, pf_end, end);
}

// Redraws part of the output row. Unlike draw_row it stops at x_end and leaves the second row
// alone.
void draw_row_span(int x0, int x1) {
    const int pb = pixel_size();
    if (!pb || !output_pointer || !clip_visible(x0, x1)) return;
    const int pf_start = draw_start > x0 ? draw_start : x0;
    const int pf_end = draw_end < x1 ? draw_end : x1;
    span_writers[pb](x0, pf_start, pf_end, x1);
}

void fill_row_span(int x0, int x1) {
    const int pb = pixel_size();
    if (!pb || !output_pointer || !clip_visible(x0, x1)) return;
    fill_writers[pb](output_pointer, x0, x1);
}

// Takes its row as an argument and so does not depend on set_output_row. The right limit is the
// buffer width, as in draw_row.
void fill_row(uint8_t* row, int start, int end) {
    const int pb = pixel_size();
    if (start < x_offset) start = x_offset;
    if (end > x_offset + display_buffer_info.width) end = x_offset + display_buffer_info.width;
    if (!pb || !row || end <= start) return;
    fill_writers[pb](row, start, end);
}

void set_output_row(int h) {
    const display_buffer_info_record& d = display_buffer_info;
    // With a line buffer every row is built in the same memory, whatever h is.
    if (d.line_buffer) output_pointer = d.line_buffer;
    else if (h >= 0 && h < row_pointer_count && h < d.height) output_pointer = row_pointers[h];
    else output_pointer = nullptr;
}

void init_row_pointers() {
    const display_buffer_info_record& d = display_buffer_info;
    if (d.height > row_pointer_count - 1) {
        log_message("Resolution too high, aborting\n");
        std::exit(1);
    }
    // Cleared before the buffer test, so that no address of an earlier buffer remains when there
    // is none now.
    for (uint8_t*& p : row_pointers) p = nullptr;
    if (!d.buffer) return;
    for (int i = 0; i <= d.height; i++)
        row_pointers[i] = d.buffer + size_t(i) * size_t(d.row_bytes);
}

void flush_host_line(int row) {
    if (row < lowest_row) lowest_row = row;
    if (row > highest_row) highest_row = row;
    const int grouping = display_buffer_info.line_grouping;
    // Without grouping each row is handed over at once.
    if (grouping == 0) {
        picture_sink.put_line(row);
        return;
    }
    // A row that does not follow the last one ends the run, which is handed over before the new
    // run begins.
    if (run_first != -2 && row != run_last + 1) {
        picture_sink.put_rows(run_first, run_last);
        run_first = -2;
    }
    if (run_first == -2) run_first = row;
    run_last = row;
    // With a grouping of 8, a run starting at row 10 is handed over when row 18 arrives, as nine
    // rows.
    if (row - run_first >= grouping) {
        picture_sink.put_rows(run_first, row);
        run_first = run_last = -2;
    }
}

void start_frame_handoff() {
    // Lowest above highest marks a frame without finished rows, for which end_frame_handoff leaves
    // out the sync.
    lowest_row = 32767;
    highest_row = 0;
    run_first = run_last = -2;
}

void end_frame_handoff() {
    // The last run may still be short of the grouping, so it is handed over here, before the sync
    // over the whole range of rows.
    if (display_buffer_info.line_grouping != 0 && run_first != -2) {
        picture_sink.put_rows(run_first, run_last);
        run_first = run_last = -2;
    }
    if (lowest_row <= highest_row) picture_sink.sync(lowest_row, highest_row);
}
