// standin: stubs of the X window's picture: the clamped picture size of the settings with no
// buffer (unless the headless picture is set up), an absolute pointer.
#include "jov/host.h"
#include "jov/settings.h"

display_buffer_info_record display_buffer_info;

const display_buffer_info_record& host_display_buffer_info() {
    if (headless_display_active) return display_buffer_info;
    x11_clamp_window_size();
    display_buffer_info.width = current_settings.gfx_width;
    display_buffer_info.height = current_settings.gfx_height;
    return display_buffer_info;
}

int mouse_pointer_absolute() { return 1; }
