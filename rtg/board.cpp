// The board record, the resolution and mode records the driver reads, the host mode list
// and the card's reset.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cpu/cpu_regs.h"
#include "rtg/rtg.h"

// Builds the records through which the emulated driver learns about the card and its modes, in
// emulated memory. picasso_reset fills and sorts the host mode list once, then on every call
// clears the display state. picasso_find_card reports base and usable size, and picasso_init_card
// turns the sorted list into mode and resolution records in the reserved top of card memory,
// linking the resolutions into the board's list. The list must therefore be filled by a reset
// before initialisation, or no resolution is added.
card_mode host_mode_list[card_mode_max];
int host_mode_count;
uint16_t host_rgb_formats = 0x0002;
uint32_t depth_class_maxima[5][2];
uint8_t planar_to_chunky_table[256][8];

namespace {

// True until a reset has filled the mode list with card memory present; picasso_forget_modes sets
// it again.
bool first_reset = true;

constexpr uint32_t depth_class_start[5][2] = {
    {320, 240}, {640, 480}, {640, 480}, {640, 480}, {460, 480}};

// Larger sizes come first and, within one size, fewer bytes per pixel. picasso_init_card relies on
// equal sizes being neighbours, since it gathers each run into one resolution.
bool mode_before(const card_mode& a, const card_mode& b) {
    if (a.width != b.width) return a.width > b.width;
    if (a.height != b.height) return a.height > b.height;
    return a.bytes_per_pixel < b.bytes_per_pixel;
}

// The board is configured and its memory exists: only then are records written.
bool card_ready() { return gfxcard_size() != 0 && gfxcard_base != 0; }

struct resolution_record {
    uint32_t display_id;
    uint32_t width, height;
    // Emulated addresses of the mode records, indexed by bytes per pixel; a depth without a mode
    // stays 0.
    uint32_t modeinfo[5];
    uint32_t board_info;
    char text[28];  // "P96-0:" and the name, NUL-terminated
};

void fill_modeinfo(uint32_t a, resolution_record& r, const card_mode& m) {
    const uint32_t bpp = m.bytes_per_pixel;
    // Depths of 1 to 3 bytes use their own slot, everything else slot 4: a 16-bit mode has bpp 2
    // and lands in modeinfo[2].
    r.modeinfo[bpp >= 1 && bpp <= 3 ? bpp : 4] = a;
    for (uint32_t i = 0; i < 48; i++) put_byte(a + i, 0);
    put_word(a + 18, m.width);
    put_word(a + 20, m.height);
    put_byte(a + 22, bpp * 8);
    put_byte(a + 23, 0);
    put_word(a + 24, m.width);
    put_word(a + 34, m.height);
    put_byte(a + 42, 98);
    put_byte(a + 43, 14);
    put_long(a + 44, m.width * m.height * m.refresh);
}

void fill_resolution(const resolution_record& r, uint32_t a) {
    for (uint32_t i = 0; i < 80; i++) put_byte(a + i, 0);
    // At most 28 bytes are copied, from offset 14 to 41, so the name ends just before the display
    // id at 42.
    for (uint32_t i = 0; i < 22 + 6; i++) {
        put_byte(a + 14 + i, uint8_t(r.text[i]));
        if (!r.text[i]) break;
    }
    put_long(a + 42, r.display_id);
    put_word(a + 46, r.width);
    put_word(a + 48, r.height);
    put_word(a + 50, 2);
    for (int i = 0; i < 5; i++) put_long(a + 52 + 4 * i, r.modeinfo[i]);
    put_long(a + 10, a + 14);
    put_long(a + 72, r.board_info);
}

void add_tail(uint32_t list, uint32_t node) {
    const uint32_t p = get_long(list + 8);
    // An empty list is recognised by its last-node pointer at offset 8 holding the list's own
    // address.
    if (p == list) {
        put_long(list, node);
        put_long(list + 4, 0);
        put_long(list + 8, node);
        put_long(node, 0);
        put_long(node + 4, 0);
    } else {
        put_long(list + 8, node);
        put_long(p, node);
        put_long(node, 0);
        put_long(node + 4, p);
    }
}

}  // namespace

// Zeroing the count keeps picasso_init_card from offering old modes before the next reset refills
// the list.
void picasso_forget_modes() {
    first_reset = true;
    host_mode_count = 0;
}

void picasso_reset() {
    // Without card memory there is nothing to show: no modes, no card image.
    if (first_reset && gfxcard_size() != 0) {
        // Bit 7 gives the leftmost pixel: byte 0x81 expands to 1,0,0,0,0,0,0,1.
        for (int b = 0; b < 256; b++)
            for (int k = 0; k < 8; k++) planar_to_chunky_table[b][k] = uint8_t((b >> (7 - k)) & 1);
        picasso_state = {};
        std::memcpy(depth_class_maxima, depth_class_start, sizeof depth_class_maxima);
        host_mode_count = std::clamp(picasso_fill_modes(&host_rgb_formats), 0, card_mode_max);
        std::stable_sort(host_mode_list, host_mode_list + host_mode_count, mode_before);
        for (int i = 0; i < host_mode_count; i++) {
            card_mode& m = host_mode_list[i];
            std::snprintf(m.name, sizeof m.name, "%dx%d, %d-bit, %d Hz", int(m.width),
                          int(m.height), int(m.bytes_per_pixel * 8), int(m.refresh));
        }
        first_reset = false;
    }
    if (gfxcard_size() != 0) {
        // This also clears card_found, so picasso_find_card can succeed again after each reset.
        picasso_state = {};
        picasso_frame_valid = 0;
        picasso_forget_dirty_row();
    }
}

// Answers all ones only once between resets. The size reported leaves out the reserved top, where
// picasso_init_card puts its records.
uint32_t picasso_find_card() {
    if (!card_ready() || picasso_state.card_found) return 0;
    const uint32_t board = m68k_areg(0);
    put_long(board + 4, gfxcard_base);
    put_long(board + 12, gfxcard_size() - gfxcard_reserved_top);
    picasso_state.card_found = 1;
    return 0xFFFFFFFF;
}

uint32_t picasso_init_card() {
    if (!card_ready()) return 0;
    const uint32_t board = m68k_areg(2);
    const uint32_t size = gfxcard_size();
    const uint32_t usable = size - gfxcard_reserved_top;
    // Modes whose largest frame would reach into the records are not offered; the maxima
    // follow the modes that are.
    uint32_t maxima[5][2];
    std::memcpy(maxima, depth_class_start, sizeof maxima);
    bool offered[card_mode_max];
    for (int i = 0; i < host_mode_count; i++) {
        const card_mode& m = host_mode_list[i];
        // The product is taken in 64 bits so that a huge mode cannot wrap round and appear to fit.
        offered[i] = uint64_t(m.width) * m.height * m.bytes_per_pixel <= usable;
        if (!offered[i] || m.bytes_per_pixel < 1 || m.bytes_per_pixel > 4) continue;
        uint32_t* c = maxima[m.bytes_per_pixel];
        // Width and height rise separately from their starting values: if 640x350 is the only
        // 4-byte mode that fits, 460x480 becomes 640x480, which is no offered mode.
        c[0] = std::max(c[0], m.width);
        c[1] = std::max(c[1], m.height);
    }
    std::memcpy(depth_class_maxima, maxima, sizeof maxima);
    put_word(board + 184, uint32_t(picasso_bits_per_gun()));
    put_word(board + 200, host_rgb_formats);
    put_word(board + 190, host_rgb_formats);
    for (int c = 0; c < 5; c++) {
        put_word(board + 222 + 2 * c, maxima[c][0]);
        put_word(board + 232 + 2 * c, maxima[c][1]);
    }
    int r = 0, k = 0;
    // No increment here: the inner loop moves i past all modes of one size.
    for (int i = 0; i < host_mode_count;) {
        if (!offered[i]) {
            i++;
            continue;
        }
        const card_mode& m = host_mode_list[i];
        resolution_record res{};
        res.display_id = 0x50001000u + uint32_t(r) * 0x10000u;
        res.width = m.width;
        res.height = m.height;
        res.board_info = board;
        const char* comma = std::strchr(m.name, ',');
        // Only the size part of the name is kept, so "640x480, 8-bit, 75 Hz" gives "640x480" for
        // all its depths.
        const int name_len = comma ? int(comma - m.name) : int(std::strlen(m.name));
        std::snprintf(res.text, sizeof res.text, "P96-0:rodura:%.*s", name_len, m.name);
        // 48-byte records downward from the top, 80-byte ones upward from 16 KB below it;
        // 64 of each fit in the reserved top.
        for (; i < host_mode_count && host_mode_list[i].width == m.width &&
               host_mode_list[i].height == m.height;
             i++) {
            if (!offered[i]) continue;
            fill_modeinfo(gfxcard_base + size - 48 * uint32_t(k + 1), res, host_mode_list[i]);
            k++;
        }
        const uint32_t place = gfxcard_base + size - 0x4000 + 80 * uint32_t(r);
        // Written after the inner loop, because only then are all the modeinfo addresses known.
        fill_resolution(res, place);
        add_tail(board + 158, place);
        r++;
    }
    return 0;
}
