// Colour tables for TrueColor and palette visuals, and the ordered dithering of visuals with
// fewer colours.
#include "host/x11_colors.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "host/x11_display.h"
#include "host/host.h"

// Turns 12-bit colour numbers (0xRGB, 4 bits a channel) into pixels of the X visual.
// x11_init_colors picks the path: host_color_table is computed from a TrueColor visual's masks or
// filled from an allocated colour cube, while with dithering it keeps the colour numbers and
// dither_line looks the pixels up in dither_table. x11_alloc_color hands out cells in call order
// from the shared colors record, so that record must be reset and its cells reserved before a
// set-up function runs.
uint8_t dither_table[4][4][4096];

// The 4 x 4 Bayer matrix, rows top to bottom.
const uint8_t dither_matrix[4][4] = {
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
};

// The multiplication repeats the nibble eight times and the right shift keeps the top `bits` bits,
// so 15 fills the field. With v = 10, bits = 5 and shift = 11, 0xAAAAAAAA >> 27 is 21 and the
// result is 0xA800.
uint32_t spread_color_bits(uint32_t v, uint32_t bits, uint32_t shift) {
    if (bits == 0) return 0;
    if (bits > 32) bits = 32;
    const uint32_t field = uint32_t((uint64_t(v & 15) * 0x11111111u) >> (32 - bits));
    return shift < 32 ? field << shift : 0;
}

void build_rgb12_pixel_table(int red_bits, int green_bits, int blue_bits, int red_shift,
                             int green_shift, int blue_shift) {
    // The higher channels left in c >> 4 and c are masked off by spread_color_bits. In a 5-6-5
    // layout 0xF80 gives 0xF800 | 0x0440 = 0xFC40.
    for (uint32_t c = 0; c < 4096; ++c)
        host_color_table[c] = spread_color_bits(c >> 8, uint32_t(red_bits), uint32_t(red_shift)) |
                              spread_color_bits(c >> 4, uint32_t(green_bits),
                                                uint32_t(green_shift)) |
                              spread_color_bits(c, uint32_t(blue_bits), uint32_t(blue_shift));
}

// Works in place, so a second call would undo the first. With 2-byte pixels 0xF800 becomes 0x00F8;
// 1-byte entries stay as they are.
void swap_color_table_bytes(int pixel_bytes) {
    for (uint32_t& e : host_color_table) {
        const uint32_t v = e;
        switch (pixel_bytes) {
        case 2: e = (v & 0xFFFF0000u) | (v & 0xFF) << 8 | (v >> 8 & 0xFF); break;
        case 3: e = (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF); break;
        case 4: e = __builtin_bswap32(v); break;
        default: break;
        }
    }
}

// Pixel slots of one set-up, freed when it ends.
struct pixel_slots {
    uint32_t* slot;
    // Zeroed, so a slot the callback leaves unwritten reads as pixel 0. The abort spares the
    // set-up functions a null check.
    explicit pixel_slots(int n) : slot(static_cast<uint32_t*>(std::calloc(size_t(n), 4))) {
        if (!slot) {
            log_message("Not enough mem for colormap!\n");
            std::abort();
        }
    }
    ~pixel_slots() { std::free(slot); }
    pixel_slots(const pixel_slots&) = delete;
    pixel_slots& operator=(const pixel_slots&) = delete;
};

static int cube_root_floor(int n) {
    int k = 1;
    while ((k + 1) * (k + 1) * (k + 1) <= n) ++k;
    return k;
}

// The intensity (0 to 15) that level l of `levels` stands for.
static int level_intensity(int l, int levels) { return levels > 1 ? 15 * l / (levels - 1) : 0; }

// Allocates the cube, maps each colour to its nearest cube entry while noting how far off it is,
// then spends the calls left (256 - 216 = 40) on the colours with the largest distance.
void colors_alloc_cube(color_alloc_function alloc) {
    const int n = 256;
    pixel_slots slots(n);
    const int k = cube_root_floor(n);
    int allocated = 0;
    for (int r = 0; r < k; ++r)
        for (int g = 0; g < k; ++g)
            for (int b = 0; b < k; ++b) {
                alloc(level_intensity(r, k), level_intensity(g, k), level_intensity(b, k),
                      &slots.slot[(r * k + g) * k + b]);
                ++allocated;
            }
    static uint8_t distance[4096];
    int largest = 0;
    for (int c = 0; c < 4096; ++c) {
        int level[3], d = 0;
        for (int i = 0; i < 3; ++i) {
            const int v = (c >> (8 - 4 * i)) & 15;
            int l = v * (k - 1) / 15;
            // Rounds to the nearest level. With k = 6, v = 5 gives 25 / 15 = 1 remainder 10, so
            // level 2 (intensity 6); v = 4 leaves remainder 5 and stays at level 1 (intensity 3).
            if (v * (k - 1) % 15 > 8 && l < k - 1) ++l;
            level[i] = l;
            d += std::abs(level_intensity(l, k) - v);
        }
        host_color_table[c] = slots.slot[(level[0] * k + level[1]) * k + level[2]];
        distance[c] = uint8_t(d);
        if (d > largest) largest = d;
    }
    // Each pass serves the colours at the current largest distance, from 4095 downwards, and finds
    // the next smaller distance for the pass after it. Zeroing a distance keeps that colour out of
    // later passes.
    while (largest > 0 && allocated < n) {
        int next = 0;
        for (int c = 4095; c >= 0; --c) {
            if (distance[c] == largest) {
                if (allocated < n) {
                    uint32_t pixel;
                    // On failure the colour keeps its cube entry; the call still counts, which
                    // bounds the attempts.
                    if (alloc(c >> 8, (c >> 4) & 15, c & 15, &pixel)) host_color_table[c] = pixel;
                    ++allocated;
                }
                distance[c] = 0;
            } else if (distance[c] > next) {
                next = distance[c];
            }
        }
        largest = next;
    }
}

void dither_setup_grey(int bits, color_alloc_function alloc) {
    dither_setup_grey_levels(1 << (bits < 1 ? 1 : bits > 8 ? 8 : bits), alloc);
}

void dither_setup_grey_levels(int n, color_alloc_function alloc) {
    if (n < 2) n = 2;
    if (n > 256) n = 256;
    // The picture keeps colour numbers because the final pixel also depends on its position, which
    // dither_line knows.
    for (uint32_t c = 0; c < 4096; ++c) host_color_table[c] = c;
    pixel_slots slots(n);
    for (int i = 0; i < n; ++i) {
        // Rounds 15 * i / (n - 1) to the nearest intensity: n = 4 gives 0, 5, 10 and 15. The
        // minimum of 2 for n keeps the divisor above zero.
        const int v = ((n - 1) / 2 + 15 * i) / (n - 1);
        alloc(v, v, v, &slots.slot[i]);
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int t = dither_matrix[y][x];
            for (int c = 0; c < 4096; ++c) {
                const int lum = (77 * (c >> 8) + 151 * ((c >> 4) & 15) + 28 * (c & 15)) / 15;
                const int a = lum * (n - 1);
                int level = a / 256;
                // The weights above add up to 256, so lum runs from 0 to 256, and the remainder is
                // compared with a threshold of 0 to 255. For 0x888 and n = 2 it is 136, above 17 *
                // t for t = 0 to 7, so half of each 4 x 4 block turns white.
                if (a % 256 > 17 * t && level < n - 1) ++level;
                dither_table[y][x][c] = uint8_t(slots.slot[level]);
            }
        }
}

// The red, green and blue level counts of a visual of 2 to the power bits colours.
static void color_levels(int bits, int* red, int* green, int* blue) {
    const int n = 1 << (bits < 1 ? 1 : bits > 8 ? 8 : bits);
    const int k = cube_root_floor(n);
    *red = *green = *blue = k;
    // Room left over by the cube goes to one more green level, then to one more red level if that
    // fits too. 8 bits give 6 x 7 x 6 = 252 colours, 4 bits 2 x 3 x 2 = 12, 2 bits 2 x 2 x 1 = 4.
    if (k * (k + 1) * k <= n) {
        *green = k + 1;
        if ((k + 1) * (k + 1) * k <= n) *red = k + 1;
    }
}

int dither_color_count(int bits) {
    int r, g, b;
    color_levels(bits, &r, &g, &b);
    return r * g * b;
}

void dither_setup_color(int bits, color_alloc_function alloc) {
    int levels[3];
    color_levels(bits, &levels[0], &levels[1], &levels[2]);
    const int n = levels[0] * levels[1] * levels[2];
    pixel_slots slots(n);
    for (uint32_t c = 0; c < 4096; ++c) host_color_table[c] = c;
    for (int r = 0; r < levels[0]; ++r)
        for (int g = 0; g < levels[1]; ++g)
            for (int b = 0; b < levels[2]; ++b)
                alloc(level_intensity(r, levels[0]), level_intensity(g, levels[1]),
                      level_intensity(b, levels[2]),
                      &slots.slot[(r * levels[1] + g) * levels[2] + b]);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int t = dither_matrix[y][x];
            for (int c = 0; c < 4096; ++c) {
                int level[3];
                for (int i = 0; i < 3; ++i) {
                    const int v = (c >> (8 - 4 * i)) & 15, top = levels[i] - 1;
                    int l = v * top / 15;
                    // The remainder, 0 to 14, decides how many cells round up. With 7 green
                    // levels, v = 8 gives 48 / 15 = 3 remainder 3, so the cells with t = 0, 1 and
                    // 2 take level 4 and the other 13 level 3.
                    if (v * top - 15 * l > t) ++l;
                    level[i] = l > top ? top : l;
                }
                dither_table[y][x][c] = uint8_t(
                    slots.slot[(level[0] * levels[1] + level[1]) * levels[2] + level[2]]);
            }
        }
}

// x0 and y choose only the phase of the pattern; output starts at the first bits of dst whatever
// x0 is. Host coordinates keep the pattern continuous where separately drawn pieces meet.
void dither_line(uint8_t* dst, const uint16_t* src, int x0, int y, int count, int bits,
                 bool lsb_first) {
    if (!dst || !src || count <= 0) return;
    const uint8_t(*table)[4096] = dither_table[y & 3];
    if (bits == 8) {
        for (int j = 0; j < count; ++j) dst[j] = table[(x0 + j) & 3][src[j] & 0xFFF];
        return;
    }
    if (bits != 1 && bits != 2 && bits != 4) return;
    const unsigned mask = (1u << bits) - 1;
    unsigned acc = 0, used = 0;  // bits of the current byte written so far
    uint8_t* out = dst;
    for (int j = 0; j < count; ++j) {
        const unsigned v = table[(x0 + j) & 3][src[j] & 0xFFF] & mask;
        acc |= lsb_first ? v << used : v << (8 - bits - used);
        used += unsigned(bits);
        if (used == 8) {
            *out++ = uint8_t(acc);
            acc = used = 0;
        }
    }
    // Three 2-bit pixels 1, 2, 3 leave used at 6: acc is 0x39 with lsb_first and `written` 0x3F,
    // otherwise 0x6C and 0xFC.
    if (used) {
        // The pixels beyond the row's end keep what the byte held.
        const unsigned written = lsb_first ? (1u << used) - 1 : (0xFFu << (8 - used)) & 0xFF;
        *out = uint8_t((*out & ~written) | acc);
    }
}

// Scans bytes from both ends, then divides by the pixel size: with 2-byte pixels, differences in
// bytes 5 to 8 give pixels 2 to 4. When the result is false, first and last are not written.
bool row_changed_span(const uint8_t* p, const uint8_t* q, int width, int pixel_bytes, int* first,
                      int* last) {
    if (width <= 0 || pixel_bytes <= 0) return false;
    const size_t n = size_t(width) * size_t(pixel_bytes);
    size_t lo = 0;
    while (lo < n && p[lo] == q[lo]) ++lo;
    if (lo == n) return false;
    // The scan needs no lower bound, as byte lo is known to differ.
    size_t hi = n - 1;
    while (p[hi] == q[hi]) --hi;
    *first = int(lo / size_t(pixel_bytes));
    *last = int(hi / size_t(pixel_bytes));
    return true;
}

// ---- Colours of the X visual ---------------------------------------------------------------

namespace {

struct color_allocation {
    unsigned long cells[256];  // writable cells of the window's colormap, as the server gave them
    int cell_count;
    int index;  // colours allocated so far
    XColor chipset_colors[256];
    int darkest, brightest;
};
color_allocation colors;

// Writable cells of the window's colormap, up to `wanted`; the count obtained (0 or wanted).
int allocate_cells(int wanted) {
    x11_display_record& x = x11_display;
    const int cls = x.visual_info.c_class;
    if (cls != PseudoColor && cls != GrayScale && cls != DirectColor) return 0;
    if (wanted > 256) wanted = 256;
    if (!XAllocColorCells(x.display, x.colormap, False, nullptr, 0, colors.cells, unsigned(wanted)))
        return 0;
    return wanted;
}

}  // namespace

int x11_chipset_cell(int i, XColor* cell) {
    if (i < 0 || i >= 256 || i >= colors.index) return 0;
    *cell = colors.chipset_colors[i];
    // Writable cells are handed out before shared colours, so the position alone tells the kind.
    return i < colors.cell_count ? 2 : 1;
}

int x11_alloc_color(int r, int g, int b, uint32_t* pixel) {
    x11_display_record& x = x11_display;
    XColor c = {};
    // Spreads 0 to 15 over the 16-bit range: 8 becomes 0x8888.
    c.red = uint16_t((r & 15) * 0x1111);
    c.green = uint16_t((g & 15) * 0x1111);
    c.blue = uint16_t((b & 15) * 0x1111);
    c.flags = DoRed | DoGreen | DoBlue;
    const int i = colors.index;
    if (i < colors.cell_count) {
        c.pixel = colors.cells[i];
        XStoreColor(x.display, x.colormap, &c);
    } else if (!XAllocColor(x.display, x.colormap, &c)) {
        // No cell of our own and none to share: the nearer of black and white.
        c.pixel = (r + g + b) * 2 >= 45 ? WhitePixel(x.display, x.screen)
                                        : BlackPixel(x.display, x.screen);
    }
    if (i < 256) colors.chipset_colors[i] = c;
    const int sum = r + g + b;
    if (sum < colors.darkest) {
        x.black = c;
        colors.darkest = sum;
    }
    if (sum > colors.brightest) {
        x.white = c;
        colors.brightest = sum;
    }
    colors.index = i + 1;
    *pixel = uint32_t(c.pixel);
    return 1;
}

static int mask_bits(unsigned long m) { return __builtin_popcountl(m); }
// The zero test is needed because __builtin_ctzl is undefined for 0. Mask 0xF800 gives shift 11.
static int mask_shift(unsigned long m) { return m ? __builtin_ctzl(m) : 0; }

int x11_init_colors() {
    x11_display_record& x = x11_display;
    // Restarts allocation at cell 0. darkest then starts above any sum of three intensities (45 at
    // most), so the first colour allocated becomes the cursor's black until a darker one comes.
    colors = {};
    colors.darkest = 32767;
    colors.brightest = 0;
    const int depth = x.visual_info.depth;
    if (x.dithering) {
        if (depth == 1) {
            colors.cell_count = allocate_cells(2);
            dither_setup_grey(1, x11_alloc_color);
        } else {
            const int bits = depth > 8 ? 8 : depth;
            colors.cell_count = allocate_cells(dither_color_count(bits));
            const bool writable = x.visual_info.c_class == PseudoColor ||
                                  x.visual_info.c_class == GrayScale;
            // A writable palette without enough free cells falls back to two levels. Static
            // classes have no cells to give, so a count of 0 is normal there and colour dithering
            // goes ahead through XAllocColor.
            if (writable && colors.cell_count == 0) {
                std::fputs("Can't allocate the colour cells: dithering in black and white.\n",
                           stderr);
                dither_setup_grey_levels(2, x11_alloc_color);
            } else {
                dither_setup_color(bits, x11_alloc_color);
            }
        }
        // Returns before the byte swap below, which would scramble the colour numbers that
        // dithering keeps in host_color_table.
        return 1;
    }
    if (depth != 8 && depth != 12 && depth != 15 && depth != 16 && depth != 24) {
        std::fprintf(stderr, "Unsupported bit depth (%d)\n", depth);
        return 0;
    }
    switch (x.visual_info.c_class) {
    case PseudoColor:
    case GrayScale:
        colors.cell_count = allocate_cells(256);
        if (colors.cell_count == 0)
            std::fputs("Can't allocate the colour cells: sharing the colormap's colours.\n",
                       stderr);
        colors_alloc_cube(x11_alloc_color);
        break;
    case TrueColor: {
        const XVisualInfo& v = x.visual_info;
        build_rgb12_pixel_table(mask_bits(v.red_mask), mask_bits(v.green_mask),
                                mask_bits(v.blue_mask), mask_shift(v.red_mask),
                                mask_shift(v.green_mask), mask_shift(v.blue_mask));
        // This path does not go through x11_alloc_color, so the cursor's colours are allocated
        // here.
        XColor* cursor_colors[2] = {&x.black, &x.white};
        const char* names[2] = {"#000000", "#ffffff"};
        for (int i = 0; i < 2; ++i) {
            XColor& c = *cursor_colors[i];
            if (!XParseColor(x.display, x.colormap, names[i], &c) ||
                !XAllocColor(x.display, x.colormap, &c))
                std::fputs("Whoops??\n", stderr);
        }
        break;
    }
    default:
        std::fprintf(stderr, "Unsupported visual class (%d)\n", x.visual_info.c_class);
        return 0;
    }
    // Must follow the table's construction, and needs display_buffer_info.pixel_bytes to be set
    // already.
    if (x.byte_swap) swap_color_table_bytes(display_buffer_info.pixel_bytes);
    return 1;
}
