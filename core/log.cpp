#include "core/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

char log_buffer[log_buffer_size];

namespace {

uint64_t monotonic_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

log_clock_function log_clock = monotonic_ms;

// The last message: its length, a hash of the whole text and its first bytes. Two texts
// are taken as the same when all three agree.
constexpr size_t repeat_prefix_size = 1024;
struct repeat_state {
    bool valid;
    size_t length;
    uint64_t hash;
    char prefix[repeat_prefix_size];
    uint64_t window_start;  // when the current counting began
    int written;            // copies written since window_start
    uint64_t held_back;     // copies counted but not written
    bool exit_flush_registered;
};
repeat_state repeats;

uint64_t text_hash(const char* text, size_t len) {
    uint64_t h = 0xcbf29ce484222325u;  // FNV-1a
    for (size_t i = 0; i < len; i++) h = (h ^ uint8_t(text[i])) * 0x100000001b3u;
    return h;
}

void write_text(const char* text, size_t len) {
    // stderr is unbuffered; write it in one piece so it stays in call order.
    while (len > 0) {
        ssize_t n = write(STDERR_FILENO, text, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        len -= size_t(n);
    }
}

void write_held_back() {
    if (repeats.held_back == 0) return;
    char line[64];
    int n = std::snprintf(line, sizeof line, "(last message repeated %llu times)\n",
                          (unsigned long long)repeats.held_back);
    repeats.held_back = 0;
    if (n > 0) write_text(line, size_t(n));
}

void flush_at_exit() { log_flush_repeats(); }

}  // namespace

void log_message(const char* text) {
    size_t len = std::strlen(text);
    uint64_t hash = text_hash(text, len);
    size_t stored = len < repeat_prefix_size ? len : repeat_prefix_size;
    uint64_t now = log_clock();
    repeat_state& r = repeats;
    bool same = r.valid && r.length == len && r.hash == hash &&
                std::memcmp(r.prefix, text, stored) == 0;
    if (!same) {
        write_held_back();
        r.valid = true;
        r.length = len;
        r.hash = hash;
        std::memcpy(r.prefix, text, stored);
        r.window_start = now;
        r.written = 0;
    } else if (now - r.window_start >= log_repeat_window_ms) {
        write_held_back();
        r.window_start = now;
        r.written = 0;
    }
    if (r.written >= log_repeat_limit) {
        r.held_back++;
        if (!r.exit_flush_registered) {
            r.exit_flush_registered = true;
            std::atexit(flush_at_exit);
        }
        return;
    }
    r.written++;
    write_text(text, len);
}

void log_printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(log_buffer, sizeof log_buffer, format, ap);
    va_end(ap);
    log_message(log_buffer);
}

void log_flush_repeats() {
    write_held_back();
    repeats.valid = false;
}

void log_set_clock(log_clock_function clock) { log_clock = clock ? clock : monotonic_ms; }

void* checked_malloc(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) {
        log_message("virtual memory exhausted\n");
        std::abort();
    }
    return p;
}
