// Area blits against a bit-by-bit reference model written here: random blits (shifts,
// masks, modulos, both directions, sizes up to a screen, channels near the ends of chip
// RAM) through the generic loop with fill off and on, and through the generated minterm
// functions on their word path and their fast path, each with its designed differences;
// the fill and mask edge cases; hostile blits that must stay inside chip RAM.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chipset/blitter.h"
#include "chipset/chipset.h"
#include "chipset/custom.h"
#include "cpu/cpu_regs.h"
#include "core/events.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "tools/test_machine.h"

namespace {

// Base of the custom registers; each write adds the register's offset, as in R + 0x040 for
// BLTCON0.
constexpr uint32_t R = 0xDFF000;
// A power of two, so that chip_size - 1 serves as the mask which brings a pointer into chip RAM.
constexpr uint32_t chip_size = 0x80000;

// The minterms that have generated functions.
constexpr uint8_t generated[] = {0x00, 0x0A, 0x2A, 0x30, 0x3A, 0x3C, 0x4A, 0x6A, 0x8A, 0x8C, 0x9A,
                                 0xA8, 0xAA, 0xB1, 0xCA, 0xCC, 0xD8, 0xE2, 0xEA, 0xF0, 0xFA, 0xFC};
bool has_function(int m) {
    for (uint8_t g : generated)
        if (g == m) return true;
    return false;
}

// Whether the minterm's value depends on source s (0 A, 1 B, 2 C).
bool depends(int m, int s) {
    // The minterm's bit number is 4A + 2B + C, so flipping one bit of the number changes one
    // source. 0xF0 has bits 4 to 7 set: flipping 4 changes the value, flipping 2 or 1 does not, so
    // it depends on A alone.
    const int flip = 4 >> s;
    for (int i = 0; i < 8; i++)
        if (((m >> i) & 1) != ((m >> (i ^ flip)) & 1)) return true;
    return false;
}

int bit(uint32_t v, int k) { return int((v >> k) & 1); }

// Everything a blit starts from and leaves behind.
struct blit_state {
    uint16_t con0 = 0, con1 = 0, afwm = 0xFFFF, alwm = 0xFFFF;
    // bhold is the B word after its shift, kept apart from bdat, the word as written. The word
    // path uses the first when B is absent, the fast path the second.
    uint16_t adat = 0, bdat = 0, cdat = 0, ddat = 0, bhold = 0;
    // Pointers are kept as the registers hold them, with bits above chip RAM included; they are
    // masked only for memory access.
    uint32_t pt[4] = {};  // A, B, C, D
    int mod[4] = {};
    int width = 1, height = 1;
    // Mirrors BZERO: 1 as long as no D word has been nonzero.
    int zero = 1;
};

// The three ways a blit can be performed. They differ in the order of reads and writes and in
// which data registers they leave changed, so the reference has to know which one it stands for.
enum class road { generic, word, fast };

// The reference: one word at a time, every bit on its own.
struct reference {
    // Refers to the caller's copy of chip RAM, so that the reference never touches the emulator's
    // memory.
    std::vector<uint8_t>& mem;
    uint16_t get(uint32_t at) const { return uint16_t(mem[at] << 8 | mem[at + 1]); }
    void put(uint32_t at, uint16_t v) {
        mem[at] = uint8_t(v >> 8);
        mem[at + 1] = uint8_t(v);
    }

    // Fill or a minterm without a function forces the generic loop. The fast path needs the
    // option, at least two words a row, and no shift or mask on a source the minterm uses. A shift
    // on an ignored source does not matter: 0xCC depends on B alone, so ASH 4 still leaves it on
    // the fast path.
    static road road_of(const blit_state& s, bool option_32) {
        const int m = s.con0 & 0xFF;
        if ((s.con1 & 0x18) || !has_function(m)) return road::generic;
        const bool a_ok = !depends(m, 0) ||
                          ((s.con0 >> 12) == 0 && s.afwm == 0xFFFF && s.alwm == 0xFFFF);
        const bool b_ok = !depends(m, 1) || (s.con1 >> 12) == 0;
        return option_32 && s.width >= 2 && a_ok && b_ok ? road::fast : road::word;
    }

    // Present when enabled and every byte of every row lies in chip RAM.
    static bool present(const blit_state& s, int ch) {
        // The enable bits run down from 0x800 for A to 0x100 for D.
        if (!(s.con0 & (0x800 >> ch))) return false;
        const bool desc = s.con1 & 2;
        const int64_t start = s.pt[ch] & (chip_size - 1);
        // Each row is tested, as a modulo below minus the row's length makes later rows walk back
        // against the blit's direction. The sums are signed 64-bit so that a row below address 0
        // shows as negative.
        for (int r = 0; r < s.height; r++) {
            const int64_t row = desc ? start - int64_t(r) * (2 * s.width + s.mod[ch])
                                     : start + int64_t(r) * (2 * s.width + s.mod[ch]);
            // Descending, row is the address of the row's highest word, so the row reaches down by
            // width - 1 words and ends two bytes above row.
            const int64_t lo = desc ? row - 2 * (s.width - 1) : row;
            const int64_t hi = desc ? row + 2 : row + 2 * s.width;
            // hi is one past the last byte and may equal chip_size. Four words from chip_size - 8
            // just fit; from chip_size - 6 they end two bytes too far and the whole channel counts
            // as absent.
            if (lo < 0 || hi > int64_t(chip_size)) return false;
        }
        return true;
    }

    // The three source bits at each position pick one bit of m. With 0xCA (bits 7, 6, 3 and 1) a
    // set A bit selects B and a clear one selects C.
    static uint16_t minterm(int m, uint16_t a, uint16_t b, uint16_t c) {
        uint16_t d = 0;
        for (int k = 0; k < 16; k++)
            d |= uint16_t(bit(m, 4 * bit(a, k) + 2 * bit(b, k) + bit(c, k)) << k);
        return d;
    }

    // The barrel shifter: ascending, bit k of the input is bit k + shift of (prev:word);
    // descending, the word moves left by shift with prev's high bits coming in.
    static uint16_t shifted(bool desc, uint16_t prev, uint16_t word, int shift) {
        uint16_t out = 0;
        for (int k = 0; k < 16; k++) {
            int v;
            // Ascending by 4 with prev 0x000F and word 0, output bits 12 to 15 come from prev's
            // bits 0 to 3, giving 0xF000.
            if (!desc) v = k + shift >= 16 ? bit(prev, k + shift - 16) : bit(word, k + shift);
            else v = k >= shift ? bit(word, k - shift) : bit(prev, k + 16 - shift);
            out |= uint16_t(v << k);
        }
        return out;
    }

    // Changes s from the state before the blit to the state expected after it, and mem likewise.
    // The road has to be worked out by the caller from the state before.
    void run(blit_state& s, road rd) {
        const int m = s.con0 & 0xFF;
        const bool desc = s.con1 & 2;
        const int step = desc ? -2 : 2;
        const int ash = s.con0 >> 12, bsh = s.con1 >> 12;
        const bool fill = s.con1 & 0x18;
        const bool inclusive = s.con1 & 0x08;
        bool on[4];
        uint32_t at[4];
        for (int ch = 0; ch < 4; ch++) {
            // Presence and the working address are taken before the pointer below moves on.
            on[ch] = present(s, ch);
            at[ch] = s.pt[ch] & (chip_size - 1);
            // The pointer moves by the enable bit and not by presence, so a refused channel still
            // ends a whole span further on. The modulo counts after the last row too: 4 words,
            // modulo 2 and 3 rows move it by 30 bytes.
            if (s.con0 & (0x800 >> ch)) {
                const int64_t n = int64_t(2 * s.width + s.mod[ch]) * s.height;
                s.pt[ch] = uint32_t(desc ? int64_t(s.pt[ch]) - n : int64_t(s.pt[ch]) + n);
            }
        }
        // A generated function reads only what its expression depends on.
        bool reads[3];
        for (int ch = 0; ch < 3; ch++)
            reads[ch] = on[ch] && (rd == road::generic || depends(m, ch));
        const bool writes = on[3];
        s.zero = 1;

        // The fast path has no shift, mask or delay. It takes words in pairs, reading both words
        // of every source before it writes either D word, and that order decides the result when D
        // overlaps a source.
        if (rd == road::fast) {
            uint16_t last[4] = {s.adat, s.bdat, s.cdat, s.ddat};
            for (int y = 0; y < s.height; y++) {
                for (int x = 0; x < s.width;) {
                    // An odd width ends its row with a single word; a pair does not reach across
                    // into the next row.
                    const int n = s.width - x >= 2 ? 2 : 1;
                    uint16_t src[3][2];
                    for (int ch = 0; ch < 3; ch++) {
                        // An absent B gives BLTBDAT as written here, not the shifted hold which
                        // the other two roads use.
                        const uint16_t absent = ch == 0 ? s.adat : ch == 1 ? s.bdat : s.cdat;
                        for (int i = 0; i < n; i++) {
                            src[ch][i] = absent;
                            if (reads[ch]) {
                                src[ch][i] = get(at[ch]);
                                last[ch] = src[ch][i];
                                // Descending, the step is negative, so src[ch][0] is the higher
                                // word of the pair.
                                at[ch] += step;
                            }
                        }
                    }
                    for (int i = 0; i < n; i++) {
                        const uint16_t d = minterm(m, src[0][i], src[1][i], src[2][i]);
                        // Tested whether or not D is written, so a blit with D off still reports
                        // BZERO.
                        if (d) s.zero = 0;
                        if (writes) {
                            put(at[3], d);
                            last[3] = d;
                            at[3] += step;
                        }
                    }
                    x += n;
                }
                // Addresses have already moved past the row, so only the modulo is added. Channels
                // that are absent or not read have no address in use.
                for (int ch = 0; ch < 4; ch++)
                    if (on[ch] && (ch == 3 || reads[ch])) at[ch] += desc ? -s.mod[ch] : s.mod[ch];
            }
            // Only registers of channels that were really read or written change. The B hold stays
            // as it was on this road.
            if (reads[0]) s.adat = last[0];
            if (reads[1]) s.bdat = last[1];
            if (reads[2]) s.cdat = last[2];
            if (writes) s.ddat = last[3];
            return;
        }

        // The shifters start empty for each blit but are not cleared between rows, so the bits
        // shifted out of one row enter the next. B and C start from what their registers hold, for
        // when they are absent.
        uint16_t prev_a = 0, prev_b = 0, bval = s.bhold, cval = s.cdat, ddat = s.ddat;
        // Each D word waits until the next word's sources have been read. A D one word above A
        // therefore does not feed its own output back in. The wait also spans the end of a row.
        bool pending = false;
        uint32_t pending_at = 0;
        uint16_t pending_word = 0;
        for (int y = 0; y < s.height; y++) {
            // Unlike the shifters, the fill carry starts afresh on each row, from FCI (bit 2 of
            // BLTCON1).
            int carry = bit(s.con1, 2);
            for (int x = 0; x < s.width; x++) {
                // An absent A still passes through the masks and the shifter. With BLTADAT 0xFFFF,
                // first mask 0xFF00 and shift 4 the words are 0x0FF0, 0x0FFF, 0xFFFF.
                uint16_t aw = s.adat;
                if (reads[0]) {
                    aw = get(at[0]);
                    at[0] += step;
                }
                // In a row one word wide both masks apply: 0xFF0F and 0x0FFF leave 0x0F0F.
                uint16_t mask = 0xFFFF;
                if (x == 0) mask &= s.afwm;
                if (x == s.width - 1) mask &= s.alwm;
                aw &= mask;
                const uint16_t a = shifted(desc, prev_a, aw, ash);
                // The masked word is kept, so bits masked out here do not come back through the
                // next word's shift.
                prev_a = aw;
                // When B is not read its shifter stands still, and the hold serves unchanged for
                // the whole blit.
                if (reads[1]) {
                    const uint16_t w = get(at[1]);
                    at[1] += step;
                    bval = shifted(desc, prev_b, w, bsh);
                    prev_b = w;
                }
                if (reads[2]) {
                    cval = get(at[2]);
                    at[2] += step;
                }
                // Must stay after the three reads and before pending_word is replaced below.
                if (pending) put(pending_at, pending_word);
                uint16_t d = minterm(m, a, bval, cval);
                if (fill) {
                    uint16_t out = 0;
                    // Fill runs from bit 0 to bit 15 in both directions; the carry then goes to
                    // the next word processed, which is the higher address when ascending.
                    for (int k = 0; k < 16; k++) {
                        const int v = bit(d, k);
                        // The carry flips after each set bit. For 0x8001 from carry 0, inclusive
                        // keeps both edges and gives 0xFFFF, while exclusive drops the closing
                        // edge and gives 0x7FFF. With both fill bits set, inclusive wins.
                        out |= uint16_t((inclusive ? (v | carry) : (v ^ carry)) << k);
                        if (v) carry ^= 1;
                    }
                    d = out;
                }
                // Comes after the fill: an all-zero source with FCI and exclusive fill gives
                // 0xFFFF and so clears BZERO.
                if (d) s.zero = 0;
                ddat = d;
                pending_word = d;
                if (writes) {
                    pending = true;
                    pending_at = at[3];
                    at[3] += step;
                }
            }
            for (int ch = 0; ch < 4; ch++)
                if (on[ch] && (ch == 3 || reads[ch])) at[ch] += desc ? -s.mod[ch] : s.mod[ch];
        }
        // The blit's last D word has no following word to release it.
        if (pending) put(pending_at, pending_word);
        // The generic loop leaves the last words; a function's word path only the hold and
        // the C word of the sources it reads, and never BLTDDAT.
        if (rd == road::generic) {
            s.bhold = bval;
            s.cdat = cval;
            s.ddat = ddat;
        } else {
            if (depends(m, 1)) s.bhold = bval;
            if (depends(m, 2)) s.cdat = cval;
        }
    }
};

// Fixture that runs a blit through the custom registers and compares memory, pointers, data
// registers and BZERO with the reference. Its setup and teardown also watch the bytes just above
// chip RAM for each test.
class BlitterArea : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine_config config;
        config.chip_size = chip_size;
        config.chipset = true;
        config.map = test_map::reuse;
        config.clear_size = 0;
        ASSERT_TRUE(test_machine_reset(config).ok);
        // The reference masks and bounds its addresses by chip_size, so the machine must really
        // have that much.
        ASSERT_EQ(allocated_chipmem, chip_size);
        chipset_reset();
        unset_special(~0u);
        // Lets a blit of up to one piece finish within the two clocks the tests advance.
        current_settings.immediate_blits = 1;
        current_settings.blits_32bit = 0;
        // A DMACON write without SETCLR clears the bits it names, so this turns everything off
        // before the next line turns on just the master and blitter bits.
        custom_wput(R + 0x096, 0x7FFF);
        custom_wput(R + 0x096, SETCLR | DMA_MASTER | DMA_BLITTER);
        // A copy taken before the first blit; TearDown compares it, so any write just past the end
        // of chip RAM fails the test that made it.
        std::memcpy(guard, chipmemory + chip_size, sizeof guard);
    }
    void TearDown() override {
        EXPECT_EQ(std::memcmp(guard, chipmemory + chip_size, sizeof guard), 0)
            << "the guard words after chip RAM changed";
        current_settings.immediate_blits = 0;
        current_settings.blits_32bit = 0;
        chipset_reset();
    }

    // Loads the registers through the custom bank (BLTBDAT under bhold_con1, so that the
    // hold differs from what the blit's own BSH would give), and reads back the state the
    // blit starts from.
    static void load(blit_state& s, uint16_t bhold_con1) {
        // Registers are 16 bits wide: a modulo of -2 goes in as 0xFFFE, and the low half of a
        // pointer drops its upper bits.
        auto w = [](uint32_t off, uint32_t v) { custom_wput(R + off, v & 0xFFFF); };
        w(0x042, bhold_con1);
        // The hold is formed at this write, under the BLTCON1 just set. The blit's own BLTCON1 has
        // to follow it, or the two shifts could not differ.
        w(0x072, s.bdat);
        w(0x040, s.con0);
        w(0x042, s.con1);
        w(0x044, s.afwm);
        w(0x046, s.alwm);
        w(0x074, s.adat);
        w(0x070, s.cdat);
        // Offsets of the high pointer words in the order A, B, C, D, with the low word two bytes
        // on; mods uses the same order.
        const uint32_t pth[4] = {0x050, 0x04C, 0x048, 0x054};
        const uint32_t mods[4] = {0x064, 0x062, 0x060, 0x066};
        for (int ch = 0; ch < 4; ch++) {
            w(pth[ch], s.pt[ch] >> 16);
            w(pth[ch] + 2, s.pt[ch]);
            w(mods[ch], uint32_t(s.mod[ch]));
        }
        // Neither value is set directly by the writes above: the hold comes from the B write, and
        // BLTDDAT is left from earlier blits. The reference has to start from what is there.
        s.bhold = blit_info.b_hold;
        s.ddat = blit_info.bltddat;
    }
    static void start(const blit_state& s) {
        // Height goes first, because the write of the width is what starts the blit.
        custom_wput(R + 0x05C, uint32_t(s.height));
        custom_wput(R + 0x05E, uint32_t(s.width));
        events_advance(2);
        // A blit longer than one piece goes on one piece a colour clock.
        for (int i = 0; i < 64 && blit_busy; i++) events_advance(1);
        ASSERT_EQ(blit_busy, 0);
    }
    static std::string describe(const blit_state& s, road rd) {
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "road %d con0 %04x con1 %04x masks %04x/%04x %dx%d pt %x %x %x %x mod %d %d "
                      "%d %d",
                      int(rd), s.con0, s.con1, s.afwm, s.alwm, s.width, s.height, s.pt[0], s.pt[1],
                      s.pt[2], s.pt[3], s.mod[0], s.mod[1], s.mod[2], s.mod[3]);
        return buf;
    }

    // One blit through the emulator and the reference; false on the first difference.
    bool check(blit_state s, road expected_road, uint16_t bhold_con1) {
        // Comes first, since it fills in bhold and ddat, which the reference needs.
        load(s, bhold_con1);
        const road rd = reference::road_of(s, current_settings.blits_32bit);
        // Guards the test itself: a case meant for one road that lands on another would otherwise
        // pass without testing what it claims.
        EXPECT_EQ(int(rd), int(expected_road)) << describe(s, rd);
        // Memory is copied and the reference run before start(), while chip RAM still holds what
        // the blit will read.
        std::vector<uint8_t> model(chipmemory, chipmemory + chip_size);
        reference ref{model};
        blit_state want = s;
        ref.run(want, rd);
        start(s);
        const std::string what = describe(s, rd);
        if (std::memcmp(model.data(), chipmemory, chip_size) != 0) {
            uint32_t i = 0;
            while (model[i] == chipmemory[i]) i++;
            ADD_FAILURE() << what << ": memory differs first at " << std::hex << i << ": "
                          << int(chipmemory[i]) << ", model " << int(model[i]);
            // Registers are not compared after a memory difference, as they would mostly repeat
            // the same failure.
            return false;
        }
        // Compared with their high bits, which the blit must carry along although it ignores them
        // for addressing.
        const uint32_t pts[4] = {bltapt, bltbpt, bltcpt, bltdpt};
        bool ok = true;
        for (int ch = 0; ch < 4; ch++) {
            EXPECT_EQ(pts[ch], want.pt[ch]) << what << ": channel " << ch;
            ok = ok && pts[ch] == want.pt[ch];
        }
        const uint16_t got[6] = {blit_info.bltadat, blit_info.bltbdat,
                                 blit_info.bltcdat, blit_info.bltddat,
                                 blit_info.b_hold,  uint16_t(bool(dmaconr_value() & DMA_BZERO))};
        const uint16_t expect[6] = {want.adat, want.bdat,  want.cdat,
                                    want.ddat, want.bhold, uint16_t(want.zero)};
        const char* names[6] = {"BLTADAT", "BLTBDAT", "BLTCDAT", "BLTDDAT", "B hold", "BZERO"};
        for (int i = 0; i < 6; i++) {
            EXPECT_EQ(got[i], expect[i]) << what << ": " << names[i];
            ok = ok && got[i] == expect[i];
        }
        return ok;
    }

    uint8_t guard[memory_guard_size];
};

// Source of the random cases. A fixed seed repeats the same run with the same standard library;
// the engine's numbers are set by the standard, but how uniform_int_distribution maps them is not.
struct random_blits {
    std::mt19937 rng;
    explicit random_blits(uint32_t seed) : rng(seed) {}
    int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    uint16_t word() { return uint16_t(rng()); }
    bool chance(int percent) { return range(0, 99) < percent; }

    void fill_memory() {
        for (uint32_t i = 0; i < chip_size; i++) chipmemory[i] = uint8_t(rng());
    }
    // Sizes up to a screen (40 words by 256 rows), mostly smaller; channels anywhere, some
    // near the ends of chip RAM; modulos from walking backwards to skipping ahead.
    blit_state make(int minterm, bool fill, bool fast) {
        blit_state s;
        s.width = chance(20) ? range(1, 40) : range(1, 12);
        if (fast && s.width < 2) s.width = 2;
        s.height = chance(10) ? range(1, 256) : range(1, 24);
        // For the fast path, shifts of 0, full masks and a width of at least 2 are what road_of
        // asks for; a random value in any of them could move the case to the word path.
        const int ash = fast ? 0 : range(0, 15), bsh = fast ? 0 : range(0, 15);
        // The four enable bits are random too, so absent sources and blits without D occur on
        // every road.
        s.con0 = uint16_t(ash << 12 | range(0, 15) << 8 | minterm);
        s.con1 = uint16_t(bsh << 12 | (chance(50) ? 2 : 0));
        // 1 to 3 in bits 4-3 gives inclusive, exclusive or both; bit 2 is FCI.
        if (fill) s.con1 |= uint16_t(range(1, 3) << 3 | (chance(50) ? 4 : 0));
        s.afwm = fast || chance(30) ? 0xFFFF : word();
        s.alwm = fast || chance(30) ? 0xFFFF : word();
        s.adat = word();
        s.bdat = word();
        s.cdat = word();
        for (int ch = 0; ch < 4; ch++) {
            const int pick = range(0, 9);
            uint32_t at;
            // Up to 64 words below the end, so that many of these rows reach past it and the
            // channel is refused.
            if (pick == 0) at = chip_size - uint32_t(range(1, 64)) * 2;  // near the end
            else if (pick == 1) at = uint32_t(range(0, 63)) * 2;         // near the start
            else at = uint32_t(range(0, int(chip_size / 2) - 1)) * 2;
            if (chance(10)) at |= uint32_t(range(1, 0xFF)) << 24;  // high bits above chip RAM
            s.pt[ch] = at;
            // Kept even, as addresses are of words. The distance from row to row, 2 x width +
            // modulo, runs from -8 to 4 x width + 40 bytes, so rows may overlap, repeat or go
            // backwards.
            s.mod[ch] = chance(30) ? 0 : range(-2 * s.width - 8, 2 * s.width + 40) & ~1;
        }
        // Overlapping channels now and then: D right over A, one word on.
        if (chance(15)) s.pt[3] = s.pt[0] + uint32_t(s.con1 & 2 ? -2 : 2);
        return s;
    }
};

// One road and the kind of blits that should take it; expected is checked against road_of for each
// blit.
struct property_case {
    const char* what;
    bool fill;
    bool generated_only;  // the 22 minterms with functions, else the others (or all with fill)
    bool option_32;
    road expected;
    int blits_per_minterm;
};

TEST_F(BlitterArea, RandomBlitsMatchTheReference) {
    // 234 minterms have no function and 22 have one, so three blits each for the first group and
    // 40 for the second come to 702 and 880.
    const property_case cases[] = {
        {"generic loop, fill off", false, false, false, road::generic, 3},
        {"generic loop, fill on", true, false, false, road::generic, 3},
        {"generated functions, word path", false, true, false, road::word, 40},
        {"generated functions, word path with the option", false, true, true, road::word, 10},
        {"generated functions, fast path", false, true, true, road::fast, 40},
    };
    // One generator and one memory serve all cases: each blit works on what the earlier ones left,
    // so a change to an early case changes the later ones.
    random_blits rnd(0x5EED);
    rnd.fill_memory();
    for (const property_case& c : cases) {
        SCOPED_TRACE(c.what);
        current_settings.blits_32bit = c.option_32;
        int failures = 0;
        // Stops a case after three failures, since one fault tends to show in many blits.
        for (int m = 0; m < 256 && failures < 3; m++) {
            // Fill sends every minterm to the generic loop, so with fill on none is left out.
            if (!c.fill && has_function(m) != c.generated_only) continue;
            for (int i = 0; i < c.blits_per_minterm && failures < 3; i++) {
                const bool fast = c.expected == road::fast;
                blit_state s = rnd.make(m, c.fill, fast);
                // With the option on, a wide blit stays on the word path only if a source it uses
                // is shifted. A minterm that uses neither A nor B, such as 0xAA, has nothing to
                // shift, so a width of one word is the way left.
                if (c.expected == road::word && c.option_32 && s.width >= 2) {
                    // The option with something to shift or mask on a source read.
                    if (depends(m, 0)) s.con0 |= 0x1000;
                    else if (depends(m, 1)) s.con1 |= 0x1000;
                    else s.width = 1;
                }
                // A random shift and direction for the BLTBDAT write, so the hold seldom equals
                // what the blit's own BLTCON1 would give.
                const uint16_t bhold_con1 = uint16_t(rnd.range(0, 15) << 12 |
                                                     (rnd.chance(50) ? 2 : 0));
                if (!check(s, c.expected, bhold_con1)) failures++;
            }
        }
        EXPECT_EQ(failures, 0);
    }
}

// The designed differences, each on a small case the random blits may pass by.
TEST_F(BlitterArea, DesignedDifferencesOfTheFunctions) {
    struct diff_case {
        const char* what;
        uint16_t con0, con1;
        bool option_32;
        int width, height;
        uint32_t a, b, d;
        // For the generic 0xF1 case D is A | ~(B | C): 0x0108 | ~0x7178 = 0x0108 | 0x8E87 =
        // 0x8F8F. In the overlapping fast case, the second pair reads 0x1004 after the first pair
        // has put 0x0F16 there.
        std::vector<uint16_t> expect;  // the D words from d
        // The registers as they should stand after the blit; where one equals its starting value,
        // the check is that the road left it alone.
        uint16_t adat, ddat, bhold, bdat;
    };
    // 0x1000: 01 08 0f 16 1d 24 2b 32 ..., 0x1010: 71 78. BLTADAT is 0x5555, BLTCDAT 0,
    // BLTDDAT 0xFFFF and the B hold 0x00AA (0xAAAA written under BSH 8) before each.
    const diff_case cases[] = {
        {"word path: BLTDDAT unchanged",
         0x09F0,
         0,
         false,
         2,
         1,
         0x1000,
         0,
         0x2000,
         {0x0108, 0x0F16},
         0x5555,
         0xFFFF,
         0x00AA,
         0xAAAA},
        {"0xF0 with USEB: B not read, the hold kept",
         0x0DF0,
         0,
         false,
         2,
         1,
         0x1000,
         0x1010,
         0x2000,
         {0x0108, 0x0F16},
         0x5555,
         0xFFFF,
         0x00AA,
         0xAAAA},
        {"generic 0xF1 with USEB: BLTDDAT and the hold are the last words",
         0x0DF1,
         0,
         false,
         1,
         1,
         0x1000,
         0x1010,
         0x2000,
         {0x8F8F},
         0x5555,
         0x8F8F,
         0x7178,
         0xAAAA},
        {"fast path: D and the sources left at the last words",
         0x09F0,
         0,
         true,
         3,
         1,
         0x1000,
         0,
         0x2000,
         {0x0108, 0x0F16, 0x1D24},
         0x1D24,
         0x1D24,
         0x00AA,
         0xAAAA},
        {"fast path, B absent: BLTBDAT as written",
         0x01CC,
         0,
         true,
         2,
         1,
         0,
         0,
         0x2000,
         {0xAAAA, 0xAAAA},
         0x5555,
         0xAAAA,
         0x00AA,
         0xAAAA},
        {"word path, B absent: the hold",
         0x01CC,
         0,
         false,
         2,
         1,
         0,
         0,
         0x2000,
         {0x00AA, 0x00AA},
         0x5555,
         0xFFFF,
         0x00AA,
         0xAAAA},
        {"fast path: no one-word delay, D two words above A smears",
         0x09F0,
         0,
         true,
         4,
         1,
         0x1000,
         0,
         0x1004,
         {0x0108, 0x0F16, 0x0108, 0x0F16},
         0x0F16,
         0x0F16,
         0x00AA,
         0xAAAA},
        {"fast path, D one word above A: the pair written is read again",
         0x09F0,
         0,
         true,
         4,
         1,
         0x1000,
         0,
         0x1002,
         {0x0108, 0x0F16, 0x0F16, 0x2B32},
         0x2B32,
         0x2B32,
         0x00AA,
         0xAAAA},
        {"word path: D one word above A does not smear",
         0x09F0,
         0,
         false,
         4,
         1,
         0x1000,
         0,
         0x1002,
         {0x0108, 0x0F16, 0x1D24, 0x2B32},
         0x5555,
         0xFFFF,
         0x00AA,
         0xAAAA},
        {"descending fast path: pairs downwards, the last words the lowest",
         0x09F0,
         2,
         true,
         3,
         1,
         0x1004,
         0,
         0x2004,
         {0x0108, 0x0F16, 0x1D24},
         0x0108,
         0x0108,
         0x00AA,
         0xAAAA},
        {"minterm 0 leaves BZERO set, the fast path BLTDDAT 0",
         0x0F00,
         0,
         true,
         2,
         1,
         0x1000,
         0x1010,
         0x2000,
         {0, 0},
         0x5555,
         0,
         0x00AA,
         0xAAAA},
    };
    for (const diff_case& c : cases) {
        current_settings.blits_32bit = c.option_32;
        for (uint32_t i = 0; i < 0x20; i++) chipmemory[0x1000 + i] = uint8_t(i * 7 + 1);
        // Filled with a value that no case expects, so a D word that was not written shows up. It
        // also removes the previous case's output.
        std::memset(chipmemory + 0x2000, 0xEE, 16);
        // A BLTDDAT of 0xFFFF from an earlier blit (minterm 0xFF, D only: the generic loop).
        custom_wput(R + 0x040, 0x01FF);
        custom_wput(R + 0x042, 0);
        // Address 0x3000 keeps this preparing blit clear of the sources at 0x1000 and the results
        // at 0x2000.
        custom_wput(R + 0x054, 0);
        custom_wput(R + 0x056, 0x3000);
        custom_wput(R + 0x05C, 1);
        custom_wput(R + 0x05E, 1);
        events_advance(2);
        // BLTDDAT is set up by a blit here, so the later check that it stays unchanged means
        // something only if this worked.
        ASSERT_EQ(blit_info.bltddat, 0xFFFF);
        custom_wput(R + 0x070, 0);
        custom_wput(R + 0x042, 0x8000);  // the hold: 0xAAAA >> 8
        custom_wput(R + 0x072, 0xAAAA);
        // The case's BLTCON1 has to come after the BLTBDAT write; written before it, the hold
        // would take shift 0 and be 0xAAAA.
        custom_wput(R + 0x042, c.con1);
        custom_wput(R + 0x040, c.con0);
        custom_wput(R + 0x044, 0xFFFF);
        custom_wput(R + 0x046, 0xFFFF);
        custom_wput(R + 0x074, 0x5555);
        for (uint32_t off : {0x060u, 0x062u, 0x064u, 0x066u}) custom_wput(R + off, 0);
        custom_wput(R + 0x050, 0);
        // The case addresses all lie below 0x10000, so the high pointer words are simply 0.
        custom_wput(R + 0x052, c.a);
        custom_wput(R + 0x04C, 0);
        custom_wput(R + 0x04E, c.b);
        custom_wput(R + 0x054, 0);
        custom_wput(R + 0x056, c.d);
        custom_wput(R + 0x05C, uint32_t(c.height));
        custom_wput(R + 0x05E, uint32_t(c.width));
        events_advance(2);
        // The expected words in address order, from the lowest D word.
        const uint32_t lowest = c.con1 & 2 ? c.d - 2 * uint32_t(c.expect.size() - 1) : c.d;
        for (size_t i = 0; i < c.expect.size(); i++)
            EXPECT_EQ(get_word(lowest + 2 * uint32_t(i)), c.expect[i]) << c.what << ": word " << i;
        EXPECT_EQ(blit_info.bltadat, c.adat) << c.what;
        EXPECT_EQ(blit_info.bltddat, c.ddat) << c.what;
        EXPECT_EQ(blit_info.b_hold, c.bhold) << c.what;
        EXPECT_EQ(blit_info.bltbdat, c.bdat) << c.what;
        // Minterm 0 is the one case here whose D words are all zero, so BZERO is expected there
        // and nowhere else.
        EXPECT_EQ(bool(dmaconr_value() & DMA_BZERO), (c.con0 & 0xFF) == 0) << c.what;
    }
}

// Fill, masks and shifts on the small cases that show them.
TEST_F(BlitterArea, FillMasksAndShifts) {
    // One row per case. The shift is held apart from con0 and is merged in when BLTCON0 is
    // written.
    struct fill_case {
        const char* what;
        uint16_t con0, con1, afwm, alwm, adat;
        int ash, width;
        std::vector<uint16_t> src;     // at 0x1000, in address order
        // With FCI and source 0x0100, the carry is on from bit 0, so bits 0 to 7 fill; bit 8 is
        // kept and turns the carry off, giving 0x01FF, and the word to its left stays 0.
        std::vector<uint16_t> expect;  // at 0x2000, in address order
    };
    const fill_case cases[] = {
        {"descending inclusive",
         0x09F0,
         0x000A,
         0xFFFF,
         0xFFFF,
         0,
         0,
         2,
         {0x0000, 0x8001},
         {0x0000, 0xFFFF}},
        {"descending exclusive",
         0x09F0,
         0x0012,
         0xFFFF,
         0xFFFF,
         0,
         0,
         2,
         {0x0000, 0x8001},
         {0x0000, 0x7FFF}},
        {"descending inclusive, FCI: on from bit 0 of the rightmost word",
         0x09F0,
         0x000E,
         0xFFFF,
         0xFFFF,
         0,
         0,
         2,
         {0x0000, 0x0100},
         {0x0000, 0x01FF}},
        {"descending exclusive, FCI, nothing set: all ones",
         0x09F0,
         0x0016,
         0xFFFF,
         0xFFFF,
         0,
         0,
         2,
         {0x0000, 0x0000},
         {0xFFFF, 0xFFFF}},
        {"IFE and EFE: inclusive",
         0x09F0,
         0x001A,
         0xFFFF,
         0xFFFF,
         0,
         0,
         2,
         {0x0000, 0x8001},
         {0x0000, 0xFFFF}},
        {"ascending fill carries to the next higher address",
         0x09F0,
         0x0008,
         0xFFFF,
         0xFFFF,
         0,
         0,
         2,
         {0x0001, 0x0000},
         {0xFFFF, 0xFFFF}},
        {"one word wide: both masks", 0x09F0, 0, 0xFF0F, 0x0FFF, 0, 0, 1, {0xFFFF}, {0x0F0F}},
        {"A absent, masked and shifted: 0x0FF0 then 0x0FFF",
         0x01F0,
         0,
         0xFF00,
         0xFFFF,
         0xFFFF,
         4,
         3,
         {},
         {0x0FF0, 0x0FFF, 0xFFFF}},
    };
    for (const fill_case& c : cases) {
        // A case without source words writes nothing here; its A channel is off and BLTADAT
        // supplies the data.
        for (size_t i = 0; i < c.src.size(); i++) put_word(0x1000 + 2 * uint32_t(i), c.src[i]);
        const bool desc = c.con1 & 2;
        // Offset of the row's last word, where both pointers start when the blit descends.
        const uint32_t last = 2 * uint32_t(c.width - 1);
        custom_wput(R + 0x040, uint32_t(c.con0 | c.ash << 12));
        custom_wput(R + 0x042, c.con1);
        custom_wput(R + 0x044, c.afwm);
        custom_wput(R + 0x046, c.alwm);
        custom_wput(R + 0x074, c.adat);
        // Only A and D have modulos to clear, as no case here enables B or C.
        for (uint32_t off : {0x064u, 0x066u}) custom_wput(R + off, 0);
        custom_wput(R + 0x050, 0);
        custom_wput(R + 0x052, 0x1000 + (desc ? last : 0));
        custom_wput(R + 0x054, 0);
        custom_wput(R + 0x056, 0x2000 + (desc ? last : 0));
        // BLTSIZE holds the height from bit 6 up and the width in bits 5-0; writing it starts the
        // blit, so it comes after all other registers.
        custom_wput(R + 0x058, uint32_t(1 << 6 | c.width));
        events_advance(2);
        for (size_t i = 0; i < c.expect.size(); i++)
            EXPECT_EQ(get_word(0x2000 + 2 * uint32_t(i)), c.expect[i]) << c.what << ": word " << i;
        // The mask table must be back to all ones after each blit, or this case's first and last
        // word masks would still apply to the next one.
        for (int i = 0; i < blit_max_width; i++)
            ASSERT_EQ(blit_mask_table[i], 0xFFFF) << c.what << ": mask entry " << i;
    }
}

// With a shift, the first word of a row takes the bits the last word of the row before
// shifted out.
TEST_F(BlitterArea, ShiftCarriesAcrossRows) {
    // The source is two rows of two words. Only the last word of row 0 has bits set, and they are
    // the four lowest, exactly those a shift of 4 pushes out.
    put_word(0x1000, 0x0000);
    put_word(0x1002, 0x000F);  // the last word of row 0
    put_word(0x1004, 0x0000);  // row 1
    put_word(0x1006, 0x0000);
    custom_wput(R + 0x040, 0x49F0);  // ASH 4, A and D
    custom_wput(R + 0x042, 0);
    custom_wput(R + 0x044, 0xFFFF);
    custom_wput(R + 0x046, 0xFFFF);
    for (uint32_t off : {0x064u, 0x066u}) custom_wput(R + off, 0);
    custom_wput(R + 0x050, 0);
    custom_wput(R + 0x052, 0x1000);
    custom_wput(R + 0x054, 0);
    custom_wput(R + 0x056, 0x2000);
    // Two rows of two words, so row 1 of D begins at 0x2004.
    custom_wput(R + 0x058, 2 << 6 | 2);
    events_advance(2);
    // 0x000F moved right by 4 leaves nothing in its own word.
    EXPECT_EQ(get_word(0x2002), 0x0000u);
    EXPECT_EQ(get_word(0x2004), 0xF000u) << "row 1 starts with row 0's shifted-out bits";
}

// Hostile blits stay inside chip RAM: the refused channel is absent, the others run, the
// blit completes, the address registers move by the span, the guard words stay (TearDown).
TEST_F(BlitterArea, HostileBlitsStayInsideChipRam) {
    struct hostile_case {
        const char* what;
        uint16_t con0, con1;
        uint32_t a, d;
        int amod, dmod;
        // The raw BLTSIZE value, in which a zero field stands for the largest size.
        uint16_t size;
        bool d_written;
    };
    // With D at 0x40, four words a row and modulo -200, each row starts 192 bytes below the last;
    // row 1 would begin at -128, so D is refused although row 0 fits.
    const hostile_case cases[] = {
        {"D ending exactly at the end", 0x09F0, 0, 0x1000, chip_size - 8, 0, 0, 1 << 6 | 4, true},
        {"D one word past the end", 0x09F0, 0, 0x1000, chip_size - 6, 0, 0, 1 << 6 | 4, false},
        {"D at the last word, descending: inside", 0x09F0, 2, 0x1006, chip_size - 2, 0, 0,
         1 << 6 | 4, true},
        {"descending, start word inside, row reaching below 0", 0x09F0, 2, 0x1006, 4, 0, 0,
         1 << 6 | 4, false},
        {"modulo walking backwards below 0", 0x09F0, 0, 0x1000, 0x40, 0, -200, 10 << 6 | 4, false},
        {"modulo below -2 x width on A: A absent", 0x09F0, 0, 0x40, 0x4000, -200, 0, 10 << 6 | 4,
         true},
        {"descending modulo walking up past the end", 0x09F0, 2, 0x1006, chip_size - 0x40, 0, -200,
         10 << 6 | 4, false},
        {"BLTSIZE 0 ascending from near the end", 0x09F0, 0, 0x1000, chip_size - 0x100, 0, 0, 0,
         false},
        {"BLTSIZE 0 descending from near the start", 0x09F0, 2, 0x1006, 0x100, 0, 0, 0, false},
        {"BLTSIZE 0 ascending, the whole span inside", 0x09F0, 0, 0x1000, 0x40000, 0, 0, 0, true},
    };
    for (const hostile_case& c : cases) {
        // Chip RAM is cleared apart from the source block, so a nonzero byte anywhere else can
        // only come from D.
        std::memset(chipmemory, 0, chip_size);
        for (uint32_t i = 0; i < 0x100; i++) chipmemory[0x1000 + i] = 0x11;
        custom_wput(R + 0x040, c.con0);
        custom_wput(R + 0x042, c.con1);
        custom_wput(R + 0x044, 0xFFFF);
        custom_wput(R + 0x046, 0xFFFF);
        // Used when A itself is refused: D then gets 0x2222 words and d_written still holds.
        custom_wput(R + 0x074, 0x2222);
        custom_wput(R + 0x064, uint32_t(c.amod) & 0xFFFF);
        custom_wput(R + 0x066, uint32_t(c.dmod) & 0xFFFF);
        custom_wput(R + 0x050, 0);
        custom_wput(R + 0x052, c.a);
        // D may lie above 64K, unlike A in these cases, so its pointer needs both halves.
        custom_wput(R + 0x054, c.d >> 16);
        custom_wput(R + 0x056, c.d & 0xFFFF);
        custom_wput(R + 0x058, c.size);
        // Two clocks are enough even for BLTSIZE 0, since 64 x 1024 is 65,536 words, one full
        // piece.
        events_advance(2);
        EXPECT_EQ(blit_busy, 0) << c.what;
        const int w = c.size & 63 ? c.size & 63 : 64, h = c.size >> 6 ? c.size >> 6 : 1024;
        // The span is worked out in the same way whether or not D was refused, since the pointer
        // moves in both cases. With size 0 and modulo 0 it is 131,072 bytes.
        const int64_t n = int64_t(2 * w + c.dmod) * h;
        EXPECT_EQ(bltdpt, uint32_t(c.con1 & 2 ? int64_t(c.d) - n : int64_t(c.d) + n)) << c.what;
        bool written = false;
        // The source block is left out of the scan because it is nonzero from the start.
        for (uint32_t i = 0; i < chip_size; i++)
            if (chipmemory[i] && (i < 0x1000 || i >= 0x1100)) written = true;
        EXPECT_EQ(written, c.d_written) << c.what;
    }
}

}  // namespace

namespace {

// Blits longer than one piece (65,536 words) are performed in pieces of whole rows: the
// shifters, the delayed D word, the fill and the pointers carry over from piece to piece,
// in both directions and on every road, with rows that overlap through negative modulos.
TEST_F(BlitterArea, LongBlitsInPiecesMatchTheReference) {
    // One road with the shifts, masks or fill that have to survive the change from one piece to
    // the next.
    struct piece_case {
        const char* what;
        uint16_t con0, con1, afwm, alwm;
        bool option_32;
        road rd;
    };
    const piece_case cases[] = {
        {"generated word path, shifts and masks", 0x3FCA, 0x5000, 0x0FFF, 0xFF00, false,
         road::word},
        {"generated fast path", 0x0FCA, 0x0000, 0xFFFF, 0xFFFF, true, road::fast},
        {"generic loop", 0x5F1B, 0x3000, 0xF0F0, 0x0F0F, false, road::generic},
        {"generic loop, inclusive fill", 0x09F0, 0x000C, 0xFFFF, 0xFFFF, false, road::generic},
    };
    std::mt19937 rng(0x9E);
    for (const piece_case& c : cases) {
        for (bool desc : {false, true}) {
            // Fresh contents for each run, so that the output of one direction is not the
            // background of the next.
            for (uint32_t i = 0; i < chip_size; i++) chipmemory[i] = uint8_t(rng());
            current_settings.blits_32bit = c.option_32;
            blit_state s;
            s.con0 = c.con0;
            s.con1 = uint16_t(c.con1 | (desc ? 2 : 0));
            s.afwm = c.afwm;
            s.alwm = c.alwm;
            s.adat = 0x1234;
            s.bdat = 0x5678;
            s.cdat = 0x9ABC;
            s.width = 1024;
            // At 1,024 words a row, 64 rows make 65,536 words, which leaves 6 rows for the second
            // piece.
            s.height = 70;  // 64 rows a piece: two pieces
            // A, B and C rows 4 bytes apart, D rows one after the other.
            const uint32_t src[3] = {0x2000, 0x5000, 0x8000};
            for (int ch = 0; ch < 3; ch++) {
                s.pt[ch] = src[ch];
                // Rows step on by 2048 - 2044 = 4 bytes, so 70 of them cover just 2,324 bytes and
                // the three sources stay apart in either direction.
                s.mod[ch] = -2 * s.width + 4;
            }
            // D covers 70 x 2,048 = 143,360 bytes. Starting at 0x10000 going up or 0x40000 going
            // down, it keeps clear of the sources and inside chip RAM.
            s.pt[3] = desc ? 0x40000 : 0x10000;
            s.mod[3] = 0;
            SCOPED_TRACE(std::string(c.what) + (desc ? ", descending" : ", ascending"));
            ASSERT_TRUE(check(s, c.rd, 0));
        }
    }
}

// Random traffic on every blitter register, DMACON and the clock, with line and area
// blits of every size, direction and fill: the blitter stays inside chip RAM, never
// leaves a blit pending without its event, and a stall never outlives blitter DMA.
TEST_F(BlitterArea, RandomRegisterTrafficStaysInsideChipRam) {
    // Blits now take emulated time, so register writes and DMACON changes can arrive while one is
    // still in progress.
    current_settings.immediate_blits = 0;
    std::mt19937 rng(0xB1);
    for (uint32_t i = 0; i < chip_size; i++) chipmemory[i] = uint8_t(rng());
    auto range = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 20000; i++) {
        const int what = range(0, 99);
        if (what < 80) {
            // Picks any register word from 0x040 to 0x074, including the size registers that start
            // a blit.
            const uint32_t offset = 0x040 + 2 * uint32_t(range(0, 26));
            uint32_t value = rng() & 0xFFFF;
            // Small sizes mostly, so that the test stays quick; now and then a big one.
            if (offset == 0x058 && range(0, 19)) value &= 0x0FFF;
            // In 19 of 20 writes the height or width is cut to six bits, at most 63.
            if (offset == 0x05C && range(0, 19)) value &= 0x003F;
            if (offset == 0x05E && range(0, 19)) value &= 0x003F;
            custom_wput(R + offset, value);
        } else if (what < 90) {
            // Bit 15 chooses set or clear at random, for the blitter priority (0x0400), master
            // (0x0200) and blitter (0x0040) bits. Blits are thus halted and resumed partway.
            custom_wput(R + 0x096, uint32_t(range(0, 1) << 15 | (rng() & 0x0640)));
        } else {
            events_advance(uint32_t(range(1, 3000)));
        }
        // A busy blitter without an active event would have nothing to finish it, so this is
        // checked after every step and not only at the end.
        ASSERT_TRUE(!blit_busy || event_table[ev_blitter].active) << "step " << i;
        // A stalled CPU needs a blit that is both unfinished and able to go on; with blitter DMA
        // off, the wait could not end.
        if (special_flags() & CSF_BLIT_STALL) {
            ASSERT_TRUE(blit_busy) << "step " << i;
            ASSERT_TRUE(blitter_dma_on()) << "step " << i;
        }
    }
    // However the blits were interrupted, no mask may be left behind in the table. Writes above
    // chip RAM are caught by TearDown.
    for (int i = 0; i < blit_max_width; i++) ASSERT_EQ(blit_mask_table[i], 0xFFFF);
}

}  // namespace
