// The log routine and checked allocation.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int log_buffer_size = 256;
extern char log_buffer[log_buffer_size];

// A message written this many times within log_repeat_window_ms is held back after that:
// further copies are only counted, and "(last message repeated N times)" is written when
// another message comes, when a copy comes after the window has passed (counting then
// restarts with that copy), or at log_flush_repeats.
constexpr int log_repeat_limit = 100;
constexpr uint64_t log_repeat_window_ms = 1000;

// Writes the text to stderr unchanged, unless it is a held-back repetition (see above).
void log_message(const char* text);
// printf-style formatting into log_buffer (truncated to fit), then log_message.
void log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes the count of held-back copies, if any, and forgets the last message. Runs at
// exit once a copy has been held back.
void log_flush_repeats();
// The clock of the repetition check, in milliseconds; null restores the monotonic clock.
using log_clock_function = uint64_t (*)();
void log_set_clock(log_clock_function clock);
// Allocation that prints "virtual memory exhausted" and aborts on failure.
void* checked_malloc(size_t size);
