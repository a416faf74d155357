// Picture output: the chipset's finished rows go to the window or to the headless picture.
#include <cstdint>

#include "jov/host.h"
#include "jov/settings.h"

uint32_t host_color_table[4096];

void x11_clamp_window_size() {
    settings_record& s = current_settings;
    if (s.gfx_width < 320) s.gfx_width = 320;
    if (s.gfx_height < 200) s.gfx_height = 200;
    if (s.gfx_height > 300 && !s.gfx_linedbl) s.gfx_height = 300;
    if (s.gfx_height > 600) s.gfx_height = 600;
    if (s.gfx_width > 4096) s.gfx_width = 4096;
    s.gfx_width = (s.gfx_width + 7) & ~7;
}

static void record_run(int first, int last) {
    headless_record& r = headless_output;
    r.rows_put += last - first + 1;
    if (r.run_count < headless_max_runs) {
        r.runs[r.run_count][0] = first;
        r.runs[r.run_count][1] = last;
        ++r.run_count;
    }
}

void x11_put_line(int y) {
    if (headless_display_active) {
        ++headless_output.put_line_calls;
        record_run(y, y);
    }
}

void x11_put_rows(int first, int last) {
    if (headless_display_active) {
        ++headless_output.put_rows_calls;
        record_run(first, last);
    }
}

void x11_sync(int, int) {
    if (headless_display_active) ++headless_output.sync_calls;
}
