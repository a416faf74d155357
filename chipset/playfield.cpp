// The playfield tables. Playfield 1 owns the odd planes (bits 0, 2, 4, 6), playfield 2
// the even ones (bits 1, 3, 5, 7); each packs its four bits into a 4-bit colour number.
#include "chipset/playfield.h"

uint8_t playfield_front_pf1[256];
uint8_t playfield_front_pf2[256];
uint8_t dual_playfield_colour_pf1[256];
uint8_t dual_playfield_colour_pf2[256];
uint8_t playfield_any_set[256];
uint8_t playfield_identity[256];

namespace {

// Bits 0, 2, 4 and 6 of v packed into bits 0 to 3.
constexpr unsigned odd_planes(unsigned v) {
    return (v & 1) | ((v >> 1) & 2) | ((v >> 2) & 4) | ((v >> 3) & 8);
}

}  // namespace

void build_playfield_tables() {
    for (unsigned v = 0; v < 256; v++) {
        const unsigned pf1 = odd_planes(v);
        const unsigned pf2 = odd_planes(v >> 1);
        playfield_front_pf1[v] = uint8_t(pf1 ? 1 : pf2 ? 2 : 0);
        playfield_front_pf2[v] = uint8_t(pf2 ? 2 : pf1 ? 1 : 0);
        if (v > 127) {
            dual_playfield_colour_pf1[v] = uint8_t(v & 0x7F);
            dual_playfield_colour_pf2[v] = uint8_t(v & 0x7F);
        } else {
            dual_playfield_colour_pf1[v] = uint8_t(pf1 ? pf1 : pf2 ? pf2 + 8 : 0);
            dual_playfield_colour_pf2[v] = uint8_t(pf2 ? pf2 + 8 : pf1);
        }
        playfield_any_set[v] = uint8_t(v ? 2 : 0);
        playfield_identity[v] = uint8_t(v);
    }
}
