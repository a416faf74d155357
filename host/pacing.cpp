// Real-time pacing at the frame end. Each frame's deadline is the last one plus the
// frame's own time (its line count × 227 colour clocks at 3,541,200 a second: 20 ms for
// 312 lines, 20.064 ms for 313), kept exactly through a carried remainder so that the
// rate does not drift. The wait is an absolute sleep on the monotonic clock; a signal
// (Ctrl-C into the debugger) ends it at once. A host that falls more than a few frames
// behind (a slow host, a stop in the debugger, a suspended process) starts again from the
// present instead of racing to catch up.
#include "host/pacing.h"

#include <time.h>

#include <cerrno>
#include <cstdlib>

#include "core/events.h"
#include "core/monotonic.h"
#include "host/host.h"
#include "core/settings.h"

namespace {

// 1e9 / 3,541,200 = 2,500,000 / 8,853 nanoseconds per colour clock.
constexpr int64_t ns_numerator = 2500000;
constexpr int64_t ns_denominator = 8853;
static_assert(int64_t(colour_clocks_per_second) * ns_numerator ==
              int64_t(1000000000) * ns_denominator);

int sleep_until(int64_t when) {
    timespec ts;
    ts.tv_sec = time_t(when / 1000000000);
    ts.tv_nsec = long(when % 1000000000);
    return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

}  // namespace

pacing_state_record pacing_state;
void (*frame_pace_hook)(int frame_lines);
int64_t (*pacing_clock_ns)() = monotonic_ns;
int (*pacing_sleep_until_ns)(int64_t when) = sleep_until;

int64_t pacing_frame_ns(int frame_lines) {
    return int64_t(frame_lines) * int64_t(cycles_per_line) * ns_numerator / ns_denominator;
}

void pacing_reset() { pacing_state = {}; }

void pacing_frame_end(int frame_lines) {
    pacing_state_record& p = pacing_state;
    // A sound device that takes the samples at its own rate paces the machine already.
    if (sound_paces_machine()) {
        p.have_deadline = 0;
        return;
    }
    const int64_t now = pacing_clock_ns();
    const int64_t scaled = int64_t(frame_lines) * int64_t(cycles_per_line) * ns_numerator + p.carry;
    const int64_t step = scaled / ns_denominator;
    p.carry = scaled % ns_denominator;
    if (!p.have_deadline) {
        p.deadline_ns = now;
        p.have_deadline = 1;
    }
    p.deadline_ns += step;
    if (now - p.deadline_ns > pacing_behind_frames * step) {
        p.deadline_ns = now;
        p.carry = 0;
        p.rebases += 1;
        return;
    }
    if (p.deadline_ns <= now) return;
    p.sleeps += 1;
    // EINTR: a signal (Ctrl-C into the debugger) ends the wait at once; the deadline stays
    // and the next frame's wait, or a new base, follows from it.
    pacing_sleep_until_ns(p.deadline_ns);
}

void pacing_start() {
    pacing_reset();
    const char* unpaced = std::getenv(pacing_unpaced_variable);
    if (current_settings.speed_test || (unpaced && *unpaced)) return;
    frame_pace_hook = pacing_frame_end;
}
