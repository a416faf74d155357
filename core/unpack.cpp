// The packed-image opener. Unpackers are started directly (no shell) with an argument
// vector, read /dev/null as standard input, write into a pipe that this program copies
// into a private temporary file (counting, so that an image that unpacks to more than
// it may hold is stopped at once), and inherit no other descriptor of the program.
#include "core/unpack.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <poll.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/log.h"
#include "core/descriptors.h"
#include "core/monotonic.h"

namespace {

enum unpacker_kind {
    unpack_none,
    unpack_gzip,
    unpack_bzip,
    unpack_bzip2,
    unpack_lha,
    unpack_unzip
};

struct extension_entry {
    const char* extension;
    unpacker_kind kind;
};
constexpr extension_entry extension_table[] = {
    {"z", unpack_gzip},   {"gz", unpack_gzip}, {"adz", unpack_gzip},
    {"roz", unpack_gzip}, {"bz", unpack_bzip}, {"bz2", unpack_bzip2},
    {"lha", unpack_lha},  {"lzh", unpack_lha}, {"zip", unpack_unzip},
};

// Tried behind a name in this order; the first that exists decides.
constexpr extension_entry probe_suffixes[] = {
    {".z", unpack_gzip},    {".Z", unpack_gzip},    {".gz", unpack_gzip},   {".GZ", unpack_gzip},
    {".adz", unpack_gzip},  {".roz", unpack_gzip},  {".bz", unpack_bzip},   {".BZ", unpack_bzip},
    {".bz2", unpack_bzip2}, {".BZ2", unpack_bzip2}, {".lha", unpack_lha},   {".LHA", unpack_lha},
    {".lzh", unpack_lha},   {".LZH", unpack_lha},   {".zip", unpack_unzip}, {".ZIP", unpack_unzip},
};

// The temporary file's name is removed as soon as it is created, so a node keeps only
// the open file.
struct unpack_node {
    unpack_node* next;
    FILE* file;
};

unpack_node* unpack_list = nullptr;

// The report of "lha t" is a line a member; no archive of images needs more.
constexpr uint64_t lha_report_limit = 16 * 1024 * 1024;

unpacker_kind kind_of_extension(const char* ext) {
    for (const extension_entry& e : extension_table)
        if (strcasecmp(ext, e.extension) == 0) return e.kind;
    return unpack_none;
}

// Only regular files are handed to an unpacker: a FIFO would make it wait forever.
bool is_regular_file(const char* name) {
    struct stat st;
    return stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

void close_descriptors_from(int first) {
    if (close_range(unsigned(first), ~0U, 0) == 0) return;
    long max = sysconf(_SC_OPEN_MAX);
    if (max < 0 || max > 65536) max = 65536;
    for (int fd = first; fd < max; fd++) close(fd);
}

// The name as one argument that cannot be taken for an option.
std::string safe_argument(const char* name) {
    if (name[0] == '-') return std::string("./") + name;
    return name;
}

const char* program_of_kind(unpacker_kind kind) {
    switch (kind) {
    case unpack_gzip: return "gzip";
    case unpack_bzip: return "bzip";
    case unpack_bzip2: return "bzip2";
    case unpack_lha: return "lha";
    case unpack_unzip: return "unzip";
    case unpack_none: break;
    }
    return nullptr;
}

// The name's own extension decides when the name is a regular file with a packed
// extension; otherwise the first probe suffix behind it that names a regular file.
unpacker_kind choose_unpacker(const char* name, std::string& packed_name) {
    const char* dot = std::strrchr(name, '.');
    if (dot && is_regular_file(name)) {
        unpacker_kind kind = kind_of_extension(dot + 1);
        if (kind != unpack_none) {
            packed_name.assign(name);
            return kind;
        }
    }
    for (const extension_entry& p : probe_suffixes) {
        packed_name.assign(name).append(p.extension);
        if (is_regular_file(packed_name.c_str())) return p.kind;
    }
    packed_name.clear();
    return unpack_none;
}

// A new, empty file that only this process uses, with its name already removed.
int make_private_temp() {
    const char* dir = std::getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
    std::string name = std::string(dir) + "/jov-unpack-XXXXXX";
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    unlink(name.c_str());
    return fd;
}

// The status of one report line of "lha t": the text after the last "- " (the name comes
// before it). Counts the members that passed.
const char* lha_status_damage(const std::string& line, int& passed) {
    size_t dash = line.rfind("- ");
    if (dash == std::string::npos) return nullptr;
    const char* status = line.c_str() + dash + 2;
    if (strncasecmp(status, "Tested", 6) == 0) {
        passed++;
        return nullptr;
    }
    if (strncasecmp(status, "CRC error", 9) == 0) return "CRC error";
    if (strcasestr(status, "broken")) return "broken archive";
    return nullptr;
}

// Reads the report of "lha t" in fd (lines end in carriage returns or line feeds) and
// names the damage it shows, or null when every member passed. An archive of which no
// member passed (lha says nothing on a header it cannot read) is damaged too.
const char* lha_test_damage(int fd) {
    if (lseek(fd, 0, SEEK_SET) != 0) return "unreadable test report";
    constexpr size_t line_keep = 4096;  // the status is at a line's end
    std::string line;
    int passed = 0;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return "unreadable test report";
        if (n == 0) break;
        for (ssize_t i = 0; i < n; i++) {
            if (buf[i] == '\r' || buf[i] == '\n') {
                if (const char* damage = lha_status_damage(line, passed)) return damage;
                line.clear();
            } else {
                line += buf[i];
                if (line.size() > 2 * line_keep) line.erase(0, line.size() - line_keep);
            }
        }
    }
    if (const char* damage = lha_status_damage(line, passed)) return damage;
    return passed > 0 ? nullptr : "no member passed the archive test";
}

// Opens name itself like fopen, but refuses directories, FIFOs and sockets and never
// waits for a FIFO's other end.
FILE* open_plain(const char* name, const char* mode) {
    int flags;
    switch (mode[0]) {
    case 'r': flags = 0; break;
    case 'w': flags = O_CREAT | O_TRUNC; break;
    case 'a': flags = O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
    }
    bool update = std::strchr(mode, '+') != nullptr;
    flags |= update ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (std::strchr(mode, 'x')) flags |= O_EXCL;
    int fd = open(name, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) ||
        S_ISSOCK(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    FILE* f = fdopen(fd, mode);
    if (!f) close(fd);
    return f;
}


// ---- The unpacking jobs --------------------------------------------------------------

// The jobs that are not idle, for unpack_close_all.
unpack_job* job_list = nullptr;

// Interrupts counted by unpack_interrupt; a waiting unpack gives up when the count moves.
volatile sig_atomic_t interrupt_count = 0;

// The pipe the unpacker writes into holds this much, so that a floppy image fits while
// nobody reads (when the system allows a pipe that large).
constexpr int output_pipe_bytes = 1 << 20;
// A poll of a job moves at most this much, so that one poll cannot hold up a frame long.
constexpr uint64_t bytes_a_poll = 4u << 20;
// A waiting unpack looks at the time bound and the interrupts at least this often.
constexpr int wait_slice_ms = 20;

void link_job(unpack_job& job) {
    for (unpack_job* j = job_list; j; j = j->next)
        if (j == &job) return;
    job.next = job_list;
    job_list = &job;
}

void unlink_job(unpack_job& job) {
    for (unpack_job** link = &job_list; *link; link = &(*link)->next)
        if (*link == &job) {
            *link = job.next;
            break;
        }
    job.next = nullptr;
}

// Kills the unpacker (when it still runs) and waits for it; the status, or -1 when
// there was none to wait for.
int end_unpacker(unpack_job& job, bool kill_it) {
    if (job.pid <= 0) return -1;
    if (kill_it) kill(job.pid, SIGKILL);
    int status = 0;
    pid_t w;
    do w = waitpid(job.pid, &status, 0);
    while (w < 0 && errno == EINTR);
    job.pid = -1;
    return w < 0 ? -1 : status;
}

// Closes (or, when it is not the job's, forgets) the image's descriptor.
void drop_image(unpack_job& job) {
    if (job.owns_image) close_fd(job.image);
    job.image = -1;
    job.owns_image = false;
}

// Ends the job as failed, with its report and reason; the unpacker is killed (when it
// still runs) and reaped, and the job's descriptors are closed.
__attribute__((format(printf, 3, 4))) void fail(unpack_job& job, const char* why,
                                                const char* format, ...) {
    end_unpacker(job, true);
    close_fd(job.output);
    drop_image(job);
    close_fd(job.report);
    job.sink = -1;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    job.message = text;
    job.why = why;
    job.state = unpack_failed;
}

std::string phrase(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string phrase(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Starts argv[0] with the given arguments; its standard output goes into a pipe whose
// read end the job keeps (non-blocking), for sink. Waits only for the exec. False after
// the job failed.
bool start_process(unpack_job& job, const char* const* argv, int sink, uint64_t limit) {
    const char* name = job.packed_name.c_str();
    job.program = argv[0];
    job.sink = sink;
    job.limit = limit;
    job.total = 0;
    int null_fd = lift_descriptor(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (null_fd < 0) {
        const int e = errno;
        fail(job, phrase("/dev/null cannot be opened to unpack it: %s", std::strerror(e)).c_str(),
             "Can't open /dev/null to unpack %s: %s\n", name, std::strerror(e));
        return false;
    }
    auto cannot_start = [&](int e) {
        fail(job,
             phrase("%s cannot be started to unpack it: %s", argv[0], std::strerror(e)).c_str(),
             "Can't start %s to unpack %s: %s\n", argv[0], name, std::strerror(e));
    };
    // The child reports a failed exec through this pipe; a successful exec closes it.
    int report[2], output[2] = {-1, -1};
    if (pipe2(report, O_CLOEXEC) != 0) {
        const int e = errno;
        close(null_fd);
        cannot_start(e);
        return false;
    }
    if (pipe2(output, O_CLOEXEC) != 0) {
        const int e = errno;
        close(null_fd);
        close(report[0]);
        close(report[1]);
        cannot_start(e);
        return false;
    }
    report[0] = lift_descriptor(report[0]);
    report[1] = lift_descriptor(report[1]);
    output[0] = lift_descriptor(output[0]);
    output[1] = lift_descriptor(output[1]);
    const bool lifted = report[0] >= 0 && report[1] >= 0 && output[0] >= 0 && output[1] >= 0;
    if (lifted) fcntl(output[0], F_SETPIPE_SZ, output_pipe_bytes);  // a smaller one still works
    const pid_t parent = getpid();
    pid_t pid = lifted ? fork() : -1;
    if (pid == 0) {
        // Child: only calls that are safe between fork and exec. Every descriptor used
        // here is 3 or above, so the dup2 calls below cannot overwrite one of them.
        int err_fd = report[1];
        // The unpacker ends with this program, however it ends.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
        // Its own process group: Ctrl-C at the terminal, which enters the debugger, is
        // not meant for the unpacker.
        setpgid(0, 0);
        if (dup2(output[1], 1) < 0 || dup2(null_fd, 0) < 0) _exit(127);
        if (err_fd != 3) {
            if (dup3(err_fd, 3, O_CLOEXEC) < 0) _exit(127);
            err_fd = 3;
        }
        close_descriptors_from(4);
        signal(SIGPIPE, SIG_DFL);
        execvp(argv[0], const_cast<char* const*>(argv));
        int e = errno;
        ssize_t ignored = write(err_fd, &e, sizeof e);
        (void)ignored;
        _exit(127);
    }
    const int fork_errno = errno;
    close(null_fd);
    if (report[1] >= 0) close(report[1]);
    if (output[1] >= 0) close(output[1]);
    if (pid < 0) {
        if (report[0] >= 0) close(report[0]);
        if (output[0] >= 0) close(output[0]);
        cannot_start(lifted ? fork_errno : EMFILE);
        return false;
    }
    job.pid = pid;
    int exec_errno = 0;
    ssize_t n;
    do n = read(report[0], &exec_errno, sizeof exec_errno);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == ssize_t(sizeof exec_errno)) {
        close(output[0]);
        fail(
            job,
            phrase("%s cannot be run to unpack it: %s", argv[0], std::strerror(exec_errno)).c_str(),
            "Can't run %s to unpack %s: %s\n", argv[0], name, std::strerror(exec_errno));
        return false;
    }
    const int fl = fcntl(output[0], F_GETFL);
    if (fl < 0 || fcntl(output[0], F_SETFL, fl | O_NONBLOCK) != 0) {
        const int e = errno;
        close(output[0]);
        cannot_start(e);
        return false;
    }
    job.output = output[0];
    return true;
}

bool start_stage(unpack_job& job) {
    std::string arg = safe_argument(job.packed_name.c_str());
    const char* name = arg.c_str();
    switch (unpacker_kind(job.kind)) {
    case unpack_gzip:
    case unpack_bzip:
    case unpack_bzip2: {
        const char* argv[] = {program_of_kind(unpacker_kind(job.kind)), "-c", "-d", name, nullptr};
        return start_process(job, argv, job.image, job.image_limit);
    }
    case unpack_lha:
        if (job.testing) {
            const char* argv[] = {"lha", "t", name, nullptr};
            return start_process(job, argv, job.report, lha_report_limit);
        } else {
            const char* argv[] = {"lha", "pq", name, nullptr};
            return start_process(job, argv, job.image, job.image_limit);
        }
    case unpack_unzip: {
        const char* argv[] = {"unzip", "-p", name, "*.adf", nullptr};
        return start_process(job, argv, job.image, job.image_limit);
    }
    case unpack_none: break;
    }
    return false;
}

// Starts the job on packed_name; its output goes into image (closed by the job when
// owns_image). False after the job failed.
bool start_job(unpack_job& job, unpacker_kind kind, const char* packed_name, int image,
               bool owns_image, uint64_t limit, int seconds) {
    job.kind = kind;
    job.packed_name.assign(packed_name);
    job.message.clear();
    job.why.clear();
    job.image = image;
    job.owns_image = owns_image;
    job.image_limit = limit;
    job.seconds = seconds;
    job.deadline = monotonic_seconds() + seconds;
    job.state = unpack_running;
    job.testing = false;
    link_job(job);
    if (kind == unpack_lha) {
        // lha reports a damaged member while printing it but still exits with status 0,
        // so the archive is tested first.
        job.report = make_private_temp();
        if (job.report < 0) {
            const int e = errno;
            fail(job, phrase("no temporary file to unpack it in: %s", std::strerror(e)).c_str(),
                 "Can't create a temporary file to unpack %s: %s\n", packed_name, std::strerror(e));
            return false;
        }
        job.testing = true;
    }
    return start_stage(job);
}

// The unpacker has ended with status (or could not be waited for: -1): the next stage,
// done, or failed.
void finish_run(unpack_job& job, int status, bool waited) {
    const char* name = job.packed_name.c_str();
    const char* program = job.program;
    if (!waited) {
        fail(job, phrase("lost track of %s unpacking it", program).c_str(),
             "Lost track of %s unpacking %s\n", program, name);
        return;
    }
    if (WIFSIGNALED(status)) {
        fail(job,
             phrase("%s was killed by signal %d while unpacking it", program, WTERMSIG(status))
                 .c_str(),
             "%s was killed by signal %d while unpacking %s\n", program, WTERMSIG(status), name);
        return;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail(
            job,
            phrase("%s failed to unpack it (exit status %d)", program, WEXITSTATUS(status)).c_str(),
            "%s failed to unpack %s (exit status %d)\n", program, name, WEXITSTATUS(status));
        return;
    }
    if (job.testing) {
        const char* damage = lha_test_damage(job.report);
        close_fd(job.report);
        if (damage) {
            fail(job, phrase("lha failed to unpack it (%s)", damage).c_str(),
                 "lha failed to unpack %s (%s)\n", name, damage);
            return;
        }
        job.testing = false;
        start_stage(job);
        return;
    }
    job.sink = -1;
    job.state = unpack_done;
}

// Copies what the pipe holds into the sink, at most bytes_a_poll (everything with
// whole): false after the job failed.
bool pump(unpack_job& job, bool whole) {
    static char buf[65536];
    const char* name = job.packed_name.c_str();
    uint64_t moved = 0;
    while (job.output >= 0 && (whole || moved < bytes_a_poll)) {
        const ssize_t n = read(job.output, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n < 0) {
            const int e = errno;
            fail(job,
                 phrase("it could not be unpacked whole (%s after %llu bytes)", std::strerror(e),
                        static_cast<unsigned long long>(job.total))
                     .c_str(),
                 "%s could not be unpacked whole (%s after %llu bytes): not used\n", name,
                 std::strerror(e), static_cast<unsigned long long>(job.total));
            return false;
        }
        if (n == 0) {
            close_fd(job.output);
            return true;
        }
        if (uint64_t(n) > job.limit - job.total) {
            const unsigned long long limit = job.limit;
            fail(job, phrase("it unpacks to more than %llu bytes", limit).c_str(),
                 "%s unpacks to more than %llu bytes, more than the image may hold or the "
                 "temporary directory can spare: not used\n",
                 name, limit);
            return false;
        }
        moved += uint64_t(n);
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(job.sink, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                const int e = w < 0 ? errno : ENOSPC;
                fail(job,
                     phrase("it could not be unpacked whole (%s after %llu bytes)",
                            std::strerror(e), static_cast<unsigned long long>(job.total))
                         .c_str(),
                     "%s could not be unpacked whole (%s after %llu bytes): not used\n", name,
                     std::strerror(e), static_cast<unsigned long long>(job.total));
                return false;
            }
            done += w;
            job.total += uint64_t(w);
        }
    }
    return true;
}

// One step of a running job without waiting (with whole, the pipe is emptied).
unpack_state step(unpack_job& job, bool whole) {
    if (job.state != unpack_running) return job.state;
    if (!pump(job, whole)) return job.state;
    if (job.output < 0 && job.pid > 0) {
        int status = 0;
        pid_t w;
        do w = waitpid(job.pid, &status, WNOHANG);
        while (w < 0 && errno == EINTR);
        if (w == job.pid || w < 0) {
            job.pid = -1;
            finish_run(job, status, w > 0);
            return job.state;
        }
    }
    if (monotonic_seconds() >= job.deadline) {
        const int seconds = job.seconds;
        fail(job, phrase("it takes more than %d seconds to unpack", seconds).c_str(),
             "%s takes more than %d seconds to unpack: not used\n", job.packed_name.c_str(),
             seconds);
    }
    return job.state;
}

// SIGINTs taken by a wait while the program had no handler of its own.
volatile sig_atomic_t waits_interrupted = 0;

void wait_sigint_handler(int) {
    waits_interrupted = sig_atomic_t(waits_interrupted + 1);
    unpack_interrupt();
}

// While it lives, SIGINT interrupts a waiting unpack instead of ending the program, unless
// the program has a handler of its own (the debugger's).
struct wait_sigint_guard {
    struct sigaction old = {};
    bool installed = false;
    wait_sigint_guard() {
        if (sigaction(SIGINT, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) ||
            old.sa_handler != SIG_DFL)
            return;
        struct sigaction sa = {};
        sa.sa_handler = wait_sigint_handler;
        sigemptyset(&sa.sa_mask);
        installed = sigaction(SIGINT, &sa, nullptr) == 0;
    }
    ~wait_sigint_guard() {
        if (installed) sigaction(SIGINT, &old, nullptr);
    }
};

// Runs the job to its end, waiting: 1 when done. A failure is reported through the log.
int wait_for(unpack_job& job) {
    const wait_sigint_guard sigint;
    const sig_atomic_t interrupts = interrupt_count;
    while (job.state == unpack_running) {
        if (interrupt_count != interrupts) {
            fail(job, "its unpacking was interrupted", "Unpacking %s was interrupted: not used\n",
                 job.packed_name.c_str());
            break;
        }
        const double left_ms = (job.deadline - monotonic_seconds()) * 1000.0;
        int wait_ms = left_ms < wait_slice_ms ? int(left_ms) + 1 : wait_slice_ms;
        if (wait_ms < 0) wait_ms = 0;
        // The unpacker has closed its output: it is about to end.
        if (job.output < 0 && wait_ms > 1) wait_ms = 1;
        pollfd p = {job.output, POLLIN, 0};
        // Without the pipe (the unpacker closed it) this only sleeps until it is reaped.
        poll(&p, job.output >= 0 ? 1 : 0, wait_ms);
        step(job, true);
    }
    if (job.state == unpack_failed) log_printf("%s", job.message.c_str());
    return job.state == unpack_done ? 1 : 0;
}

// The most an image may take in the temporary directory of fd: a part of its free space
// (a sixteenth, up to 256 MB) stays free for the rest of the system.
uint64_t temp_space_limit(int fd, uint64_t max_bytes) {
    struct statvfs fs;
    if (fstatvfs(fd, &fs) == 0) {
        const uint64_t free_bytes = uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize);
        const uint64_t reserve = std::min<uint64_t>(free_bytes / 16, uint64_t(256) << 20);
        max_bytes = std::min(max_bytes, free_bytes - reserve);
    }
    return max_bytes;
}

// Runs one unpacker on packed_name into out_fd, waiting: 1 when all of it went in.
int run_sync(unpacker_kind kind, const char* packed_name, int out_fd, uint64_t limit) {
    unpack_job job;
    int done = start_job(job, kind, packed_name, out_fd, false, limit, unpack_startup_seconds)
                   ? wait_for(job)
                   : (log_printf("%s", job.message.c_str()), 0);
    unpack_cancel(job);
    return done;
}

}  // namespace

int unpack_run_decompressor(const char* program, const char* packed_name, int out_fd,
                            uint64_t limit) {
    if (out_fd < 0) return 1;
    unpacker_kind kind = unpack_none;
    for (unpacker_kind k : {unpack_gzip, unpack_bzip, unpack_bzip2})
        if (std::strcmp(program, program_of_kind(k)) == 0) kind = k;
    if (kind == unpack_none) {
        log_printf("Can't run %s to unpack %s: %s\n", program, packed_name, std::strerror(EINVAL));
        return 0;
    }
    return run_sync(kind, packed_name, out_fd, limit);
}

int unpack_run_lha(const char* packed_name, int out_fd, uint64_t limit) {
    if (out_fd < 0) return 1;
    return run_sync(unpack_lha, packed_name, out_fd, limit);
}

int unpack_run_unzip(const char* packed_name, int out_fd, uint64_t limit) {
    if (out_fd < 0) return 1;
    return run_sync(unpack_unzip, packed_name, out_fd, limit);
}

const char* unpack_choose(const char* name, std::string& packed_name) {
    return program_of_kind(choose_unpacker(name, packed_name));
}

int unpack_by_name(const char* name, int out_fd, uint64_t limit) {
    std::string packed_name;
    unpacker_kind kind = choose_unpacker(name, packed_name);
    if (kind == unpack_none) return 0;
    if (out_fd < 0) return 1;
    return run_sync(kind, packed_name.c_str(), out_fd, limit);
}

void unpack_interrupt() { interrupt_count = sig_atomic_t(interrupt_count + 1); }

int unpack_waits_interrupted() { return waits_interrupted; }

bool unpack_start(unpack_job& job, const char* name, uint64_t max_bytes, int seconds) {
    unpack_cancel(job);
    std::string packed_name;
    const unpacker_kind kind = name && *name ? choose_unpacker(name, packed_name) : unpack_none;
    if (kind == unpack_none) {
        job.packed_name = name ? name : "";
        job.message = job.packed_name + " has no packed form to unpack\n";
        job.why = "it has no packed form";
        job.state = unpack_failed;
        return false;
    }
    const int fd = make_private_temp();
    if (fd < 0) {
        const int e = errno;
        job.packed_name = name;
        job.message = std::string("Can't create a temporary file to unpack ") + name + ": " +
                      std::strerror(e) + "\n";
        job.why = std::string("no temporary file to unpack it in: ") + std::strerror(e);
        job.state = unpack_failed;
        return false;
    }
    return start_job(job, kind, packed_name.c_str(), fd, true, temp_space_limit(fd, max_bytes),
                     seconds);
}

unpack_state unpack_poll(unpack_job& job) { return step(job, false); }

FILE* unpack_take(unpack_job& job, const char* mode) {
    if (job.state != unpack_done || !job.owns_image) return nullptr;
    unpack_node* node = new (std::nothrow) unpack_node{nullptr, nullptr};
    FILE* f = node && lseek(job.image, 0, SEEK_SET) == 0 ? fdopen(job.image, mode) : nullptr;
    if (f) job.image = -1;  // the stream has it now
    unpack_cancel(job);
    if (!f) {
        delete node;
        return nullptr;
    }
    node->file = f;
    node->next = unpack_list;
    unpack_list = node;
    return f;
}

void unpack_cancel(unpack_job& job) {
    end_unpacker(job, true);
    close_fd(job.output);
    drop_image(job);
    close_fd(job.report);
    job.sink = -1;
    job.testing = false;
    job.state = unpack_idle;
    unlink_job(job);
}

int unpack_jobs() {
    int n = 0;
    for (unpack_job* j = job_list; j; j = j->next) n++;
    return n;
}

FILE* unpack_fopen(const char* name, const char* mode) {
    return unpack_fopen_limited(name, mode, unpack_no_limit);
}

FILE* unpack_fopen_limited(const char* name, const char* mode, uint64_t max_bytes) {
    // An empty name would probe ".gz" and the like in the current directory.
    if (!name || !*name || !mode) return nullptr;
    if (!unpack_by_name(name, -1)) return open_plain(name, mode);
    unpack_job job;
    FILE* f = nullptr;
    if (!unpack_start(job, name, max_bytes, unpack_startup_seconds))
        log_printf("%s", job.message.c_str());
    else if (wait_for(job)) f = unpack_take(job, mode);
    unpack_cancel(job);
    // No error number: the refusal has been reported with its reason.
    if (!f) errno = 0;
    return f;
}

int unpack_fclose(FILE* file) {
    if (!file) return EOF;
    for (unpack_node** link = &unpack_list; *link; link = &(*link)->next) {
        unpack_node* node = *link;
        if (node->file == file) {
            *link = node->next;
            int r = std::fclose(file);
            delete node;
            return r;
        }
    }
    return std::fclose(file);
}

void unpack_close_all() {
    while (job_list) unpack_cancel(*job_list);
    while (unpack_list) {
        unpack_node* node = unpack_list;
        unpack_list = node->next;
        std::fclose(node->file);
        delete node;
    }
}
