// The colour clock, the event slots and their sweep.
#include "core/events.h"

uint32_t cycle_counter;
uint32_t cycles_set_back;
uint32_t next_event_time;
event_slot event_table[event_slot_count];

void events_clock_to_zero() {
    cycles_set_back += cycle_counter;
    cycle_counter = 0;
}

void events_reschedule() {
    uint32_t best = 0xFFFFFFFFu;
    for (const event_slot& s : event_table) {
        if (!s.active) continue;
        uint32_t d = s.due_time - cycle_counter;
        if (d < best) best = d;
    }
    next_event_time = cycle_counter + best;
}

void event_arm(int n, uint32_t due) {
    event_table[n].active = 1;
    event_table[n].due_time = due;
    event_table[n].start_time = cycle_counter;
    events_reschedule();
}

void event_disarm(int n) {
    event_table[n].active = 0;
    events_reschedule();
}

// A handler may keep re-arming a slot for the very cycle it runs in; such a chain is
// cut off after this many passes over the table, and the slot is then moved to the next
// cycle instead of stalling every other slot.
constexpr int sweep_pass_limit = 16;

void events_sweep() {
    for (int pass = 0; pass < sweep_pass_limit; pass++) {
        for (int i = 0; i < event_slot_count; i++) {
            event_slot& s = event_table[i];
            if (s.active && s.due_time == cycle_counter && s.handler) s.handler();
        }
        events_reschedule();
        if (next_event_time != cycle_counter) return;
    }
    // Still due now after the bounded passes: nothing is allowed to stay due at the
    // current cycle, or the clock would step past it and every slot would stall for a
    // full wrap. Push the runaway slots one cycle on.
    for (event_slot& s : event_table)
        if (s.active && s.due_time == cycle_counter) s.due_time = cycle_counter + 1;
    events_reschedule();
}

void events_advance(uint32_t n) {
    // Something is due at the current cycle already (armed outside a sweep): serve it
    // before the clock moves on.
    if (next_event_time == cycle_counter) events_sweep();
    // From due cycle to due cycle: each is reached exactly and swept, which leaves the
    // next one at least a cycle ahead.
    while (next_event_time - cycle_counter <= n) {
        const uint32_t d = next_event_time - cycle_counter;
        cycle_counter = next_event_time;
        n -= d;
        events_sweep();
    }
    cycle_counter += n;
}
