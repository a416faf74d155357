// The playfield tables of the drawing code, indexed by one pixel's bits of up to eight
// bitplanes (plane 1 in bit 0): which playfield is in front, the dual-playfield colour
// numbers, a "something is set" table and an identity table. Built once at start-up.
#pragma once
#include <cstdint>

extern uint8_t playfield_front_pf1[256];
extern uint8_t playfield_front_pf2[256];
extern uint8_t dual_playfield_colour_pf1[256];
extern uint8_t dual_playfield_colour_pf2[256];
extern uint8_t playfield_any_set[256];  // 2 for every non-zero pixel, 0 for 0
extern uint8_t playfield_identity[256];

void build_playfield_tables();
