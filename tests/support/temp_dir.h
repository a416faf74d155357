// Test helpers: private directories, files, environment and descriptor listings.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A fresh directory, removed with its contents at the end of the scope.
struct temp_dir {
    std::string path;
    temp_dir() {
        const char* base = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp. mkdtemp overwrites the six X's in place, so
        // the template has to be a writable string and the final path is read from it afterwards.
        std::string t = std::string(base && *base ? base : "/tmp") + "/jov-test-XXXXXX";
        if (!mkdtemp(t.data())) std::abort();
        path = t;
    }
    ~temp_dir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    // A copy would hold the same path, and whichever went first would remove the directory under
    // the other.
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    // Bare names, files and subdirectories alike, in no particular order; sort them before
    // comparing with a list.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path))
            out.push_back(e.path().filename());
        return out;
    }
};

inline void write_file(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(data.data(), std::streamsize(data.size()));
}

inline std::string read_file(const std::string& path) {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Reads from the stream's current position, so rewind first after writing; the stream stays open.
inline std::string read_stream(FILE* f) {
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    return out;
}

// Sets (or with nullopt unsets) an environment variable for the scope.
struct env_guard {
    std::string name;
    // nullopt records that the variable was unset, which is kept apart from set but empty.
    std::optional<std::string> old;
    env_guard(const char* n, std::optional<std::string> value) : name(n) {
        // Copied before the change, since setenv or unsetenv may invalidate the pointer getenv
        // returned.
        if (const char* o = std::getenv(n)) old = o;
        if (value) setenv(n, value->c_str(), 1);
        else unsetenv(n);
    }
    ~env_guard() {
        if (old) setenv(name.c_str(), old->c_str(), 1);
        else unsetenv(name.c_str());
    }
};

// Changes the working directory for the scope.
struct cwd_guard {
    std::string old;
    explicit cwd_guard(const std::string& dir) : old(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~cwd_guard() { std::filesystem::current_path(old); }
};

// The descriptors open in this process.
inline std::set<int> open_descriptors() {
    std::set<int> fds;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return fds;
    // The listing itself holds a descriptor, which would otherwise show up in every result.
    int self = dirfd(d);
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        int fd = std::atoi(e->d_name);
        if (fd != self) fds.insert(fd);
    }
    closedir(d);
    return fds;
}

// Runs a program with an argument vector and waits; its exit status, or -1.
inline int run_program(const std::vector<std::string>& args, const std::string& cwd = "") {
    pid_t pid = fork();
    if (pid == 0) {
        // Exit status 126 means the directory change failed, 127 below that the program could not
        // be executed.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        int null_fd = open("/dev/null", O_RDWR);
        // Standard error stays with the parent's, so the program's messages remain visible.
        if (null_fd >= 0) {
            dup2(null_fd, 0);
            dup2(null_fd, 1);
        }
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    // A program ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
