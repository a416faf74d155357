// The eight sprites: their registers, the sprite DMA that fetches control and data words
// once per line, the sprite entries each fetching line records in the order the beam
// passes them, and the drawing of a row's entries into its pixel line at frame end with
// sprite priority, attachment, playfield priority and the sprite-to-sprite collisions.
#include "chipset/sprites.h"
#include "core/log.h"

#include <cstdio>
#include <cstring>

#include "chipset/chipset.h"
#include "chipset/registers.h"
#include "chipset/draw.h"
#include "chipset/joyport.h"
#include "core/memory/memory.h"

int sprite_width = 32;
uint8_t collision_enable_mask = 0xFF;
uint16_t clxdat_value;
int sprite_armed[8];
int armed_sprite_count;
int sprite_position;
sprite_record sprites[8];
sprite_entry sprite_entries[2][change_list_capacity];

namespace {

uint16_t clxcon_value;

// Bit 7 - k of a byte moved to bit 2k.
constexpr uint32_t spread(unsigned v) {
    uint32_t r = 0;
    for (int k = 0; k < 8; k++) r |= uint32_t((v >> (7 - k)) & 1) << (2 * k);
    return r;
}
struct spread_table {
    uint32_t v[256];
    constexpr spread_table() : v() {
        for (unsigned i = 0; i < 256; i++) v[i] = spread(i);
    }
};
constexpr spread_table sprite_spread;

// The CLXDAT sprite-to-sprite bits of a set of sprites (bit n: sprite n).
constexpr uint16_t collision_bits_of(unsigned set) {
    const bool g[4] = {(set & 3) != 0, (set & 0xC) != 0, (set & 0x30) != 0, (set & 0xC0) != 0};
    uint16_t r = 0;
    if (g[0] && g[1]) r |= 1 << 9;
    if (g[0] && g[2]) r |= 1 << 10;
    if (g[0] && g[3]) r |= 1 << 11;
    if (g[1] && g[2]) r |= 1 << 12;
    if (g[1] && g[3]) r |= 1 << 13;
    if (g[2] && g[3]) r |= 1 << 14;
    return r;
}
struct collision_table {
    uint16_t v[256];
    constexpr collision_table() : v() {
        for (unsigned i = 0; i < 256; i++) v[i] = collision_bits_of(i);
    }
};
constexpr collision_table sprite_collision_bits;

bool frame_skipped() { return frame_skip_counter != 0; }
int hpos() { return int(current_hpos()); }
int current_row() { return (host_line >= 0 && host_line < display_rows) ? host_line : 0; }

void set_armed(int n, int armed) {
    if (sprite_armed[n] == armed) return;
    sprite_armed[n] = armed;
    armed_sprite_count += armed ? 1 : -1;
}

void compute_position(int n) {
    sprite_record& s = sprites[n];
    s.x = (((s.pos & 0xFF) << 1) | (s.ctl & 1)) - 56;
    if (res_shift) s.x *= 2;
    s.start_line = (s.pos >> 8) | ((s.ctl & 4) << 6);
    s.stop_line = (s.ctl >> 8) | ((s.ctl & 2) << 7);
}

void fetch_control(int n) {
    sprite_record& s = sprites[n];
    const uint16_t w1 = uint16_t(chipmem_bank.wget(s.pointer));
    const uint16_t w2 = uint16_t(chipmem_bank.wget(s.pointer + 2));
    s.pointer += 4;
    s.pos = w1;
    s.ctl = w2;
    set_armed(n, 0);
    if (w1 == 0 && w2 == 0) {
        s.dma_state = sprite_idle;
        s.pointer_written = 0;
    } else {
        s.dma_state = sprite_wait_start;
    }
    compute_position(n);
}

void fetch_data(int n) {
    sprite_record& s = sprites[n];
    const uint16_t w1 = uint16_t(chipmem_bank.wget(s.pointer));
    const uint16_t w2 = uint16_t(chipmem_bank.wget(s.pointer + 2));
    s.pointer += 4;
    if (n == 0 && follow_sprite_count == 0 && (s.pos & 0xFF) > 0x1C) {
        follow_sprite_pos = s.pos;
        follow_sprite_ctl = s.ctl;
        follow_sprite_count = 2;
    }
    s.datb = w2;
    s.data = w1;
    set_armed(n, 1);
}

// The entry list is full: the row is drawn again, and the whole picture of this frame and
// the next, whose comparison sees the shortened list.
void entry_list_full() {
    mark_row_changed(current_row());
    if (redraw_counter < 2) redraw_counter = 2;
}

// Entry a must be drawn after entry b: it lies further right, or at the same place with a
// lower sprite number.
bool follows(int ax, int anumber, int x, int number) {
    return ax > x || (ax == x && anumber < number);
}

void insert_entry(int n) {
    if (sprite_entry_count >= change_list_capacity) {
        entry_list_full();
        return;
    }
    const sprite_record& s = sprites[n];
    sprite_entry* list = sprite_entries[list_toggle];
    int first = line_lists[list_toggle][current_row()][ll_sprite_first];
    if (first < 0 || first > sprite_entry_count) first = sprite_entry_count;
    int i = sprite_entry_count++;
    for (; i > first && follows(list[i - 1].x, list[i - 1].number, s.x, n); i--) {
        list[i] = list[i - 1];
        // Stepped over once per run at most, so a program that keeps re-ordering its
        // sprites cannot flood the terminal.
        static bool told;
        if (!told) {
            told = true;
            log_message_stdout("Foo\n");
        }
    }
    list[i] = {s.x, n, s.ctl, sprite_pixels(s.data, s.datb)};
}

// o's pixels at the places of the pixels of an entry dx sprite pixels to its right (dx
// negative: to its left); 0 once they no longer overlap.
uint32_t aligned(uint32_t pixels, int dx) {
    if (dx >= 16 || dx <= -16) return 0;
    return dx >= 0 ? pixels >> (2 * dx) : pixels << (-2 * dx);
}

// Every non-zero 2-bit pixel made 3.
uint32_t widened(uint32_t p) {
    const uint32_t any = (p | (p >> 1)) & 0x55555555u;
    return any | (any << 1);
}

uint32_t partner_pixels;

// The pixels of entry e that show: those no overlapping sprite of a higher priority covers.
// Collisions with them go into CLXDAT; the attach partner's pixels into partner_pixels.
uint32_t sprite_collision_mask(const sprite_entry* list, int j, int e, int end) {
    const sprite_entry& me = list[e];
    const int s = me.number;
    const int partner = ((s & 1) && (me.ctl & 0x80)) ? s - 1 : -1;
    const int per_pixel = res_shift ? 2 : 1;
    partner_pixels = 0;
    uint32_t covered = 0;
    // The same sprite shown again further right on the line restarts there: its copies
    // do not hide each other.
    auto take = [&](const sprite_entry& o) {
        if (o.number >= s) return;
        const uint32_t a = aligned(o.pixels, (me.x - o.x) / per_pixel);
        if (o.number == partner) {
            partner_pixels |= a;
            return;
        }
        const uint32_t w = widened(a);
        if (w & me.pixels)
            clxdat_value |=
                sprite_collision_bits.v[((1u << s) | (1u << o.number)) & collision_enable_mask];
        covered |= w;
    };
    for (int k = j; k < e; k++) take(list[k]);
    for (int k = e + 1; k < end && list[k].x < me.x + sprite_width; k++) take(list[k]);
    // A higher-priority sprite also hides the partner's half of an attached pair.
    partner_pixels &= ~covered;
    return me.pixels & ~covered;
}

}  // namespace

uint32_t sprite_pixels(uint16_t data, uint16_t datb) {
    const uint32_t a = (sprite_spread.v[data & 0xFF] << 16) | sprite_spread.v[data >> 8];
    const uint32_t b = (sprite_spread.v[datb & 0xFF] << 16) | sprite_spread.v[datb >> 8];
    return a | (b << 1);
}

// ---- Registers ----------------------------------------------------------------------

void clxcon_write(uint16_t value) {
    clxcon_value = value;
    collision_enable_mask = uint8_t(0x55 | ((value >> 11) & 2) | ((value >> 10) & 8) |
                                    ((value >> 9) & 0x20) | ((value >> 8) & 0x80));
}

uint16_t clxdat_read() {
    const uint16_t v = clxdat_value;
    clxdat_value = 0;
    return v;
}

static void note_pointer_write(int n) {
    sprite_record& s = sprites[n];
    if (s.dma_state == sprite_idle || beam_state.vpos <= 28) s.dma_state = sprite_fetch_control;
    s.pointer_written = 1;
}

void spr_pth_write(int n, uint16_t value) {
    if (n < 0 || n > 7) return;
    decide_line_if_due();
    sprites[n].pointer = (uint32_t(value) << 16) | (sprites[n].pointer & 0xFFFF);
    note_pointer_write(n);
}

void spr_ptl_write(int n, uint16_t value) {
    if (n < 0 || n > 7) return;
    decide_line_if_due();
    // Sprite DMA reads whole words: bit 0 of the pointer does not exist.
    sprites[n].pointer = (value & 0xFFFEu) | (sprites[n].pointer & 0xFFFF0000u);
    note_pointer_write(n);
}

void spr_pos_write(int n, uint16_t value) {
    if (n < 0 || n > 7) return;
    decide_sprites(hpos());
    sprites[n].pos = value;
    compute_position(n);
}

void spr_ctl_write(int n, uint16_t value) {
    if (n < 0 || n > 7) return;
    decide_sprites(hpos());
    sprite_record& s = sprites[n];
    s.ctl = value;
    set_armed(n, 0);
    if (s.pos != 0 || value != 0) {
        s.dma_state = sprite_wait_start;
    } else {
        s.dma_state = sprite_idle;
        s.pointer_written = 0;
    }
    compute_position(n);
}

void spr_data_write(int n, uint16_t value) {
    if (n < 0 || n > 7) return;
    decide_sprites(hpos());
    sprites[n].data = value;
    set_armed(n, 1);
}

void spr_datb_write(int n, uint16_t value) {
    if (n < 0 || n > 7) return;
    decide_sprites(hpos());
    sprites[n].datb = value;
}

void reset_sprites() {
    for (int n = 0; n < 8; n++) {
        sprite_record& s = sprites[n];
        s.dma_state = sprite_idle;
        s.pointer_written = 0;
        s.pos = s.ctl = 0;
        compute_position(n);
    }
    sprite_position = 0;
}

// ---- Decisions ----------------------------------------------------------------------

void do_sprite_dma(int vpos, int h) {
    if (vpos <= 28) return;
    int k = h / 4 - 5;
    if (k <= 0) return;
    if (k > 8) k = 8;
    const bool dma = (chipset_registers.dmacon & (DMA_SPRITE | DMA_MASTER)) ==
                     (DMA_SPRITE | DMA_MASTER);
    for (int n = 0; n < k; n++) {
        sprite_record& s = sprites[n];
        if (!s.pointer_written) continue;
        enum { none, control, data } action = none;
        switch (s.dma_state) {
        case sprite_fetch_control: action = control; break;
        case sprite_wait_start:
            if (vpos == s.start_line) {
                s.dma_state = sprite_displaying;
                action = data;
            }
            break;
        case sprite_displaying: action = data; break;
        default: break;
        }
        if (s.dma_state == sprite_displaying && vpos == s.stop_line) {
            s.dma_state = sprite_wait_start;
            action = control;
        }
        if (!dma || action == none) continue;
        if (action == control) fetch_control(n);
        else fetch_data(n);
    }
}

void decide_sprites(int h) {
    if (frame_skipped() || h < 20 || armed_sprite_count == 0) return;
    const int p = beam_pixel(h);
    if (p == sprite_position) return;
    decide_diw();
    decide_line_if_due();
    const line_decision& d = current_decision;
    if (d.fetch_state != 1) return;
    int candidates[8];
    int count = 0;
    for (int n = 0; n < 8; n++) {
        const sprite_record& s = sprites[n];
        if (!sprite_armed[n] || s.x < 0 || s.x > p || s.x <= sprite_position) continue;
        if (d.diw_first >= 0 && s.x + sprite_width < d.diw_first) continue;
        if (d.diw_last >= 0 && s.x > d.diw_last) continue;
        // In order of x, and for equal x of descending sprite number.
        int i = count++;
        for (; i > 0 && follows(sprites[candidates[i - 1]].x, candidates[i - 1], s.x, n); i--)
            candidates[i] = candidates[i - 1];
        candidates[i] = n;
    }
    for (int i = 0; i < count; i++) insert_entry(candidates[i]);
    sprite_position = p;
}

bool sprite_entries_differ(int previous_first, int current_first, int count) {
    if (count <= 0) return false;
    if (previous_first < 0 || current_first < 0 || previous_first + count > change_list_capacity ||
        current_first + count > change_list_capacity)
        return true;
    const sprite_entry* a = &sprite_entries[list_toggle ^ 1][previous_first];
    const sprite_entry* b = &sprite_entries[list_toggle][current_first];
    for (int i = 0; i < count; i++)
        if (a[i].x != b[i].x || a[i].number != b[i].number || a[i].ctl != b[i].ctl ||
            a[i].pixels != b[i].pixels)
            return true;
    return false;
}

// ---- Drawing ------------------------------------------------------------------------

void draw_sprites(int row) {
    if (row < 0 || row >= display_rows) return;
    const int* lists = line_lists[list_toggle][row];
    const int first = lists[ll_sprite_first], end = lists[ll_sprite_end];
    if (first < 0 || end > change_list_capacity || end <= first) return;
    const sprite_entry* list = sprite_entries[list_toggle];
    const int per_pixel = res_shift ? 2 : 1;
    const draw_mode_record& m = draw_mode;
    const bool ham = current_row_kind() == row_kind::ham;
    // Sprites in front of every playfield need no look at the playfield pixels.
    const bool all_in_front = m.dpf ? (m.pf1p > 255 && m.pf2p > 255) : m.pf2p > 255;
    // The playfield pixels as they were before any sprite: a sprite drawn earlier on a
    // single-playfield row leaves colour numbers that look like playfield pixels.
    static uint8_t playfield[pixel_line_size];
    const bool keep_playfield = !all_in_front && !m.dpf && !ham;
    if (keep_playfield) std::memcpy(playfield, pixel_line, sizeof playfield);
    const uint8_t* under = keep_playfield ? playfield : pixel_line;
    int j = first;
    for (int e = first; e < end; e++) {
        const sprite_entry& me = list[e];
        const int s = me.number & 7;
        while (j < e && list[j].x + sprite_width <= me.x) j++;
        uint32_t mask = sprite_collision_mask(list, j, e, end);
        uint32_t partner = partner_pixels;
        if (me.x < 0 || me.x + 16 * per_pixel > pixel_line_size) continue;
        if (!all_in_front) {
            uint32_t under_pf1 = 0, under_pf2 = 0;
            for (int p = 0; p < 16; p++) {
                const uint8_t v = under[me.x + p * per_pixel];
                if (v & 0x80) continue;  // a sprite's pixel drawn before
                if (m.dpf) {
                    if (v & 0x15) under_pf1 |= 3u << (2 * p);
                    if (v & 0x2A) under_pf2 |= 3u << (2 * p);
                } else if (v) {
                    under_pf2 |= 3u << (2 * p);
                }
            }
            const int code = 1 << s;
            if (m.dpf && code >= m.pf1p) {
                mask &= ~under_pf1;
                partner &= ~under_pf1;
            }
            if (code >= m.pf2p) {
                mask &= ~under_pf2;
                partner &= ~under_pf2;
            }
        }
        const bool attached = (s & 1) && (me.ctl & 0x80);
        for (int p = 0; p < 16; p++) {
            const unsigned v = (mask >> (2 * p)) & 3;
            int colour;
            if (attached) {
                const unsigned w = (partner >> (2 * p)) & 3;
                if (!v && !w) continue;
                colour = int(16 + 4 * v + w);
            } else {
                if (!v) continue;
                colour = int(16 + 4 * unsigned(s / 2) + v);
            }
            const int x = me.x + p * per_pixel;
            for (int k = 0; k < per_pixel; k++) {
                if (ham) ham_line[x + k] = loaded_colors.values[colour] & 0xFFF;
                else pixel_line[x + k] = uint8_t(m.dpf ? colour + 0x80 : colour);
            }
        }
        if (attached && e + 1 < end && list[e + 1].number == s - 1 && list[e + 1].x == me.x) e++;
    }
}
