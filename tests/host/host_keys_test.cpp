// The keyboard mapping: the common table, the six layouts and the keysym list of a key.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <vector>

#include "host/x11_keys.h"

namespace {

// Ends a key's keysym list early, whatever follows it.
constexpr unsigned long no_symbol = 0;  // X's NoSymbol

struct key_case {
    const char* what;
    // 0 to 5 choose the us, de, se, fr, it and es layouts; other numbers leave only the common
    // table.
    int lang;
    std::vector<unsigned long> syms;  // the keycode's keysyms
    // -1 means that the key has no code. 0 is a real code, that of the us grave key, so callers
    // must compare with -1 and not with 0.
    int code;
};

TEST(HostKeys, KeysymsOfAKeyGiveItsRawCode) {
    // The keysyms are tried in order, the unshifted one first, until one has a code. Num_Lock has
    // none, so the key with KP_Add behind it gives 0x5E, while with NoSymbol in between the search
    // stops and XK_a is never reached. The same keysym can give different codes: z is 0x31 in the
    // us layout and 0x15 in the de one, with y the other way round.
    const key_case cases[] = {
        {"us Z", 0, {XK_z, XK_Z}, 0x31},
        {"us Y", 0, {XK_y, XK_Y}, 0x15},
        {"de Z", 1, {XK_z, XK_Z}, 0x15},
        {"de Y", 1, {XK_y, XK_Y}, 0x31},
        {"de capital Z alone", 1, {XK_Z}, 0x15},
        {"de a umlaut", 1, {XK_adiaeresis, XK_Adiaeresis}, 0x2A},
        {"de sharp s", 1, {XK_ssharp, XK_question}, 0x0B},
        {"se a ring", 2, {XK_aring, XK_Aring}, 0x1A},
        {"se plus", 2, {XK_plus, XK_question}, 0x0C},
        {"fr A", 3, {XK_a, XK_A}, 0x10},
        {"fr Q", 3, {XK_q, XK_Q}, 0x20},
        {"fr M", 3, {XK_m, XK_M}, 0x29},
        {"it e grave", 4, {XK_egrave, XK_eacute}, 0x1A},
        {"es n tilde", 5, {XK_ntilde, XK_Ntilde}, 0x29},
        {"es dead acute", 5, {XK_dead_acute, XK_dead_diaeresis}, 0x2A},
        {"language 7: common keys only", 7, {XK_a, XK_A}, -1},
        {"language -1: B still maps", -1, {XK_b, XK_B}, 0x35},
        {"the shifted keysym maps", 0, {XK_Num_Lock, XK_KP_Add}, 0x5E},
        {"NoSymbol ends the list", 0, {XK_Num_Lock, no_symbol, XK_a}, -1},
        {"no keysyms", 0, {}, -1},
        {"Prior is the right Amiga key", 0, {XK_Prior}, 0x67},
        {"Next is the left Amiga key", 0, {XK_Next}, 0x66},
        {"Meta_R", 0, {XK_Meta_R}, 0x67},
        {"Control_R", 0, {XK_Control_R}, rawkey_right_control},
        {"Control_L", 0, {XK_Control_L}, 0x63},
        {"F12: the mouse mode", 0, {XK_F12}, rawkey_mouse_mode},
        {"F14: the frame inhibit", 0, {XK_F14}, rawkey_frame_inhibit},
        {"Scroll_Lock: the frame inhibit", 0, {XK_Scroll_Lock}, rawkey_frame_inhibit},
        {"F13 has no code", 0, {XK_F13}, -1},
        {"F11", 0, {XK_F11}, 0x0D},
        {"F1", 0, {XK_F1}, 0x50},
        {"F10", 0, {XK_F10}, 0x59},
        {"digit 0", 0, {XK_0, XK_parenright}, 0x0A},
        {"space", 0, {XK_space}, 0x40},
        {"keypad 5 without Num Lock", 0, {XK_KP_Begin, XK_KP_5}, 0x2E},
        {"keypad enter", 0, {XK_KP_Enter}, 0x43},
        {"us grave", 0, {XK_grave, XK_asciitilde}, 0x00},
        {"Super_L has none", 0, {XK_Super_L}, -1},
    };
    for (const key_case& c : cases)
        EXPECT_EQ(rawkey_of_keysyms(c.syms.data(), int(c.syms.size()), c.lang), c.code) << c.what;
}

TEST(HostKeys, TheLettersThatMoveAreOnlyInTheLayouts) {
    // A letter whose place depends on the layout must be missing from the common table, or it
    // would have a code even for a language without a layout, where A has to give -1.
    for (unsigned long k : {XK_a, XK_m, XK_q, XK_w, XK_y, XK_z, XK_comma, XK_Pause})
        EXPECT_EQ(x11_keysym_to_rawkey(k), -1) << k;
    using layout = int (*)(unsigned long);
    const layout layouts[] = {x11_keymap_us, x11_keymap_de, x11_keymap_se,
                              x11_keymap_fr, x11_keymap_it, x11_keymap_es};
    // W has to be found in each layout, since the common table does not have it. B is the
    // opposite: a second entry in a layout could come to disagree with the common one.
    for (layout l : layouts) {
        EXPECT_NE(l(XK_w), -1);
        EXPECT_EQ(l(XK_b), -1) << "B is in the common table only";
    }
}

}  // namespace
