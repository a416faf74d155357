// The host's monotonic clock, which a change of the time of day cannot move: for frame
// times, deadlines and the limits of the log and the printer.
#pragma once
#include <time.h>

#include <cstdint>

inline int64_t monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
inline uint64_t monotonic_ms() { return uint64_t(monotonic_ns() / 1000000); }
inline double monotonic_seconds() { return double(monotonic_ns()) * 1e-9; }
