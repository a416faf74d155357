// The GUI hooks, the host's start-up hooks and its answers. The front end runs without a GUI:
// the hooks succeed and do nothing.
#include <cstring>

#include "host/host.h"

int gui_open() { return 0; }
int gui_prepare() { return 0; }
void gui_close() {}
void gui_set_led(int, int) {}
void gui_set_disk_name(int, const char*) {}
void gui_poll() {}
void power_led_hook(int) {}
int startup_host_hook(int, char**) { return 0; }
void startup_empty_step() {}

int mouse_pointer_absolute() { return 1; }

int compare_and_copy(void* destination, const void* source, int length) {
    if (length <= 0) return 0;
    const int result = std::memcmp(destination, source, size_t(length));
    if (result != 0) std::memcpy(destination, source, size_t(length));
    return result;
}
