// The colour clock and the event slots, the line and frame handlers.
#include <gtest/gtest.h>

#include <vector>

#include "chipset/chipset.h"
#include "chipset/custom.h"
#include "cpu/cpu_regs.h"
#include "core/settings.h"

namespace {

// Filled by record and emptied by clear_slots; ran[i] and at[i] belong to the same run, so the two
// vectors have to grow together.
std::vector<int> ran;      // slot numbers in the order their handlers ran
std::vector<uint32_t> at;  // cycle_counter at each run

// Also drops the due time cached in next_event_time, which would otherwise still point at a slot
// that has just been wiped.
void clear_slots() {
    for (event_slot& s : event_table) s = event_slot{};
    ran.clear();
    at.clear();
    events_reschedule();
}

// Handlers take no arguments, so the slot number is a template parameter. Clearing active makes
// the slot fire once; left active, it would keep its old due time.
template <int N> void record() {
    ran.push_back(N);
    at.push_back(cycle_counter);
    event_table[N].active = 0;
}

class Events : public ::testing::Test {
protected:
    void SetUp() override {
        set_default_settings();
        changed_settings = current_settings;
        // Set before clear_slots, because events_reschedule measures from cycle_counter. Tests
        // that use literal due times such as 1002 rely on this start at 1000.
        cycle_counter = 1000;
        clear_slots();
    }
};

TEST_F(Events, RescheduleFindsTheNearestActiveSlotAcrossTheWrap) {
    events_reschedule();
    // With 32-bit wraparound, cycle_counter - 1 is 0xFFFFFFFF cycles ahead, the greatest distance
    // possible, so an idle table puts the next event as far off as it can be.
    EXPECT_EQ(next_event_time, cycle_counter - 1) << "no active slot";
    cycle_counter = 0xFFFFFFF0u;
    event_table[3] = {1, 0x10, 0, record<3>};         // after the wrap: 0x20 ahead
    event_table[7] = {1, 0xFFFFFFF8u, 0, record<7>};  // 8 ahead
    // Nearness is the unsigned distance from the clock, not the smaller number: 0xFFFFFFF8 is 8
    // cycles ahead and 0x10 is 0x20 ahead, so slot 7 wins although its due time is numerically
    // larger.
    events_reschedule();
    EXPECT_EQ(next_event_time, 0xFFFFFFF8u);
    event_table[7].active = 0;
    events_reschedule();
    EXPECT_EQ(next_event_time, 0x10u);
}

TEST_F(Events, DueWithinTheStepIsChargedCycleByCycle) {
    event_table[2].handler = record<2>;
    // The due time is an absolute cycle. No events_reschedule follows, so the test also relies on
    // event_arm to activate the slot and bring next_event_time forward.
    event_arm(2, cycle_counter + 4);
    events_advance(4);
    ASSERT_EQ(ran, std::vector<int>{2});
    EXPECT_EQ(at[0], 1004u);
    EXPECT_EQ(cycle_counter, 1004u);
}

TEST_F(Events, DueBeyondTheStepIsChargedAtOnce) {
    event_table[2].handler = record<2>;
    // Due at 1005, one cycle past the first step's end at 1004. The second step covers 1005 to
    // 1008, and the handler must see 1005, not the end of the step.
    event_arm(2, cycle_counter + 5);
    events_advance(4);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(cycle_counter, 1004u);
    events_advance(4);
    ASSERT_EQ(ran, std::vector<int>{2});
    EXPECT_EQ(at[0], 1005u);
    EXPECT_EQ(cycle_counter, 1008u);
}

TEST_F(Events, SlotsDueInOneCycleRunInSlotOrder) {
    // Filled in the order 9, 1, 4 so that running in order of arming could not pass for running in
    // slot order.
    event_table[9] = {1, 1002, 0, record<9>};
    event_table[1] = {1, 1002, 0, record<1>};
    event_table[4] = {1, 1002, 0, record<4>};
    events_reschedule();
    events_advance(4);
    EXPECT_EQ(ran, (std::vector<int>{1, 4, 9}));
    for (uint32_t c : at) EXPECT_EQ(c, 1002u);
}

// Handler for slot 5 that makes slot 8 due in the cycle being served. A sweep in ascending slot
// order has yet to reach 8, so one pass is enough.
void arm_8_now() {
    record<5>();
    event_table[8] = {1, cycle_counter, cycle_counter, record<8>};
    events_reschedule();
}
// The counterpart of arm_8_now: slot 1 lies below 5, so an ascending sweep has already gone past
// it and has to look again before the clock moves on.
void arm_1_now() {
    record<5>();
    event_table[1] = {1, cycle_counter, cycle_counter, record<1>};
    events_reschedule();
}

TEST_F(Events, HandlerArmingALaterSlotForNowRunsItInTheSameSweep) {
    event_table[5] = {1, 1001, 0, arm_8_now};
    events_reschedule();
    events_advance(4);
    EXPECT_EQ(ran, (std::vector<int>{5, 8}));
    EXPECT_EQ(at[1], 1001u);
}

TEST_F(Events, HandlerArmingAnEarlierSlotForNowStillRunsIt) {
    event_table[5] = {1, 1001, 0, arm_1_now};
    events_reschedule();
    events_advance(4);
    EXPECT_EQ(ran, (std::vector<int>{5, 1}));
    EXPECT_EQ(at[1], 1001u) << "served at the cycle it was armed for";
    // A next_event_time still equal to the clock would mean that the served cycle was left
    // pending.
    EXPECT_NE(next_event_time, cycle_counter);
}

// A due time equal to the clock is at distance 0. If the clock moved before serving it, the
// distance would wrap to nearly 2^32 cycles and the slot would seem far away, so the handler has
// to run at 1000, before the first cycle is charged.
TEST_F(Events, SlotArmedForTheCurrentCycleOutsideASweepStillRuns) {
    event_table[3] = {1, cycle_counter, cycle_counter, record<3>};
    events_reschedule();
    ASSERT_EQ(next_event_time, cycle_counter);
    events_advance(4);
    ASSERT_EQ(ran, std::vector<int>{3});
    EXPECT_EQ(at[0], 1000u);
    // Other slots keep running afterwards: the clock did not step past a due time.
    event_table[2].handler = record<2>;
    event_arm(2, cycle_counter + 10);
    events_advance(20);
    EXPECT_EQ(ran, (std::vector<int>{3, 2}));
}

int rearm_calls;
// Unlike record, leaves the slot active and does not touch ran, so each new look at the table in
// this cycle finds slot 4 due again.
void rearm_forever() {
    rearm_calls++;
    event_table[4].due_time = cycle_counter;  // keeps asking for the same cycle
}

// Repeats within one cycle are allowed but limited. The clock must still cover all 20 cycles, from
// 1000 to 1020, and serve slot 6 at 1010 on the way.
TEST_F(Events, HandlerThatKeepsRearmingForNowCannotHangTheClock) {
    rearm_calls = 0;
    event_table[4] = {1, 1002, 0, rearm_forever};
    event_table[6] = {1, 1010, 0, record<6>};
    events_reschedule();
    events_advance(20);
    EXPECT_EQ(cycle_counter, 1020u);
    EXPECT_GT(rearm_calls, 1);
    EXPECT_LT(rearm_calls, 1000) << "bounded";
    EXPECT_EQ(ran, std::vector<int>{6}) << "later slots are not starved";
}

// ---- Line and frame ends -----------------------------------------------------------

class Frames : public ::testing::Test {
protected:
    void SetUp() override {
        set_default_settings();
        current_settings.framerate = 1;
        changed_settings = current_settings;
        quit_request = 0;
        chipset_reset();
        // Cleared after the reset because chipset_reset keeps pending requests; an old INT_VERTB
        // would look like a frame end that has not happened yet.
        chipset_registers.intreq = 0;
        chipset_registers.bplcon0 = 0;
    }
    void TearDown() override { quit_request = 0; }
    // Runs the clock one cycle at a time for n cycles, as the CPU loop would.
    static void run_cycles(uint32_t n) {
        for (uint32_t i = 0; i < n; i++) events_advance(1);
    }
    // Runs until the next frame end; returns the number of lines the frame had.
    static int run_frame() {
        // Counts whole-line steps until the frame end raises INT_VERTB, which is cleared first so
        // that an earlier frame's request does not end the loop at once. The longest frame here
        // has 313 lines; the limit of 400 ends the loop with a result of 401 if no frame end
        // comes.
        int lines = 0;
        chipset_registers.intreq &= ~INT_VERTB;
        while (!(chipset_registers.intreq & INT_VERTB)) {
            events_advance(cycles_per_line);
            lines++;
            if (lines > 400) break;
        }
        return lines;
    }
    // Runs one frame from cleared line states; true when any of its lines was recorded
    // for drawing.
    static bool run_frame_recorded() {
        // State 1 serves as the untouched mark: the recorded lines in the layout test below leave
        // values from 2 to 6, so a row that differs from 1 after the frame shows that a line was
        // recorded.
        for (int8_t& row : line_state) row = 1;
        run_frame();
        for (int8_t row : line_state)
            if (row != 1) return true;
        return false;
    }
};

// Positions in a line run from 0 to 226. The 227th cycle ends the line, returning hpos to 0 and
// moving vpos on, and the handler arms itself 227 cycles after the new line's start.
TEST_F(Frames, LineEndRunsEvery227Cycles) {
    EXPECT_EQ(beam_state.vpos, 0);
    run_cycles(226);
    EXPECT_EQ(beam_state.vpos, 0);
    EXPECT_EQ(current_hpos(), 226u);
    run_cycles(1);
    EXPECT_EQ(beam_state.vpos, 1);
    EXPECT_EQ(current_hpos(), 0u);
    run_cycles(227 * 10);
    EXPECT_EQ(beam_state.vpos, 11);
    EXPECT_EQ(event_table[ev_line_end].due_time, event_table[ev_line_end].start_time + 227);
}

TEST_F(Frames, AFrameHas312LinesAndTheLastLineIsFlagged) {
    run_cycles(227 * 310);
    EXPECT_EQ(beam_state.vpos, 310);
    EXPECT_EQ(beam_state.last_line_flag, 0);
    run_cycles(227);
    EXPECT_EQ(beam_state.vpos, 311);
    EXPECT_EQ(beam_state.last_line_flag, 1);
    EXPECT_FALSE(chipset_registers.intreq & INT_VERTB);
    run_cycles(227);
    EXPECT_EQ(beam_state.vpos, 0);
    EXPECT_TRUE(chipset_registers.intreq & INT_VERTB);
    EXPECT_TRUE(special_flags() & CSF_CHECK_INT);
    EXPECT_EQ(run_frame(), 312);
    EXPECT_EQ(run_frame(), 312);
}

// LOF sets the frame length: 312 lines when clear, 313 when set. With LACE on, each frame end
// flips it for the next frame.
TEST_F(Frames, InterlacedFramesAlternate313And312Lines) {
    custom_wput(0xDFF100, BPLCON0_LACE);
    const int first = run_frame();
    const int second = run_frame();
    const int third = run_frame();
    EXPECT_EQ(first, 312);  // started short; LOF flips at its end
    EXPECT_EQ(second, 313);
    EXPECT_EQ(third, 312);
}

TEST_F(Frames, VposwLongFrameBitGivesA313LineFrame) {
    custom_wput(0xDFF02A, 0x8000);
    EXPECT_EQ(lof_written_flag, 1);
    EXPECT_EQ(run_frame(), 313);
    EXPECT_EQ(lof_written_flag, 0) << "cleared at every frame end";
    EXPECT_EQ(run_frame(), 313) << "LOF stays without LACE";
}

// The counter runs modulo the frame rate, and a frame is drawn when the counter was 0 at its
// start. At rate 3 it reads 1, 2, 0 after the first three frames, so frames 0 and 3 are drawn.
TEST_F(Frames, FrameRateDecidesWhichFramesAreDrawn) {
    struct Case {
        int rate;
        std::vector<int> counters;
        std::vector<bool> recorded;
    };
    const Case cases[] = {
        {1, {0, 0, 0, 0, 0, 0}, {true, true, true, true, true, true}},
        {3, {1, 2, 0, 1, 2, 0}, {true, false, false, true, false, false}},
        {2, {1, 0, 1, 0, 1, 0}, {true, false, true, false, true, false}},
    };
    for (const Case& c : cases) {
        current_settings.framerate = c.rate;
        changed_settings.framerate = c.rate;
        chipset_reset();
        std::vector<int> seen;
        std::vector<bool> recorded;
        for (size_t i = 0; i < c.counters.size(); i++) {
            // Recorded before the counter is read: seen[i] is the value after frame i and so
            // decides frame i + 1.
            recorded.push_back(run_frame_recorded());
            seen.push_back(frame_skip_counter);
        }
        EXPECT_EQ(seen, c.counters) << "frame rate " << c.rate;
        EXPECT_EQ(recorded, c.recorded) << "frame rate " << c.rate;
    }
}

TEST_F(Frames, DrawingResumesAfterTheInhibitIsLifted) {
    host_input_state.frame_inhibit = 1;
    // This frame was chosen for drawing before the inhibit was set, so its result is not checked.
    // The inhibit takes effect at its end, when the next frame is decided.
    run_frame();
    EXPECT_FALSE(run_frame_recorded()) << "no frame drawn while inhibited";
    EXPECT_EQ(frame_skip_counter, 1);
    host_input_state.frame_inhibit = 0;
    EXPECT_FALSE(run_frame_recorded()) << "the frame that began inhibited stays undrawn";
    EXPECT_EQ(frame_skip_counter, 0) << "frame rate 1: the next frame is drawn";
    EXPECT_TRUE(run_frame_recorded());
    EXPECT_EQ(frame_skip_counter, 0);
}

TEST_F(Frames, LineStatesAreMarkedByTheLineLayout) {
    struct Case {
        const char* name;
        int doubled;
        bool lace;
        uint16_t lof;
        std::vector<int> rows;
    };
    // Rows 0..4 after line 1 was recorded.
    const Case cases[] = {
        {"plain", 0, false, 0, {1, 2, 1, 1, 1}},
        {"doubled", 1, false, 0, {1, 1, 3, 4, 1}},
        {"doubled interlace, long field", 1, true, 0x8000, {1, 1, 2, 6, 1}},
        {"doubled interlace, short field", 1, true, 0, {1, 1, 5, 2, 1}},
    };
    for (const Case& c : cases) {
        current_settings.gfx_linedbl = c.doubled;
        chipset_reset();
        chipset_registers.bplcon0 = c.lace ? BPLCON0_LACE : 0;
        beam_state.LOF = c.lof;
        run_cycles(cycles_per_line);  // line 0 ends: line 1's layout is chosen
        for (int8_t& row : line_state) row = 1;
        run_cycles(cycles_per_line);  // line 1 ends and is recorded
        std::vector<int> rows(line_state, line_state + 5);
        EXPECT_EQ(rows, c.rows) << c.name;
    }
}

TEST_F(Frames, LineLayoutPlacesEachLineOnItsHostRow) {
    struct Case {
        const char* name;
        int doubled;
        bool lace;
        uint16_t lof;
        int mode;
        int row;
    };
    // Line 2 after two line ends.
    const Case cases[] = {
        {"plain", 0, false, 0, interlace_plain, 2},
        {"plain, interlaced", 0, true, VPOS_LOF, interlace_plain, 2},
        {"doubled", 1, false, VPOS_LOF, interlace_doubled, 4},
        {"doubled interlace, long field", 1, true, VPOS_LOF, interlace_doubled_long, 4},
        {"doubled interlace, short field", 1, true, 0, interlace_doubled_short, 5},
    };
    for (const Case& c : cases) {
        current_settings.gfx_linedbl = c.doubled;
        chipset_reset();
        chipset_registers.bplcon0 = c.lace ? BPLCON0_LACE : 0;
        beam_state.LOF = c.lof;
        run_cycles(2 * cycles_per_line);
        EXPECT_EQ(beam_state.vpos, 2) << c.name;
        EXPECT_EQ(interlace_mode, c.mode) << c.name;
        EXPECT_EQ(host_line, c.row) << c.name;
    }
}

TEST_F(Frames, DoubledInterlaceDrawsOnlyCompletedPictures) {
    current_settings.gfx_linedbl = 1;
    current_settings.framerate = changed_settings.framerate = 2;
    chipset_reset();
    custom_wput(0xDFF100, BPLCON0_LACE);
    // A field that ends with LOF flipped to clear only began its picture: the skip
    // counter stays (at frame rate 2 it would otherwise go 1, 0, 1, 0).
    std::vector<int> seen;
    for (int i = 0; i < 4; i++) {
        run_frame();
        seen.push_back(frame_skip_counter);
    }
    // Frames 1 and 3 are short and end with LOF set, so the counter steps to 1 and then 0; frames
    // 2 and 4 are long, end with LOF clear and leave it alone.
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 0, 0}));
    run_frame();
    EXPECT_EQ(frame_skip_counter, 1);
    // A VPOSW write that changed LOF during the field forces the normal path.
    custom_wput(0xDFF02A, 0x0000);
    // LOF was already set, so the first write changes it and this one restores it. The frame keeps
    // its 313 lines, yet its end steps the counter from 1 to 0 instead of holding it.
    custom_wput(0xDFF02A, 0x8000);
    EXPECT_EQ(run_frame(), 313);
    EXPECT_EQ(frame_skip_counter, 0);
}

TEST_F(Frames, QuitRequestBecomesEffectiveAtTheVerticalBlank) {
    quit_request = -1;
    unset_special(CSF_BREAK);
    run_cycles(227 * 311);
    EXPECT_EQ(quit_request, -1);
    EXPECT_FALSE(special_flags() & CSF_BREAK);
    run_cycles(227);
    EXPECT_EQ(quit_request, 1);
    EXPECT_TRUE(special_flags() & CSF_BREAK);
    EXPECT_TRUE(chipset_registers.intreq & INT_VERTB);
    EXPECT_TRUE(host_input_state.frame_inhibit & 2);
    // chipset_reset keeps CSF_BREAK, so the next test's SetUp would not remove it.
    unset_special(CSF_BREAK);
}

TEST_F(Frames, ResetRequestBecomesTwo) {
    quit_request = -2;
    run_frame();
    EXPECT_EQ(quit_request, 2);
    unset_special(CSF_BREAK);
}

// A request to leave the CPU loop has to outlive the reset, whereas the stop and interrupt-check
// flags do not. The first line end is armed afresh at 227, counted from a clock of 0.
TEST_F(Frames, ResetKeepsOnlyTheBreakFlagAndPendingRequests) {
    chipset_registers.intreq = INT_PORTS | INT_VERTB;
    chipset_registers.intena = 0x4020;
    set_special(CSF_BREAK | CSF_STOP | CSF_CHECK_INT);
    chipset_reset();
    EXPECT_EQ(special_flags(), CSF_BREAK);
    EXPECT_EQ(chipset_registers.intreq, INT_PORTS | INT_VERTB);
    EXPECT_EQ(chipset_registers.intena, 0);
    EXPECT_EQ(cycle_counter, 0u);
    EXPECT_EQ(beam_state.vpos, 0);
    EXPECT_TRUE(event_table[ev_line_end].active);
    EXPECT_EQ(event_table[ev_line_end].due_time, 227u);
    unset_special(CSF_BREAK);
}

TEST_F(Frames, FrameTimeCountersSkipTheFirstInterval) {
    // Compared by difference, so counts from earlier tests do not matter. Three frame ends enclose
    // two intervals, hence before + 2.
    const int64_t before = frame_count;
    run_frame();
    EXPECT_EQ(frame_count, before) << "the first interval after a reset is not counted";
    run_frame();
    run_frame();
    EXPECT_EQ(frame_count, before + 2);
    EXPECT_GE(frame_time_total, 0);
}

}  // namespace
