// Picture output: the window's and the headless picture's sinks for the chipset's finished
// rows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/headless.h"
#include "host/x11_colors.h"
#include "host/x11_display.h"
#include "host/host.h"
#include "core/settings.h"

// Takes finished rows from the chipset to the X11 window or the headless picture, through the
// table of functions held in picture_sink. Single rows pass through a put_line function, which in
// low-bandwidth mode copies just the changed span and in dithering mode converts the row. Ranges
// of rows go through put_rows, for pixels that are already in place. The window's version holds a
// range back in pending_first and pending_last, so x11_sync has to follow at the end of a frame to
// send it. The headless versions record what they were given in headless_output.
uint32_t host_color_table[4096];

void x11_clamp_window_size() {
    settings_record& s = current_settings;
    if (s.gfx_width < 320) s.gfx_width = 320;
    if (s.gfx_height < 200) s.gfx_height = 200;
    // Without line doubling the height stops at 300; with it, the next line allows up to 600.
    if (s.gfx_height > 300 && !s.gfx_linedbl) s.gfx_height = 300;
    if (s.gfx_height > 600) s.gfx_height = 600;
    if (s.gfx_width > 4096) s.gfx_width = 4096;
    // Rounds up to a multiple of 8, so 321 becomes 328. Done after the cap, it cannot exceed 4096,
    // which is itself a multiple of 8.
    s.gfx_width = (s.gfx_width + 7) & ~7;
}

// Both ends belong to the run: 10 to 12 adds 3 rows. Once the run table is full the rows are still
// counted, but the run itself is not stored.
static void record_run(int first, int last) {
    headless_record& r = headless_output;
    r.rows_put += last - first + 1;
    if (r.run_count < headless_max_runs) {
        r.runs[r.run_count][0] = first;
        r.runs[r.run_count][1] = last;
        ++r.run_count;
    }
}

static void record_span(int x, int width) {
    headless_output.pixels_put += width;
    headless_output.last_put_x = x;
    headless_output.last_put_width = width;
}

// The source of row y: the line buffer, or the row of the picture buffer.
static const uint8_t* source_row(int y) {
    const display_buffer_info_record& d = display_buffer_info;
    // A line buffer takes precedence and is the same memory for every y, so a row must be handed
    // over before the next one is drawn.
    if (d.line_buffer) return d.line_buffer;
    if (!d.buffer) return nullptr;
    return d.buffer + size_t(y) * size_t(d.row_bytes);
}

// The pixels of p that differ from row q go to q; false when nothing differs.
static bool copy_changed_span(const uint8_t* p, uint8_t* q, int* first, int* width) {
    const display_buffer_info_record& d = display_buffer_info;
    int lo, hi;
    if (!row_changed_span(p, q, d.width, d.pixel_bytes, &lo, &hi)) return false;
    const size_t pb = size_t(d.pixel_bytes);
    // lo and hi are pixel positions, both included: 10 to 12 at 2 bytes a pixel copies 6 bytes
    // from offset 20. Updating q keeps it equal to the last row put, which is what the next
    // comparison relies on.
    std::memcpy(q + size_t(lo) * pb, p + size_t(lo) * pb, size_t(hi - lo + 1) * pb);
    *first = lo;
    *width = hi - lo + 1;
    return true;
}

static void headless_put_line(int y) {
    const display_buffer_info_record& d = display_buffer_info;
    // Counted before any check, so calls that put nothing show up too.
    ++headless_output.put_line_calls;
    if (headless_mode == headless_direct) {
        // Only recorded: the rows are in the picture already.
        record_run(y, y);
        record_span(0, d.width);
        return;
    }
    const uint8_t* p = source_row(y);
    if (!p || y < 0 || y >= d.height) return;
    if (headless_mode == headless_low_bandwidth) {
        int first, width;
        // An unchanged row records neither a run nor a span.
        if (!copy_changed_span(p, headless_row(y), &first, &width)) return;
        record_run(y, y);
        record_span(first, width);
    } else {
        // The final false asks for packing from the top bit, the order in which headless_pixel_rgb
        // unpacks.
        dither_line(headless_row(y), reinterpret_cast<const uint16_t*>(p), 0, y, d.width,
                    headless_dither_bits, false);
        record_run(y, y);
        record_span(0, d.width);
    }
}

void x11_put_line(int y) {
    x11_display_record& x = x11_display;
    const display_buffer_info_record& d = display_buffer_info;
    XImage* image = x.chipset_image;
    // y is checked against the image as well as the buffer, because the row is written into the
    // image's own memory.
    if (!x11_window_open || x.lost || !image || y < 0 || y >= d.height || y >= image->height)
        return;
    const uint8_t* p = source_row(y);
    if (!p) return;
    uint8_t* q = reinterpret_cast<uint8_t*>(image->data) +
                 size_t(y) * size_t(image->bytes_per_line);
    if (x.low_bandwidth) {
        int first, width;
        if (copy_changed_span(p, q, &first, &width)) x11_put_image(image, first, y, width, 1);
    } else if (x.dithering) {
        const int bits = image->bits_per_pixel;
        // Xlib describes the order of 1-bit pixels by bitmap_bit_order and that of deeper ones by
        // byte_order.
        const bool lsb_first = (bits == 1 ? image->bitmap_bit_order : image->byte_order) ==
                               LSBFirst;
        dither_line(q, reinterpret_cast<const uint16_t*>(p), 0, y, d.width, bits, lsb_first);
        x11_put_image(image, 0, y, current_settings.gfx_width, 1);
    } else {
        // A window in neither mode must hand its rows over through x11_put_rows; a single row
        // arriving here stops the program.
        std::fputs("Bug!\n", stderr);
        std::abort();
    }
}

// Runs that follow each other within a frame go out as one put at the frame's sync (or when
// a run that does not follow comes): a full picture costs one request, not one per run.
static int pending_first = -1, pending_last = -1;

// Sends the held run, if there is one. It is forgotten even when the window is closed, so that old
// rows are not sent to a window opened later.
static void put_pending_rows() {
    if (pending_first < 0) return;
    if (x11_window_open)
        x11_put_image(x11_display.chipset_image, 0, pending_first, display_buffer_info.width,
                      pending_last - pending_first + 1);
    pending_first = pending_last = -1;
}

// Each call is recorded as its own run, with no joining, so the record shows the ranges exactly as
// they were handed over. The last put's span is left unchanged.
static void headless_put_rows(int first, int last) {
    ++headless_output.put_rows_calls;
    record_run(first, last);
    headless_output.pixels_put += int64_t(last - first + 1) * display_buffer_info.width;
}

void x11_put_rows(int first, int last) {
    if (!x11_window_open || last < first) return;
    // Only a run starting right after the held one is joined: 0 to 9 and then 10 to 19 become 0 to
    // 19. A following 30 to 35 sends those first and is then held itself.
    if (pending_first >= 0 && first == pending_last + 1) {
        pending_last = last;
        return;
    }
    put_pending_rows();
    pending_first = first;
    pending_last = last;
}

static void headless_sync(int, int) { ++headless_output.sync_calls; }

void x11_sync(int, int) {
    // Comes first, so that the XSync below also covers the rows just sent.
    put_pending_rows();
    x11_display_record& x = x11_display;
    if (!x11_window_open || x.lost || !x.chipset_image) return;
    // obdata is set for a shared-memory image, which the server reads directly. Waiting until it
    // has handled the requests keeps the next frame's drawing from changing rows that are still
    // being read.
    if (x.chipset_image->obdata) XSync(x.display, False);
}

static const display_buffer_info_record& headless_buffer_info() { return display_buffer_info; }

// The entries are matched by position, so their order must follow the fields of
// picture_sink_record, here and in the headless table.
constexpr picture_sink_record x11_picture_sink = {x11_put_line,
                                                  x11_put_rows,
                                                  x11_sync,
                                                  x11_display_buffer_info,
                                                  x11_card_screen_format,
                                                  x11_card_image_open,
                                                  x11_card_image_close,
                                                  x11_card_put_rows,
                                                  x11_card_resize_window,
                                                  x11_card_chipset_cell,
                                                  x11_card_restore_chipset_cells,
                                                  x11_card_store_cell};
constexpr picture_sink_record headless_picture_sink = {headless_put_line,
                                                       headless_put_rows,
                                                       headless_sync,
                                                       headless_buffer_info,
                                                       headless_card_screen_format,
                                                       headless_card_image_open,
                                                       headless_card_image_close,
                                                       headless_card_put_rows,
                                                       headless_card_resize_window,
                                                       headless_card_chipset_cell,
                                                       headless_card_restore_chipset_cells,
                                                       headless_card_store_cell};
// The window's until the start-up installs one.
picture_sink_record picture_sink = x11_picture_sink;

// Asks the sink installed at the time of the call, so the answer changes when picture_sink is
// replaced.
const display_buffer_info_record& host_display_buffer_info() { return picture_sink.buffer_info(); }
