// standin: stubs of the keyboard buffer and the keyboard joysticks.
#include "chipset/keybuf.h"
#include "jov/chipset.h"

void key_buffer_init() {}
void assign_keyboard_joysticks() {}
