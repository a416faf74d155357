// The colour-clock counter and the event slots: the chipset's time, which the CPU loop
// advances and the chipset parts arm and disarm.
#pragma once
#include <cstdint>

// The colour clock (PAL): nominally this many a second, and this many a line.
constexpr int colour_clocks_per_second = 3541200;
constexpr uint32_t cycles_per_line = 227;

// Emulated time in colour clocks. Only the CPU loop advances it; chipset_reset sets it
// back to 0 through events_clock_to_zero.
extern uint32_t cycle_counter;
// The colour clocks that settings of cycle_counter back to 0 took off it, summed modulo
// 2^32: cycle_counter + cycles_set_back is a clock that wraps like cycle_counter but never
// goes back at a reset, so the difference of two readings less than 2^32 colour clocks
// apart is the time between them whatever resets came between (machine-run's count).
extern uint32_t cycles_set_back;
// Sets cycle_counter to 0, adding what it held to cycles_set_back.
void events_clock_to_zero();
// cycle_counter + cycles_set_back.
inline uint32_t cycles_elapsed() { return cycle_counter + cycles_set_back; }
// Absolute due time of the earliest active slot (kept by events_reschedule).
extern uint32_t next_event_time;

constexpr int event_slot_count = 11;
// Fixed slot assignment.
enum event_slot_number : int {
    ev_line_end = 0,    // line_end_handler, always active, period 227
    ev_copper = 1,      // copper_handler
    ev_cia = 2,         // CIA_event
    ev_blitter = 3,     // blit_event
    ev_disk = 4,        // disk_event_handler
    ev_disk_index = 5,  // CIA_index_pulse
    ev_audio0 = 6,      // audio_event_ch0 .. ch3 in slots 6..9
    ev_audio1 = 7,
    ev_audio2 = 8,
    ev_audio3 = 9,
    ev_sample = 10,  // sound sample output (installed by the host sound set-up)
};

using event_handler = void (*)();

struct event_slot {
    int active;           // 0 or 1
    uint32_t due_time;    // absolute cycle at which the handler runs
    uint32_t start_time;  // cycle at which the slot was last armed (slot 0: line start)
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
// else from due cycle to due cycle with a sweep at each. Used by the CPU loop.
void events_advance(uint32_t n);
