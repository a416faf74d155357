// The keyboard mapping: X keysyms to Amiga raw key codes.
#include "host/x11_keys.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace {

// Translates X keysyms into raw key codes by linear search through constant tables: one for the
// keys that the layouts share and one for each keyboard language. rawkey_of_keysyms walks the
// keysyms of a key event in order, trying the shared table and then the language's table for each,
// and the first hit wins. A result of -1 means no match. Some entries give named rawkey_ codes,
// and the event pump acts on two of these, the mouse mode and frame inhibit codes, instead of
// sending them on as keys.
struct key_entry {
    unsigned long keysym;
    int code;
};

// ASCII capitals give the code of their lower-case keysym.
unsigned long fold_case(unsigned long k) { return (k >= XK_A && k <= XK_Z) ? k + 0x20 : k; }

// The keysym is folded to lower case first, so the tables list ASCII letters in lower case only.
// Folding stops at A to Z, which is why accented letters need an entry for each case. The miss
// value is -1 because 0x00 is a real code, as for XK_grave in us_keys.
template <unsigned long N> int find(const key_entry (&table)[N], unsigned long keysym) {
    const unsigned long k = fold_case(keysym);
    for (const key_entry& e : table)
        if (e.keysym == k) return e.code;
    return -1;
}

// Searched before the language tables, so an entry here overrides theirs. The letters a, m, q, w,
// y and z are left out because their codes differ between layouts. Keypad keys appear under both
// their digit and their navigation keysym, so they work with Num Lock on or off. Page Up and Page
// Down share 0x67 and 0x66 with the Meta and Hyper keys, so with Control they also complete the
// reset chord in x11_poll_events.
constexpr key_entry common_keys[] = {
    {XK_space, 0x40},
    {XK_1, 0x01},
    {XK_2, 0x02},
    {XK_3, 0x03},
    {XK_4, 0x04},
    {XK_5, 0x05},
    {XK_6, 0x06},
    {XK_7, 0x07},
    {XK_8, 0x08},
    {XK_9, 0x09},
    {XK_0, 0x0A},
    {XK_b, 0x35},
    {XK_c, 0x33},
    {XK_d, 0x22},
    {XK_e, 0x12},
    {XK_f, 0x23},
    {XK_g, 0x24},
    {XK_h, 0x25},
    {XK_i, 0x17},
    {XK_j, 0x26},
    {XK_k, 0x27},
    {XK_l, 0x28},
    {XK_n, 0x36},
    {XK_o, 0x18},
    {XK_p, 0x19},
    {XK_r, 0x13},
    {XK_s, 0x21},
    {XK_t, 0x14},
    {XK_u, 0x16},
    {XK_v, 0x34},
    {XK_x, 0x32},
    {XK_F1, 0x50},
    {XK_F2, 0x51},
    {XK_F3, 0x52},
    {XK_F4, 0x53},
    {XK_F5, 0x54},
    {XK_F6, 0x55},
    {XK_F7, 0x56},
    {XK_F8, 0x57},
    {XK_F9, 0x58},
    {XK_F10, 0x59},
    {XK_F11, 0x0D},
    {XK_F12, rawkey_mouse_mode},
    {XK_F14, rawkey_frame_inhibit},
    {XK_BackSpace, 0x41},
    {XK_Tab, 0x42},
    {XK_Return, 0x44},
    {XK_Escape, 0x45},
    {XK_Delete, 0x46},
    {XK_Scroll_Lock, rawkey_frame_inhibit},
    {XK_Up, 0x4C},
    {XK_Down, 0x4D},
    {XK_Right, 0x4E},
    {XK_Left, 0x4F},
    {XK_Home, 0x5A},
    {XK_End, 0x5B},
    {XK_Insert, 0x5F},
    {XK_Prior, 0x67},
    {XK_Next, 0x66},
    {XK_Shift_L, 0x60},
    {XK_Shift_R, 0x61},
    {XK_Caps_Lock, 0x62},
    {XK_Control_L, 0x63},
    {XK_Control_R, rawkey_right_control},
    {XK_Alt_L, 0x64},
    {XK_Alt_R, 0x65},
    {XK_Meta_L, 0x66},
    {XK_Meta_R, 0x67},
    {XK_Hyper_L, 0x66},
    {XK_Hyper_R, 0x67},
    {XK_KP_Enter, 0x43},
    {XK_KP_0, 0x0F},
    {XK_KP_Insert, 0x0F},
    {XK_KP_1, 0x1D},
    {XK_KP_End, 0x1D},
    {XK_KP_2, 0x1E},
    {XK_KP_Down, 0x1E},
    {XK_KP_3, 0x1F},
    {XK_KP_Next, 0x1F},
    {XK_KP_4, 0x2D},
    {XK_KP_Left, 0x2D},
    {XK_KP_5, 0x2E},
    {XK_KP_Begin, 0x2E},
    {XK_KP_6, 0x2F},
    {XK_KP_Right, 0x2F},
    {XK_KP_7, 0x3D},
    {XK_KP_Home, 0x3D},
    {XK_KP_8, 0x3E},
    {XK_KP_Up, 0x3E},
    {XK_KP_9, 0x3F},
    {XK_KP_Prior, 0x3F},
    {XK_KP_Decimal, 0x3C},
    {XK_KP_Subtract, 0x4A},
    {XK_KP_Divide, 0x5C},
    {XK_KP_Multiply, 0x5D},
    {XK_KP_Add, 0x5E},
};

// Serves as the reference for positions: the other layouts reuse these codes for whatever symbol
// sits on the same key.
constexpr key_entry us_keys[] = {
    {XK_apostrophe, 0x2A}, {XK_comma, 0x38},       {XK_minus, 0x0B},     {XK_period, 0x39},
    {XK_slash, 0x3A},      {XK_semicolon, 0x29},   {XK_equal, 0x0C},     {XK_a, 0x20},
    {XK_m, 0x37},          {XK_q, 0x10},           {XK_w, 0x11},         {XK_y, 0x15},
    {XK_z, 0x31},          {XK_bracketleft, 0x1A}, {XK_backslash, 0x0D}, {XK_bracketright, 0x1B},
    {XK_grave, 0x00},
};

// y and z trade codes compared with us_keys (0x31 and 0x15). Symbols on one key share a code, such
// as plus and asterisk at 0x1B.
constexpr key_entry de_keys[] = {
    {XK_numbersign, 0x2B}, {XK_apostrophe, 0x0C}, {XK_asterisk, 0x1B},   {XK_plus, 0x1B},
    {XK_comma, 0x38},      {XK_minus, 0x3A},      {XK_period, 0x39},     {XK_less, 0x30},
    {XK_greater, 0x30},    {XK_a, 0x20},          {XK_m, 0x37},          {XK_q, 0x10},
    {XK_w, 0x11},          {XK_y, 0x31},          {XK_z, 0x15},          {XK_asciicircum, 0x00},
    {XK_Adiaeresis, 0x2A}, {XK_adiaeresis, 0x2A}, {XK_Odiaeresis, 0x29}, {XK_odiaeresis, 0x29},
    {XK_Udiaeresis, 0x1A}, {XK_udiaeresis, 0x1A}, {XK_ssharp, 0x0B},
};

// Both symbols of a key are listed where either may be the keysym found, such as plus and question
// at 0x0C.
constexpr key_entry se_keys[] = {
    {XK_numbersign, 0x2B}, {XK_plus, 0x0C},       {XK_question, 0x0C},    {XK_comma, 0x38},
    {XK_minus, 0x3A},      {XK_period, 0x39},     {XK_less, 0x30},        {XK_greater, 0x30},
    {XK_at, 0x00},         {XK_onehalf, 0x00},    {XK_a, 0x20},           {XK_m, 0x37},
    {XK_q, 0x10},          {XK_w, 0x11},          {XK_y, 0x15},           {XK_z, 0x31},
    {XK_backslash, 0x0B},  {XK_bar, 0x0B},        {XK_asciicircum, 0x1B}, {XK_asciitilde, 0x1B},
    {XK_Adiaeresis, 0x2A}, {XK_adiaeresis, 0x2A}, {XK_Aring, 0x1A},       {XK_aring, 0x1A},
    {XK_Odiaeresis, 0x29}, {XK_odiaeresis, 0x29},
};

// a and q, and w and z, trade codes compared with us_keys. m takes 0x29, the US semicolon key, and
// comma takes 0x37, the US m key.
constexpr key_entry fr_keys[] = {
    {XK_numbersign, 0x2B},  {XK_parenright, 0x0B}, {XK_comma, 0x37},
    {XK_minus, 0x0C},       {XK_period, 0x38},     {XK_slash, 0x39},
    {XK_less, 0x30},        {XK_greater, 0x30},    {XK_equal, 0x3A},
    {XK_a, 0x10},           {XK_m, 0x29},          {XK_q, 0x20},
    {XK_w, 0x31},           {XK_y, 0x15},          {XK_z, 0x11},
    {XK_bracketleft, 0x1A}, {XK_backslash, 0x0D},  {XK_bracketright, 0x1B},
};

constexpr key_entry it_keys[] = {
    {XK_numbersign, 0x2B}, {XK_apostrophe, 0x0B}, {XK_asterisk, 0x1B}, {XK_plus, 0x1B},
    {XK_comma, 0x38},      {XK_minus, 0x3A},      {XK_period, 0x39},   {XK_less, 0x30},
    {XK_greater, 0x30},    {XK_a, 0x20},          {XK_m, 0x37},        {XK_q, 0x10},
    {XK_w, 0x11},          {XK_y, 0x15},          {XK_z, 0x31},        {XK_backslash, 0x00},
    {XK_bar, 0x00},        {XK_Agrave, 0x2A},     {XK_agrave, 0x2A},   {XK_Egrave, 0x1A},
    {XK_egrave, 0x1A},     {XK_Igrave, 0x0C},     {XK_igrave, 0x0C},   {XK_Ograve, 0x29},
    {XK_ograve, 0x29},
};

// Accent keys reach the program as dead_ keysyms, so these are listed in place of accented
// letters: grave and circumflex share 0x1A, acute and diaeresis 0x2A.
constexpr key_entry es_keys[] = {
    {XK_numbersign, 0x2B},
    {XK_apostrophe, 0x0B},
    {XK_asterisk, 0x1B},
    {XK_plus, 0x1B},
    {XK_comma, 0x38},
    {XK_minus, 0x3A},
    {XK_period, 0x39},
    {XK_less, 0x30},
    {XK_greater, 0x30},
    {XK_a, 0x20},
    {XK_m, 0x37},
    {XK_q, 0x10},
    {XK_w, 0x11},
    {XK_y, 0x15},
    {XK_z, 0x31},
    {XK_backslash, 0x00},
    {XK_bar, 0x00},
    {XK_Igrave, 0x0C},
    {XK_igrave, 0x0C},
    {XK_Ntilde, 0x29},
    {XK_ntilde, 0x29},
    {XK_dead_grave, 0x1A},
    {XK_dead_acute, 0x2A},
    {XK_dead_circumflex, 0x1A},
    {XK_dead_diaeresis, 0x2A},
};

using layout_function = int (*)(unsigned long);
// Indexed by the language number, 0 for us to 5 for es. The order must match the keyboard_lang
// setting, and a new layout also needs the range test in rawkey_of_keysyms widened.
constexpr layout_function layouts[] = {x11_keymap_us, x11_keymap_de, x11_keymap_se,
                                       x11_keymap_fr, x11_keymap_it, x11_keymap_es};

}  // namespace

int x11_keysym_to_rawkey(unsigned long keysym) { return find(common_keys, keysym); }
int x11_keymap_us(unsigned long keysym) { return find(us_keys, keysym); }
int x11_keymap_de(unsigned long keysym) { return find(de_keys, keysym); }
int x11_keymap_se(unsigned long keysym) { return find(se_keys, keysym); }
int x11_keymap_fr(unsigned long keysym) { return find(fr_keys, keysym); }
int x11_keymap_it(unsigned long keysym) { return find(it_keys, keysym); }
int x11_keymap_es(unsigned long keysym) { return find(es_keys, keysym); }

// Trying later keysyms finds keys whose first symbol has no entry. With lang 3 a key giving
// ampersand and then 1 misses both tables for ampersand, then matches XK_1 and returns 0x01.
int rawkey_of_keysyms(const unsigned long* syms, int n, int lang) {
    for (int i = 0; i < n; ++i) {
        const unsigned long k = syms[i];
        int code = x11_keysym_to_rawkey(k);
        // A language outside 0 to 5 leaves only the shared table, so letters such as a find no
        // code.
        if (code == -1 && lang >= 0 && lang <= 5) code = layouts[lang](k);
        if (code != -1) return code;
        // NoSymbol marks the end of a key's list, so entries after it are not read.
        if (k == NoSymbol) return -1;
    }
    return -1;
}
