// standin: stubs of the game ports: no mouse movement, no joystick, pots at rest.
#include "chipset/joyport.h"
#include "core/log.h"
#include "jov/chipset.h"

void potgo_write(uint16_t) {}
void joytest_write(uint16_t) {}
uint16_t joy0dat_read() { return 0; }
uint16_t joy1dat_read() { return 0; }
uint16_t pot0dat_read() { return 0; }
uint16_t potgor_read() { return 0xFF00; }
int mouse_mode;
void set_mouse_mode_dontcare() { mouse_mode = 1; }
void set_mouse_mode_follow_sprite() { mouse_mode = 2; }
void toggle_mouse_mode() {
    if (mouse_mode == 1) {
        log_message("Follow sprite mode set\n");
        mouse_mode = 2;
    } else if (mouse_mode == 2) {
        log_message("Don't care mouse mode set\n");
        mouse_mode = 1;
    }
}
uint32_t pointer_position_trap() { return 0; }
