// The ring of key events between the host's event pump and CIA-A's keyboard line, and
// the joysticks that the numeric keypad, the cursor keys or T/F/H/B can stand in for.
#include "chipset/keybuf.h"

#include <cassert>

#include "core/log.h"
#include "chipset/entry_points.h"
#include "host/host.h"
#include "core/settings.h"

// Queues host key events in a ring, and turns keys reserved for a joystick into switch states
// instead. key_buffer_put offers an event to the layouts in layout_port first and queues it if
// none takes it; get_next_key removes events at the other end. assign_keyboard_joysticks has to
// run again after the port setting changes, because key_buffer_put goes by the stored layout_port
// while read_joystick_port looks at the setting itself.
key_buffer_record key_buffer;
keyboard_joystick_record keyboard_joystick[2];
uint16_t port_direction[2];
uint16_t port_buttons[2];

namespace {

// The port codes of the joystick-port setting.
constexpr int port_mouse = 2, port_keypad = 3, port_cursor = 4, port_letters = 5;

struct joystick_layout {
    int up, left, right, down, fire, fire2;
};
constexpr joystick_layout layouts[3] = {
    {0x3E, 0x2D, 0x2F, 0x1E, 0x0F, 0x2E},             // keypad 8 4 6 2, 0 and 5
    {0x4C, 0x4F, 0x4E, 0x4D, key_right_control, -1},  // cursor keys, right Control
    {0x14, 0x23, 0x25, 0x35, 0x64, -1},               // T F H B, left Alt
};
// The port code that selects each layout.
constexpr int layout_codes[3] = {port_keypad, port_cursor, port_letters};
// The port record each layout drives, or none.
keyboard_joystick_record* layout_port[3];

// One byte per port: a setting of 0x0403 gives 3 for port 0 and 4 for port 1.
int port_code(int port) { return (current_settings.joystick_ports >> (8 * port)) & 0xFF; }

// The bits of keyboard_joystick_record::tapped.
constexpr int tap_up = 1, tap_left = 2, tap_right = 4, tap_down = 8, tap_fire = 16;

// True means that the layout owns the key, and the caller must then keep it out of the ring.
bool take_joystick_key(const joystick_layout& l, keyboard_joystick_record& j, int code,
                       int pressed) {
    int* state;
    int tap;
    if (code == l.up) state = &j.up, tap = tap_up;
    else if (code == l.left) state = &j.left, tap = tap_left;
    else if (code == l.right) state = &j.right, tap = tap_right;
    else if (code == l.down) state = &j.down, tap = tap_down;
    else if (code == l.fire || code == l.fire2) state = &j.fire, tap = tap_fire;
    else return false;
    *state = pressed;
    if (pressed) j.tapped |= tap;
    return true;
}

int next_index(int i) { return (i + 1) % key_buffer_size; }

}  // namespace

void key_buffer_init() {
    key_buffer.kpb_first = 0;
    key_buffer.kpb_last = 0;
    assign_keyboard_joysticks();
}

void key_buffer_put(int event) {
    // One slot stays free because equal indices mean empty: with kpb_first 0 and kpb_last 255 the
    // next index is 0, so the event is dropped.
    if (next_index(key_buffer.kpb_last) == key_buffer.kpb_first) {
        log_message("Keyboard buffer overrun. Congratulations.\n");
        return;
    }
    const int code = event >> 1;
    const int pressed = (event & 1) ? 0 : 1;
    for (int i = 0; i < 3; i++) {
        if (layout_port[i] && take_joystick_key(layouts[i], *layout_port[i], code, pressed)) return;
    }
    // This follows the layouts, which need the host code to recognise the cursor joystick's fire.
    // Bit 0 carries press or release over.
    if (code == key_right_control) event = (key_ctrl << 1) | (event & 1);
    key_buffer.events[key_buffer.kpb_last] = event;
    key_buffer.kpb_last = next_index(key_buffer.kpb_last);
}

int key_buffer_nonempty() { return key_buffer.kpb_first != key_buffer.kpb_last ? 1 : 0; }

int get_next_key() {
    assert(key_buffer.kpb_first != key_buffer.kpb_last);
    const int event = key_buffer.events[key_buffer.kpb_first];
    key_buffer.kpb_first = next_index(key_buffer.kpb_first);
    return event;
}

void assign_keyboard_joysticks() {
    for (int i = 0; i < 3; i++) {
        const int code = layout_codes[i];
        layout_port[i] = nullptr;
        // When both ports name the same layout, port 0 gets it and the record of port 1 receives
        // no keys from it.
        if (port_code(0) == code) layout_port[i] = &keyboard_joystick[0];
        else if (port_code(1) == code) layout_port[i] = &keyboard_joystick[1];
    }
}

void read_joystick_port(int port, uint16_t* direction, uint16_t* buttons) {
    port &= 1;
    const int code = port_code(port);
    if (code == 0 || code == 1) {
        joystick_read(code, direction, buttons);
        return;
    }
    if (code == port_mouse) {
        *direction = 0;
        *buttons = 0;
        return;
    }
    keyboard_joystick_record& j = keyboard_joystick[port];
    // Taken and cleared together, so a tap counts for one read.
    const int tapped = j.tapped;
    j.tapped = 0;
    // The direction word built from these switches is 0x100 for up alone, 0x300 for left, 3 for
    // right, 1 for down and 2 for down with right.
    const int up = (j.up | (tapped & tap_up ? 1 : 0)) & 1;
    const int left = (j.left | (tapped & tap_left ? 1 : 0)) & 1;
    const int right = (j.right | (tapped & tap_right ? 1 : 0)) & 1;
    const int down = (j.down | (tapped & tap_down ? 1 : 0)) & 1;
    const int fire = (j.fire | (tapped & tap_fire ? 1 : 0)) & 1;
    *direction = uint16_t((right ^ down) | (right << 1) | ((left ^ up) << 8) | (left << 9));
    *buttons = uint16_t(fire);
}
