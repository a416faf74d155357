// The game ports as the custom registers show them: the mouse counters in their three
// modes (relative, don't care, follow sprite), the joystick direction words, POTGO and
// POTGOR with the second and third buttons, POT0DAT, JOYTEST, and the trap that gives
// Amiga-side software the host pointer's position.
#include "chipset/joyport.h"

#include <cstdint>

#include "chipset/chipset.h"
#include "chipset/display.h"
#include "chipset/geometry.h"
#include "chipset/keybuf.h"
#include "chipset/machine_calls.h"
#include "core/log.h"
#include "cpu/cpu_regs.h"
#include "host/host.h"
#include "core/settings.h"

// Turns host pointer and button state into register values at the moment they are read. A JOYxDAT
// read of a mouse port first runs update_mouse_counters, which adds a limited step to the shared
// counters in the way mouse_mode selects. Follow-sprite mode is a feedback loop: it compares the
// captured sprite position with the host pointer, steers by the difference and learns a scale from
// the result. The mode setters must reset the references and factors, since steps are measured
// from them.
int mouse_mode;
int mouse_x_counter, mouse_y_counter;
int mouse_last_x, mouse_last_y;
int mouse_ref_x, mouse_ref_y;
int mouse_last_dx, mouse_last_dy;
int mouse_scale_x = 0x10000, mouse_scale_y = 0x10000;
int follow_sprite_pos, follow_sprite_ctl, follow_sprite_count;
uint16_t potgo_value, pot0_value;

namespace {

constexpr int port_mouse = 2;

// One byte per port: 0x0102 puts code 2, the mouse, in port 0 and code 1 in port 1.
int port_code(int port) { return (current_settings.joystick_ports >> (8 * port)) & 0xFF; }
bool host_joystick(int code) { return code == 0 || code == 1; }

// The counters are 8 bits wide, so a step of 200 would look like -56 to software that takes
// differences.
int clamp_step(int64_t v) { return v < -127 ? -127 : v > 127 ? 127 : int(v); }

// Scaled by a 16.16 factor; 64-bit, since a step times a learnt factor can leave an int.
int64_t scaled(int64_t d, int scale) { return (d * scale) >> 16; }

void add_to_counters(int dx, int dy) {
    mouse_x_counter = (mouse_x_counter + dx) & 0xFF;
    mouse_y_counter = (mouse_y_counter + dy) & 0xFF;
}

// The host pointer in sprite coordinates (lores pixels from the left of the sprite range,
// interlaced lines). A row outside the picture is first brought inside it.
void pointer_in_sprite_coordinates(int& tx, int& ty) {
    host_input_state_record& in = host_input_state;
    const int height = display_buffer_info.height;
    // The order matters for a height of 0: this gives -1 and the next test lifts it to 0. The
    // corrected row is stored back in the shared state.
    if (in.pointer_y >= height) in.pointer_y = height - 1;
    if (in.pointer_y < 0) in.pointer_y = 0;
    // Both resolutions land on one scale: with x_offset 0, pointer 50 in lores and 100 otherwise
    // both give 212.
    tx = ((in.pointer_x + x_offset) * (res_shift ? 1 : 2)) + 112;
    int line = 0;
    if (host_row_to_amiga_line && in.pointer_y < host_rows)
        line = host_row_to_amiga_line[in.pointer_y];
    ty = (line + y_top - 21) * 2;
}

// The factor that made the last large step move the sprite by what it moved.
void learn_scale(int last_step, int position, int reference, int low, int high, int& scale) {
    // The unsigned compare rejects steps from -60 to 60 in one test, as -61 wraps to a huge value.
    // Equal positions would divide by zero.
    if (uint32_t(last_step + 60) <= 120u || position == reference) return;
    if (position <= low || position >= high) return;
    const int64_t r = (int64_t(last_step) * 65536) / (position - reference);
    // A step of 100 that moved the sprite 50 gives r = 131072, and a scale of 65536 becomes 87381.
    // The weighting damps single odd measurements.
    if (r > 0x7FFF) scale = int((2 * int64_t(scale) + r) / 3);
}

void follow_sprite_update() {
    if (follow_sprite_count == 0) return;
    // The first update after a capture (2 to 1) does the work; the second (1 to 0) only allows a
    // new capture.
    if (follow_sprite_count-- == 1) return;
    // Position 0x2C80 with control 1 gives sx = 514 and sy = 88.
    const int sx = ((follow_sprite_pos & 0xFF) << 2) | ((follow_sprite_ctl & 1) << 1);
    const int sy = (((follow_sprite_pos >> 8) & 0xFF) | ((follow_sprite_ctl & 4) << 6)) << 1;
    learn_scale(mouse_last_dx, sx, mouse_ref_x, display_window.fetch_start * 4 + 74,
                display_window.fetch_stop * 4 - 40, mouse_scale_x);
    learn_scale(mouse_last_dy, sy, mouse_ref_y, display_window.first_line + 20,
                display_window.last_line - 20, mouse_scale_y);
    int tx, ty;
    pointer_in_sprite_coordinates(tx, ty);
    // Sprite positions are even here, so an odd difference could not be closed exactly; the mask
    // makes it even.
    const int dx = clamp_step(scaled((int64_t(tx) - sx) & ~int64_t(1), mouse_scale_x));
    const int dy = clamp_step(scaled((int64_t(ty) - sy) & ~int64_t(1), mouse_scale_y));
    // The position before this step is kept, so that the next update can divide the step by the
    // movement it caused.
    mouse_ref_x = sx;
    mouse_ref_y = sy;
    mouse_last_dx = dx;
    mouse_last_dy = dy;
    add_to_counters(dx, dy);
}

uint16_t joydat(int port) {
    if (port_code(port) == port_mouse) {
        update_mouse_counters();
        return uint16_t((mouse_y_counter << 8) | (mouse_x_counter & 0xFF));
    }
    return port_direction[port];
}

}  // namespace

void update_mouse_counters() {
    if (pointer_trap_holdoff > 0) {
        mouse_x_counter = mouse_y_counter = 0;
        return;
    }
    const host_input_state_record& in = host_input_state;
    switch (mouse_mode) {
    // Only what was passed on is added to mouse_last, so a move of 300 arrives as 127, 127 and 46
    // over three reads. With pointer_entered set, the jump is absorbed without moving the
    // counters.
    case 0: {
        int dx = in.pointer_x - mouse_last_x, dy = in.pointer_y - mouse_last_y;
        if (!in.pointer_entered) {
            dx = clamp_step(dx);
            dy = clamp_step(dy);
            add_to_counters(dx, dy);
        }
        mouse_last_x += dx;
        mouse_last_y += dy;
        break;
    }
    case 1: {
        const int dx = clamp_step(scaled(int64_t(in.pointer_x) - mouse_ref_x, mouse_scale_x));
        const int dy = clamp_step(scaled(int64_t(in.pointer_y) - mouse_ref_y, mouse_scale_y));
        // The reference takes the full host position, so whatever the clamp cut off is dropped,
        // unlike in mode 0.
        mouse_ref_x = in.pointer_x;
        mouse_ref_y = in.pointer_y;
        add_to_counters(dx, dy);
        break;
    }
    case 2: follow_sprite_update(); break;
    default: break;
    }
}

uint16_t joy0dat_read() { return joydat(0); }
uint16_t joy1dat_read() { return joydat(1); }

void joytest_write(uint16_t value) {
    if (port_code(0) != port_mouse) return;
    mouse_x_counter = value & 0xFC;
    mouse_y_counter = (value >> 8) & 0xFC;
}

void potgo_write(uint16_t value) { potgo_value = value; }

uint16_t potgor_read() {
    const unsigned p = potgo_value;
    // Each bit pair reads as 11 if either of its bits was written as 1: 0x0400 gives 0x0C00. A
    // pressed button then clears the lower bit of its pair.
    unsigned v = (p | (p << 1)) & 0xAA00;
    v |= v >> 1;
    const int code0 = port_code(0), code1 = port_code(1);
    if (code0 == port_mouse) {
        if (host_input_state.mouse_buttons & mouse_button_right) v &= ~0x0400u;
        if (host_input_state.mouse_buttons & mouse_button_middle) v &= ~0x0100u;
    } else if (host_joystick(code0)) {
        if (port_buttons[0] & 2) v &= ~0x0400u;
        if (port_buttons[0] & 4) v &= ~0x0100u;
    }
    if (host_joystick(code1)) {
        if (port_buttons[1] & 2) v &= ~0x4000u;
        if (port_buttons[1] & 4) v &= ~0x1000u;
    }
    return uint16_t(v);
}

// Reading has a side effect: each read with a button held advances that button's byte. The right
// button's byte wraps without a carry into the other.
uint16_t pot0dat_read() {
    if (port_code(0) == port_mouse) {
        if (host_input_state.mouse_buttons & mouse_button_right)
            pot0_value = uint16_t((pot0_value & 0xFF00) | ((pot0_value + 1) & 0xFF));
        if (host_input_state.mouse_buttons & mouse_button_middle)
            pot0_value = uint16_t(pot0_value + 0x100);
    }
    return pot0_value;
}

void set_mouse_mode_dontcare() {
    log_message("Don't care mouse mode set\n");
    mouse_mode = 1;
    mouse_scale_x = mouse_scale_y = 0x10000;
    // Starting from the present pointer keeps the first read from adding a jump.
    mouse_ref_x = host_input_state.pointer_x;
    mouse_ref_y = host_input_state.pointer_y;
}

void set_mouse_mode_follow_sprite() {
    log_message("Follow sprite mode set\n");
    mouse_mode = 2;
    mouse_last_dx = mouse_last_dy = 0;
    // A count of 0 makes updates idle until a sprite position is captured.
    follow_sprite_count = follow_sprite_pos = follow_sprite_ctl = 0;
    mouse_scale_x = mouse_scale_y = 0x10000;
}

void toggle_mouse_mode() {
    if (mouse_mode == 1) set_mouse_mode_follow_sprite();
    else if (mouse_mode == 2) set_mouse_mode_dontcare();
}

uint32_t pointer_position_trap() {
    int x, y;
    if (rtg_screen_shown) {
        // The window shows the card's frame from its panning offsets on.
        int dx, dy;
        picasso_pointer_offsets(&dx, &dy);
        x = host_input_state.pointer_x + dx;
        y = host_input_state.pointer_y + dy;
    } else {
        pointer_in_sprite_coordinates(x, y);
    }
    switch (m68k_dreg(0)) {
    case 0: return pointer_trap_holdoff > 0 ? 0xFFFFFFFFu : uint32_t(mouse_pointer_absolute());
    // Asking for x starts the hold, during which question 0 answers 0xFFFFFFFF; asking for y does
    // not renew it.
    case 1: pointer_trap_holdoff = 10; return uint32_t(x);
    case 2: return uint32_t(y);
    default: return 0;
    }
}
