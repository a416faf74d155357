// The blitter's registers and the life of a blit: the durations by channel set, the
// size encodings, completion by the event with the BLIT interrupt, forced completion by
// a register write, waiting while blitter DMA is off, the CPU stall under blitter
// priority, and the register write rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "chipset/blitter.h"
#include "chipset/chipset.h"
#include "chipset/custom.h"
#include "cpu/cpu_regs.h"
#include "core/events.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "tools/test_machine.h"

namespace {

constexpr uint32_t R = 0xDFF000;
constexpr uint32_t BLTCON0 = R + 0x040, BLTCON1 = R + 0x042, BLTAFWM = R + 0x044;
constexpr uint32_t BLTALWM = R + 0x046, BLTAPTH = R + 0x050, BLTAPTL = R + 0x052;
constexpr uint32_t BLTDPTH = R + 0x054, BLTDPTL = R + 0x056, BLTSIZE = R + 0x058;
constexpr uint32_t BLTCON0L = R + 0x05A, BLTSIZV = R + 0x05C, BLTSIZH = R + 0x05E;
constexpr uint32_t BLTAMOD = R + 0x064, BLTDMOD = R + 0x066, BLTBDAT = R + 0x072;
constexpr uint32_t BLTADAT = R + 0x074, DMACONR = R + 0x002, DMACON = R + 0x096;

class BlitterRegisters : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine_config config;
        config.chipset = true;
        config.map = test_map::reuse;
        config.clear_size = 0x20000;
        ASSERT_TRUE(test_machine_reset(config).ok);
        chipset_reset();
        chipset_registers.intreq = 0;
        unset_special(~0u);
        current_settings.immediate_blits = 0;
        current_settings.blits_32bit = 0;
        custom_wput(DMACON, 0x7FFF);
        // A plain state: channels off, no shifts, full masks, zero modulos.
        for (uint32_t reg : {BLTCON0, BLTCON1, BLTAMOD, BLTDMOD, BLTAPTH, BLTAPTL, BLTDPTH, BLTDPTL,
                             BLTADAT, BLTBDAT})
            custom_wput(reg, 0);
        custom_wput(BLTAFWM, 0xFFFF);
        custom_wput(BLTALWM, 0xFFFF);
    }
    void TearDown() override {
        chipset_reset();
        unset_special(~0u);
    }
    static uint32_t due_in() { return event_table[ev_blitter].due_time - cycle_counter; }
    static void advance(uint32_t n) { events_advance(n); }
};

// Colour clocks per word by the channels enabled in BLTCON0 (A adds nothing, B adds one,
// C and D together add one).
TEST_F(BlitterRegisters, DurationByChannelSet) {
    struct duration_case {
        const char* channels;
        uint16_t con0;
        uint32_t per_word;
    };
    const duration_case cases[] = {
        {"ABCD", 0x0F00, 4}, {"ABD", 0x0D00, 3}, {"ACD", 0x0B00, 3}, {"AD", 0x0900, 2},
        {"AC", 0x0A00, 2},   {"BD", 0x0500, 3},  {"C", 0x0200, 2},   {"none", 0x0000, 2},
        {"BCD", 0x0700, 4},  {"CD", 0x0300, 3},  {"B", 0x0400, 3},   {"A", 0x0800, 2},
    };
    for (const duration_case& c : cases) {
        custom_wput(BLTCON0, c.con0);
        custom_wput(BLTSIZE, (7 << 6) | 3);  // 7 rows of 3 words
        EXPECT_EQ(blit_busy, 1) << c.channels;
        EXPECT_TRUE(event_table[ev_blitter].active) << c.channels;
        EXPECT_EQ(due_in(), 21 * c.per_word) << c.channels;
        blitter_reset();
        events_reschedule();
    }
}

TEST_F(BlitterRegisters, SizeEncodingsAndOtherDurations) {
    struct size_case {
        const char* what;
        uint16_t con0, con1;
        bool immediate;
        uint32_t size_reg;  // BLTSIZE or BLTSIZH
        uint16_t sizv, value;
        int rows, words;
        uint32_t duration;
    };
    const size_case cases[] = {
        {"BLTSIZE 0 is 1024 rows of 64 words", 0x0900, 0, false, BLTSIZE, 0, 0, 1024, 64, 131072},
        {"BLTSIZE 0x0041", 0x0900, 0, false, BLTSIZE, 0, 0x0041, 1, 1, 2},
        {"BLTSIZH 0 after BLTSIZV 0", 0x0000, 0, false, BLTSIZH, 0, 0, 32768, 2048,
         2u * 32768u * 2048u},
        {"BLTSIZV 5, BLTSIZH 0x0803: the width's high bits dropped", 0x0F00, 0, false, BLTSIZH, 5,
         0x0803, 5, 3, 60},
        {"a line lasts 2 whatever its length", 0x0B00, 1, false, BLTSIZE, 0, (500 << 6) | 2, 500, 2,
         2},
        {"immediate blits last 1", 0x0F00, 0, true, BLTSIZE, 0, 0, 1024, 64, 1},
    };
    for (const size_case& c : cases) {
        current_settings.immediate_blits = c.immediate;
        custom_wput(BLTCON0, c.con0);
        custom_wput(BLTCON1, c.con1);
        custom_wput(BLTSIZV, c.sizv);
        custom_wput(c.size_reg, c.value);
        EXPECT_EQ(blit_info.vblitsize, c.rows) << c.what;
        EXPECT_EQ(blit_info.hblitsize, c.words) << c.what;
        EXPECT_EQ(due_in(), c.duration) << c.what;
        blitter_reset();
        events_reschedule();
    }
}

// The event performs the blit at its due time, raises BLIT and clears BBUSY; an area
// blit after a line blit gets its own duration.
TEST_F(BlitterRegisters, EventPerformsTheBlitAndRaisesBlit) {
    custom_wput(DMACON, SETCLR | DMA_MASTER | DMA_BLITTER);
    custom_wput(BLTCON1, 1);  // a line first
    custom_wput(BLTCON0, 0x0B4A);
    custom_wput(BLTSIZE, (4 << 6) | 2);
    advance(2);
    EXPECT_EQ(blit_busy, 0);
    custom_wput(BLTCON1, 0);
    chipset_registers.intreq = 0;
    custom_wput(BLTCON0, 0x01FF);  // D = all ones
    custom_wput(BLTDPTH, 0);
    custom_wput(BLTDPTL, 0x4000);
    custom_wput(BLTSIZE, (2 << 6) | 5);  // 10 words, D only: 20 clocks
    EXPECT_EQ(custom_wget(DMACONR) & DMA_BBUSY, DMA_BBUSY);
    advance(19);
    EXPECT_EQ(blit_busy, 1);
    EXPECT_EQ(get_word(0x4000), 0u) << "memory changes only when the blit is performed";
    advance(1);
    EXPECT_EQ(blit_busy, 0);
    EXPECT_EQ(chipset_registers.intreq & INT_BLIT, INT_BLIT);
    EXPECT_EQ(custom_wget(DMACONR) & (DMA_BBUSY | DMA_BZERO), 0u);
    EXPECT_EQ(get_word(0x4000), 0xFFFFu);
    EXPECT_EQ(get_word(0x4000 + 18), 0xFFFFu);
    EXPECT_EQ(get_word(0x4000 + 20), 0u);
    EXPECT_FALSE(event_table[ev_blitter].active);
}

// With blitter DMA off at the due time the blit waits in steps of 10 colour clocks and is
// performed at the first step after DMAEN and BLTEN are both on again.
TEST_F(BlitterRegisters, DmaOffWaitsInStepsOfTen) {
    custom_wput(DMACON, SETCLR | DMA_MASTER);  // BLTEN off
    custom_wput(BLTCON0, 0x0100);
    custom_wput(BLTSIZE, (1 << 6) | 4);  // due in 8
    advance(8 + 25);
    EXPECT_EQ(blit_busy, 1);
    custom_wput(DMACON, SETCLR | DMA_BLITTER);
    custom_wput(DMACON, DMA_MASTER);  // and DMAEN off again for one step
    advance(10);                      // the step at 8 + 30 passes with DMAEN off
    EXPECT_EQ(blit_busy, 1);
    custom_wput(DMACON, SETCLR | DMA_MASTER);
    advance(4);  // 8 + 39
    EXPECT_EQ(blit_busy, 1);
    advance(1);  // 8 + 40: the first step with both on
    EXPECT_EQ(blit_busy, 0);
    EXPECT_EQ(chipset_registers.intreq & INT_BLIT, INT_BLIT);
}

// A blitter register written while a blit is pending performs that blit at once with the
// old BLTCON1, warns the first time only and raises no BLIT interrupt. The warning is
// once per run, so the writes happen in a child, as at the start of a run, whose stderr
// must be the one warning.
TEST_F(BlitterRegisters, WriteDuringABlitCompletesItFirst) {
    EXPECT_EXIT(
        {
            blit_wait_warned = 0;
            custom_wput(DMACON, SETCLR | DMA_MASTER | DMA_BLITTER);
            custom_wput(BLTCON0, 0x01F0);  // D = BLTADAT
            custom_wput(BLTADAT, 0x1234);
            custom_wput(BLTDPTL, 0x5000);
            custom_wput(BLTCON1, 0x0000);
            custom_wput(BLTSIZE, (1 << 6) | 1);
            custom_wput(BLTCON1, 0x4002);  // DESC and BSH 4 would change the blit
            bool ok = get_word(0x5000) == 0x1234 && blit_busy == 0 &&
                      !(chipset_registers.intreq & INT_BLIT) &&
                      !(custom_wget(DMACONR) & DMA_BBUSY) && !event_table[ev_blitter].active &&
                      bltdpt == 0x5002;
            custom_wput(BLTCON1, 0x0000);
            custom_wput(BLTSIZE, (1 << 6) | 1);
            custom_wput(BLTDPTL, 0x5000);  // the second forced blit: no second warning
            ok = ok && blit_busy == 0;
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^warning: Program does not wait for blitter\n$");
}

// A write while a blit longer than the forced-completion budget is pending waits: the
// blit goes on in emulated time (with blitter DMA off too), the CPU is held meanwhile,
// and when the blit has ended the queued writes are made in order, without a BLIT
// interrupt; a queued size write starts the next blit.
TEST_F(BlitterRegisters, WriteDuringALongBlitWaitsForIt) {
    custom_wput(DMACON, SETCLR | DMA_MASTER | DMA_BLITTER);
    custom_wput(BLTCON0, 0x01FF);  // D = all ones
    custom_wput(BLTDPTH, 0);
    custom_wput(BLTDPTL, 0x4000);
    custom_wput(BLTSIZV, 70);
    custom_wput(BLTSIZH, 1024);  // 71,680 words, D only: 143,360 clocks
    advance(100);
    custom_wput(BLTCON0, 0x01F0);  // D = BLTADAT
    custom_wput(BLTADAT, 0x5A5A);
    custom_wput(BLTSIZE, (1 << 6) | 1);
    EXPECT_EQ(blit_busy, 1);
    EXPECT_TRUE(special_flags() & CSF_BLIT_HOLD);
    EXPECT_EQ(bltcon0, 0x01FF) << "the write waits";
    EXPECT_EQ(get_word(0x4000), 0u);
    custom_wput(DMACON, DMA_BLITTER);  // off: the blit goes on all the same
    advance(143360 - 100 - 1);
    EXPECT_TRUE(special_flags() & CSF_BLIT_HOLD);
    advance(1);  // the first piece
    EXPECT_EQ(get_word(0x4000), 0xFFFFu);
    EXPECT_TRUE(special_flags() & CSF_BLIT_HOLD);
    advance(1);  // the second and last
    EXPECT_FALSE(special_flags() & CSF_BLIT_HOLD);
    EXPECT_EQ(get_word(0x4000 + 2 * 71680 - 2), 0xFFFFu);
    EXPECT_EQ(bltcon0, 0x01F0);
    EXPECT_EQ(blit_info.bltadat, 0x5A5A);
    EXPECT_FALSE(chipset_registers.intreq & INT_BLIT) << "completed for a waiting write";
    EXPECT_EQ(blit_busy, 1) << "the queued BLTSIZE started the next blit";
    EXPECT_EQ(bltdpt, 0x4000u + 2 * 71680);
    custom_wput(DMACON, SETCLR | DMA_BLITTER);
    advance(2);
    EXPECT_EQ(blit_busy, 0);
    EXPECT_EQ(get_word(0x4000 + 2 * 71680), 0x5A5Au);
}

// The CPU stall under blitter priority: only while blitter DMA is on, ended by the blit,
// and by a DMACON write that turns blitter DMA off.
TEST_F(BlitterRegisters, PriorityStallsOnlyWhileBlitterDmaIsOn) {
    struct stall_case {
        const char* what;
        uint16_t dmacon;
        bool stalled;
    };
    const stall_case cases[] = {
        {"BLTPRI, DMAEN and BLTEN", DMA_BLITPRI | DMA_MASTER | DMA_BLITTER, true},
        {"BLTEN clear", DMA_BLITPRI | DMA_MASTER, false},
        {"DMAEN clear", DMA_BLITPRI | DMA_BLITTER, false},
        {"BLTPRI clear", DMA_MASTER | DMA_BLITTER, false},
    };
    for (const stall_case& c : cases) {
        custom_wput(DMACON, 0x7FFF);
        custom_wput(DMACON, SETCLR | c.dmacon);
        custom_wput(BLTCON0, 0x0100);
        custom_wput(BLTSIZE, (10 << 6) | 10);
        EXPECT_EQ(bool(special_flags() & CSF_BLIT_STALL), c.stalled) << c.what;
        advance(200);
        EXPECT_EQ(bool(special_flags() & CSF_BLIT_STALL), false) << c.what << ": after the blit";
        blitter_reset();
        unset_special(CSF_BLIT_STALL);
        events_reschedule();
    }
    for (uint16_t off : {DMA_MASTER, DMA_BLITTER}) {
        custom_wput(DMACON, SETCLR | DMA_BLITPRI | DMA_MASTER | DMA_BLITTER);
        custom_wput(BLTSIZE, (10 << 6) | 10);
        ASSERT_TRUE(special_flags() & CSF_BLIT_STALL);
        custom_wput(DMACON, off);
        EXPECT_FALSE(special_flags() & CSF_BLIT_STALL) << "DMACON clearing " << std::hex << off;
        EXPECT_EQ(blit_busy, 1);
        custom_wput(DMACON, SETCLR | off);
        advance(200);
        EXPECT_EQ(blit_busy, 0);
    }
}

TEST_F(BlitterRegisters, WriteRules) {
    custom_wput(BLTAPTH, 0xFFFF);
    custom_wput(BLTAPTL, 0x1235);
    EXPECT_EQ(bltapt, 0xFFFF1234u) << "high word unmasked, bit 0 of the low word cleared";
    custom_wput(BLTAMOD, 0xFFFF);
    EXPECT_EQ(blit_info.bltamod, -2);
    custom_wput(BLTAMOD, 0x7FFF);
    EXPECT_EQ(blit_info.bltamod, 0x7FFE);

    custom_wput(BLTCON0, 0x5BCA);
    EXPECT_EQ(blit_line_shift, 5);
    custom_wput(BLTCON0L, 0xAB12);
    EXPECT_EQ(bltcon0, 0x5B12) << "BLTCON0L: the minterm only";
    EXPECT_EQ(blit_line_shift, 5);

    custom_wput(BLTCON1, 0x4002);  // DESC, BSH 4
    custom_wput(BLTBDAT, 0x8421);
    EXPECT_EQ(blit_info.b_hold, 0x4210) << "descending: shifted left";
    custom_wput(BLTCON1, 0x8000);
    EXPECT_EQ(blit_info.b_hold, 0x4210) << "a later BSH does not change the hold";
    custom_wput(BLTBDAT, 0x8421);
    EXPECT_EQ(blit_info.b_hold, 0x0084) << "ascending: shifted right";
    EXPECT_EQ(blit_info.bltbdat, 0x8421);
}

// Reading a blitter register through the custom bank writes 0 to it: BLTSIZE read starts
// a 1024 by 64 blit. The side-effect-free read of the whole block starts nothing.
TEST_F(BlitterRegisters, ReadsAndPeeks) {
    custom_wput(BLTCON0, 0x0100);
    for (uint32_t offset = 0x040; offset <= 0x074; offset += 2) custom_peek(offset);
    EXPECT_EQ(blit_busy, 0);
    EXPECT_FALSE(event_table[ev_blitter].active);
    EXPECT_EQ(custom_peek(0x040), 0x0100u);
    custom_wget(BLTSIZE);
    EXPECT_EQ(blit_busy, 1);
    EXPECT_EQ(blit_info.vblitsize, 1024);
    EXPECT_EQ(blit_info.hblitsize, 64);
}

// BZERO: set at the start, cleared by the first non-zero D word, with or without D.
TEST_F(BlitterRegisters, ZeroFlag) {
    custom_wput(DMACON, SETCLR | DMA_MASTER | DMA_BLITTER);
    struct zero_case {
        uint16_t con0, adat;
        bool zero;
    };
    const zero_case cases[] = {
        {0x01F0, 0x0000, true},                            // D = BLTADAT
        {0x01F0, 0x0010, false}, {0x00F0, 0x0010, false},  // D off: the computed words count
        {0x00F0, 0x0000, true},  {0x0900, 0xFFFF, true},   // minterm 0
        {0x00FF, 0x0000, false},                           // no channel, minterm 0xFF
    };
    for (const zero_case& c : cases) {
        custom_wput(BLTCON0, c.con0);
        custom_wput(BLTADAT, c.adat);
        custom_wput(BLTAPTL, 0x6000);
        custom_wput(BLTDPTL, 0x7000);
        custom_wput(BLTSIZE, (3 << 6) | 3);
        advance(100);
        EXPECT_EQ(bool(custom_wget(DMACONR) & DMA_BZERO), c.zero)
            << std::hex << c.con0 << " " << c.adat;
    }
}

}  // namespace
