// The log routine and checked allocation.
#pragma once
#include <cstddef>

constexpr int log_buffer_size = 256;
extern char log_buffer[log_buffer_size];

// Writes the text to stderr unchanged.
void log_message(const char* text);
// printf-style formatting into log_buffer (truncated to fit), then log_message.
void log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Allocation that prints "virtual memory exhausted" and aborts on failure.
void* checked_malloc(size_t size);
