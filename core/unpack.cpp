// The packed-image opener. Unpackers are started directly (no shell) with an argument
// vector, read /dev/null as standard input, write into a pipe that this program copies
// into a private temporary file (counting, so that an image that unpacks to more than
// it may hold is stopped at once), and inherit no other descriptor of the program.
#include "core/unpack.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/log.h"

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

// Moves a descriptor to 3 or above, so that setting up the child's standard
// descriptors cannot overwrite it.
int lift_descriptor(int fd) {
    if (fd < 0 || fd > 2) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

void close_descriptors_from(int first) {
    if (close_range(unsigned(first), ~0U, 0) == 0) return;
    long max = sysconf(_SC_OPEN_MAX);
    if (max < 0 || max > 65536) max = 65536;
    for (int fd = first; fd < max; fd++) close(fd);
}

// Copies the unpacker's output from the pipe into out_fd, at most limit bytes. 0 when all
// of it went in; otherwise -1 (more than limit bytes came) or the errno of the failed
// read or write.
int pump_output(int from, int out_fd, uint64_t limit, uint64_t& total) {
    static char buf[65536];
    total = 0;
    for (;;) {
        ssize_t n = read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (uint64_t(n) > limit - total) return -1;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out_fd, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return errno;
            if (w == 0) return ENOSPC;
            done += w;
            total += uint64_t(w);
        }
    }
}

// Runs argv[0] with the given arguments; its standard output goes through a pipe into
// out_fd, and it is stopped once it gives more than limit bytes or its output cannot be
// stored. 1 when it exits with status 0 and all of its output was stored; otherwise
// reports why and gives 0.
int run_unpacker(const char* const* argv, const char* packed_name, int out_fd, uint64_t limit) {
    int null_fd = lift_descriptor(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (null_fd < 0) {
        log_printf("Can't open /dev/null to unpack %s: %s\n", packed_name, std::strerror(errno));
        return 0;
    }
    // The child reports a failed exec through this pipe; a successful exec closes it.
    int report[2], output[2] = {-1, -1};
    if (pipe2(report, O_CLOEXEC) != 0) {
        log_printf("Can't start %s to unpack %s: %s\n", argv[0], packed_name, std::strerror(errno));
        close(null_fd);
        return 0;
    }
    if (pipe2(output, O_CLOEXEC) != 0) {
        log_printf("Can't start %s to unpack %s: %s\n", argv[0], packed_name, std::strerror(errno));
        close(null_fd);
        close(report[0]);
        close(report[1]);
        return 0;
    }
    report[0] = lift_descriptor(report[0]);
    report[1] = lift_descriptor(report[1]);
    output[0] = lift_descriptor(output[0]);
    output[1] = lift_descriptor(output[1]);
    const bool lifted = report[0] >= 0 && report[1] >= 0 && output[0] >= 0 && output[1] >= 0;
    pid_t pid = lifted ? fork() : -1;
    if (pid == 0) {
        // Child: only calls that are safe between fork and exec. Every descriptor used
        // here is 3 or above, so the dup2 calls below cannot overwrite one of them.
        int err_fd = report[1];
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
    int fork_errno = errno;
    close(null_fd);
    if (report[1] >= 0) close(report[1]);
    if (output[1] >= 0) close(output[1]);
    if (pid < 0) {
        if (report[0] >= 0) close(report[0]);
        if (output[0] >= 0) close(output[0]);
        log_printf("Can't start %s to unpack %s: %s\n", argv[0], packed_name,
                   std::strerror(lifted ? fork_errno : EMFILE));
        return 0;
    }
    int exec_errno = 0;
    ssize_t n;
    do n = read(report[0], &exec_errno, sizeof exec_errno);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    uint64_t total = 0;
    const int pumped = n == ssize_t(sizeof exec_errno)
                           ? 0
                           : pump_output(output[0], out_fd, limit, total);
    // A stopped unpacker is not waited for to finish its work.
    if (pumped != 0) kill(pid, SIGKILL);
    close(output[0]);
    int status = 0;
    pid_t w;
    do w = waitpid(pid, &status, 0);
    while (w < 0 && errno == EINTR);
    if (n == ssize_t(sizeof exec_errno)) {
        log_printf("Can't run %s to unpack %s: %s\n", argv[0], packed_name,
                   std::strerror(exec_errno));
        return 0;
    }
    if (pumped < 0) {
        log_printf("%s unpacks to more than %llu bytes, more than the image may hold or the "
                   "temporary directory can spare: not used\n",
                   packed_name, static_cast<unsigned long long>(limit));
        return 0;
    }
    if (pumped > 0) {
        log_printf("%s could not be unpacked whole (%s after %llu bytes): not used\n", packed_name,
                   std::strerror(pumped), static_cast<unsigned long long>(total));
        return 0;
    }
    if (w != pid) {
        log_printf("Lost track of %s unpacking %s\n", argv[0], packed_name);
        return 0;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 1;
    if (WIFSIGNALED(status))
        log_printf("%s was killed by signal %d while unpacking %s\n", argv[0], WTERMSIG(status),
                   packed_name);
    else
        log_printf("%s failed to unpack %s (exit status %d)\n", argv[0], packed_name,
                   WEXITSTATUS(status));
    return 0;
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

int run_kind(unpacker_kind kind, const char* packed_name, int out_fd, uint64_t limit) {
    switch (kind) {
    case unpack_gzip: return unpack_run_decompressor("gzip", packed_name, out_fd, limit);
    case unpack_bzip: return unpack_run_decompressor("bzip", packed_name, out_fd, limit);
    case unpack_bzip2: return unpack_run_decompressor("bzip2", packed_name, out_fd, limit);
    case unpack_lha: return unpack_run_lha(packed_name, out_fd, limit);
    case unpack_unzip: return unpack_run_unzip(packed_name, out_fd, limit);
    case unpack_none: break;
    }
    return 0;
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

}  // namespace

int unpack_run_decompressor(const char* program, const char* packed_name, int out_fd,
                            uint64_t limit) {
    if (out_fd < 0) return 1;
    std::string arg = safe_argument(packed_name);
    const char* argv[] = {program, "-c", "-d", arg.c_str(), nullptr};
    return run_unpacker(argv, packed_name, out_fd, limit);
}

int unpack_run_lha(const char* packed_name, int out_fd, uint64_t limit) {
    if (out_fd < 0) return 1;
    std::string arg = safe_argument(packed_name);
    // lha reports a damaged member while printing it but still exits with status 0, so
    // the archive is tested first.
    int report_fd = make_private_temp();
    if (report_fd < 0) {
        log_printf("Can't create a temporary file to unpack %s: %s\n", packed_name,
                   std::strerror(errno));
        return 0;
    }
    const char* test_argv[] = {"lha", "t", arg.c_str(), nullptr};
    int tested = run_unpacker(test_argv, packed_name, report_fd, lha_report_limit);
    const char* damage = tested ? lha_test_damage(report_fd) : nullptr;
    close(report_fd);
    if (!tested) return 0;
    if (damage) {
        log_printf("lha failed to unpack %s (%s)\n", packed_name, damage);
        return 0;
    }
    const char* argv[] = {"lha", "pq", arg.c_str(), nullptr};
    return run_unpacker(argv, packed_name, out_fd, limit);
}

int unpack_run_unzip(const char* packed_name, int out_fd, uint64_t limit) {
    if (out_fd < 0) return 1;
    std::string arg = safe_argument(packed_name);
    const char* argv[] = {"unzip", "-p", arg.c_str(), "*.adf", nullptr};
    return run_unpacker(argv, packed_name, out_fd, limit);
}

const char* unpack_choose(const char* name, std::string& packed_name) {
    return program_of_kind(choose_unpacker(name, packed_name));
}

int unpack_by_name(const char* name, int out_fd, uint64_t limit) {
    std::string packed_name;
    unpacker_kind kind = choose_unpacker(name, packed_name);
    if (kind == unpack_none) return 0;
    return run_kind(kind, packed_name.c_str(), out_fd, limit);
}

FILE* unpack_fopen(const char* name, const char* mode) {
    return unpack_fopen_limited(name, mode, unpack_no_limit);
}

FILE* unpack_fopen_limited(const char* name, const char* mode, uint64_t max_bytes) {
    // An empty name would probe ".gz" and the like in the current directory.
    if (!name || !*name || !mode) return nullptr;
    if (!unpack_by_name(name, -1)) return open_plain(name, mode);

    unpack_node* node = new (std::nothrow) unpack_node{nullptr, nullptr};
    if (!node) return nullptr;
    int fd = make_private_temp();
    if (fd < 0) {
        log_printf("Can't create a temporary file to unpack %s: %s\n", name, std::strerror(errno));
        delete node;
        return nullptr;
    }
    FILE* f = nullptr;
    // Never more than the temporary directory can take, and a part of its free space (a
    // sixteenth, up to 256 MB) stays free for the rest of the system: an unpacker must not
    // fill it.
    struct statvfs fs;
    if (fstatvfs(fd, &fs) == 0) {
        const uint64_t free_bytes = uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize);
        const uint64_t reserve = std::min<uint64_t>(free_bytes / 16, uint64_t(256) << 20);
        max_bytes = std::min(max_bytes, free_bytes - reserve);
    }
    if (unpack_by_name(name, fd, max_bytes) && lseek(fd, 0, SEEK_SET) == 0) f = fdopen(fd, mode);
    if (!f) {
        close(fd);
        delete node;
        return nullptr;
    }
    node->file = f;
    node->next = unpack_list;
    unpack_list = node;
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
    while (unpack_list) {
        unpack_node* node = unpack_list;
        unpack_list = node->next;
        std::fclose(node->file);
        delete node;
    }
}
