// standin: stubs of the picture output: no picture buffer, the clamped window size of the
// settings, an absolute pointer.
#include "jov/host.h"
#include "jov/settings.h"

display_buffer_info_record display_buffer_info;

const display_buffer_info_record& host_display_buffer_info() {
    int64_t w = current_settings.gfx_width, h = current_settings.gfx_height;
    if (w < 320) w = 320;
    if (h < 200) h = 200;
    if (h > 300 && !current_settings.gfx_linedbl) h = 300;
    if (h > 600) h = 600;
    if (w > 4096) w = 4096;
    display_buffer_info.width = int((w + 7) & ~int64_t(7));
    display_buffer_info.height = int(h);
    return display_buffer_info;
}

int mouse_pointer_absolute() { return 1; }
