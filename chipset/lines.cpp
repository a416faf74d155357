// The line records and the frame's change lists: the colour registers and their changes
// during lines, the BPLCON1 changes inside the window, the opening and closing of each
// line's decisions, and the comparison of every line with the same row of the previous
// drawn frame, so that only rows that differ are drawn again.
#include <cstring>

#include "chipset/chipset.h"
#include "chipset/registers.h"
#include "chipset/display.h"
#include "chipset/sprites.h"
#include "core/log.h"
#include "host/host.h"
#include "core/settings.h"

// Records what happens to colours and scrolling along a line and decides whether its row must be
// drawn again. start_line_decisions opens current_decision and notes where the line's entries
// begin, register writes append entries, and finish_line_decisions closes the line and compares it
// with line_decisions and the other half of the lists. list_toggle selects the half being filled;
// start_frame_lists swaps the halves, so it must run before the first line of a frame. The
// per-line work is left out while a frame is skipped.
color_info current_colors;
line_decision line_decisions[display_rows];
uint8_t line_changed[display_rows];
int list_toggle;
int line_lists[2][display_rows][ll_fields];
color_change color_changes[2][change_list_capacity];
bplcon1_change bplcon1_changes[change_list_capacity];
color_info color_sets[2][color_set_capacity];
int color_change_count, bplcon1_change_count, sprite_entry_count;
// -1 means that no stored set matches current_colors, so the next line that needs one stores a
// copy.
int next_color_set, current_color_set = -1;

namespace {

// The colour-set comparison cache.
int cache_previous_set = -1, cache_current_set = -1;
// Valid for the pair of set indices in cache_previous_set and cache_current_set.
bool cache_differs;

bool frame_skipped() { return frame_skip_counter != 0; }
int hpos() { return int(current_hpos()); }
int current_row() { return (host_line >= 0 && host_line < display_rows) ? host_line : 0; }

// A full list drops the entry: the row is drawn again, and so is the whole picture of
// this frame and the next (whose comparison sees the shortened list).
void list_full() {
    mark_row_changed(current_row());
    if (redraw_counter < 2) redraw_counter = 2;
}

// Gives the line the index of a stored copy of the colours. Lines without a colour change between
// them share one copy: if nothing is written after row 50 stored set 3, row 51 uses set 3 too.
void remember_color_set() {
    if (current_color_set == -1) {
        int n = next_color_set;
        if (n >= color_set_capacity) {
            // With no room left the last slot is overwritten, which spoils it for earlier lines
            // that refer to it; list_full makes up for that by forcing a redraw.
            n = color_set_capacity - 1;
            list_full();
        } else {
            next_color_set = n + 1;
        }
        color_sets[list_toggle][n] = current_colors;
        current_color_set = n;
    }
    current_decision.color_set = current_color_set;
    // Still the index from the previous frame, since finish_line_decisions replaces it later. It
    // therefore belongs to the other half of color_sets.
    const int p = line_decisions[current_row()].color_set;
    bool differs;
    // Neighbouring rows often repeat the same pair of sets, and the stored answer saves comparing
    // the 32 colours again.
    if (p == cache_previous_set && current_color_set == cache_current_set && p >= 0) {
        differs = cache_differs;
    } else if (p < 0 || p >= color_set_capacity) {
        differs = true;
        cache_previous_set = cache_current_set = -1;
    } else {
        // The host pixels need no comparison, as they are looked up from these values.
        differs = std::memcmp(color_sets[list_toggle ^ 1][p].values, current_colors.values,
                              sizeof current_colors.values) != 0;
        cache_previous_set = p;
        cache_current_set = current_color_set;
        cache_differs = differs;
    }
    if (differs) mark_row_changed(current_row());
}

// Compares n entries in order, position included. The caller has already found the two counts
// equal; a range outside the list counts as different.
bool color_entries_differ(int prev_first, int cur_first, int n) {
    if (prev_first < 0 || cur_first < 0 || prev_first + n > change_list_capacity ||
        cur_first + n > change_list_capacity)
        return true;
    const color_change* a = &color_changes[list_toggle ^ 1][prev_first];
    const color_change* b = &color_changes[list_toggle][cur_first];
    for (int i = 0; i < n; i++)
        if (a[i].cycle != b[i].cycle || a[i].reg != b[i].reg || a[i].value != b[i].value)
            return true;
    return false;
}

}  // namespace

void mark_row_changed(int row) {
    if (row >= 0 && row < display_rows) line_changed[row] = 1;
}

// Reloads the colours from the registers, for use when those were changed without color_write.
// Dropping current_color_set keeps later lines from using a stale copy.
void sync_color_registers() {
    for (int i = 0; i < 32; i++) {
        current_colors.values[i] = chipset_registers.color[i];
        current_colors.pixels[i] = host_color_table[chipset_registers.color[i] & 0xFFF];
    }
    current_color_set = -1;
}

void color_write(uint16_t value, int colour) {
    if (colour < 0 || colour > 31) return;
    value &= 0xFFF;
    if (chipset_registers.color[colour] == value) return;
    // Must come before the new value is stored: the recording may save current_colors as the
    // line's starting colours and color[0] as its border, and both must be the old ones.
    record_register_change(colour, value);
    current_color_set = -1;
    chipset_registers.color[colour] = value;
    current_colors.values[colour] = value;
    current_colors.pixels[colour] = host_color_table[value];
}

void record_register_change(int reg, int value) {
    // A change this early is not listed, but color_write still stores it, so it becomes part of
    // the colours the line starts with.
    if (frame_skipped() || beam_state.vpos <= 20 || hpos() <= 23) return;
    decide_diw();
    decide_line_if_due();
    line_decision& d = current_decision;
    // Fixes the starting colours before the first listed change, so that the entries apply on top
    // of them.
    if (d.diw_first >= 0 && d.fetch_state != 0 && d.color_set == -1) remember_color_set();
    // The window has opened and not yet closed, and the line either fetches nothing or is still
    // before the end of its fetch.
    const bool inside = vdiw_open && d.diw_first >= 0 && d.diw_last < 0 &&
                        (d.fetch_state == -1 ||
                         (d.fetch_state == 1 && hpos() < d.fetch_start + d.fetch_length));
    // Colour 0 also shows in the border, so at accuracy above 1 its changes are kept outside the
    // window too.
    if (!((reg == 0 && current_settings.accuracy > 1) || inside)) return;
    // The first colour 0 change left of the window: the register still holds the colour the border
    // began with.
    if (reg == 0 && d.border_color == -1 && d.diw_first < 0) {
        d.border_color = chipset_registers.color[0] & 0xFFF;
        if (line_decisions[current_row()].border_color != d.border_color)
            mark_row_changed(current_row());
    }
    if (color_change_count >= change_list_capacity) {
        list_full();
        return;
    }
    color_changes[list_toggle][color_change_count++] = {hpos(), reg, value};
}

// Reads the new value from the register, so it has to be called after the store, unlike
// record_register_change.
void record_bplcon1_change() {
    line_decision& d = current_decision;
    if (d.diw_first == -1 || d.diw_last >= 1) return;
    decide_line_if_due();
    // A line whose fetch is not decided yet has fetched nothing: the value is the line's.
    if (d.fetch_state != 1) {
        d.bplcon1 = chipset_registers.bplcon1;
        return;
    }
    if (bplcon1_change_count >= change_list_capacity) {
        list_full();
        return;
    }
    bplcon1_changes[bplcon1_change_count++] = {hpos(), chipset_registers.bplcon1};
    static bool warned;
    if (!warned) {
        warned = true;
        log_message("Program is torturing BPLCON1.\n");
    }
}

void start_line_decisions() {
    if (frame_skipped()) return;
    const int row = current_row();
    line_decision& d = current_decision;
    line_planes = -1;
    d.diw_first = -1;
    // Negative while the right edge has not been reached.
    d.diw_last = -2;
    d.fetch_state = 0;
    line_mod1 = display_registers.bpl1mod;
    line_mod2 = display_registers.bpl2mod;
    d.color_set = -1;
    d.border_color = -1;
    // Cleared before the test below, which may mark the row again.
    line_changed[row] = 0;
    // A window left open by the line before continues from the left edge.
    if (hdiw_open) {
        d.diw_first = 0;
        if (line_decisions[row].diw_first != 0) mark_row_changed(row);
    }
    pointers_advanced = planes_fetched = late_start = 0;
    sprite_position = 0;
    // The entries from these indices up to the end indices set in finish_line_decisions belong to
    // this line.
    int* l = line_lists[list_toggle][row];
    l[ll_color_first] = color_change_count;
    l[ll_bplcon1_first] = bplcon1_change_count;
    l[ll_sprite_first] = sprite_entry_count;
}

void finish_line_decisions() {
    if (frame_skipped()) return;
    if (line_states_pending) restart_line_states();
    const int row = current_row();
    line_decision& d = current_decision;
    line_decision& s = line_decisions[row];
    decide_diw();
    if (d.fetch_state == 0) decide_line();
    if (hdiw_open) {
        // A window still open at the line end is closed at the right limit: 404 at res_shift 0,
        // 808 at 1.
        d.diw_last = 404 * (1 << res_shift);
        if (s.diw_last != d.diw_last) mark_row_changed(row);
    }
    if (s.fetch_state != d.fetch_state) mark_row_changed(row);
    decide_plane();
    if (d.fetch_state == 1) {
        if (display_window.diw_last > frame_widest_window_end)
            frame_widest_window_end = display_window.diw_last;
        if (display_window.diw_first < frame_narrowest_window_start)
            frame_narrowest_window_start = display_window.diw_first;
        decide_sprites(int(cycles_per_line));
        if (s.bplcon1 != d.bplcon1) mark_row_changed(row);
    }
    // The end indices are taken after decide_sprites, so that entries added up to the line end
    // still count for this line.
    int* l = line_lists[list_toggle][row];
    l[ll_color_end] = color_change_count;
    l[ll_bplcon1_end] = bplcon1_change_count;
    l[ll_sprite_end] = sprite_entry_count;
    // Must precede the copy into line_decisions at the end, because it compares with the set index
    // kept there.
    if (d.color_set == -1) remember_color_set();
    if (d.fetch_state != 1 && d.border_color == -1)
        d.border_color = chipset_registers.color[0] & 0xFFF;
    l[ll_color_count] = l[ll_color_end] - l[ll_color_first];
    l[ll_sprite_count] = l[ll_sprite_end] - l[ll_sprite_first];

    const int* p = line_lists[list_toggle ^ 1][row];
    // BPLCON1 entries are not compared: a single one is enough to draw the row again.
    if (l[ll_bplcon1_end] != l[ll_bplcon1_first]) mark_row_changed(row);
    if (!line_changed[row]) {
        if (l[ll_color_count] != p[ll_color_count] ||
            color_entries_differ(p[ll_color_first], l[ll_color_first], l[ll_color_count]))
            mark_row_changed(row);
        else if (d.fetch_state == 1 &&
                 (l[ll_sprite_count] != p[ll_sprite_count] ||
                  sprite_entries_differ(p[ll_sprite_first], l[ll_sprite_first],
                                        l[ll_sprite_count])))
            mark_row_changed(row);
    }
    // An unchanged row keeps its old decision but needs the new set index, because the next frame
    // looks it up in the half of color_sets filled now.
    if (line_changed[row]) s = d;
    else s.color_set = d.color_set;
}

// After the swap the set numbers restart at 0 in the other half, so the current index and the
// cached pair would name the wrong sets if they were kept.
void start_frame_lists() {
    color_change_count = bplcon1_change_count = sprite_entry_count = 0;
    next_color_set = 0;
    current_color_set = -1;
    cache_previous_set = cache_current_set = -1;
    list_toggle ^= 1;
}

void init_line_states() {
    color_change_count = sprite_entry_count = bplcon1_change_count = 0;
    list_toggle = 0;
    std::memset(line_lists, 0, sizeof line_lists);
    for (int8_t& s : line_state) s = line_undecided;
}

// Replaces what later lines are compared with; line_changed is left as it is.
void invalidate_line_decisions() {
    for (line_decision& d : line_decisions) {
        d = {-1, -2, 0, 0, -1, -2, -1, 0, 0, 0};
    }
}
