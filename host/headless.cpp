// The headless picture buffer: the picture lives in host memory, no window is needed.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "host/headless.h"
#include "host/x11_colors.h"
#include "host/host.h"
#include "core/settings.h"

// Keeps the picture in plain vectors and publishes them through display_buffer_info, so drawing
// code can work without a window. One of the three set-up functions has to run first: it sizes the
// storage, fills in the buffer pointers and selects headless_mode. Finished rows are then placed
// with headless_row, whose row length depends on that mode, and headless_pixel_rgb and
// headless_write_ppm turn the stored bytes back into RGB. The card functions at the end use a
// separate block of memory and share nothing with the chipset picture.
headless_record headless_output;
// 1 while the headless picture is set up.
static int headless_display_active;
int host_image_msb_first;

headless_mode_kind headless_mode;
int headless_dither_bits;

static std::vector<uint8_t> headless_pixels;
static std::vector<uint8_t> headless_line;  // the drawing code's row (dithering, low bandwidth)
static int headless_packed_row_bytes;       // bytes of a dithered row
// The colours the dithering set-up allocated, as 0xRRGGBB, by pixel value.
static uint32_t headless_palette[256];
// The next free pixel value, and also the bound below which headless_pixel_rgb accepts a dithered
// pixel.
static int headless_palette_count;

// Callback for the dithering set-up. Pixel values are handed out in call order from 0, without
// looking for equal colours, and 0 is returned once all 256 are taken. Each 4-bit component is
// doubled into a byte, so r = 10 becomes 0xAA.
static int headless_alloc_color(int r, int g, int b, uint32_t* pixel) {
    if (headless_palette_count >= 256) return 0;
    headless_palette[headless_palette_count] = uint32_t(r & 15) * 0x110000u |
                                               uint32_t(g & 15) * 0x1100u |
                                               uint32_t(b & 15) * 0x11u;
    *pixel = uint32_t(headless_palette_count++);
    return 1;
}

// Does not check y; callers do. The pointer is good only until the next set-up or close, which
// replace the storage.
uint8_t* headless_row(int y) {
    const size_t row = headless_mode == headless_dither
                           ? size_t(headless_packed_row_bytes)
                           : size_t(display_buffer_info.width) *
                                 size_t(display_buffer_info.pixel_bytes);
    return headless_pixels.data() + size_t(y) * row;
}

void headless_clear_record() { std::memset(&headless_output, 0, sizeof headless_output); }

// The host pixel of a 12-bit colour in the headless formats.
static uint32_t headless_pixel_of(int pixel_bytes, unsigned c) {
    const unsigned r = (c >> 8) & 15, g = (c >> 4) & 15, b = c & 15;
    switch (pixel_bytes) {
    // The low bits are dropped to fit 3-3-2: colour 0xF80 gives 7 << 5 | 4 << 2 | 0 = 240.
    case 1: return (r >> 1) << 5 | (g >> 1) << 2 | (b >> 2);
    // The top bits are repeated at the bottom so that full intensity stays full: 15 becomes 31 in
    // five bits and 63 in six, while 8 becomes 17 in five.
    case 2: return (r << 1 | r >> 3) << 11 | (g << 2 | g >> 2) << 5 | (b << 1 | b >> 3);
    default: return (r * 0x11u) << 16 | (g * 0x11u) << 8 | (b * 0x11u);
    }
}

int headless_display_init(int pixel_bytes) {
    if (pixel_bytes < 1 || pixel_bytes > 4) {
        log_printf("Headless picture: %d bytes per pixel not supported\n", pixel_bytes);
        return 0;
    }
    // Has to come before the sizes are read, because it changes them in current_settings.
    x11_clamp_window_size();
    const int w = current_settings.gfx_width, h = current_settings.gfx_height;
    // Clears the picture to zero and may move the storage, so the buffer pointer is taken
    // afterwards.
    headless_pixels.assign(size_t(w) * size_t(h) * size_t(pixel_bytes), 0);
    display_buffer_info.buffer = headless_pixels.data();
    // With no line buffer, rows are drawn straight into the picture and need no copy when they are
    // handed over.
    display_buffer_info.line_buffer = nullptr;
    display_buffer_info.row_bytes = w * pixel_bytes;
    display_buffer_info.pixel_bytes = pixel_bytes;
    display_buffer_info.width = w;
    display_buffer_info.height = h;
    display_buffer_info.line_grouping = 100;
    for (unsigned c = 0; c < 4096; ++c) host_color_table[c] = headless_pixel_of(pixel_bytes, c);
    headless_clear_record();
    headless_mode = headless_direct;
    headless_display_active = 1;
    return 1;
}

// Builds on the direct set-up, whose full picture stays in headless_pixels as the copy to compare
// with. Only the published pointers move to the single row, and the mode is set last because
// headless_display_init sets it to direct.
int headless_display_init_low_bandwidth(int pixel_bytes) {
    if (!headless_display_init(pixel_bytes)) return 0;
    const display_buffer_info_record& d = display_buffer_info;
    headless_line.assign(size_t(d.width) * size_t(pixel_bytes), 0);
    display_buffer_info.buffer = display_buffer_info.line_buffer = headless_line.data();
    display_buffer_info.line_grouping = 0;
    headless_mode = headless_low_bandwidth;
    return 1;
}

int headless_display_init_dither(int bits) {
    if (bits != 1 && bits != 4 && bits != 8) {
        log_printf("Headless picture: no dithering into %d bits\n", bits);
        return 0;
    }
    x11_clamp_window_size();
    const int w = current_settings.gfx_width, h = current_settings.gfx_height;
    // Rounded up to whole bytes: 720 pixels take 90 bytes at 1 bit and 360 at 4 bits.
    headless_packed_row_bytes = (w * bits + 7) / 8;
    headless_pixels.assign(size_t(headless_packed_row_bytes) * size_t(h), 0);
    // Two bytes a pixel whatever the value of bits, since the drawing code writes colour numbers
    // here and the packed result goes to headless_pixels.
    headless_line.assign(size_t(w) * 2, 0);
    display_buffer_info.buffer = nullptr;
    display_buffer_info.line_buffer = headless_line.data();
    display_buffer_info.row_bytes = w * 2;
    display_buffer_info.pixel_bytes = 2;
    display_buffer_info.width = w;
    display_buffer_info.height = h;
    display_buffer_info.line_grouping = 0;
    // Must precede the dithering set-up, which allocates its colours through headless_alloc_color
    // and needs them numbered from 0.
    headless_palette_count = 0;
    if (bits == 1) dither_setup_grey(1, headless_alloc_color);
    else dither_setup_color(bits, headless_alloc_color);
    headless_dither_bits = bits;
    headless_clear_record();
    headless_mode = headless_dither;
    headless_display_active = 1;
    return 1;
}

// Swapping with an empty vector releases the memory, which clear() would not. headless_output is
// left alone, so the counts can still be read after closing.
void headless_display_close() {
    headless_display_active = 0;
    headless_mode = headless_direct;
    display_buffer_info = {};
    std::vector<uint8_t>().swap(headless_pixels);
    std::vector<uint8_t>().swap(headless_line);
}

uint32_t headless_pixel_rgb(int x, int y) {
    const display_buffer_info_record& d = display_buffer_info;
    // Outside the picture, or with none set up, the answer is black.
    if (!headless_display_active || x < 0 || y < 0 || x >= d.width || y >= d.height) return 0;
    if (headless_mode == headless_dither) {
        const int bits = headless_dither_bits, bit = x * bits;
        // Depths of 1, 4 and 8 divide a byte evenly, so a pixel never crosses a byte. At 4 bits, x
        // = 3 starts at bit 12: byte 1, shift 0, the low half.
        const unsigned v = (headless_row(y)[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        return v < unsigned(headless_palette_count) ? headless_palette[v] : 0;
    }
    const uint8_t* p = headless_row(y) + size_t(x) * size_t(d.pixel_bytes);
    switch (d.pixel_bytes) {
    case 1: {
        const unsigned v = p[0], r = v >> 5, g = (v >> 2) & 7, b = v & 3;
        // Scales each field to 0..255, rounding down: a red of 3 gives 3 * 255 / 7 = 109, and 7
        // gives 255.
        return (r * 255 / 7) << 16 | (g * 255 / 7) << 8 | (b * 255 / 3);
    }
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        const unsigned r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        return (r * 255 / 31) << 16 | (g * 255 / 63) << 8 | (b * 255 / 31);
    }
    case 3: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    default: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v & 0xFFFFFF;
    }
    }
}

// Reads through headless_pixel_rgb, so every mode and pixel size comes out as the same three
// bytes, red first.
int headless_write_ppm(const char* path) {
    const display_buffer_info_record& d = display_buffer_info;
    if (!headless_display_active) return 0;
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        log_printf("Can't write %s\n", path);
        return 0;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", d.width, d.height);
    std::vector<uint8_t> row(size_t(d.width) * 3);
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            const uint32_t v = headless_pixel_rgb(x, y);
            row[size_t(x) * 3] = uint8_t(v >> 16);
            row[size_t(x) * 3 + 1] = uint8_t(v >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(v);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    const bool ok = std::fclose(f) == 0;
    if (!ok) log_printf("Can't write %s\n", path);
    return ok ? 1 : 0;
}

headless_card_screen_record headless_card_screen = {1024, 768, 8, 8};

static std::vector<uint8_t> headless_card_memory;

void headless_card_screen_format(int* width, int* height, int* bits_per_pixel, int* depth) {
    *width = headless_card_screen.width;
    *height = headless_card_screen.height;
    *bits_per_pixel = headless_card_screen.bits_per_pixel;
    *depth = headless_card_screen.depth;
}

bool headless_card_image_open(int width, int height, int bits_per_pixel, uint8_t** data,
                              int* bytes_per_line) {
    *bytes_per_line = width * ((bits_per_pixel + 7) / 8);
    // Partial bytes per pixel are rounded up, so 15 bits take 2 bytes. The memory starts zeroed
    // and stays owned here; the caller's pointer ends with the next open or close.
    headless_card_memory.assign(size_t(*bytes_per_line) * size_t(height), 0);
    *data = headless_card_memory.data();
    return false;
}

void headless_card_image_close() { headless_card_memory.clear(); }
void headless_card_put_rows(int, int, int) {}
void headless_card_resize_window(int, int) {}
// Answers 0 and leaves *pixel unwritten.
int headless_card_chipset_cell(int, uint32_t*) { return 0; }
void headless_card_restore_chipset_cells() {}
void headless_card_store_cell(uint32_t, uint16_t, uint16_t, uint16_t) {}
