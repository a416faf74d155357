// Test helpers for the X11 front end: a private Xvfb server (it picks a free display number
// itself), programs run against it with a time limit, and window screenshots read back.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// True when the program is found on PATH.
inline bool have_program(const char* name) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        const std::string f = p.substr(start, end - start) + "/" + name;
        if (access(f.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

inline void sleep_ms(int ms) {
    timespec t = {ms / 1000, long(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

inline int64_t monotonic_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// An Xvfb server of one screen, ended with the object.
struct xvfb_server {
    pid_t pid = -1;
    std::string display;  // ":N"

    xvfb_server() = default;
    xvfb_server(const xvfb_server&) = delete;
    xvfb_server& operator=(const xvfb_server&) = delete;

    // Starts Xvfb -screen 0 WxHxD with the extra arguments; false when it does not come up.
    bool start(int width, int height, int depth, const std::vector<std::string>& extra = {}) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" +
                                   std::to_string(depth);
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb",     "-displayfd", fd,  "-nolisten", "tcp",
                                         "-noreset", "-screen",    "0", screen};
        args.insert(args.end(), extra.begin(), extra.end());
        std::fflush(stdout);
        std::fflush(stderr);
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return false;
        }
        std::string number;
        const int64_t deadline = monotonic_ms() + 20000;
        while (monotonic_ms() < deadline) {
            pollfd p = {fds[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char c;
            const ssize_t n = read(fds[0], &c, 1);
            if (n <= 0 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            stop();
            return false;
        }
        display = ":" + number;
        return true;
    }

    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int st;
            while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
            }
        }
        pid = -1;
    }
    ~xvfb_server() { stop(); }
};

// A program run with its output in files, its input from a string.
struct child_process {
    pid_t pid = -1;
    std::string out_path, err_path;
    int status = -1;  // wait status once ended
    // The program leads a process group of its own, as a shell's job does: kill(-pid, ...)
    // then reaches it and its children, as Ctrl-C at a terminal does.
    bool own_group = false;

    child_process() = default;
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    bool start(const std::vector<std::string>& args, const std::vector<std::string>& env_set,
               const std::string& input = "", bool unset_display = false) {
        char out_name[] = "/tmp/jov-x11-out-XXXXXX", err_name[] = "/tmp/jov-x11-err-XXXXXX",
             in_name[] = "/tmp/jov-x11-in-XXXXXX";
        const int out_fd = mkstemp(out_name), err_fd = mkstemp(err_name), in_fd = mkstemp(in_name);
        if (out_fd < 0 || err_fd < 0 || in_fd < 0) return false;
        unlink(in_name);
        out_path = out_name;
        err_path = err_name;
        if (write(in_fd, input.data(), input.size()) != ssize_t(input.size())) return false;
        lseek(in_fd, 0, SEEK_SET);
        std::fflush(stdout);
        std::fflush(stderr);
        pid = fork();
        if (pid == 0) {
            if (own_group) setpgid(0, 0);
            dup2(in_fd, 0);
            dup2(out_fd, 1);
            dup2(err_fd, 2);
            if (unset_display) unsetenv("DISPLAY");
            for (const std::string& e : env_set) putenv(strdup(e.c_str()));
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(in_fd);
        close(out_fd);
        close(err_fd);
        return pid > 0;
    }

    // Waits up to ms milliseconds; true once the program has ended.
    bool wait(int ms) {
        if (pid <= 0) return true;
        const int64_t deadline = monotonic_ms() + ms;
        for (;;) {
            int st;
            const pid_t r = waitpid(pid, &st, WNOHANG);
            if (r == pid) {
                status = st;
                pid = -1;
                return true;
            }
            if (monotonic_ms() >= deadline) return false;
            sleep_ms(10);
        }
    }
    bool running() { return !wait(0); }
    bool exited_with(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

    static std::string read_file(const std::string& path) {
        std::string s;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
            std::fclose(f);
        }
        return s;
    }
    std::string out() const { return read_file(out_path); }
    std::string err() const { return read_file(err_path); }

    ~child_process() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            int st;
            while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
            }
        }
        if (!out_path.empty()) unlink(out_path.c_str());
        if (!err_path.empty()) unlink(err_path.c_str());
    }
};

// Runs a command to its end (at most 20 s) and returns its standard output.
inline std::string run_output(const std::vector<std::string>& args,
                              const std::vector<std::string>& env_set = {}) {
    child_process p;
    if (!p.start(args, env_set)) return "";
    if (!p.wait(20000)) return "";
    return p.out();
}

// A window screenshot as xwd writes it, decoded to 0xRRGGBB (8 bits a component) and the raw
// pixel values.
struct screenshot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixel, rgb;
    uint32_t at_rgb(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t at_pixel(int x, int y) const { return pixel[size_t(y) * size_t(width) + size_t(x)]; }

    // Decodes an XWD (version 7) file of a ZPixmap; false when it is not one.
    bool decode(const std::string& f) {
        auto card32 = [&](size_t o) -> uint32_t {
            if (o + 4 > f.size()) return 0;
            return uint32_t(uint8_t(f[o])) << 24 | uint32_t(uint8_t(f[o + 1])) << 16 |
                   uint32_t(uint8_t(f[o + 2])) << 8 | uint32_t(uint8_t(f[o + 3]));
        };
        if (f.size() < 100 || card32(4) != 7 || card32(8) != 2) return false;
        const uint32_t header = card32(0), w = card32(16), h = card32(20), byte_order = card32(28),
                       bpp = card32(44), bpl = card32(48), visual_class = card32(52),
                       masks[3] = {card32(56), card32(60), card32(64)}, ncolors = card32(76);
        if (w == 0 || h == 0 || w > 8192 || h > 8192) return false;
        struct entry {
            uint32_t pixel, rgb;
        };
        std::vector<entry> colormap;
        size_t o = header;
        for (uint32_t i = 0; i < ncolors; ++i, o += 12) {
            if (o + 12 > f.size()) return false;
            const uint32_t p = card32(o);
            auto c16 = [&](size_t at) { return uint32_t(uint8_t(f[at])); };  // top byte
            colormap.push_back({p, c16(o + 4) << 16 | c16(o + 6) << 8 | c16(o + 8)});
        }
        if (o + size_t(bpl) * h > f.size()) return false;
        width = int(w);
        height = int(h);
        pixel.assign(size_t(w) * h, 0);
        rgb.assign(size_t(w) * h, 0);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const size_t at = o + size_t(y) * bpl + size_t(x) * (bpp / 8);
                uint32_t v = 0;
                const uint32_t bytes = bpp / 8;
                for (uint32_t b = 0; b < bytes; ++b) {
                    const uint32_t byte = uint8_t(f[at + b]);
                    v |= byte_order == 0 ? byte << (8 * b) : byte << (8 * (bytes - 1 - b));
                }
                pixel[size_t(y) * w + x] = v;
                uint32_t c = 0;
                if (visual_class == 4 || visual_class == 5) {  // TrueColor, DirectColor
                    for (int k = 0; k < 3; ++k) {
                        const uint32_t m = masks[k];
                        if (!m) continue;
                        const int shift = __builtin_ctz(m), bits = __builtin_popcount(m);
                        const uint32_t field = (v & m) >> shift;
                        c |= ((field * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1))
                             << (16 - 8 * k);
                    }
                } else {
                    for (const entry& e : colormap)
                        if (e.pixel == v) {
                            c = e.rgb;
                            break;
                        }
                }
                rgb[size_t(y) * w + x] = c;
            }
        return true;
    }
};

// xwd of the window on the display; false when xwd fails or its output does not decode.
inline bool take_screenshot(const std::string& display, unsigned long window, screenshot* s) {
    const std::string f = run_output(
        {"xwd", "-silent", "-display", display, "-id", std::to_string(window)});
    return s->decode(f);
}

// The window named "JOV" on the display (xdotool search), waiting up to 30 s while the
// program runs; 0 when none comes.
inline unsigned long find_jov_window_by_name(const std::string& display, child_process& program) {
    const int64_t deadline = monotonic_ms() + 30000;
    while (monotonic_ms() < deadline && program.running()) {
        const std::string out = run_output({"xdotool", "search", "--name", "^JOV$"},
                                           {"DISPLAY=" + display});
        const unsigned long id = std::strtoul(out.c_str(), nullptr, 10);
        if (id) return id;
        sleep_ms(50);
    }
    return 0;
}
