#include "core/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/monotonic.h"
char log_buffer[log_buffer_size];

namespace {

log_clock_function log_clock = monotonic_ms;

enum class log_stream : uint8_t { err, out };

// The first line of the first message of a kind held back, for its count line.
constexpr size_t sample_size = 80;

struct kind_slot {
    uint64_t key;
    log_stream stream;
    int written;         // messages of the kind written in this window
    uint64_t held_back;  // messages of the kind counted but not written
    char sample[sample_size + 1];
};

struct limit_state {
    kind_slot slots[log_kind_slots];
    int used;               // slots taken in this window
    int written;            // messages of every kind written in this window
    uint64_t other_held;    // messages of kinds that found no slot
    bool window_open;       // a message came since the last window ended
    uint64_t window_start;  // when the first message of this window came
    bool any_held;          // something waits for its count line
    bool exit_flush_registered;
};
limit_state limits;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_letter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_word_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

uint64_t mix(uint64_t h, uint8_t byte) { return (h ^ byte) * 0x100000001b3u; }  // FNV-1a

// The kind of a message: a hash of its stream and of its text with every number word
// replaced by one marker.
uint64_t kind_key(const char* text, log_stream stream) {
    uint64_t h = mix(0xcbf29ce484222325u, uint8_t(stream));
    const char* p = text;
    while (*p) {
        if (!is_word_char(*p)) {
            h = mix(h, uint8_t(*p++));
            continue;
        }
        const char* end = p;
        bool number = true, digit = false;
        for (; is_word_char(*end); end++) {
            if (is_digit(*end)) digit = true;
            else if (!is_hex_letter(*end)) number = false;
        }
        if (number || digit) {
            h = mix(h, 0);  // no text holds a zero byte: the marker stands apart
        } else {
            for (const char* q = p; q < end; q++) h = mix(h, uint8_t(*q));
        }
        p = end;
    }
    return h;
}

void write_fd(int fd, const char* text, size_t len) {
    // stderr is unbuffered; write it in one piece so it stays in call order.
    while (len > 0) {
        ssize_t n = write(fd, text, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        len -= size_t(n);
    }
}

void write_text(const char* text, log_stream stream) {
    if (stream == log_stream::err) {
        write_fd(STDERR_FILENO, text, std::strlen(text));
    } else {
        // stdout keeps its stdio buffer, shared with the other stdout output.
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
}

void keep_sample(kind_slot& s, const char* text) {
    size_t n = 0;
    for (; n < sample_size && text[n] && text[n] != '\n'; n++) {
        const unsigned char c = static_cast<unsigned char>(text[n]);
        s.sample[n] = c < 0x20 || c == 0x7F ? '?' : char(c);
    }
    s.sample[n] = 0;
}

void flush_at_exit() { log_flush_repeats(); }

void note_held_back() {
    limit_state& l = limits;
    l.any_held = true;
    if (!l.exit_flush_registered) {
        l.exit_flush_registered = true;
        std::atexit(flush_at_exit);
    }
}

// Writes the count line of every kind held back and forgets the window.
void end_window() {
    limit_state& l = limits;
    char line[sample_size + 96];
    for (int i = 0; i < l.used; i++) {
        const kind_slot& s = l.slots[i];
        if (s.held_back == 0) continue;
        std::snprintf(line, sizeof line, "(%llu more message%s like \"%s\" held back)\n",
                      (unsigned long long)s.held_back, s.held_back == 1 ? "" : "s", s.sample);
        write_text(line, s.stream);
    }
    if (l.other_held > 0) {
        std::snprintf(line, sizeof line, "(%llu more message%s of other kinds held back)\n",
                      (unsigned long long)l.other_held, l.other_held == 1 ? "" : "s");
        write_text(line, log_stream::err);
    }
    l.used = 0;
    l.written = 0;
    l.other_held = 0;
    l.window_open = false;
    l.any_held = false;
}

void limited_write(const char* text, log_stream stream) {
    limit_state& l = limits;
    const uint64_t now = log_clock();
    if (l.window_open && now - l.window_start >= log_repeat_window_ms) end_window();
    if (!l.window_open) {
        l.window_open = true;
        l.window_start = now;
    }
    const uint64_t key = kind_key(text, stream);
    kind_slot* slot = nullptr;
    for (int i = 0; i < l.used && !slot; i++)
        if (l.slots[i].key == key && l.slots[i].stream == stream) slot = &l.slots[i];
    if (!slot) {
        if (l.used == log_kind_slots) {
            l.other_held++;
            note_held_back();
            return;
        }
        slot = &l.slots[l.used++];
        slot->key = key;
        slot->stream = stream;
        slot->written = 0;
        slot->held_back = 0;
    }
    if (slot->written >= log_kind_limit || l.written >= log_total_limit) {
        if (slot->held_back == 0) keep_sample(*slot, text);
        slot->held_back++;
        note_held_back();
        return;
    }
    slot->written++;
    l.written++;
    write_text(text, stream);
}

}  // namespace

void log_message(const char* text) { limited_write(text, log_stream::err); }
void log_message_stdout(const char* text) { limited_write(text, log_stream::out); }

namespace {
// vsnprintf into buffer; a message cut to fit keeps the line feed its format ends in, so
// a long one is still one line of its own.
void format_message(char* buffer, size_t size, const char* format, va_list ap) {
    const int n = std::vsnprintf(buffer, size, format, ap);
    const size_t length = std::strlen(format);
    if (n >= 0 && size_t(n) >= size && size >= 2 && length > 0 && format[length - 1] == '\n')
        buffer[size - 2] = '\n';
}
}  // namespace

void log_printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    format_message(log_buffer, sizeof log_buffer, format, ap);
    va_end(ap);
    log_message(log_buffer);
}

void log_printf_stdout(const char* format, ...) {
    // Room for the longest names these messages carry (a device name of 255 characters).
    char text[1024];
    va_list ap;
    va_start(ap, format);
    format_message(text, sizeof text, format, ap);
    va_end(ap);
    log_message_stdout(text);
}

void log_always(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    format_message(log_buffer, sizeof log_buffer, format, ap);
    va_end(ap);
    write_text(log_buffer, log_stream::err);
}

void log_tick() {
    const limit_state& l = limits;
    if (!l.any_held) return;
    if (log_clock() - l.window_start >= log_repeat_window_ms) end_window();
}

void log_flush_repeats() { end_window(); }

log_clock_function log_set_clock(log_clock_function clock) {
    const log_clock_function before = log_clock;
    log_clock = clock ? clock : monotonic_ms;
    return before;
}

void* checked_malloc(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) {
        // The last words are never held back.
        static const char text[] = "virtual memory exhausted\n";
        write_fd(STDERR_FILENO, text, sizeof text - 1);
        std::abort();
    }
    return p;
}
