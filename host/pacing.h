// Real-time pacing: holds every emulated frame to the emulated machine's frame time when
// nothing else (a sound device taking samples at its own rate) paces the machine.
#pragma once
#include <cstdint>

// The environment variable that leaves a run unpaced (a non-empty value), for tests.
constexpr const char* pacing_unpaced_variable = "JOV_UNPACED";
// A host this many frames behind its deadline takes the present as the new base.
constexpr int pacing_behind_frames = 5;

// The start-up step: installs the frame end's pacing unless the run stays unpaced (-t or
// JOV_UNPACED). The tools that run the machine headless leave it out.
void pacing_start();
// Called at the end of every frame end that did not stop for a quit (one that ends in a
// reset too), after the frame's other work, with the line count of the frame that ended
// (312 or 313):
// pacing_frame_end once pacing_start has installed it, else none.
extern void (*frame_pace_hook)(int frame_lines);
// The frame end's pacing: waits until the deadline of a frame of this many lines.
void pacing_frame_end(int frame_lines);
// Nanoseconds of a frame of this many lines, rounded down.
int64_t pacing_frame_ns(int frame_lines);

// The state, for tests: the next frame's deadline on the monotonic clock (ns), whether one
// is set, the fraction of a nanosecond carried (in 1/8853 ns), and the counts of sleeps and
// of new bases taken after falling behind.
struct pacing_state_record {
    int64_t deadline_ns;
    int have_deadline;
    int64_t carry;
    int64_t sleeps;
    int64_t rebases;
};
extern pacing_state_record pacing_state;
// The clock and the sleep the pacing uses; tests put their own. The sleep waits until the
// absolute time and answers 0, or an errno value (EINTR: a signal came).
extern int64_t (*pacing_clock_ns)();
extern int (*pacing_sleep_until_ns)(int64_t when);
void pacing_reset();
