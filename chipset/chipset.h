// Chipset time: the beam position and the frame state, the line-output state the
// drawing reads, and the line and frame handlers.
#pragma once
#include <cstdint>

#include "chipset/entry_points.h"
#include "core/memory/banks.h"
#include "core/events.h"
#include "core/memory/memory.h"
#include "host/input.h"

// ---- Beam position ---------------------------------------------------------------

constexpr int lines_short_frame = 312;
constexpr int lines_long_frame = 313;

struct beam_state_record {
    int vpos;            // current line, 0..311 (0..312 in a long frame)
    uint16_t LOF;        // VPOS_LOF or 0
    int last_line_flag;  // 1 while the current line is the last of the frame
};
// The long-frame bit of beam_state.LOF, VPOSR and VPOSW: the frame has 313 lines.
constexpr uint16_t VPOS_LOF = 0x8000;
extern beam_state_record beam_state;

// Horizontal position within the line (0..226); never stored.
inline uint32_t current_hpos() { return cycle_counter - event_table[ev_line_end].start_time; }

// ---- Frame state -----------------------------------------------------------------

extern int frame_skip_counter;  // the frame is recorded and drawn while it is 0
extern int field_counter;
extern int lof_written_flag;
extern int lace_doubled_flag;
extern int floppy_check_countdown;
extern int rtg_screen_requested;
// rtg_screen_shown: host/input.h.
extern int pointer_trap_holdoff;

// Frame timing (milliseconds since the last chipset reset; 64-bit so a long run
// cannot overflow them).
extern double frame_time_base;
extern int64_t last_frame_ms;
extern int64_t frame_time_total;
extern int64_t frame_count;
extern int first_frame_flag;

// Line-output state written at line end and read by the drawing code.
constexpr int line_state_rows = 627;
extern int host_line;
extern int interlace_mode;                  // an interlace_mode_value
extern int8_t line_state[line_state_rows];  // a line_state_value per host row

// How the emulated lines map to host rows.
enum interlace_mode_value : int {
    interlace_plain = 0,          // line n on row n
    interlace_doubled = 1,        // line n on rows 2n and 2n + 1
    interlace_doubled_short = 2,  // interlaced, short field: line n on row 2n + 1
    interlace_doubled_long = 3,   // interlaced, long field: line n on row 2n
};

// What a host row holds for the drawing code.
enum line_state_value : int8_t {
    line_undecided = 1,               // nothing recorded for the row
    line_decided = 2,                 // recorded from its own line
    line_decided_double = 3,          // recorded from its own line, also drawn on the row below
    line_as_previous = 4,             // a copy of the row above
    line_black = 5,                   // black
    line_remembered_as_black = 6,     // black in the last frame, not drawn again
    line_done = 7,                    // drawn
    line_done_as_previous = 8,        // drawn as a copy of the row above
    line_remembered_as_previous = 9,  // a copy of the row above in the last frame
};

// host_input_state, the record shared with the host front end: host/input.h.

// Called at the end of every frame end that did not stop for a quit, also of one that
// ends in a reset (the headless machine tool counts frames and saves pictures through it),
// or none.
extern void (*frame_end_hook)();

void line_end_handler();
void frame_end_handler();
void custom_apply_changed_settings();
void reset_display_frame();

// ---- Reset and frame start -------------------------------------------------------

void setup_event_table();
// Frame start: takes the changed settings of the chipset and the CPU over.
void init_frame();
void dump_chipset_state();
