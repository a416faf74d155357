// The log routine and checked allocation.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int log_buffer_size = 256;
extern char log_buffer[log_buffer_size];

// Every message is written unchanged, but at most log_kind_limit messages of one kind, and
// log_total_limit messages of all kinds together, within one log_repeat_window_ms. A kind
// is a message and stream with every number in the text taken as the same: a word (a run
// of letters, digits and underscores) holding a digit, or made of hexadecimal digits
// only, counts as a number, so "Illegal lget at 00fc0000" and "Illegal lget at 00fc0004"
// are one kind and "DTR on." and "DTR off." are two. Further messages are only counted;
// when the window has passed (at the next message or the next log_tick) and at
// log_flush_repeats, each kind held back gets one line on its own stream:
//   (1234 more messages like "Illegal lget at 00fc0004" held back)
// naming the first message held back, and messages of kinds beyond the log_kind_slots
// tracked in one window get "(N more messages of other kinds held back)" on stderr.
constexpr int log_kind_limit = 5;
constexpr int log_total_limit = 50;
constexpr int log_kind_slots = 64;
constexpr uint64_t log_repeat_window_ms = 1000;

// Writes the text to stderr unchanged, unless it is held back (see above).
void log_message(const char* text);
// The same for the messages that go to stdout (written with stdio, then flushed).
void log_message_stdout(const char* text);
// printf-style formatting into log_buffer (truncated to fit), then log_message.
void log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf-style formatting into a buffer of 1,024 characters, then log_message_stdout.
void log_printf_stdout(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf-style formatting into log_buffer, then written to stderr whatever the limits:
// for output that the user asks for (the debugger's chip-state line).
void log_always(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes the counts of held-back messages once the window has passed. Cheap when nothing
// is held back (no clock read); called once a frame.
void log_tick();
// Writes the counts of held-back messages, if any, and starts a new window. Runs at exit
// once a message has been held back.
void log_flush_repeats();
// The clock of the limits, in milliseconds; null restores the monotonic clock. Answers
// the clock used before.
using log_clock_function = uint64_t (*)();
log_clock_function log_set_clock(log_clock_function clock);
// Allocation that prints "virtual memory exhausted" and aborts on failure.
void* checked_malloc(size_t size);
