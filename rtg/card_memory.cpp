// Card memory: its bank, the display state, the tracking of CPU writes into the shown
// frame one row at a time, and the copies of changed rectangles into the card image.
//
// The frame that the driver sets (SetGC, SetPanning) is shown, tracked and copied only
// while it lies wholly inside card memory; every copy is clipped to the frame and to the
// card image, so no value the driver passes reaches host memory outside either.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "chipset/chipset.h"
#include "core/log.h"
#include "rtg/rtg.h"
#include "core/settings.h"

picasso_state_record picasso_state;
picasso_dirty_row_record picasso_dirty_row = {dirty_row_none, 0, 0, 0, 0};
int picasso_frame_valid;

uint32_t gfxcard_size() { return gfxcard_memory ? gfxmem_size : 0; }

namespace {

inline uint32_t card_offset(emu_addr a) {
    return (a - (gfxcard_base & gfxcard_mask)) & gfxcard_mask;
}

// Accesses mask every byte, so a word or long at the block's end wraps to its start.
uint32_t gfxcard_lget(emu_addr a) {
    const uint32_t o = card_offset(a), m = gfxcard_mask;
    const uint8_t* p = gfxcard_memory;
    return uint32_t(p[o]) << 24 | uint32_t(p[(o + 1) & m]) << 16 | uint32_t(p[(o + 2) & m]) << 8 |
           p[(o + 3) & m];
}
uint32_t gfxcard_wget(emu_addr a) {
    const uint32_t o = card_offset(a);
    return uint32_t(gfxcard_memory[o]) << 8 | gfxcard_memory[(o + 1) & gfxcard_mask];
}
uint32_t gfxcard_bget(emu_addr a) { return gfxcard_memory[card_offset(a)]; }

void gfxcard_lput(emu_addr a, uint32_t v) {
    const uint32_t o = card_offset(a), m = gfxcard_mask;
    uint8_t* p = gfxcard_memory;
    p[o] = uint8_t(v >> 24);
    p[(o + 1) & m] = uint8_t(v >> 16);
    p[(o + 2) & m] = uint8_t(v >> 8);
    p[(o + 3) & m] = uint8_t(v);
    if (rtg_screen_shown) picasso_track_write(o, 4);
}
void gfxcard_wput(emu_addr a, uint32_t v) {
    const uint32_t o = card_offset(a);
    gfxcard_memory[o] = uint8_t(v >> 8);
    gfxcard_memory[(o + 1) & gfxcard_mask] = uint8_t(v);
    if (rtg_screen_shown) picasso_track_write(o, 2);
}
void gfxcard_bput(emu_addr a, uint32_t v) {
    const uint32_t o = card_offset(a);
    gfxcard_memory[o] = uint8_t(v);
    if (rtg_screen_shown) picasso_track_write(o, 1);
}
uint8_t* gfxcard_xlate(emu_addr a) { return gfxcard_memory + card_offset(a); }
int gfxcard_check(emu_addr a, uint32_t size) {
    return uint64_t(card_offset(a)) + size < uint64_t(gfxcard_size()) ? 1 : 0;
}

// Bytes of one frame row that the image shows: the frame's width, at most its row.
uint32_t frame_row_bytes() {
    const picasso_state_record& s = picasso_state;
    return std::min<uint32_t>(uint32_t(s.width) * s.bytes_per_pixel, s.bytes_per_row);
}

}  // namespace

memory_bank gfxcard_bank = {gfxcard_lget, gfxcard_wget, gfxcard_bget,  gfxcard_lput,
                            gfxcard_wput, gfxcard_bput, gfxcard_xlate, gfxcard_check};
// Card memory is RAM that the host roads may store into, behind its own block.
[[maybe_unused]] static const bool card_ram_added =
    (add_ram_bank(&gfxcard_bank, &gfxcard_memory, gfxcard_size), true);

void picasso_check_frame() {
    const picasso_state_record& s = picasso_state;
    const uint64_t start = s.display_start, base = gfxcard_base;
    const uint64_t end = start + uint64_t(s.bytes_per_row) * s.height;
    const bool inside = gfxcard_size() != 0 && s.display_start != 0 && start >= base &&
                        end <= base + gfxcard_size() && s.bytes_per_pixel != 0;
    if (!inside && s.display_start != 0)
        log_printf_stdout(
            "Picasso: the frame at 0x%x (%u rows of %u bytes) is not inside card memory, "
            "not shown.\n",
            s.display_start, unsigned(s.height), unsigned(s.bytes_per_row));
    picasso_frame_valid = inside ? 1 : 0;
    if (!inside) picasso_forget_dirty_row();
}

void picasso_forget_dirty_row() { picasso_dirty_row.row_start = dirty_row_none; }

void picasso_track_write(uint32_t o, uint32_t n) {
    picasso_dirty_row_record& d = picasso_dirty_row;
    if (!rtg_screen_shown) return;
    if (d.row_start != dirty_row_none && o >= d.row_start && uint64_t(o) + n <= d.row_end) {
        d.span_start = std::min(d.span_start, o);
        d.span_end = std::max(d.span_end, o + n);
        return;
    }
    if (d.row_start != dirty_row_none) picasso_flush_dirty_row();
    if (!picasso_frame_valid) return;
    const picasso_state_record& s = picasso_state;
    const uint64_t a = uint64_t(o) + gfxcard_base;
    const uint64_t end = uint64_t(s.display_start) + uint64_t(s.bytes_per_row) * s.height;
    if (a < s.display_start || a + n > end || s.bytes_per_row == 0) return;
    const uint32_t row = uint32_t((a - s.display_start) / s.bytes_per_row);
    if (row >= s.height) return;
    d.row_start = s.display_start - gfxcard_base + row * s.bytes_per_row;
    d.row_end = d.row_start + s.bytes_per_row;
    d.row_number = int(row);
    d.span_start = o;
    d.span_end = o + n;
}

void picasso_flush_dirty_row() {
    picasso_dirty_row_record& d = picasso_dirty_row;
    if (d.row_start == dirty_row_none) return;
    const uint32_t row = uint32_t(d.row_number);
    const uint32_t first = d.span_start - d.row_start, last = d.span_end - d.row_start;
    d.row_start = dirty_row_none;
    if (!picasso_frame_valid) return;
    // The span in pixels, widened to whole pixels and clipped by the rectangle copy.
    const uint32_t bpp = picasso_state.bytes_per_pixel;
    const uint32_t x0 = first / bpp, x1 = (last + bpp - 1) / bpp;
    picasso_copy_frame_rect(x0, row, x1 - x0, 1);
}

bool picasso_is_displayed(const uint8_t* target_memory) {
    if (!rtg_screen_shown || !picasso_frame_valid) return false;
    return target_memory == gfxcard_memory + (picasso_state.display_start - gfxcard_base);
}

void picasso_copy_frame_rect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, bool one_row) {
    const picasso_state_record& s = picasso_state;
    if (!picasso_frame_valid || w == 0 || h == 0) return;
    const uint32_t bpp = s.bytes_per_pixel;
    const uint32_t columns = frame_row_bytes() / bpp;
    const uint64_t right = std::min<uint64_t>(uint64_t(x) + w, columns);
    const uint64_t bottom = std::min<uint64_t>(uint64_t(y) + h, s.height);
    if (x >= right || y >= bottom) return;
    const uint32_t image_rows = uint32_t(std::max(picasso_image_height(), 0));
    const uint32_t mark_last = uint32_t(std::min<uint64_t>(bottom, image_rows));
    if (y >= mark_last) return;
    picasso_mark_rows_dirty(int(y), int(mark_last - 1));
    uint8_t* image = picasso_image_pointer();
    const picasso_host_mode_record& hm = picasso_host_mode;
    if (!hm.can_render || !image || hm.pixel_bytes <= 0) return;
    // The image holds host pixels: the card offers only the host's format, so the bytes
    // are the frame's, except that palette pens go through the colour cells.
    const uint32_t image_columns = uint32_t(
        std::min<int>(picasso_image_width(), hm.bytes_per_row / hm.pixel_bytes));
    const uint32_t stop = uint32_t(std::min<uint64_t>(right, image_columns));
    if (x >= stop || uint32_t(hm.pixel_bytes) != bpp) return;
    const uint8_t* frame = gfxcard_memory + (s.display_start - gfxcard_base);
    const size_t bytes = size_t(stop - x) * bpp;
    for (uint32_t row = y; row < mark_last; row++) {
        const uint8_t* src = frame + size_t(one_row ? y : row) * s.bytes_per_row + size_t(x) * bpp;
        uint8_t* dst = image + size_t(row) * hm.bytes_per_row + size_t(x) * bpp;
        if (bpp == 1 && !picasso_pen_cells_identity) {
            for (size_t i = 0; i < bytes; i++) dst[i] = picasso_pen_cells[src[i]];
        } else {
            std::memcpy(dst, src, bytes);
        }
    }
    picasso_image_done();
}
