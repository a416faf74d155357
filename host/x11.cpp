// The X display connection, a plain window and the event pump.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "core/log.h"
#include "jov/host.h"
#include "jov/settings.h"

static Display* display;
static Window window;
int x11_window_open;

int x11_open_display() {
    const char* name = XDisplayName(nullptr);
    display = XOpenDisplay(nullptr);
    if (!display) {
        log_printf("Can't connect to X server %s\n", name ? name : "");
        return 0;
    }
    return 1;
}

int x11_init_window() {
    if (!display) return 0;
    const int screen = DefaultScreen(display);
    // The size comes from the options: the X protocol carries 16 bits of it, so a size
    // outside 1..65535 (which the server would refuse or see truncated) gets the default.
    auto size = [](int32_t v, unsigned fallback) {
        return (v > 0 && v <= 0xFFFF) ? unsigned(v) : fallback;
    };
    const unsigned w = size(current_settings.gfx_width, 800);
    const unsigned h = size(current_settings.gfx_height, 600);
    window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, w, h, 0,
                                 BlackPixel(display, screen), BlackPixel(display, screen));
    if (!window) {
        log_message("Your X server is feeling ill.\n");
        return 0;
    }
    XStoreName(display, window, "JOV");
    XSelectInput(display, window,
                 KeyPressMask | KeyReleaseMask | ExposureMask | StructureNotifyMask);
    XMapWindow(display, window);
    XFlush(display);
    x11_window_open = 1;
    return 1;
}

void x11_poll_events() {
    if (!display) return;
    while (XPending(display) > 0) {
        XEvent ev;
        XNextEvent(display, &ev);
    }
}

void x11_shutdown() {
    if (!display || !x11_window_open) return;
    XFlush(display);
    XSync(display, False);
}
