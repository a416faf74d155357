// X keysyms to Amiga raw key codes: a table common to every layout and one table per
// keyboard language (option -l: 0 us, 1 de, 2 se, 3 fr, 4 it, 5 es).
#pragma once
#include <cstdint>

// Codes in place of a raw key code: F12 toggles the mouse mode, F14 and Scroll_Lock the
// frame inhibit, Control_R is the right Control key (the key buffer's right-Control code).
constexpr int rawkey_mouse_mode = 0x100;
constexpr int rawkey_frame_inhibit = 0x101;
constexpr int rawkey_right_control = 0x103;
// Every code x11_key_event_to_rawkey returns is below this.
constexpr int rawkey_codes = 0x104;

// The common table's code of a keysym, or -1.
int x11_keysym_to_rawkey(unsigned long keysym);
int x11_keymap_us(unsigned long keysym);
int x11_keymap_de(unsigned long keysym);
int x11_keymap_se(unsigned long keysym);
int x11_keymap_fr(unsigned long keysym);
int x11_keymap_it(unsigned long keysym);
int x11_keymap_es(unsigned long keysym);
// The code of a key with the keysyms syms[0..n-1] (its keycode's list, without modifiers)
// under keyboard language lang: the first keysym that maps, up to the first NoSymbol.
int rawkey_of_keysyms(const unsigned long* syms, int n, int lang);
