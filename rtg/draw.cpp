// The drawing operations: fill, copy and invert rectangles, pattern and template blits, and
// the planar to chunky and direct conversions.
//
// Every byte an operation reads or writes lies in the one block of RAM or card memory that
// holds the first byte of its record's memory: targets, sources, pattern rows, template rows
// and plane bytes are checked, with signed row steps, in 64 bits before anything is drawn.
// An operation that cannot keep to that answers 0 and touches nothing, so that the driver
// draws with its own routine. The ROM and the trap area are never drawn into.
//
// Pixels of 2, 3 and 4 bytes are written most significant byte first.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/memory/banks.h"
#include "cpu/cpu_regs.h"
#include "rtg/rtg.h"

namespace {

// A block of host memory holding emulated RAM or card memory.
struct host_span {
    uint8_t* block;
    uint64_t size;
    int64_t offset;  // of the record's first byte in the block
};

// The block that holds emulated address a, when it is RAM or card memory backed by host
// memory.
bool find_block(uint32_t a, host_span* span) {
    memory_bank& bank = get_bank(a);
    // Only writable RAM or card memory: never the ROM, the trap area or the chips.
    uint8_t* p;
    // One byte is enough to identify the block; the operations check their full extent against
    // span->size afterwards.
    if (!writable_ram_span(a, 1, &p)) return false;
    if (&bank == &gfxcard_bank) {
        span->block = gfxcard_memory;
        span->size = gfxcard_size();
    } else {
        uint32_t size = 0;
        if (!find_host_block(p, &span->block, &size)) return false;
        if (span->block == kickmemory) return false;
        span->size = size;
    }
    span->offset = p - span->block;
    return span->offset >= 0 && uint64_t(span->offset) < span->size;
}

// rows rows of row_bytes bytes from offset `first` of the block, one row every pitch bytes.
bool rows_inside(const host_span& s, int64_t first, int64_t pitch, uint64_t row_bytes,
                 uint64_t rows) {
    if (rows == 0 || row_bytes == 0) return true;
    // With a negative pitch the last row lies lowest, so both ends are compared. First 1000, pitch
    // -100, 5 rows of 40 bytes: last is 600, and bytes 600 to 1039 must lie in the block. The
    // 16-bit sizes and steps that the operations pass in leave these 64-bit sums far from
    // overflowing.
    const int64_t last = first + int64_t(rows - 1) * pitch;
    const int64_t lo = std::min(first, last), hi = std::max(first, last) + int64_t(row_bytes);
    return lo >= 0 && uint64_t(hi) <= s.size;
}

struct render_target {
    host_span span;
    uint8_t* memory;
    int16_t bytes_per_row;
    uint32_t rgb_format;
    // Offset of pixel (x, y) in the block.
    int64_t pixel(uint32_t x, uint32_t y, uint32_t bpp) const {
        return span.offset + int64_t(y) * bytes_per_row + int64_t(x) * bpp;
    }
    uint8_t* at(int64_t offset) const { return span.block + offset; }
    // The rectangle lies in the block, and its rows do not overlap each other: a bitmap's
    // rows never do, and so the work of one call stays within the size of the block.
    bool rect_inside(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t bpp,
                     uint32_t pixel_bytes = 0) const {
        // pixel_bytes is for BlitPlanar2Chunky(), which stores one byte per pixel while the start
        // is still placed by bpp; 0 means that bpp applies to both.
        const uint64_t row_bytes = uint64_t(w) * (pixel_bytes ? pixel_bytes : bpp);
        const uint64_t step = bytes_per_row < 0 ? uint64_t(-int64_t(bytes_per_row))
                                                : uint64_t(bytes_per_row);
        // A single row may have any step, even 0. For more rows, 320 pixels of 2 bytes need a step
        // of at least 640 in either direction.
        if (h > 1 && step < row_bytes) return false;
        return rows_inside(span, pixel(x, y, bpp), bytes_per_row, row_bytes, h);
    }
};

// The record holds the memory address at 0, the row step at 4 and the format at 8. The step is
// signed, so with 0xFF00 each row lies 256 bytes below the one before. On false *t is not
// completely filled in, and the callers give up at once.
bool read_renderinfo(uint32_t a, render_target* t) {
    const uint32_t memory = get_long(a);
    if (!find_block(memory, &t->span)) {
        log_message_stdout("ERROR - Invalid RenderInfo memory area...\n");
        return false;
    }
    t->memory = t->span.block + t->span.offset;
    t->bytes_per_row = int16_t(get_word(a + 4));
    t->rgb_format = get_long(a + 8);
    return true;
}

// Pens wider than the pixel lose their high bits: 0x00112233 becomes 11 22 33 in three bytes and
// 33 in one. Other sizes write nothing.
inline void write_pen(uint8_t* p, uint32_t bpp, uint32_t pen) {
    switch (bpp) {
    case 1: p[0] = uint8_t(pen); break;
    case 2: do_put_mem_word(p, pen); break;
    case 3:
        p[0] = uint8_t(pen >> 16);
        p[1] = uint8_t(pen >> 8);
        p[2] = uint8_t(pen);
        break;
    case 4: do_put_mem_long(p, pen); break;
    default: break;
    }
}

// Takes the pen's bytes in the same order as write_pen(), and a second pass with the same pen
// restores the pixel.
inline void xor_pen(uint8_t* p, uint32_t bpp, uint32_t pen) {
    switch (bpp) {
    case 1: p[0] ^= uint8_t(pen); break;
    case 2:
        p[0] ^= uint8_t(pen >> 8);
        p[1] ^= uint8_t(pen);
        break;
    case 3:
        p[0] ^= uint8_t(pen >> 16);
        p[1] ^= uint8_t(pen >> 8);
        p[2] ^= uint8_t(pen);
        break;
    case 4:
        p[0] ^= uint8_t(pen >> 24);
        p[1] ^= uint8_t(pen >> 16);
        p[2] ^= uint8_t(pen >> 8);
        p[3] ^= uint8_t(pen);
        break;
    default: break;
    }
}

void copy_if_displayed(const render_target& t, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                       bool one_row = false) {
    // The rectangle is passed on as frame coordinates, which holds only because the target's
    // memory begins exactly at the frame's first byte.
    if (picasso_is_displayed(t.memory)) picasso_copy_frame_rect(x, y, w, h, one_row);
}

inline uint32_t w16(int reg) { return m68k_dreg(reg) & 0xFFFF; }

// One source row of a masked copy (at most 65535 one-byte pixels).
uint8_t masked_row[65536];

// Copies h rows of row_bytes from s to d, in host-address order so that overlapping
// rectangles copy as if read whole before written; each row overlap-safe.
void copy_rows(uint8_t* s, int64_t s_pitch, uint8_t* d, int64_t d_pitch, uint64_t row_bytes,
               uint32_t h, uint8_t mask) {
    // Moving a rectangle down by one row of 100 bytes puts d 100 above s, so the last row goes
    // first; starting with row 0 would overwrite row 1 before it was read. With a negative d_pitch
    // row 0 has the highest address, and a move to higher addresses runs forward.
    const bool downward = reinterpret_cast<uintptr_t>(d) > reinterpret_cast<uintptr_t>(s);
    // Rows from the highest destination address down when the destination lies above.
    const bool reverse = downward == (d_pitch >= 0);
    for (uint32_t n = 0; n < h; n++) {
        const int64_t i = reverse ? int64_t(h - 1 - n) : int64_t(n);
        uint8_t* src = s + i * s_pitch;
        uint8_t* dst = d + i * d_pitch;
        if (mask == 0xFF) {
            std::memmove(dst, src, row_bytes);
        } else {
            // The source row is set aside before merging; otherwise an overlapping destination
            // could change bytes still to be read. blit_rect() lets a partial mask through only
            // for one-byte pixels, which keeps the row within masked_row.
            std::memcpy(masked_row, src, row_bytes);
            for (uint64_t b = 0; b < row_bytes; b++)
                dst[b] = uint8_t((dst[b] & ~mask) | (masked_row[b] & mask));
        }
    }
}

// The copy of calls 25 and 28; 0 when a rectangle leaves its block.
uint32_t blit_rect(const render_target& src, const render_target& dst, uint32_t sx, uint32_t sy,
                   uint32_t dx, uint32_t dy, uint32_t w, uint32_t h, uint8_t mask) {
    // The pixel size comes from the source alone; dst.rgb_format is not consulted and pixels are
    // not converted.
    const uint32_t bpp = uint32_t(GetBytesPerPixel(src.rgb_format));
    if (mask != 0xFF && bpp > 1) {
        log_printf_stdout("ERROR - not obeying BlitRect() mask 0x%x properly with Bpp %u.\n", mask,
                          bpp);
        mask = 0xFF;
    }
    if (w == 0 || h == 0 || bpp == 0) return 1;
    if (!src.rect_inside(sx, sy, w, h, bpp) || !dst.rect_inside(dx, dy, w, h, bpp)) return 0;
    copy_rows(src.at(src.pixel(sx, sy, bpp)), src.bytes_per_row, dst.at(dst.pixel(dx, dy, bpp)),
              dst.bytes_per_row, uint64_t(w) * bpp, h, mask);
    copy_if_displayed(dst, dx, dy, w, h);
    return 1;
}

// ---- Pattern and template ------------------------------------------------------------

struct bit_source {
    host_span span;
    uint32_t fg, bg;
    uint8_t mode;
};

// The draw-mode rule of one pixel with source bit b.
inline void draw_bit(uint8_t* p, uint32_t bpp, bool b, const bit_source& src, uint8_t mask) {
    // Bit 2 of the mode swaps the meaning of set and clear bits in modes 0 and 1. Mode 0 leaves
    // the pixels of the other bit value alone, mode 1 paints both, mode 2 xors with fg, and mode 3
    // draws nothing. The masked branches touch p[0] only, which suffices because mask_rule() lets
    // a partial mask through only below two bytes per pixel.
    const bool inverse = (src.mode & 4) != 0;
    switch (src.mode & 3) {
    case 0:
        if (b != inverse) {
            if (mask == 0xFF) write_pen(p, bpp, src.fg);
            else p[0] = uint8_t((src.fg & mask) | (p[0] & ~mask));
        }
        break;
    case 1: {
        const uint32_t pen = (b != inverse) ? src.fg : src.bg;
        if (mask == 0xFF) write_pen(p, bpp, pen);
        else p[0] = uint8_t((pen & mask) | (p[0] & ~mask));
        break;
    }
    case 2:
        if (b) xor_pen(p, bpp, src.fg);
        break;
    default: break;
    }
}

// The mask rules: 1 draw (with *mask), 0 answer 0.
bool mask_rule(uint32_t full_test, uint32_t bpp, uint8_t mode, const char* name, uint8_t* mask) {
    if (full_test == 0xFF) {
        *mask = 0xFF;
        return true;
    }
    if (bpp > 1) {
        log_printf_stdout("ERROR - not obeying %s() mask 0x%x properly with Bpp %u.\n", name,
                          full_test, bpp);
        *mask = 0xFF;
        return true;
    }
    // Mode 2 in draw_bit() takes no mask, so a partial one on one-byte pixels is refused here and
    // the caller answers 0.
    if ((mode & 3) == 2) {
        log_printf_stdout(
            "ERROR - Unsupported Mask value 0x%x with COMP Draw in %s(), using fallback "
            "method.\n",
            full_test, name);
        return false;
    }
    *mask = uint8_t(full_test);
    return true;
}

// ---- Planar bitmaps --------------------------------------------------------------------

enum plane_kind : uint8_t { plane_memory, plane_all_zeros, plane_all_ones };
// plane[p] is filled only where kind[p] is plane_memory, and entries from depth up are not set, so
// both have to be tested before a span is used.
struct planar_bitmap {
    uint32_t bytes_per_row, rows;
    uint8_t flags, depth;
    plane_kind kind[8];
    host_span plane[8];
};

// Reads the record; depth above 8 is refused. The planes' bytes are checked by the caller.
bool read_bitmap(uint32_t a, planar_bitmap* bm) {
    bm->bytes_per_row = get_word(a);
    bm->rows = get_word(a + 2);
    bm->flags = uint8_t(get_byte(a + 4));
    bm->depth = uint8_t(get_byte(a + 5));
    if (bm->depth > 8) return false;
    for (int p = 0; p < bm->depth; p++) {
        const uint32_t plane = get_long(a + 8 + 4 * uint32_t(p));
        // Addresses 0 and 0xFFFFFFFF stand for constant planes and are not looked up. Any other
        // address that find_block() turns down makes the whole bitmap fail.
        if (plane == 0) bm->kind[p] = plane_all_zeros;
        else if (plane == 0xFFFFFFFF) bm->kind[p] = plane_all_ones;
        else if (find_block(plane, &bm->plane[p])) bm->kind[p] = plane_memory;
        else return false;
    }
    return true;
}

// The plane bytes of the source rectangle lie in each used plane's block.
bool planes_inside(const planar_bitmap& bm, uint32_t sx, uint32_t sy, uint32_t w, uint32_t h,
                   uint8_t plane_mask) {
    for (int p = 0; p < bm.depth; p++) {
        if (bm.kind[p] != plane_memory || !(plane_mask >> p & 1)) continue;
        const host_span& s = bm.plane[p];
        const int64_t first = s.offset + int64_t(sy) * bm.bytes_per_row + sx / 8;
        // A row that starts inside a byte needs its leading bits counted too: sx 5 and w 10 give
        // (5 + 10 + 7) / 8 = 2 bytes.
        if (!rows_inside(s, first, bm.bytes_per_row, ((sx & 7) + uint64_t(w) + 7) / 8, h))
            return false;
    }
    return true;
}

// Row i of plane p at the source rectangle's first byte column.
inline const uint8_t* plane_row(const planar_bitmap& bm, int p, uint32_t sx, uint32_t sy,
                                uint32_t i) {
    // No bounds are tested here; planes_inside() must have accepted the same rectangle first.
    const host_span& s = bm.plane[p];
    return s.block + s.offset + int64_t(sy + i) * bm.bytes_per_row + sx / 8;
}

}  // namespace

// ---- Rectangles ------------------------------------------------------------------------

uint32_t picasso_fill_rect() {
    const uint32_t x = w16(0), y = w16(1), w = w16(2), h = w16(3);
    const uint32_t pen = m68k_dreg(4), format = m68k_dreg(7);
    const uint8_t mask = uint8_t(m68k_dreg(5));
    if (y == 0xFFFF) return 0;
    picasso_flush_dirty_row();
    render_target t;
    if (!read_renderinfo(m68k_areg(1), &t)) return 0;
    if (t.rgb_format != format) log_message_stdout("Weird Stuff!\n");
    // The size follows the format in D7, not the one in the record; a mismatch is only logged.
    const uint32_t bpp = uint32_t(GetBytesPerPixel(format));
    // Copy and invert widen a partial mask to 0xFF for deeper pixels; fill answers 0 instead.
    if (mask != 0xFF && bpp != 1) {
        log_message("Picasso: mask != 0xFF in truecolor mode!\n");
        return 0;
    }
    if (w == 0 || h == 0) return 1;
    if (bpp != 0) {
        if (!t.rect_inside(x, y, w, h, bpp)) return 0;
        uint8_t* first = t.at(t.pixel(x, y, bpp));
        const size_t row_bytes = size_t(w) * bpp;
        if (mask == 0xFF) {
            // Only the first row is built pixel by pixel; the others are copied from it.
            // rect_inside() has ruled out overlapping rows, so the first row stays intact
            // throughout.
            for (uint32_t j = 0; j < w; j++) write_pen(first + size_t(j) * bpp, bpp, pen);
            for (uint32_t i = 1; i < h; i++)
                std::memmove(first + int64_t(i) * t.bytes_per_row, first, row_bytes);
            // Rows of the frame and the target are alike only with the frame's row step.
            if (t.bytes_per_row == picasso_state.bytes_per_row &&
                bpp == picasso_state.bytes_per_pixel) {
                // With one_row the image rows are all taken from the first filled row. The return
                // keeps the general copy at the end from running as well.
                copy_if_displayed(t, x, y, w, h, true);
                return 1;
            }
        } else {
            // bpp is 1 here, as other sizes were turned away above. Each pixel keeps its bits
            // outside the mask, so the rows may differ and cannot be copied from the first.
            for (uint32_t i = 0; i < h; i++) {
                uint8_t* row = first + int64_t(i) * t.bytes_per_row;
                for (size_t j = 0; j < row_bytes; j++)
                    row[j] = uint8_t((pen & mask) | (row[j] & ~mask));
            }
        }
    }
    copy_if_displayed(t, x, y, w, h);
    return 1;
}

uint32_t picasso_blit_rect() {
    picasso_flush_dirty_row();
    render_target t;
    if (!read_renderinfo(m68k_areg(1), &t)) return 0;
    // One record serves as source and target: D0 and D1 give the source corner, D2 and D3 the
    // destination, D4 and D5 the size, D6 the mask.
    return blit_rect(t, t, w16(0), w16(1), w16(2), w16(3), w16(4), w16(5), uint8_t(m68k_dreg(6)));
}

uint32_t picasso_blit_rect_two() {
    picasso_flush_dirty_row();
    GetBytesPerPixel(m68k_dreg(7));
    render_target src, dst;
    if (!read_renderinfo(m68k_areg(1), &src) || !read_renderinfo(m68k_areg(2), &dst)) return 0;
    // D6 holds an operation code here, not a mask as in picasso_blit_rect(), so a full mask is
    // passed on. Codes other than 0x0C are left to the driver's own routine.
    if ((m68k_dreg(6) & 0xFF) != 0x0C) return 0;
    return blit_rect(src, dst, w16(0), w16(1), w16(2), w16(3), w16(4), w16(5), 0xFF);
}

uint32_t InvertRect() {
    const uint32_t x = w16(0), y = w16(1), w = w16(2), h = w16(3);
    uint32_t mask = m68k_dreg(4);
    const uint32_t bpp = uint32_t(GetBytesPerPixel(m68k_dreg(7)));
    picasso_flush_dirty_row();
    render_target t;
    if (!read_renderinfo(m68k_areg(1), &t)) return 0;
    if (mask != 0xFF && bpp > 1) {
        log_printf_stdout("InvertRect: not obeying mask 0x%x properly with Bpp %u.\n", mask, bpp);
        mask = 0xFF;
    }
    // One-byte pixels get this far with such a mask, and only its low byte is applied: 0x1FF
    // inverts like 0xFF.
    if (mask > 0xFF) log_message_stdout("InvertRect: mask has high bits set!\n");
    if (w == 0 || h == 0) return 1;
    if (bpp != 0) {
        if (!t.rect_inside(x, y, w, h, bpp)) return 0;
        uint8_t* first = t.at(t.pixel(x, y, bpp));
        const size_t row_bytes = size_t(w) * bpp;
        for (uint32_t i = 0; i < h; i++) {
            uint8_t* row = first + int64_t(i) * t.bytes_per_row;
            for (size_t j = 0; j < row_bytes; j++) row[j] ^= uint8_t(mask);
        }
    }
    copy_if_displayed(t, x, y, w, h);
    return 1;
}

// ---- Pattern and template ----------------------------------------------------------------

uint32_t BlitPattern() {
    const uint32_t x = w16(0), y = w16(1), w = w16(2), h = w16(3);
    GetBytesPerPixel(m68k_dreg(7));
    picasso_flush_dirty_row();
    render_target t;
    if (!read_renderinfo(m68k_areg(1), &t)) return 0;
    const uint32_t rec = m68k_areg(2);
    bit_source src;
    if (!find_block(get_long(rec), &src.span)) {
        log_message_stdout("ERROR - Invalid Pattern memory area...\n");
        return 0;
    }
    const uint32_t x_offset = get_word(rec + 4) & 15;
    src.fg = get_long(rec + 8);
    src.bg = get_long(rec + 12);
    const uint32_t size = get_byte(rec + 16);
    src.mode = uint8_t(get_byte(rec + 17));
    const uint32_t bpp = uint32_t(GetBytesPerPixel(t.rgb_format));
    uint8_t mask;
    if (!mask_rule(m68k_dreg(4) & 0xFF, bpp, src.mode, "BlitPattern", &mask)) return 0;
    if (w == 0 || h == 0) return 1;
    // Rows of the pattern that the rectangle reaches.
    const uint64_t pattern_rows = size >= 16 ? 65536 : uint64_t(1) << size;
    // size is an exponent: 3 gives 8 rows and a row mask of 7, so rectangle row 9 uses pattern row
    // 1. The cap of 65536 is more than the greatest height, 65535, and keeps the shift in range.
    const uint32_t row_mask = uint32_t(pattern_rows - 1);
    // A rectangle of 5 rows reads 10 bytes of an 8-row pattern, so only those have to lie in the
    // block.
    const uint64_t reached = std::min<uint64_t>(h, pattern_rows);
    if (!rows_inside(src.span, src.span.offset, 2, 2 * reached, 1)) return 0;
    if (bpp != 0 && (src.mode & 3) != 3) {
        if (!t.rect_inside(x, y, w, h, bpp)) return 0;
        const uint8_t* bits = src.span.block + src.span.offset;
        uint8_t* first = t.at(t.pixel(x, y, bpp));
        for (uint32_t i = 0; i < h; i++) {
            uint32_t word = do_get_mem_word(bits + 2 * size_t(i & row_mask));
            // Rotates the row left, so the pattern starts x_offset bits in: 0x8001 with offset 4
            // becomes 0x0018. Rows and columns count from the rectangle's corner, so the pattern
            // moves with the rectangle.
            if (x_offset) word = ((word << x_offset) | (word >> (16 - x_offset))) & 0xFFFF;
            uint8_t* row = first + int64_t(i) * t.bytes_per_row;
            for (uint32_t j = 0; j < w; j++)
                draw_bit(row + size_t(j) * bpp, bpp, (word >> (15 - (j & 15))) & 1, src, mask);
        }
    }
    copy_if_displayed(t, x, y, w, h);
    return 1;
}

uint32_t BlitTemplate() {
    const uint32_t x = w16(0), y = w16(1), w = w16(2), h = w16(3);
    picasso_flush_dirty_row();
    render_target t;
    if (!read_renderinfo(m68k_areg(1), &t)) return 0;
    const uint32_t rec = m68k_areg(2);
    bit_source src;
    if (!find_block(get_long(rec), &src.span)) {
        log_message_stdout("ERROR - Invalid Template memory area...\n");
        return 0;
    }
    const int64_t pitch = int16_t(get_word(rec + 4));
    const uint32_t x_offset = get_byte(rec + 6);
    src.mode = uint8_t(get_byte(rec + 7));
    src.fg = get_long(rec + 8);
    src.bg = get_long(rec + 12);
    const uint32_t bpp = uint32_t(GetBytesPerPixel(t.rgb_format));
    uint8_t mask;
    if (!mask_rule(m68k_dreg(4) & 0xFFFF, bpp, src.mode, "BlitTemplate", &mask)) return 0;
    if (w == 0 || h == 0) return 1;
    // Counts from the byte holding the first bit to the one holding the last: x_offset 12 and w 4
    // cover bits 12 to 15, so 15 / 8 - 12 / 8 + 1 = 1. w is not 0 here, so the subtraction cannot
    // wrap.
    const uint64_t row_bytes = (uint64_t(x_offset) + w - 1) / 8 - x_offset / 8 + 1;
    if (!rows_inside(src.span, src.span.offset + x_offset / 8, pitch, row_bytes, h)) return 0;
    if (bpp != 0 && (src.mode & 3) != 3) {
        if (!t.rect_inside(x, y, w, h, bpp)) return 0;
        const uint8_t* bits = src.span.block + src.span.offset;
        uint8_t* first = t.at(t.pixel(x, y, bpp));
        for (uint32_t i = 0; i < h; i++) {
            const uint8_t* trow = bits + int64_t(i) * pitch;
            uint8_t* row = first + int64_t(i) * t.bytes_per_row;
            for (uint32_t j = 0; j < w; j++) {
                const uint32_t pos = x_offset + j;
                // Bits run from the most significant down: position 10 is bit 5 of byte 1. pos
                // includes x_offset, so trow starts at the row's own first byte and not at
                // x_offset / 8.
                draw_bit(row + size_t(j) * bpp, bpp, (trow[pos >> 3] >> (7 - (pos & 7))) & 1, src,
                         mask);
            }
        }
    }
    copy_if_displayed(t, x, y, w, h);
    return 1;
}

// ---- Planar ---------------------------------------------------------------------------------

uint32_t BlitPlanar2Chunky() {
    const uint32_t sx = w16(0), sy = w16(1), dx = w16(2), dy = w16(3), w = w16(4), h = w16(5);
    const uint32_t minterm = m68k_dreg(6) & 0xFF;
    const uint8_t plane_mask = uint8_t(m68k_dreg(7));
    picasso_flush_dirty_row();
    if (minterm != 0x0C) {
        log_printf_stdout(
            "ERROR - BlitPlanar2Chunky() has minterm 0x%x, which I don't handle. Using "
            "fall-back routine.\n",
            minterm);
        return 0;
    }
    render_target t;
    if (!read_renderinfo(m68k_areg(2), &t)) return 0;
    planar_bitmap bm;
    if (!read_bitmap(m68k_areg(1), &bm)) return 0;
    if (w == 0 || h == 0) return 1;
    const uint32_t bpp = uint32_t(GetBytesPerPixel(t.rgb_format));
    const int64_t first = t.pixel(dx, dy, bpp);
    if (!t.rect_inside(dx, dy, w, h, bpp, 1)) return 0;
    if (!planes_inside(bm, sx, sy, w, h, plane_mask)) return 0;
    const uint32_t k = sx & 7;
    for (uint32_t i = 0; i < h; i++) {
        uint8_t* row = t.at(first + int64_t(i) * t.bytes_per_row);
        for (uint32_t c = 0; c < w; c += 8) {
            const uint32_t n = std::min<uint32_t>(8, w - c);
            uint64_t group = 0;
            for (int p = 0; p < bm.depth; p++) {
                if (!(plane_mask >> p & 1) || bm.kind[p] == plane_all_zeros) continue;
                uint32_t v = 0xFF;
                if (bm.kind[p] == plane_memory) {
                    const uint8_t* b = plane_row(bm, p, sx, sy, i) + c / 8;
                    // With k 3 the group's first five pixels come from b[0] and the next three
                    // from the top of b[1]. If only five are wanted, b[1] is left unread, since
                    // planes_inside() need not have covered it.
                    v = uint32_t(b[0]) << k;
                    // The next byte only when a pixel of the group comes from it.
                    if (k != 0 && k + n > 8) v |= b[1] >> (8 - k);
                    v &= 0xFF;
                }
                uint64_t entry;
                // The entry supplies eight bytes, one for each pixel of the group, and the shift
                // by p moves plane p's share p bits up in them. Loading and storing through
                // memcpy() keeps the bytes in table order on the host.
                std::memcpy(&entry, planar_to_chunky_table[v], 8);
                group |= entry << p;
            }
            // Only n bytes are stored, so the last group of a 20-pixel row writes 4 and leaves the
            // pixels to its right alone.
            std::memcpy(row + c, &group, n);
        }
    }
    copy_if_displayed(t, dx, dy, w, h);
    return 1;
}

uint32_t BlitPlanar2Direct() {
    const uint32_t sx = w16(0), sy = w16(1), dx = w16(2), dy = w16(3), w = w16(4), h = w16(5);
    const uint32_t op = m68k_dreg(6) & 0xFF, mask = m68k_dreg(7) & 0xFF;
    picasso_flush_dirty_row();
    if (op != 0x0C) {
        log_printf_stdout(
            "ERROR - BlitPlanar2Direct() has op-code 0x%x, which I don't handle. Using "
            "fall-back routine.\n",
            op);
        return 0;
    }
    if (mask != 0xFF) {
        log_printf_stdout(
            "ERROR - Unsupported Mask value 0x%x in BlitPlanar2Direct(), using fallback "
            "method.\n",
            mask);
        return 0;
    }
    render_target t;
    if (!read_renderinfo(m68k_areg(2), &t)) return 0;
    planar_bitmap bm;
    if (!read_bitmap(m68k_areg(1), &bm)) return 0;
    static uint32_t colours[256];
    const uint32_t table = m68k_areg(3);
    // The pens start 4 bytes into the table. All 256 are read whatever the depth, so an index
    // built from up to eight planes finds its entry loaded.
    for (uint32_t i = 0; i < 256; i++) colours[i] = get_long(table + 4 + 4 * i);
    if (w == 0 || h == 0) return 1;
    const uint32_t bpp = uint32_t(GetBytesPerPixel(t.rgb_format));
    if (bpp < 2) {
        copy_if_displayed(t, dx, dy, w, h);
        return 1;
    }
    if (!t.rect_inside(dx, dy, w, h, bpp) || !planes_inside(bm, sx, sy, w, h, 0xFF)) return 0;
    uint8_t* first = t.at(t.pixel(dx, dy, bpp));
    // An all-ones plane gives the same bit in every pixel, so it is worked out once: depth 4 with
    // plane 2 all ones starts each index at 4. All-zeros planes add nothing, which is why both
    // kinds get a null row pointer below.
    uint32_t ones = 0;
    for (int p = 0; p < bm.depth; p++)
        if (bm.kind[p] == plane_all_ones) ones |= 1u << p;
    for (uint32_t i = 0; i < h; i++) {
        const uint8_t* rows[8];
        for (int p = 0; p < bm.depth; p++)
            rows[p] = bm.kind[p] == plane_memory ? plane_row(bm, p, sx, sy, i) : nullptr;
        uint8_t* d = first + int64_t(i) * t.bytes_per_row;
        for (uint32_t j = 0; j < w; j++) {
            const uint32_t pos = (sx & 7) + j;
            uint32_t index = ones;
            for (int p = 0; p < bm.depth; p++)
                if (rows[p]) index |= uint32_t((rows[p][pos >> 3] >> (7 - (pos & 7))) & 1) << p;
            write_pen(d + size_t(j) * bpp, bpp, colours[index]);
        }
    }
    copy_if_displayed(t, dx, dy, w, h);
    return 1;
}
