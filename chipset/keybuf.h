// The keyboard buffer and the keyboard joysticks (key_buffer_init is a start-up step,
// declared in jov/chipset.h).
#pragma once

// Assigns the keyboard-joystick layouts to the ports of current_settings.joystick_ports.
void assign_keyboard_joysticks();
