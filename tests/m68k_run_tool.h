// Runs the m68k-run program of this build with an argument vector and collects what
// it prints on standard output.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

struct tool_result {
    int status = -1;  // exit status, -1 when it could not be started or did not exit
    std::string out;
};

inline tool_result run_m68k_run(const std::vector<std::string>& args) {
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
        std::string tool = std::string(JOV_BINARY_DIR) + "/m68k-run";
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
