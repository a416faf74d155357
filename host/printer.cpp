#include "host/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include "core/log.h"
#include "core/monotonic.h"
#include "core/descriptors.h"
#include "core/settings.h"

extern char** environ;

namespace {

printer_clock_function printer_clock = monotonic_ms;

// A running command's job that goes on is fed at every this many bytes of it.
constexpr uint32_t feed_chunk = 4096;
// What one poll reads of a command's error output at most.
constexpr size_t error_read_limit = 65536;
// An error line longer than this is passed on in pieces.
constexpr size_t error_line_size = 1024;
// Commands the close-down left running, collected when they end.
constexpr int lingering_slots = 8;

// The output waiting: a ring of printer_queue_limit bytes, allocated at the first byte.
struct byte_queue {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t head = 0, size = 0;

    void push(uint8_t b) {
        if (!bytes) bytes = std::make_unique<uint8_t[]>(printer_queue_limit);
        bytes[(head + size) % printer_queue_limit] = b;
        size++;
    }
    uint8_t back() const { return bytes[(head + size - 1) % printer_queue_limit]; }
    // The bytes from the front that lie in one piece, at most n.
    uint32_t front_run(uint32_t n) const {
        const uint32_t to_end = printer_queue_limit - head;
        return n < to_end ? n : to_end;
    }
    const uint8_t* front() const { return bytes.get() + head; }
    void pop(uint32_t n) {
        head = (head + n) % printer_queue_limit;
        size -= n;
        if (size == 0) head = 0;
    }
};

struct printer_state {
    byte_queue queue;
    pid_t pid = -1;   // the running command
    int in_fd = -1;   // its standard input, while it has output to take
    int err_fd = -1;  // its standard error
    // The running command's job: the first batch_len bytes of the queue are its output
    // not yet written; while batch_open its last job goes on, and the bytes that come
    // belong to it.
    uint32_t batch_len = 0;
    bool batch_open = false;
    bool lost = false;      // the command stopped taking its input: its output is gone
    bool dropping = false;  // the rest of a lost job is dropped up to its 0x04
    bool started = false;   // a command started since the start-up (or the close-down)
    uint64_t last_start = 0;
    uint64_t starts = 0;
    uint64_t overflow = 0;  // bytes dropped since the queue was last below half
    char line[error_line_size + 2];
    size_t line_len = 0;
    pid_t lingering[lingering_slots] = {-1, -1, -1, -1, -1, -1, -1, -1};
    bool sigpipe_ignored = false;
};
printer_state printer;

enum class printer_fault { no_start, broken_pipe, failed };

void report(printer_fault fault, int status = 0) {
    switch (fault) {
    case printer_fault::no_start:
        log_printf("Printer: could not start \"%s\"; this print job is dropped.\n",
                   printer_command);
        break;
    case printer_fault::broken_pipe:
        log_printf("Printer: the pipe to \"%s\" broke; the rest of this print job is dropped.\n",
                   printer_command);
        break;
    case printer_fault::failed:
        log_printf("Printer: \"%s\" failed (status %d); this print job is lost.\n", printer_command,
                   status);
        break;
    }
}

void report_overflow() {
    printer_state& p = printer;
    if (p.overflow == 0) return;
    log_printf("Printer: %llu bytes of print output were dropped while %u bytes waited for "
               "\"%s\".\n",
               (unsigned long long)p.overflow, unsigned(printer_queue_limit), printer_command);
    p.overflow = 0;
}

bool make_pipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    fds[0] = lift_descriptor(fds[0]);
    fds[1] = lift_descriptor(fds[1]);
    if (fds[0] >= 0 && fds[1] >= 0) return true;
    close_fd(fds[0]);
    close_fd(fds[1]);
    return false;
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// ---- The command's error lines -----------------------------------------------------

void pass_line() {
    printer_state& p = printer;
    if (p.line_len == 0) return;
    p.line[p.line_len++] = '\n';
    p.line[p.line_len] = 0;
    log_message(p.line);
    p.line_len = 0;
}

void take_error_bytes(const char* bytes, size_t n) {
    printer_state& p = printer;
    for (size_t i = 0; i < n; i++) {
        const char c = bytes[i];
        if (c == '\n') {
            pass_line();
            continue;
        }
        if (c == 0) continue;
        if (p.line_len == error_line_size) pass_line();
        p.line[p.line_len++] = c;
    }
}

// Passes on what the command has written to its standard error (at most limit bytes);
// at its end the descriptor is closed and a last unfinished line passed on.
void read_errors(size_t limit) {
    printer_state& p = printer;
    char buf[4096];
    size_t taken = 0;
    while (p.err_fd >= 0 && taken < limit) {
        const ssize_t n = read(p.err_fd, buf, sizeof buf);
        if (n > 0) {
            take_error_bytes(buf, size_t(n));
            taken += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        close_fd(p.err_fd);
        pass_line();
    }
}

// ---- Feeding and collecting --------------------------------------------------------

// The running command's output is given up: what of it waits is dropped, and so is the
// rest of its last job if that goes on.
void lose_batch() {
    printer_state& p = printer;
    p.queue.pop(p.batch_len);
    p.batch_len = 0;
    if (p.batch_open) p.dropping = true;
    p.batch_open = false;
    p.lost = true;
    close_fd(p.in_fd);
}

// Writes what the pipe takes of the running command's output; its standard input is
// closed once its last job has ended and been written.
void feed() {
    printer_state& p = printer;
    while (p.in_fd >= 0 && p.batch_len > 0) {
        const ssize_t n = write(p.in_fd, p.queue.front(), p.queue.front_run(p.batch_len));
        if (n > 0) {
            p.queue.pop(uint32_t(n));
            p.batch_len -= uint32_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        lose_batch();  // the command closed its input or ended
        return;
    }
    if (p.batch_len == 0 && !p.batch_open) close_fd(p.in_fd);
}

// The running command has ended with this wait status.
void finish(int status) {
    printer_state& p = printer;
    read_errors(error_read_limit);
    close_fd(p.err_fd);
    pass_line();
    if (p.batch_len > 0 || p.batch_open) lose_batch();
    close_fd(p.in_fd);
    if (status != 0) report(printer_fault::failed, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    else if (p.lost) report(printer_fault::broken_pipe);
    p.pid = -1;
    p.lost = false;
}

// Feeds the running command, passes on its error lines and collects it if it has ended.
void tend() {
    printer_state& p = printer;
    if (p.pid < 0) return;
    feed();
    read_errors(error_read_limit);
    int status = 0;
    const pid_t w = waitpid(p.pid, &status, WNOHANG);
    if (w == 0 || (w < 0 && errno == EINTR)) return;
    // Ended (collected by someone else if the call fails: its status is unknown).
    finish(w == p.pid ? status : 0);
}

void collect_lingering() {
    for (pid_t& pid : printer.lingering) {
        if (pid < 0) continue;
        int status;
        const pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid || (w < 0 && errno != EINTR)) pid = -1;
    }
}

void linger(pid_t pid) {
    printer_state& p = printer;
    for (pid_t& slot : p.lingering)
        if (slot < 0) {
            slot = pid;
            return;
        }
    // No slot: it is collected at exit.
}

bool may_start() {
    const printer_state& p = printer;
    return !p.started || printer_clock() - p.last_start >= printer_start_interval_ms;
}

// Starts the command for every byte that waits; at the close-down its last job ends
// with what has come.
void start(bool close_down) {
    printer_state& p = printer;
    if (p.queue.size == 0 || p.pid >= 0) return;
    if (!p.sigpipe_ignored) {
        // A write to a command that has gone must not end the emulator.
        signal(SIGPIPE, SIG_IGN);
        p.sigpipe_ignored = true;
    }
    p.started = true;
    p.last_start = printer_clock();
    p.batch_len = p.queue.size;
    p.batch_open = !close_down && p.queue.back() != printer_end_of_job;
    p.lost = false;
    int in[2] = {-1, -1}, err[2] = {-1, -1};
    int spawned = -1;
    pid_t pid = -1;
    if (make_pipe(in)) {
        if (make_pipe(err)) {
            posix_spawn_file_actions_t actions;
            posix_spawnattr_t attr;
            posix_spawn_file_actions_init(&actions);
            posix_spawnattr_init(&attr);
            posix_spawn_file_actions_adddup2(&actions, in[0], 0);
            posix_spawn_file_actions_adddup2(&actions, err[1], 2);
            // The command gets the signals as a program run from the shell has them.
            sigset_t none, pipe_signal;
            sigemptyset(&none);
            sigemptyset(&pipe_signal);
            sigaddset(&pipe_signal, SIGPIPE);
            posix_spawnattr_setsigmask(&attr, &none);
            posix_spawnattr_setsigdefault(&attr, &pipe_signal);
            // Its own process group: Ctrl-C at the terminal, which enters the debugger, is
            // not meant for the printer.
            posix_spawnattr_setpgroup(&attr, 0);
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                POSIX_SPAWN_SETPGROUP);
            char sh[] = "sh", dash_c[] = "-c";
            char* argv[] = {sh, dash_c, printer_command, nullptr};
            spawned = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attr);
        }
    }
    close_fd(in[0]);
    close_fd(err[1]);
    if (spawned != 0) {
        close_fd(in[1]);
        close_fd(err[0]);
        lose_batch();
        p.lost = false;
        report(printer_fault::no_start);
        return;
    }
    p.starts++;
    p.pid = pid;
    p.in_fd = in[1];
    p.err_fd = err[0];
    set_nonblocking(p.in_fd);
    set_nonblocking(p.err_fd);
    feed();
}

}  // namespace

void printer_put(int byte) {
    printer_state& p = printer;
    if (p.dropping) {
        if (byte == printer_end_of_job) p.dropping = false;
        return;
    }
    if (p.queue.size >= printer_queue_limit) {
        p.overflow++;
        return;
    }
    const bool was_empty = p.queue.size == 0;
    p.queue.push(uint8_t(byte));
    if (p.pid >= 0) {
        if (!p.batch_open) return;
        p.batch_len++;
        if (byte == printer_end_of_job) {
            p.batch_open = false;
            feed();
        } else if (p.batch_len % feed_chunk == 0) {
            // Once a chunk: a command that does not read costs one call a chunk.
            feed();
        }
    } else if (was_empty && may_start()) {
        // Output after a quiet time starts its command at once; output that waits for
        // the start interval goes at the next poll.
        start(false);
    }
}

void printer_poll() {
    printer_state& p = printer;
    collect_lingering();
    tend();
    if (p.pid < 0 && p.queue.size > 0 && may_start()) start(false);
    if (p.overflow > 0 && p.queue.size <= printer_queue_limit / 2) report_overflow();
}

void printer_close() {
    printer_state& p = printer;
    p.dropping = false;
    if (p.pid >= 0 && p.batch_open) {
        p.batch_open = false;
        feed();
    }
    const uint64_t deadline = monotonic_ms() + printer_close_wait_ms;
    for (;;) {
        collect_lingering();
        tend();
        if (p.pid < 0) {
            if (p.queue.size == 0) break;
            start(true);
            continue;
        }
        const uint64_t now = monotonic_ms();
        if (now >= deadline) break;
        pollfd fds[2];
        nfds_t n = 0;
        if (p.in_fd >= 0 && p.batch_len > 0) fds[n++] = {p.in_fd, POLLOUT, 0};
        if (p.err_fd >= 0) fds[n++] = {p.err_fd, POLLIN, 0};
        const uint64_t left = deadline - now;
        poll(fds, n, int(left < 5 ? left : 5));
    }
    if (p.pid >= 0) {
        // Still running: what it has not taken is lost; it ends on its own.
        if (p.queue.size > 0)
            log_printf("Printer: \"%s\" did not take %u bytes of print output within %llu ms of "
                       "the close-down; they are lost.\n",
                       printer_command, unsigned(p.queue.size),
                       (unsigned long long)printer_close_wait_ms);
        read_errors(error_read_limit);
        close_fd(p.in_fd);
        close_fd(p.err_fd);
        pass_line();
        linger(p.pid);
        p.pid = -1;
    }
    p.queue.pop(p.queue.size);
    p.batch_len = 0;
    p.batch_open = false;
    p.lost = false;
    p.dropping = false;
    p.started = false;
    report_overflow();
}

printer_clock_function printer_set_clock(printer_clock_function clock) {
    const printer_clock_function before = printer_clock;
    printer_clock = clock ? clock : monotonic_ms;
    return before;
}

uint64_t printer_starts() { return printer.starts; }
bool printer_busy() { return printer.pid >= 0; }
uint32_t printer_waiting() { return printer.queue.size; }
