// The generated minterm functions of area blits without fill, and the chip-RAM word
// accessors they and the generic word loop share.
//
// The channels are offsets into chip RAM (checked by the area set-up: every byte a
// present channel touches lies in chip RAM), or blit_absent for a channel that takes no
// part. Words are big-endian pairs of bytes and pairs of words four bytes in memory
// order, assembled byte by byte at any even offset, whatever the host's byte order.
#pragma once
#include <cstdint>

#include "chipset/blitter.h"

// Offsets are even, so this one is never a channel's.
constexpr uint32_t blit_absent = 0xFFFFFFFFu;

// Where an area blit stands between its pieces: the A, B, C and D offsets of the next
// words, the previous A and B words of the barrel shifters, the D word computed but not
// yet written (one word behind) and its offset, or blit_absent.
struct blit_progress {
    uint32_t pa, pb, pc, pd;
    uint32_t prev_a, prev_b;
    uint32_t pending, pending_at;
    int fast;  // the generated function's road, chosen at its first piece; -1 before
};

// Performs `rows` rows of an area blit from where `st` stands and leaves it at the next.
using blitfunc = void (*)(blit_progress& st, int rows, blit_info_record& bi);

// By minterm: the generated function, or null where the generic loop does the blit.
extern const blitfunc blitfunc_asc_table[256];
extern const blitfunc blitfunc_desc_table[256];

// The pointer is formed from a checked offset at each access, never stepped by itself.
inline uint16_t blit_get16(const uint8_t* mem, uint32_t at) {
    const uint8_t* p = mem + at;
    return uint16_t((p[0] << 8) | p[1]);
}
inline void blit_put16(uint8_t* mem, uint32_t at, uint32_t v) {
    uint8_t* p = mem + at;
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline uint32_t blit_get32(const uint8_t* mem, uint32_t at) {
    const uint8_t* p = mem + at;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void blit_put32(uint8_t* mem, uint32_t at, uint32_t v) {
    uint8_t* p = mem + at;
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
