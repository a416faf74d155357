// The host front end in its simplest working form: the X display connection, a plain
// window, the event pump, the OSS sound probe, the joystick devices, the GUI hooks and
// the SIGINT handler.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <linux/soundcard.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "debugger/debugger.h"
#include "host/host.h"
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
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | ExposureMask | StructureNotifyMask);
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

// ---- Sound -------------------------------------------------------------------------
int sound_available;
uint32_t sound_sample_period;
static int sound_fd = -1;

int sound_open() {
    sound_fd = open("/dev/dsp", O_WRONLY);
    if (sound_fd < 0) return 0;
    int formats = 0;
    if (ioctl(sound_fd, SNDCTL_DSP_GETFMTS, &formats) < 0) {
        log_message("ioctl failed - can't use sound.\n");
        close(sound_fd);
        sound_fd = -1;
        return 0;
    }
    sound_available = 1;
    return 1;
}

// No sample output is built yet: a device that opened still cannot be used.
int sound_configure() { return 0; }

void sound_close() {
    if (sound_fd >= 0) close(sound_fd);
    sound_fd = -1;
}

// ---- Joysticks -----------------------------------------------------------------------
static int js_fd[2] = {-1, -1};

void joystick_open() {
    js_fd[0] = open("/dev/js0", O_RDONLY);
    if (js_fd[0] >= 0) js_fd[1] = open("/dev/js1", O_RDONLY);
    if (js_fd[0] < 0) log_message("No joysticks found\n");
    else if (js_fd[1] < 0) log_message("Found one joystick\n");
    else log_message("Found two joysticks\n");
}

void joystick_close() {
    for (int& fd : js_fd) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

// ---- Hooks -----------------------------------------------------------------------------
int gui_open() { return 0; }
int gui_prepare() { return 0; }
void gui_close() {}
int startup_host_hook(int, char**) { return 0; }
void startup_empty_step() {}

static void sigint_handler(int) { debugger_activate(); }

void install_sigint_handler() {
    struct sigaction sa = {};
    sa.sa_handler = sigint_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
}
