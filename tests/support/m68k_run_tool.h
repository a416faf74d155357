// Runs the tools of this build (m68k-run, machine-run) with an argument vector and
// collects what they print on standard output; reads m68k-run's memory dumps.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

struct tool_result {
    int status = -1;  // exit status, -1 when it could not be started or did not exit
    std::string out;
};

// Runs the program `name` of this build with the argument vector. With a home directory,
// HOME and the working directory are that directory and standard input and standard
// error are /dev/null (no configuration file, no terminal); standard error goes to the
// file errors when that is given, and the working directory is cwd when given. With a
// time limit the program is ended by SIGALRM after that many seconds (and the status
// is -1).
inline tool_result run_build_tool(const char* name, const std::vector<std::string>& args,
                                  const std::string* home = nullptr, unsigned time_limit = 0,
                                  const std::string* errors = nullptr,
                                  const std::string* cwd = nullptr) {
    tool_result r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return r;
    }
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        if (home) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(errors ? open(errors->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) : null, 2);
            setenv("HOME", home->c_str(), 1);
            if (chdir((cwd ? cwd : home)->c_str()) != 0) _exit(126);
        }
        if (time_limit) alarm(time_limit);
        std::string tool = std::string(JOV_BINARY_DIR) + "/" + name;
        std::vector<char*> argv;
        argv.push_back(tool.data());
        for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) r.out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    return r;
}

inline tool_result run_m68k_run(const std::vector<std::string>& args) {
    return run_build_tool("m68k-run", args);
}

// The length bytes from base of the "mem ADDR: XX XX ..." lines that m68k-run prints,
// taken from the lines that continue the run from base (the lines of other dumps are
// passed over); empty when they do not make up exactly length bytes.
inline std::vector<uint8_t> parse_dump(const std::string& text, uint32_t base, uint32_t length) {
    std::vector<uint8_t> bytes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned address = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "mem %x:%n", &address, &used) != 1 || used == 0) continue;
        if (address != base + bytes.size()) continue;
        std::istringstream fields(line.substr(size_t(used)));
        std::string field;
        while (fields >> field) {
            if (field.size() != 2) return {};
            bytes.push_back(uint8_t(std::stoul(field, nullptr, 16)));
        }
    }
    if (bytes.size() != length) return {};
    return bytes;
}

// The big-endian long at offset at of a dump.
inline uint32_t be_long(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
