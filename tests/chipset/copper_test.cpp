// The copper: instruction timing against the beam, WAIT, SKIP, the danger bit, the jump
// strobes and the blitter wait, by stepping the colour clock; a program that waits for
// the copper's interrupt request; the side-effect-free register read for dumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "chipset/blitter.h"
#include "chipset/chipset.h"
#include "chipset/copper.h"
#include "chipset/custom.h"
#include "chipset/display.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "tools/harness.h"
#include "tools/test_machine.h"

namespace {

constexpr uint32_t list1 = 0x10000;  // COP1LC
constexpr uint32_t list2 = 0x20000;  // COP2LC
constexpr uint16_t unwritten = 0xFFFF;
constexpr uint16_t shadow_sentinel = 0xBEEF;

constexpr uint16_t COLOR(int n) { return uint16_t(0x180 + 2 * n); }
constexpr uint16_t end1 = 0xFFFF, end2 = 0xFFFE;  // the usual list end: WAIT 0xFFFF,0xFFFE

uint16_t shadow(uint32_t offset) {
    return chipset_registers.custom_write_shadow[(offset & 0x1FE) >> 1];
}

// A colour register changed by the copper, with the beam position at the write.
struct colour_write {
    int frame, line, column, colour;
    uint16_t value;
    bool operator==(const colour_write&) const = default;
};
std::ostream& operator<<(std::ostream& os, const colour_write& w) {
    return os << "{frame " << w.frame << std::hex << ", line 0x" << w.line << ", column 0x"
              << w.column << ", COLOR" << std::dec << w.colour << " = 0x" << std::hex << w.value
              << "}";
}

class Copper : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine_config config;
        config.chipset = true;
        config.map = test_map::reuse;
        config.clear_size = 0x30000;
        ASSERT_TRUE(test_machine_reset(config).ok);
        chipset_reset();
        blit_busy = 0;
        std::fill(std::begin(chipset_registers.custom_write_shadow),
                  std::end(chipset_registers.custom_write_shadow), 0);
        chipset_registers.custom_write_shadow[0x040 >> 1] = shadow_sentinel;
        chipset_registers.custom_write_shadow[0x03E >> 1] = shadow_sentinel;
    }
    // The copper's writes (the random lists' among them) leave no register state behind
    // for the tests that run after these in the same process.
    void TearDown() override {
        blit_busy = 0;
        vdiw_open = 0;
        display_window = {};
        chipset_registers = chipset_register_state{};
        adkcon_write(0x7FFF);
        chipset_reset();
        copper_update_cost_mode();
    }

    static void load(uint32_t address, const std::vector<uint16_t>& words) {
        for (uint16_t w : words) {
            chipmem_wput(address, w);
            address += 2;
        }
    }
    // Loads the lists, sets COP1LC/COP2LC and switches copper DMA on at the start of a line.
    static void start(const std::vector<uint16_t>& first, const std::vector<uint16_t>& second = {},
                      uint16_t copcon = 0) {
        load(list1, first);
        load(list2, second);
        custom_wput(0xDFF080, list1 >> 16);
        custom_wput(0xDFF082, list1 & 0xFFFF);
        custom_wput(0xDFF084, list2 >> 16);
        custom_wput(0xDFF086, list2 & 0xFFFF);
        custom_wput(0xDFF02E, copcon);
        custom_wput(0xDFF096, SETCLR | DMA_MASTER | DMA_COPPER);
    }
    // Steps the clock one cycle at a time and records every colour change, with a hook
    // called before each step.
    template <typename Hook> std::vector<colour_write> run(uint32_t cycles, Hook hook) {
        std::vector<colour_write> seen;
        uint16_t last[4];
        for (int i = 0; i < 4; i++) last[i] = chipset_registers.color[i];
        int frame = 0, line = beam_state.vpos;
        for (uint32_t c = 0; c < cycles; c++) {
            hook(c);
            events_advance(1);
            if (beam_state.vpos < line) frame++;
            line = beam_state.vpos;
            for (int i = 0; i < 4; i++) {
                if (chipset_registers.color[i] == last[i]) continue;
                last[i] = chipset_registers.color[i];
                seen.push_back({frame, line, int(current_hpos()), i, last[i]});
            }
        }
        return seen;
    }
    std::vector<colour_write> run(uint32_t cycles) {
        return run(cycles, [](uint32_t) {});
    }
    static constexpr uint32_t frame_cycles = cycles_per_line * lines_short_frame;
};

// Where the MOVE after a WAIT lands: the WAIT wakes at its column and the next
// instruction takes three bus slots (6 cycles) before it is written. A copper started at
// the top of the frame needs 8 cycles for its first instruction.
TEST_F(Copper, WaitPositions) {
    struct wait_case {
        const char* what;
        uint16_t w1, w2;
        int line, column;  // of the COLOR00 write; line -1: not written in the frame
    };
    const wait_case cases[] = {
        {"line 0x40, column 0x40", 0x4041, 0xFFFE, 0x40, 0x46},
        {"line 0x40, column 0", 0x4001, 0xFFFE, 0x40, 0x06},
        {"line 0x80, column 0xDE (past the line's last slot)", 0x80DF, 0xFFFE, 0x81, 0x04},
        {"a position already passed: two slots", 0x0001, 0xFFFE, 0, 0x0C},
        {"column bits masked off: line 0x40 from its start", 0x4041, 0xFF00, 0x40, 0x06},
        {"line bits 6-0 masked off: line 0x80 (bit 7 always compared)", 0x8001, 0x80FE, 0x80, 0x06},
        {"the list end: never", end1, end2, -1, 0},
        {"line 0xFF, column 0xE2: the last column", 0xFFE3, 0xFFFE, 0x100, 0x06},
        {"line 0xFF, column 0xE4: beyond the line", 0xFFE5, 0xFFFE, -1, 0},
    };
    for (const wait_case& c : cases) {
        SetUp();
        start({c.w1, c.w2, COLOR(0), 0x123, end1, end2});
        const std::vector<colour_write> seen = run(frame_cycles - 1);
        if (c.line < 0) {
            EXPECT_TRUE(seen.empty()) << c.what << ": " << seen.size() << " writes";
            EXPECT_EQ(copper_state, copper_stopped) << c.what;
            EXPECT_EQ(copper_enabled, 0) << c.what;
            EXPECT_FALSE(event_table[ev_copper].active) << c.what;
        } else {
            const std::vector<colour_write> expected = {{0, c.line, c.column, 0, 0x123}};
            EXPECT_EQ(seen, expected) << c.what;
        }
    }
}

// MOVEs follow each other every two slots; SKIP drops exactly the one instruction after
// it when its position has been passed; the register offset, not the whole first word,
// decides whether a MOVE is allowed.
TEST_F(Copper, MoveSkipAndTheDangerBit) {
    struct list_case {
        const char* what;
        uint16_t copcon;
        std::vector<uint16_t> list;
        std::vector<colour_write> writes;  // in the first frame
        bool stopped;                      // the copper stopped before the list end
        uint16_t bltcon0_shadow;           // the write shadow of offset 0x040 after the run
    };
    const list_case cases[] = {
        {"MOVEs every 4 cycles",
         0,
         {COLOR(0), 0x111, COLOR(1), 0x222, COLOR(2), 0x333, end1, end2},
         {{0, 0, 0x08, 0, 0x111}, {0, 0, 0x0C, 1, 0x222}, {0, 0, 0x10, 2, 0x333}},
         false,
         shadow_sentinel},
        {"address bits above the offset are ignored (0x0380 is COLOR00)",
         0,
         {0x0380, 0x111, end1, end2},
         {{0, 0, 0x08, 0, 0x111}},
         false,
         shadow_sentinel},
        {"SKIP on a passed position drops one instruction",
         0,
         {0x1001, 0xFFFE, 0x0801, 0xFFFF, COLOR(0), 0x111, COLOR(1), 0x222, end1, end2},
         {{0, 0x10, 0x0E, 1, 0x222}},
         false,
         shadow_sentinel},
        {"SKIP on a position still ahead drops nothing",
         0,
         {0x1001, 0xFFFE, 0x2001, 0xFFFF, COLOR(0), 0x111, COLOR(1), 0x222, end1, end2},
         {{0, 0x10, 0x0A, 0, 0x111}, {0, 0x10, 0x0E, 1, 0x222}},
         false,
         shadow_sentinel},
        {"MOVE to 0x040 without CDANG stops the copper unwritten",
         0,
         {COLOR(0), 0x111, 0x0040, 0x0A5A, COLOR(1), 0x222, end1, end2},
         {{0, 0, 0x08, 0, 0x111}},
         true,
         shadow_sentinel},
        {"MOVE to 0x040 with CDANG writes BLTCON0 and goes on",
         COPCON_CDANG,
         {COLOR(0), 0x111, 0x0040, 0x0A5A, COLOR(1), 0x222, end1, end2},
         {{0, 0, 0x08, 0, 0x111}, {0, 0, 0x10, 1, 0x222}},
         false,
         0x0A5A},
        {"MOVE to 0x03E stops the copper even with CDANG",
         COPCON_CDANG,
         {0x003E, 0x0001, COLOR(1), 0x222, end1, end2},
         {},
         true,
         shadow_sentinel},
        {"MOVE to 0x03E stops the copper without CDANG",
         0,
         {0x003E, 0x0001, COLOR(1), 0x222, end1, end2},
         {},
         true,
         shadow_sentinel},
        {"MOVE to 0x0240 (BLTCON0 mirrored) stops the copper without CDANG",
         0,
         {0x0240, 0x0A5A, COLOR(1), 0x222, end1, end2},
         {},
         true,
         shadow_sentinel},
        {"MOVE to 0x0240 with CDANG writes BLTCON0",
         COPCON_CDANG,
         {0x0240, 0x0A5A, COLOR(1), 0x222, end1, end2},
         {{0, 0, 0x0C, 1, 0x222}},
         false,
         0x0A5A},
    };
    for (const list_case& c : cases) {
        SetUp();
        start(c.list, {}, c.copcon);
        // Up to line 0x80: every list has reached its end WAIT or stopped by then.
        const std::vector<colour_write> seen = run(cycles_per_line * 0x80);
        EXPECT_EQ(seen, c.writes) << c.what;
        EXPECT_EQ(copper_state == copper_stopped, c.stopped) << c.what;
        EXPECT_EQ(shadow(0x040), c.bltcon0_shadow) << c.what;
        EXPECT_EQ(shadow(0x03E), shadow_sentinel) << c.what;
    }
}

// A stopped copper, and one that jumped to COP2LC, start again at COP1LC at the frame end.
TEST_F(Copper, JumpsAndTheFrameRestart) {
    struct jump_case {
        const char* what;
        std::vector<uint16_t> first, second;
        std::vector<colour_write> writes;  // over two frames and a bit
    };
    const jump_case cases[] = {
        {"COPJMP2 runs COP2LC until the next frame",
         {COLOR(0), 0x111, 0x008A, 0, COLOR(1), 0x999, end1, end2},
         {0x8001, 0xFFFE, COLOR(0), 0x222, end1, end2},
         {{0, 0, 0x08, 0, 0x111},
          {0, 0x80, 0x06, 0, 0x222},
          {1, 0, 0x08, 0, 0x111},
          {1, 0x80, 0x06, 0, 0x222}}},
        {"COPJMP1 loops a list within the frame",
         {0x4001, 0xFFFE, COLOR(0), 0x111, 0x4081, 0xFFFE, COLOR(0), 0x222, 0x0088, 0, end1, end2},
         {},
         {{0, 0x40, 0x06, 0, 0x111},
          {0, 0x40, 0x86, 0, 0x222},
          {0, 0x40, 0x92, 0, 0x111},
          {0, 0x40, 0x9A, 0, 0x222}}},
    };
    for (const jump_case& c : cases) {
        SetUp();
        start(c.first, c.second);
        std::vector<colour_write> seen = run(frame_cycles * 2 + cycles_per_line * 0x81);
        if (seen.size() > 4) seen.resize(4);
        EXPECT_EQ(seen, c.writes) << c.what;
    }
}

// A copper stopped by a protected MOVE stays stopped until the frame end restarts it.
TEST_F(Copper, StoppedUntilTheFrameEnd) {
    start({COLOR(0), 0x111, 0x0030, 0, COLOR(1), 0x999, end1, end2});
    run(frame_cycles / 2);
    EXPECT_EQ(copper_state, copper_stopped);
    EXPECT_EQ(chipset_registers.color[0], 0x111);
    EXPECT_EQ(chipset_registers.color[1], unwritten);
    chipset_registers.color[0] = 0;
    const std::vector<colour_write> seen = run(frame_cycles);
    const std::vector<colour_write> expected = {{1, 0, 0x08, 0, 0x111}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(chipset_registers.color[1], unwritten);
}

// The blitter wait (WAIT 0x0001,0x0000) sleeps until the blit ends and resumes one cycle
// after it; a WAIT with BFD clear polls the blitter once its position is reached.
TEST_F(Copper, BlitterWaits) {
    struct blit_case {
        const char* what;
        uint16_t w1, w2;
        int busy_until;  // cycle of the blit's end, counted from the start; -1: no blit
        bool done_call;  // the blitter calls copper_blitter_done at its end
        int column;      // of the COLOR00 write on line 0
    };
    const blit_case cases[] = {
        {"blitter wait, no blit: at once", 0x0001, 0x0000, -1, true, 0x0C},
        {"blitter wait until the blit ends at 100", 0x0001, 0x0000, 100, true, 101 + 6},
        {"BFD clear: polls, and sees the blit ended at 100 on the next cycle", 0x0041, 0x7FFE, 100,
         false, 101 + 6},
        {"BFD set: the blit is not waited for", 0x0041, 0xFFFE, 100, false, 0x46},
        {"BFD clear, no blit: the position alone", 0x0041, 0x7FFE, -1, false, 0x46},
    };
    for (const blit_case& c : cases) {
        SetUp();
        blit_busy = c.busy_until >= 0;
        start({c.w1, c.w2, COLOR(0), 0x123, end1, end2});
        const std::vector<colour_write> seen = run(cycles_per_line, [&](uint32_t cycle) {
            if (int(cycle) == c.busy_until) {
                blit_busy = 0;
                if (c.done_call) copper_blitter_done();
            }
        });
        const std::vector<colour_write> expected = {{0, 0, c.column, 0, 0x123}};
        EXPECT_EQ(seen, expected) << c.what;
    }
}

// Inside the data-fetch window of a line with more than four lores-equivalent planes the
// bitplanes take bus slots from the copper: six lores planes leave it every other slot, five
// lores planes three slots out of four; four hires planes, or the window closed, cost it
// nothing. (The window edges are set by hand here, as the display decisions would.)
TEST_F(Copper, BitplaneFetchSlowsTheCopper) {
    struct cost_case {
        const char* what;
        uint16_t bplcon0;
        int vdiw;
        std::vector<int> columns;  // of six MOVEs after a WAIT for column 0x20
    };
    const cost_case cases[] = {
        {"six lores planes", 0x6000, 1, {0x2C, 0x34, 0x3C, 0x44, 0x4C, 0x54}},
        {"five lores planes", 0x5000, 1, {0x28, 0x2E, 0x34, 0x38, 0x3E, 0x44}},
        {"four hires planes", 0xC000, 1, {0x26, 0x2A, 0x2E, 0x32, 0x36, 0x3A}},
        {"four lores planes", 0x4000, 1, {0x26, 0x2A, 0x2E, 0x32, 0x36, 0x3A}},
        {"six lores planes, outside the vertical window",
         0x6000,
         0,
         {0x26, 0x2A, 0x2E, 0x32, 0x36, 0x3A}},
    };
    for (const cost_case& c : cases) {
        SetUp();
        display_window.fetch_start = 0x20;
        display_window.fetch_length = 0x40;
        vdiw_open = c.vdiw;
        chipset_registers.bplcon0 = c.bplcon0;
        custom_wput(0xDFF096, SETCLR | DMA_MASTER | DMA_BITPLANE);
        std::vector<uint16_t> list = {0x1021, 0xFFFE};
        for (int i = 0; i < 6; i++) {
            list.push_back(COLOR(i % 4));
            list.push_back(uint16_t(0x100 + i));
        }
        list.insert(list.end(), {end1, end2});
        start(list);
        std::vector<int> columns;
        for (const colour_write& w : run(cycles_per_line * 0x11)) columns.push_back(w.column);
        EXPECT_EQ(columns, c.columns) << c.what;
        vdiw_open = 0;
        display_window = {};
        chipset_registers.bplcon0 = 0;
        copper_update_cost_mode();
    }
}

// Copper DMA switched off parks the copper; switched on again it goes on where it was.
TEST_F(Copper, DmaOffParksTheCopper) {
    start({COLOR(0), 0x111, 0x1001, 0xFFFE, COLOR(1), 0x222, end1, end2});
    run(cycles_per_line * 4);
    custom_wput(0xDFF096, DMA_COPPER);
    std::vector<colour_write> seen = run(cycles_per_line * 0x20);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(copper_state, copper_fetch_request);
    EXPECT_FALSE(event_table[ev_copper].active);
    EXPECT_EQ(copper_enabled, 1);
    chipset_registers.color[0] = 0;
    custom_wput(0xDFF096, SETCLR | DMA_COPPER);  // COPEN 0 -> 1: restarts at COP1LC
    seen = run(cycles_per_line * 2);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].colour, 0);
    EXPECT_EQ(seen[0].value, 0x111);
    // DMAEN off and on with COPEN kept: the copper resumes, not restarts.
    SetUp();
    start({0x2001, 0xFFFE, COLOR(1), 0x222, end1, end2});
    run(cycles_per_line * 0x10);
    custom_wput(0xDFF096, DMA_MASTER);
    seen = run(cycles_per_line * 0x20);
    EXPECT_TRUE(seen.empty()) << "the WAIT wakes without DMA and parks";
    custom_wput(0xDFF096, SETCLR | DMA_MASTER);
    seen = run(cycles_per_line);
    const std::vector<colour_write> expected = {{0, 0x30, 0x05, 1, 0x222}};
    EXPECT_EQ(seen, expected);
}

// Lists of random words (MOVEs among them reach the list pointers, the strobes and DMACON),
// with and without CDANG, and list pointers at the end of the address space: the copper
// reads chip RAM only (the sanitizer build checks), never hangs, and the clock goes on.
TEST_F(Copper, RandomListsKeepTheClockGoing) {
    std::mt19937 random(1234);
    const uint32_t pointers[] = {list1, 0xFFFFFFFE, chip_mask - 1, 0x00FFFFFC};
    for (int round = 0; round < 16; round++) {
        SetUp();
        // Mostly MOVEs past the protected registers, so that a list runs for a while.
        std::vector<uint16_t> words;
        for (int i = 0; i < 1024; i++) {
            const uint32_t kind = random() % 8, a = random(), b = random();
            if (kind < 5)
                words.insert(words.end(), {uint16_t((0x40 + a % 0x1C0) & ~1u), uint16_t(b)});
            else if (kind < 7) words.insert(words.end(), {uint16_t(a | 1), uint16_t(b & ~1u)});
            else words.insert(words.end(), {uint16_t(a | 1), uint16_t(b | 1)});
        }
        load(list1, words);
        const uint32_t pointer = pointers[round % 4];
        custom_wput(0xDFF080, pointer >> 16);
        custom_wput(0xDFF082, pointer & 0xFFFF);
        custom_wput(0xDFF02E, (round & 4) ? COPCON_CDANG : 0);
        custom_wput(0xDFF096, SETCLR | DMA_MASTER | DMA_COPPER);
        const uint32_t cycles = 8 * frame_cycles;
        const uint32_t begin = cycle_counter;
        for (uint32_t c = 0; c < cycles; c += 4) events_advance(4);
        EXPECT_EQ(cycle_counter - begin, cycles) << "round " << round;
        custom_wput(0xDFF096, 0x7FFF);
    }
}

// The copper's register writes reach the CPU: a program waits for the COPER request the
// copper raises at line 0x40 and sees the beam just past the copper's write there.
TEST_F(Copper, ProgramSeesCoperRaisedAtTheWaitPosition) {
    harness_config config;
    config.max_instructions = 100'000;
    std::string error;
    ASSERT_TRUE(harness_setup(
        config, (std::string(JOV_BINARY_DIR) + "/fixtures/copper_wait.bin").c_str(), error))
        << error;
    const harness_outcome out = harness_run();
    ASSERT_EQ(int(out.end), int(harness_end::stopped)) << out.message;
    const uint32_t beam = m68k_dreg(1) & 0xFFFF;
    EXPECT_EQ(beam >> 8, 0x40u);
    EXPECT_GE(beam & 0xFF, 0x46u);
    EXPECT_LT(beam & 0xFF, 0x46u + 0x20u) << "seen within a few instructions";
    EXPECT_EQ(m68k_dreg(2) & (INT_COPER | INT_SOFT), INT_COPER)
        << "the copper stopped at the MOVE to 0x0240";
    EXPECT_EQ(copper_state, copper_stopped);
    EXPECT_NE(custom_peek(0x040), 0x1234u);
}

// custom_peek shows registers as the CPU would read them, but changes nothing: a
// write-only register gives its last written value instead of being written with 0.
TEST_F(Copper, PeekReadsWithoutSideEffects) {
    custom_wput(0xDFF180, 0x0ABC);  // COLOR00
    custom_wput(0xDFF040, 0x09F0);  // BLTCON0
    custom_wput(0xDFF09A, SETCLR | INT_INTEN | INT_VERTB);
    struct peek_case {
        uint32_t offset;
        uint16_t expected;
    };
    const peek_case cases[] = {
        {0x180, 0x0ABC},                           // write-only: the shadow
        {0x380, 0x0ABC},                           // the offset's mirror
        {0x040, 0x09F0},                           // BLTCON0
        {0x058, 0x0000},                           // BLTSIZE, never written
        {0x01C, INT_INTEN | INT_VERTB},            // INTENAR: the read value
        {0x002, dmaconr_value()},                  // DMACONR
        {0x004, uint16_t(custom_wget(0xDFF004))},  // VPOSR
    };
    for (const peek_case& c : cases)
        EXPECT_EQ(custom_peek(c.offset), c.expected) << std::hex << c.offset;
    EXPECT_EQ(chipset_registers.color[0], 0x0ABC) << "a peek at COLOR00 changed it";
    EXPECT_EQ(shadow(0x058), 0u);
    // Every offset: a peek writes nothing, and agrees with the CPU's read wherever that
    // has no effect of its own.
    uint16_t before[256];
    std::copy(std::begin(chipset_registers.custom_write_shadow),
              std::end(chipset_registers.custom_write_shadow), before);
    const uint32_t cycles = cycle_counter;
    for (uint32_t offset = 0; offset < 0x200; offset += 2) custom_peek(offset);
    EXPECT_TRUE(std::equal(std::begin(before), std::end(before),
                           std::begin(chipset_registers.custom_write_shadow)));
    EXPECT_EQ(cycle_counter, cycles);
    // The CPU's read of a write-only register still writes 0 to it.
    EXPECT_EQ(custom_wget(0xDFF180), 0xFFFFu);
    EXPECT_EQ(chipset_registers.color[0], 0u);
    EXPECT_EQ(custom_peek(0x180), 0u);
}

}  // namespace
