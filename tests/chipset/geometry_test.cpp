// Chipset start-up and reset: the display geometry that maps emulated lines to host rows,
// the playfield tables, what a reset clears and keeps, and the chip dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chipset/chipset.h"
#include "chipset/custom.h"
#include "chipset/display.h"
#include "chipset/geometry.h"
#include "chipset/joyport.h"
#include "chipset/playfield.h"
#include "chipset/sprites.h"
#include "cpu/cpu_regs.h"
#include "core/settings.h"
#include "tools/harness.h"

namespace {

std::vector<int> line_rows() { return {amiga_to_host_row, amiga_to_host_row + line_count}; }
std::vector<int> row_lines() {
    return {host_row_to_amiga_line, host_row_to_amiga_line + host_rows};
}

// ---- Geometry ---------------------------------------------------------------------

struct identity_case {
    int height;
    bool doubling;
    int first, count, cut;
};

// Without aspect correction each line index from first_drawn_line has its own row.
TEST(Geometry, WithoutAspectCorrectionLinesAreRowsShifted) {
    const identity_case cases[] = {
        {200, false, 21, 313, 200},
        {300, false, 21, 313, -1},  // 292 lines fit: nothing is cut
        {400, true, 42, 626, 200},  // doubled: the cut is halved
        {600, true, 42, 626, -1},
    };
    for (const identity_case& c : cases) {
        SCOPED_TRACE("height " + std::to_string(c.height) + (c.doubling ? " doubled" : ""));
        build_display_geometry(640, c.height, false, c.doubling, false);
        EXPECT_EQ(first_drawn_line, c.first);
        EXPECT_EQ(line_count, c.count);
        EXPECT_EQ(bottom_cut_line, c.cut);
        const std::vector<int> rows = line_rows();
        for (int i = 0; i < line_count; i++) {
            const int want = (i < c.first || i - c.first >= c.height) ? -1 : i - c.first;
            ASSERT_EQ(rows[size_t(i)], want) << "line index " << i;
        }
        const std::vector<int> lines = row_lines();
        for (int r = 0; r < c.height; r++) {
            const int shown = r + c.first < line_count ? r + c.first : line_count - 1;
            ASSERT_EQ(lines[size_t(r)], c.doubling ? shown >> 1 : shown) << "row " << r;
        }
    }
}

// H = 200 at W = 640 scales by 0.78125: lines 21 and 22 fall on row 0 and only 21 keeps
// it; every row still shows a line, the upper of those that fall on it.
TEST(Geometry, AspectCorrectionBelowOneKeepsTheUpperLine) {
    build_display_geometry(640, 200, false, false, true);
    const std::vector<int> rows = line_rows();
    const std::vector<int> lines = row_lines();
    EXPECT_EQ(bottom_cut_line, 256);  // 256 x 0.78125 = 200
    const int expected_start[] = {0, -1, 1, 2, 3, -1, 4};
    for (int k = 0; k < 7; k++) EXPECT_EQ(rows[size_t(21 + k)], expected_start[k]) << 21 + k;
    for (int i = 22; i < line_count; i++) {
        if (rows[size_t(i)] == -1) continue;
        ASSERT_NE(rows[size_t(i)], rows[size_t(i - 1)]) << i;
    }
    for (int r = 0; r < 200; r++) {
        const int line = lines[size_t(r)];
        ASSERT_GE(line, 21) << "row " << r << " shows no line";
        EXPECT_EQ(rows[size_t(line)], r) << "row " << r;
        EXPECT_EQ(int((line - 21) * 0.78125), r);
        if (line == 21) continue;
        EXPECT_NE(int((line - 22) * 0.78125), r) << "row " << r << " keeps the upper line";
    }
}

// A scale above 1 leaves rows that no line falls on: they show the line above them.
TEST(Geometry, AspectCorrectionAboveOneRepeatsTheLineAbove) {
    build_display_geometry(320, 300, false, false, true);  // s = 2.34375
    const std::vector<int> lines = row_lines();
    EXPECT_EQ(lines[0], 21);
    EXPECT_EQ(lines[1], 21);
    EXPECT_EQ(lines[2], 22);  // 2.34 truncated
    EXPECT_EQ(lines[4], 23);  // 4.69 truncated
    for (int r = 1; r < 300; r++) ASSERT_GE(lines[size_t(r)], lines[size_t(r - 1)]) << r;
    EXPECT_EQ(bottom_cut_line, 128);  // 128 x 2.34375 = 300
}

// Doubled and scaled: two indices per line, and every row still shows a line.
TEST(Geometry, DoubledAspectCorrectionShowsEveryRow) {
    build_display_geometry(640, 400, false, true, true);  // s = 0.78125
    const std::vector<int> lines = row_lines();
    for (int r = 0; r < 400; r++) {
        ASSERT_GE(lines[size_t(r)], 21) << "row " << r;
        ASSERT_LT(lines[size_t(r)], 313) << "row " << r;
    }
}

// ---- Playfield tables -------------------------------------------------------------

struct playfield_case {
    unsigned v;
    int front1, front2, dual1, dual2;
};

TEST(Playfield, TablesByPixel) {
    build_playfield_tables();
    const playfield_case cases[] = {
        {0x00, 0, 0, 0, 0},       {0x01, 1, 1, 1, 1},       {0x02, 2, 2, 9, 9},
        {0x03, 1, 2, 1, 9},       {0x10, 1, 1, 4, 4},       {0x55, 1, 1, 15, 15},
        {0x2A, 2, 2, 15, 15},     {0x7F, 1, 2, 15, 15},     {0x80, 2, 2, 0x00, 0x00},
        {0xC1, 1, 2, 0x41, 0x41}, {0xFF, 1, 2, 0x7F, 0x7F},
    };
    for (const playfield_case& c : cases) {
        SCOPED_TRACE("pixel " + std::to_string(c.v));
        EXPECT_EQ(playfield_front_pf1[c.v], c.front1);
        EXPECT_EQ(playfield_front_pf2[c.v], c.front2);
        EXPECT_EQ(dual_playfield_colour_pf1[c.v], c.dual1);
        EXPECT_EQ(dual_playfield_colour_pf2[c.v], c.dual2);
    }
    for (unsigned v = 0; v < 256; v++) {
        EXPECT_EQ(playfield_any_set[v], v ? 2 : 0);
        EXPECT_EQ(playfield_identity[v], v);
    }
}

// ---- Reset ------------------------------------------------------------------------

class ChipsetReset : public ::testing::Test {
protected:
    void SetUp() override {
        set_default_settings();
        changed_settings = current_settings;
        quit_request = 0;
        chipset_init();
    }
    void TearDown() override {
        set_default_settings();
        changed_settings = current_settings;
        chipset_reset();
        unset_special(~0u);
    }
};

TEST_F(ChipsetReset, ClearsTheRegistersAndKeepsPendingRequests) {
    EXPECT_EQ(mouse_mode, 2) << "start-up with an absolute pointer follows the sprite";
    chipset_registers.intreq = 0x0030;
    chipset_registers.adkcon = 0x1100;
    chipset_registers.intena = 0x4020;
    chipset_registers.dmacon = 0x0200;
    chipset_registers.bplcon3 = 0;
    chipset_registers.color[5] = 0x0123;
    set_special(CSF_BREAK | CSF_CHECK_INT | CSF_TRACE);
    current_settings.gfx_lores = 1;
    chipset_reset();
    EXPECT_EQ(chipset_registers.intreq, 0x0030);
    EXPECT_EQ(chipset_registers.adkcon, 0x1100);
    EXPECT_EQ(chipset_registers.intena, 0);
    EXPECT_EQ(chipset_registers.dmacon, 0);
    EXPECT_EQ(chipset_registers.bplcon3, 0x0C00);
    EXPECT_EQ(chipset_registers.color[5], 0xFFFF);
    EXPECT_EQ(special_flags(), CSF_BREAK);
    EXPECT_EQ(cycle_counter, 0u);
    EXPECT_EQ(beam_state.vpos, 0);
    EXPECT_EQ(mouse_mode, 1) << "a reset with an absolute pointer: don't care";
    EXPECT_EQ(res_shift, 0);
    EXPECT_EQ(sprite_width, 16);
    EXPECT_EQ(collision_enable_mask, 0xFF);
    EXPECT_EQ(event_table[ev_line_end].active, 1);
    EXPECT_EQ(event_table[ev_line_end].due_time, 227u);
    current_settings.gfx_lores = 0;
    chipset_reset();
    EXPECT_EQ(res_shift, 1);
    EXPECT_EQ(sprite_width, 32);
}

// The geometry follows the host picture size of the settings at every reset.
TEST_F(ChipsetReset, RebuildsTheGeometryFromThePictureSize) {
    current_settings.gfx_width = 640;
    current_settings.gfx_height = 250;
    current_settings.gfx_linedbl = 0;
    current_settings.gfx_correct_aspect = 0;
    chipset_reset();
    EXPECT_EQ(host_rows, 250);
    EXPECT_EQ(amiga_to_host_row[21], 0);
    EXPECT_EQ(bottom_cut_line, 250);
    current_settings.gfx_height = 100;  // the window is at least 200 rows high
    current_settings.gfx_linedbl = 1;
    chipset_reset();
    EXPECT_EQ(host_rows, 200);
    EXPECT_EQ(line_count, 626);
    EXPECT_EQ(bottom_cut_line, 100);
}

// A program sets an interrupt request and enables the master bit, then executes RESET:
// the request is still pending afterwards, INTENA is cleared.
TEST_F(ChipsetReset, ResetInstructionKeepsPendingRequests) {
    const uint8_t program[] = {
        0x33, 0xFC, 0x80, 0x10, 0x00, 0xDF, 0xF0, 0x9C,  // move.w #$8010,$dff09c  INTREQ
        0x33, 0xFC, 0xC0, 0x00, 0x00, 0xDF, 0xF0, 0x9A,  // move.w #$c000,$dff09a  INTENA
        0x4E, 0x70,                                      // reset
        0x30, 0x39, 0x00, 0xDF, 0xF0, 0x1E,              // move.w $dff01e,d0     INTREQR
        0x32, 0x39, 0x00, 0xDF, 0xF0, 0x1C,              // move.w $dff01c,d1     INTENAR
        0x4E, 0x72, 0x27, 0x00,                          // stop #$2700
    };
    harness_config config;
    std::string error;
    ASSERT_TRUE(harness_setup_bytes(config, program, sizeof program, error)) << error;
    const harness_outcome out = harness_run();
    ASSERT_EQ(int(out.end), int(harness_end::stopped)) << out.message;
    EXPECT_EQ(m68k_dreg(0) & 0x0010, 0x0010u);
    EXPECT_EQ(m68k_dreg(1) & 0xFFFF, 0u);
    EXPECT_EQ(out.instructions, 6u);
}

// ---- Chip dump --------------------------------------------------------------------

TEST_F(ChipsetReset, DumpPrintsTheAverageOnlyAfterAFrame) {
    chipset_reset();
    chipset_registers.intreq = 0x0020;
    frame_count = 0;
    frame_time_total = 0;
    testing::internal::CaptureStderr();
    dump_chipset_state();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DMACON: 0 INTENA: 0 INTREQ: 20 VPOS: 0 HPOS: 0\n");
    frame_count = 2;
    frame_time_total = 41;
    testing::internal::CaptureStderr();
    dump_chipset_state();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DMACON: 0 INTENA: 0 INTREQ: 20 VPOS: 0 HPOS: 0\n"
              "Average frame time: 20 ms [frames: 2 time: 41]\n");
    frame_count = 0;
    frame_time_total = 0;
}

}  // namespace
