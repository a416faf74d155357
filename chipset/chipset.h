// Chipset time: the colour-clock counter, the event slots, the beam position and the
// frame state, plus the entry points the machine core calls into the chipset.
#pragma once
#include <cstdint>

#include "jov/memory.h"

// ---- Clock and event slots -------------------------------------------------------

// Emulated time in colour clocks. Only the CPU loop advances it; chipset_reset sets 0.
extern uint32_t cycle_counter;
// Absolute due time of the earliest active slot (kept by events_reschedule).
extern uint32_t next_event_time;

constexpr int event_slot_count = 11;
// Fixed slot assignment.
enum event_slot_number : int {
    ev_line_end = 0,   // line_end_handler, always active, period 227
    ev_copper = 1,     // copper_handler
    ev_cia = 2,        // CIA_event
    ev_blitter = 3,    // blit_event
    ev_disk = 4,       // disk_event_handler
    ev_disk_index = 5, // CIA_index_pulse
    ev_audio0 = 6,     // audio_event_ch0 .. ch3 in slots 6..9
    ev_audio1 = 7,
    ev_audio2 = 8,
    ev_audio3 = 9,
    ev_sample = 10,    // sound sample output (installed by the host sound set-up)
};

using event_handler = void (*)();

struct event_slot {
    int active;          // 0 or 1
    uint32_t due_time;   // absolute cycle at which the handler runs
    uint32_t start_time; // cycle at which the slot was last armed (slot 0: line start)
    event_handler handler;
};
extern event_slot event_table[event_slot_count];

// next_event_time = cycle_counter + min over active slots of (due_time - cycle_counter),
// unsigned, starting from 0xFFFFFFFF. Call after every change of a slot.
void events_reschedule();
// Arms slot n for due (absolute cycle); start_time = cycle_counter; reschedules.
void event_arm(int n, uint32_t due);
// Disarms slot n and reschedules.
void event_disarm(int n);

// Runs every active slot due at cycle_counter, in slot order, then recomputes
// next_event_time. Slots that handlers arm for the current cycle in an already
// passed position are picked up by a further pass (bounded). Used by the CPU loop.
void events_sweep();
// Charges n colour clocks: at once when the next event lies further away than n,
// else cycle by cycle with a sweep at every due cycle. Used by the CPU loop.
void events_advance(uint32_t n);

// ---- Beam position ---------------------------------------------------------------

constexpr uint32_t cycles_per_line = 227;
constexpr int lines_short_frame = 312;
constexpr int lines_long_frame = 313;

struct beam_state_record {
    int vpos;           // current line, 0..311 (0..312 in a long frame)
    uint16_t LOF;       // VPOS_LOF or 0
    int last_line_flag; // 1 while the current line is the last of the frame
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
extern int interlace_mode; // an interlace_mode_value
extern int8_t line_state[line_state_rows]; // a line_state_value per host row

// How the emulated lines map to host rows.
enum interlace_mode_value : int {
    interlace_plain = 0,         // line n on row n
    interlace_doubled = 1,       // line n on rows 2n and 2n + 1
    interlace_doubled_short = 2, // interlaced, short field: line n on row 2n + 1
    interlace_doubled_long = 3,  // interlaced, long field: line n on row 2n
};

// What a host row holds for the drawing code.
enum line_state_value : int8_t {
    line_undecided = 1,              // nothing recorded for the row
    line_decided = 2,                // recorded from its own line
    line_decided_double = 3,         // recorded from its own line, also drawn on the row below
    line_as_previous = 4,            // a copy of the row above
    line_black = 5,                  // black
    line_remembered_as_black = 6,    // black in the last frame, not drawn again
    line_done = 7,                   // drawn
    line_done_as_previous = 8,       // drawn as a copy of the row above
    line_remembered_as_previous = 9, // a copy of the row above in the last frame
};

// Host-side input state shared with the host front end.
struct host_input_state_record {
    int pointer_x;
    int pointer_y;
    int pointer_entered;
    int mouse_buttons;
    int frame_inhibit; // non-zero: no chipset frame is drawn
};
// frame_inhibit bits set by the chipset: a quit or reset request is pending, the graphics
// card's screen is shown.
constexpr int frame_inhibit_quit = 2, frame_inhibit_rtg = 4;
extern host_input_state_record host_input_state;

void line_end_handler();
void frame_end_handler();
void custom_apply_changed_settings();
void reset_display_frame();

// ---- Entry points used by the machine core ---------------------------------------

void chipset_init();
void chipset_reset();
void setup_event_table();
void init_frame();
void dump_chipset_state();

// Level of the highest pending enabled interrupt, or -1 (changes nothing).
int interrupt_level();
// Completes a finished disk DMA block; clears CSF_DISK_DONE, raises INT_DSKSYN | INT_DSKBLK.
void disk_dma_finish();

void key_buffer_init();
void serial_init();
void serial_exit();
void floppy_init();

// The CIA and battery-clock banks.
extern memory_bank cia_bank;
extern memory_bank clock_bank;
void CIA_reset();
