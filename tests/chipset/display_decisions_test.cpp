// The display decisions: the window and fetch arithmetic, the BPLCON0 write rules, when
// pointer and modulo writes take effect, planes switched off and on within a line, BPLCON1
// writes before the fetch is decided, the chip-RAM range check of the plane fetch, and
// the grouping of the rows handed over.
#include "chipset/draw.h"
#include "tests/support/display_setup.h"

using namespace display_test;

namespace {

class Decisions : public DisplayTest {
protected:
    void SetUp() override { start({800, 300, ""}); }
};

TEST_F(Decisions, WindowAndFetchArithmetic) {
    struct Case {
        uint16_t diwstrt, diwstop, ddfstrt, ddfstop;
        display_window_record want;
    };
    const Case cases[] = {
        {0x2C81, 0x2CC1, 0x38, 0xD0, {144, 784, 0x2C, 0x12C, 56, 208, 160}},
        {0x2C81, 0xF4C1, 0x18, 0xD8, {144, 784, 0x2C, 0xF4, 24, 216, 200}},
        {0x0530, 0x2CFF, 0xD0, 0x40, {0, 808, 0x05, 0x12C, 64, 64, 8}},
        {0x2C81, 0x2CC1, 0x10, 0xF0, {144, 784, 0x2C, 0x12C, 24, 216, 200}},
        {0x2C81, 0x2CC1, 0x3A, 0xD3, {144, 784, 0x2C, 0x12C, 56, 208, 160}},
    };
    for (const Case& c : cases) {
        reg(0x08E, c.diwstrt);
        reg(0x090, c.diwstop);
        reg(0x092, c.ddfstrt);
        reg(0x094, c.ddfstop);
        const display_window_record& w = display_window;
        const auto got = std::vector<int>{w.diw_first,   w.diw_last,   w.first_line,  w.last_line,
                                          w.fetch_start, w.fetch_stop, w.fetch_length};
        const display_window_record& e = c.want;
        EXPECT_EQ(got, (std::vector<int>{e.diw_first, e.diw_last, e.first_line, e.last_line,
                                         e.fetch_start, e.fetch_stop, e.fetch_length}))
            << std::hex << c.diwstrt << " " << c.diwstop << " " << c.ddfstrt << " " << c.ddfstop;
    }
}

TEST_F(Decisions, Bplcon0KeepsOnlyPossibleModes) {
    const std::pair<uint16_t, uint16_t> cases[] = {
        {0xD200, 0x0200}, {0x7200, 0x6200}, {0xC204, 0xC204},
        {0x9A04, 0x9A04}, {0x00FF, 0x000E}, {0xF000, 0x0000},
    };
    for (auto [written, stored] : cases) {
        reg(0x100, written);
        EXPECT_EQ(chipset_registers.bplcon0, stored) << std::hex << written;
        EXPECT_EQ(display_registers.planes, (stored >> 12) & 7) << std::hex << written;
    }
}

constexpr uint32_t data_a = 0x30000, data_b = 0x31000;

void fill(uint32_t address, uint8_t value) {
    for (uint32_t i = 0; i < 100; i++) chipmem_bank.bput(address + i, value);
}

void set_pointer(int plane, uint32_t a) {
    reg(0x0E0 + 4 * uint32_t(plane), uint16_t(a >> 16));
    reg(0x0E2 + 4 * uint32_t(plane), uint16_t(a));
}

TEST_F(Decisions, PointerAndModuloWritesTakeEffectAtTheFetchEnd) {
    fill(data_a, 0xAA);
    fill(data_b, 0x55);
    screen(0x1200);
    reg(0x108, 0);
    set_pointer(0, data_a);
    // The fetch runs from cycle 56 for 160 cycles: 40 bytes.
    run_to(0x50, 100);
    set_pointer(0, data_b);  // before the fetch ends: this line's data
    run_to(0x51, 0);
    EXPECT_EQ(plane_buffer[0x50][0], 0x55);
    EXPECT_EQ(display_registers.bplpt[0], data_b + 40);
    run_to(0x51, 220);
    set_pointer(0, data_a);  // after it: the next line's, and not advanced now
    reg(0x108, 100);         // modulo after the fetch: from the next line on
    run_to(0x52, 0);
    EXPECT_EQ(plane_buffer[0x51][0], 0x55);
    EXPECT_EQ(display_registers.bplpt[0], data_a);
    run_to(0x53, 0);
    EXPECT_EQ(plane_buffer[0x52][0], 0xAA);
    EXPECT_EQ(display_registers.bplpt[0], data_a + 140);
}

TEST_F(Decisions, WindowWithEqualFirstAndLastLineFetchesNothing) {
    screen(0x1200);
    reg(0x08E, 0x5081);
    reg(0x090, 0xD0C1);  // last line 0xD0
    reg(0x08E, 0xD081);  // first line 0xD0
    next_frame();
    set_pointer(0, data_a);
    next_frame();
    EXPECT_EQ(display_registers.bplpt[0], data_a);
}

TEST_F(Decisions, PlanesSwitchedWithinALine) {
    struct Case {
        const char* what;
        uint16_t before, after;
        int at;  // cycle of the BPLCON0 write
        int fetch_state, fetch_start, fetch_length, late_start;
        int pointer_step;  // BPL1PT's advance at the line end
    };
    const Case cases[] = {
        {"lores off after a unit and 5 cycles", 0x1200, 0x0200, 56 + 13, 1, 56, 8, 0, 0},
        {"lores off within the first unit", 0x1200, 0x0200, 56 + 5, -1, 56, 0, 0, 0},
        {"hires off after a unit and 2 cycles", 0x9200, 0x8200, 56 + 6, 1, 56, 4, 0, 0},
        {"lores on late", 0x0200, 0x1200, 100, 1, 96, 120, 4, 30},
        {"hires on late", 0x8200, 0x9200, 101, 1, 100, 116, 1, 58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start({800, 300, ""});
        screen(c.before);
        reg(0x108, 0);
        set_pointer(0, data_a);
        run_to(0x50, c.at);
        reg(0x100, c.after);
        EXPECT_EQ(current_decision.fetch_state, c.fetch_state);
        EXPECT_EQ(current_decision.fetch_start, c.fetch_start);
        EXPECT_EQ(current_decision.fetch_length, c.fetch_length);
        EXPECT_EQ(late_start, c.late_start);
        const uint32_t before = display_registers.bplpt[0];
        run_to(0x51, 0);
        EXPECT_EQ(display_registers.bplpt[0] - before, uint32_t(c.pointer_step));
        TearDown();
    }
}

TEST_F(Decisions, LateStartCopiesEveryWordTheLineShows) {
    // DDFSTRT 0x3C: the fetch ends at 60 + 160 = 220; planes on at 101 start the fetch
    // at 96, so 124 cycles: 16 words of which the last is only begun.
    for (uint32_t i = 0; i < 40; i++) chipmem_bank.bput(data_a + i, i + 1);
    screen(0x0200);
    reg(0x092, 0x3C);
    reg(0x108, 0);
    set_pointer(0, data_a);
    run_to(0x50, 101);
    reg(0x100, 0x1200);
    EXPECT_EQ(current_decision.fetch_length, 124);
    run_to(0x51, 0);
    EXPECT_EQ(plane_buffer[0x50][31], 32);
    EXPECT_EQ(display_registers.bplpt[0], data_a + 32);
}

TEST_F(Decisions, Bplcon1BeforeTheFetchIsDecidedBelongsToTheLine) {
    screen(0x1200);
    reg(0x08E, 0x2C40);  // the window opens at cycle 35, the fetch starts at 56
    run_to(0x50, 40);
    const int count = bplcon1_change_count;
    reg(0x102, 0x33);
    EXPECT_EQ(current_decision.bplcon1, 0x33);
    EXPECT_EQ(bplcon1_change_count, count);
    run_to(0x50, 60);
    reg(0x102, 0x44);
    EXPECT_EQ(bplcon1_change_count, count + 1);
    EXPECT_EQ(bplcon1_changes[count].cycle, 60);
}

TEST_F(Decisions, ChipRangeMayEndAtTheEndOfChipRam) {
    struct Case {
        uint32_t address, size;
        int ok;
    };
    const Case cases[] = {{0x1FFFFE, 2, 1},       {0x1FFFFE, 3, 0}, {0, 0x200000, 1},
                          {0x100, 0xFFFFFFFF, 0}, {0x1FFFFF, 1, 1}, {0x3FFFFE, 2, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(chipmem_bank.check(c.address, c.size), c.ok)
            << std::hex << c.address << " + " << c.size;
}

TEST_F(Decisions, RowsAreHandedOverInGroups) {
    struct Case {
        int grouping;
        std::vector<std::pair<int, int>> runs;
        int64_t single_rows;
    };
    const Case cases[] = {
        {100, {{10, 110}, {111, 211}, {212, 250}, {260, 260}}, 0},
        {0, {}, 242},
    };
    for (const Case& c : cases) {
        display_buffer_info.line_grouping = c.grouping;
        headless_clear_record();
        start_frame_handoff();
        for (int row = 10; row <= 250; row++) flush_host_line(row);
        flush_host_line(260);
        end_frame_handoff();
        std::vector<std::pair<int, int>> runs;
        for (int i = 0; i < headless_output.run_count; i++)
            runs.emplace_back(headless_output.runs[i][0], headless_output.runs[i][1]);
        if (c.grouping) {
            EXPECT_EQ(runs, c.runs);
        }
        EXPECT_EQ(headless_output.put_line_calls, c.single_rows);
        EXPECT_EQ(headless_output.sync_calls, 1);
    }
}

}  // namespace

namespace {

class Placement : public DisplayTest {};

TEST_F(Placement, PictureIsPlacedByTheWidestWindowAndTheFetchedLines) {
    struct Case {
        const char* what;
        picture_config pic;
        int x_offset, y_top;
    };
    // The window covers output pixels 144-783 and lines 44-299.
    const Case cases[] = {
        {"no centring, 640 wide", {640, 256, ""}, 168, 21},
        {"no centring, 800 wide", {800, 256, ""}, 8, 21},
        {"centred on the window's right end", {640, 256, "xy"}, 144, 44},
        {"window narrower than the picture, centred", {800, 256, "XY"}, 64, 44},
        {"window right end left of the width", {800, 200, "xy"}, 0, 44},
        {"lores setting", {320, 256, "lxy"}, 72, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.pic);
        screen(0x1200);
        frames(3);
        EXPECT_EQ(x_offset, c.x_offset);
        EXPECT_EQ(y_top, c.y_top);
        EXPECT_EQ(top_row, c.y_top);
        EXPECT_EQ(row_count, 312 - c.y_top);
        TearDown();
    }
}

TEST_F(Placement, MovedPictureIsRedrawnWhole) {
    struct Case {
        const char* modifiers;
        uint16_t bplcon0;
        int redraws;
        // Frame ends until the picture has moved: interlace with doubling draws a picture
        // every second field, and the first one after the write still spans the old line.
        int fields;
    };
    const Case cases[] = {{"xy", 0x1200, 1, 1}, {"xyd", 0x1204, 2, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modifiers);
        start({640, 256, c.modifiers});
        screen(c.bplcon0);
        frames(8);
        EXPECT_EQ(redraw_counter, 0);
        reg(0x08E, 0x3081);  // the first line moves: the picture moves up
        frames(c.fields);
        EXPECT_EQ(redraw_counter, c.redraws);
        TearDown();
    }
}

}  // namespace
