#include "core/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

char log_buffer[log_buffer_size];

void log_message(const char* text) {
    // stderr is unbuffered; write it in one piece so it stays in call order.
    size_t len = std::strlen(text);
    while (len > 0) {
        ssize_t n = write(STDERR_FILENO, text, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        len -= size_t(n);
    }
}

void log_printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(log_buffer, sizeof log_buffer, format, ap);
    va_end(ap);
    log_message(log_buffer);
}

void* checked_malloc(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) {
        log_message("virtual memory exhausted\n");
        std::abort();
    }
    return p;
}
