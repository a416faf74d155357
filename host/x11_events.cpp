// The event pump: once a frame the X event queue is drained into the key buffer and the host
// input state; the picture is repainted after an exposure, an idle pointer hidden, the
// reset chord watched, and the window manager's close request ends the program.
#include <sys/time.h>

#include "host/input.h"
#include "host/x11_display.h"
#include "host/host.h"
#include "core/settings.h"

void (*x11_key_sink)(int event) = key_buffer_put;

// host_input_state.mouse_buttons: bit 0 left, bit 1 middle, bit 2 right.
static constexpr int button_bits[4] = {0, 1, 2, 4};
static constexpr long pointer_idle_microseconds = 1000000;
// Button changes that may wait for later frames; past that, each further change undoes the
// newest waiting one (a click is dropped, the last state is kept).
static constexpr int most_button_changes_waiting = 8;

int x11_key_event_to_rawkey(XKeyEvent* event) {
    constexpr int most = 8;
    unsigned long syms[most];
    int n = 0;
    for (; n < most; ++n) {
        syms[n] = XLookupKeysym(event, n);
        if (syms[n] == NoSymbol) {
            ++n;
            break;
        }
    }
    return rawkey_of_keysyms(syms, n, current_settings.keyboard_lang);
}

static void key_press(XKeyEvent* event) {
    x11_display_record& x = x11_display;
    const int code = x11_key_event_to_rawkey(event);
    if (code < 0 || code >= rawkey_codes) return;
    if (code == rawkey_mouse_mode) {
        toggle_mouse_mode();
    } else if (code == rawkey_frame_inhibit) {
        host_input_state.frame_inhibit = int(uint32_t(host_input_state.frame_inhibit) ^
                                             0xFFFFFFFEu);
    } else if (!x.key_down[code]) {
        x.key_down[code] = 1;
        x11_key_sink(code << 1);
    }
}

static void key_release(XKeyEvent* event) {
    const int code = x11_key_event_to_rawkey(event);
    if (code < 0 || code >= rawkey_codes || code == rawkey_mouse_mode ||
        code == rawkey_frame_inhibit)
        return;
    x11_display.key_down[code] = 0;
    x11_key_sink(code << 1 | 1);
}

// A button's state is read by the emulated system a frame at a time: a press and its
// release in one frame's events would never be seen. So each button changes at most once a
// frame; the later changes wait, one taken at each frame.
static void take_waiting_button_changes() {
    x11_display_record& x = x11_display;
    for (int b = 1; b <= 3; ++b) {
        x.button_changed[b] = 0;
        if (x.button_changes_waiting[b] > 0) {
            host_input_state.mouse_buttons ^= button_bits[b];
            x.button_changes_waiting[b] -= 1;
            x.button_changed[b] = 1;
        }
    }
}

static void button_event(unsigned b, bool pressed) {
    x11_display_record& x = x11_display;
    if (b < 1 || b > 3) return;
    const bool now = (host_input_state.mouse_buttons & button_bits[b]) != 0;
    int& waiting = x.button_changes_waiting[b];
    const bool last = now != ((waiting & 1) != 0);  // the state once the waiting ones are taken
    if (pressed == last) return;
    if (!x.button_changed[b] && waiting == 0) {
        host_input_state.mouse_buttons ^= button_bits[b];
        x.button_changed[b] = 1;
    } else if (waiting < most_button_changes_waiting) {
        waiting += 1;
    } else {
        waiting -= 1;  // the newest waiting change undone: a click is dropped, the state holds
    }
}

static void refresh_picture() {
    x11_display_record& x = x11_display;
    if (rtg_screen_shown) {
        if (card_picture_refresh) {
            card_picture_refresh(x.redraw_pending != 0);
            x.redraw_pending = 0;
        }
        return;
    }
    if (x.redraw_pending) {
        x11_put_image(x.chipset_image, 0, 0, current_settings.gfx_width,
                      current_settings.gfx_height);
        x.redraw_pending = 0;
    }
}

static long microseconds_since(const timeval& then) {
    timeval now;
    gettimeofday(&now, nullptr);
    return (now.tv_sec - then.tv_sec) * 1000000L + (now.tv_usec - then.tv_usec);
}

void x11_poll_events() {
    x11_display_record& x = x11_display;
    host_input_state.pointer_entered = 0;
    gui_poll();
    if (!x11_window_open || !x.display || x.lost) return;
    take_waiting_button_changes();
    while (XPending(x.display) > 0) {
        XEvent event;
        XNextEvent(x.display, &event);
        switch (event.type) {
        case KeyPress: key_press(&event.xkey); break;
        case KeyRelease: key_release(&event.xkey); break;
        case ButtonPress:
        case ButtonRelease: button_event(event.xbutton.button, event.type == ButtonPress); break;
        case MotionNotify:
            if (!x.pointer_in_window) break;
            host_input_state.pointer_x = event.xmotion.x;
            host_input_state.pointer_y = event.xmotion.y;
            if (!x.cursor_visible && !current_settings.hide_cursor) {
                x11_show_cursor(true);
                x.cursor_visible = 1;
            }
            gettimeofday(&x.last_motion_time, nullptr);
            break;
        case EnterNotify:
            host_input_state.pointer_entered = 1;
            x.pointer_in_window = 1;
            host_input_state.pointer_x = event.xcrossing.x;
            host_input_state.pointer_y = event.xcrossing.y;
            break;
        case LeaveNotify: x.pointer_in_window = 0; break;
        case FocusIn:
            if (!x.autorepeat_off) x11_set_autorepeat_off(true);
            break;
        case FocusOut:
            if (x.autorepeat_off) x11_set_autorepeat_off(false);
            break;
        case Expose: x.redraw_pending = 1; break;
        case MappingNotify: XRefreshKeyboardMapping(&event.xmapping); break;
        case ClientMessage:
            // The window manager's close: the program ends as the debugger's quit ends it.
            if (event.xclient.message_type == x.wm_protocols && event.xclient.format == 32 &&
                Atom(event.xclient.data.l[0]) == x.wm_delete_window)
                request_quit();
            break;
        default: break;
        }
    }
    refresh_picture();
    if (x.cursor_visible && !current_settings.hide_cursor &&
        microseconds_since(x.last_motion_time) > pointer_idle_microseconds) {
        x11_show_cursor(false);
        x.cursor_visible = 0;
    }
    if (x.key_down[key_ctrl] && x.key_down[0x66] && x.key_down[0x67]) request_reset();
}
