// Chipset time: the beam position and the frame state, the line-output state the
// drawing reads, and the line and frame handlers.
#pragma once
#include <cstdint>

#include "jov/chipset.h"
#include "jov/banks.h"
#include "jov/events.h"
#include "jov/memory.h"

// ---- Beam position ---------------------------------------------------------------

constexpr uint32_t cycles_per_line = 227;
constexpr int lines_short_frame = 312;
constexpr int lines_long_frame = 313;

struct beam_state_record {
    int vpos;           // current line, 0..311 (0..312 in a long frame)
    uint16_t LOF;       // bit 15: long frame (313 lines)
    int last_line_flag; // 1 while the current line is the last of the frame
};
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
extern int rtg_screen_shown;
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
extern int interlace_mode; // 0 plain, 1 doubled, 2 doubled lace short, 3 doubled lace long
extern int8_t line_state[line_state_rows];

// Host-side input state shared with the host front end.
struct host_input_state_record {
    int pointer_x;
    int pointer_y;
    int pointer_entered;
    int mouse_buttons;
    int frame_inhibit; // non-zero: no chipset frame is drawn
};
extern host_input_state_record host_input_state;

void line_end_handler();
void frame_end_handler();
void custom_apply_changed_settings();
void reset_display_frame();

// ---- Reset and frame start -------------------------------------------------------

void setup_event_table();
// Frame start: takes the changed settings of the chipset and the CPU over.
void init_frame();
void dump_chipset_state();
