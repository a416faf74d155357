// Programs that bring about a message with every few instructions, run whole through
// machine-run: each kind of message is written a few times a second and the rest are
// counted, so the output stays a few kilobytes while every message is accounted for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

std::string fixture(const char* name) { return std::string(JOV_BINARY_DIR) + "/fixtures/" + name; }

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct run_output {
    int status = -1;
    std::string out, err;
};

// machine-run in the directory (also its HOME), stdout and stderr each into a file.
run_output machine_run(const temp_dir& home, const std::vector<std::string>& args) {
    run_output r;
    const std::string out = home / "stdout", err = home / "stderr";
    const pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        const int null = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (null < 0 || o < 0 || e < 0) _exit(126);
        dup2(null, 0);
        dup2(o, 1);
        dup2(e, 2);
        setenv("HOME", home.path.c_str(), 1);
        if (chdir(home.path.c_str()) != 0) _exit(126);
        std::string tool = std::string(JOV_BINARY_DIR) + "/machine-run";
        std::vector<char*> argv{tool.data()};
        for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.out = read_all(out);
    r.err = read_all(err);
    return r;
}

// Per message line: how often it was written and how many more were counted as held
// back, by the first line of the message the count names.
struct tally {
    std::map<std::string, uint64_t> written, held;
    std::vector<std::string> unexpected_counts;
};

tally count_lines(const std::string& text) {
    tally t;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned long long n = 0;
        char like[128] = "";
        if (std::sscanf(line.c_str(), "(%llu more message%*[s] like \"%127[^\"]\" held back)", &n,
                        like) == 2 ||
            std::sscanf(line.c_str(), "(%llu more message like \"%127[^\"]\" held back)", &n,
                        like) == 2)
            t.held[like] += n;
        else if (line.rfind("(", 0) == 0) t.unexpected_counts.push_back(line);
        else t.written[line]++;
    }
    return t;
}

// The illegal-instruction vector points into unmapped memory: 300,000 times round, an
// illegal-instruction report and a report of the jump into unmapped memory in turn (the
// first at varying addresses). The rounds take about 120 frames, each ending in a reset.
TEST(MessageFlood, AnIllegalInstructionVectorIntoUnmappedMemoryGivesAFewKilobytes) {
    temp_dir home;
    const run_output r = machine_run(home,
                                     {"--frames", "200", "-r", fixture("illegal_unmapped.rom")});
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 4096);
    EXPECT_NE(r.out.find("frames 200\n"), std::string::npos) << r.out;
    EXPECT_LT(r.err.size(), 4096u) << r.err.substr(0, 4096);
    const tally t = count_lines(r.err);
    EXPECT_TRUE(t.unexpected_counts.empty()) << t.unexpected_counts[0];
    const std::string stupid = "Your Amiga program just did something terribly stupid";
    uint64_t illegal_written = 0, illegal_held = 0;
    for (const auto& [line, n] : t.written)
        if (line.rfind("Illegal instruction: 4afc at ", 0) == 0) illegal_written += n;
    for (const auto& [line, n] : t.held)
        if (line.rfind("Illegal instruction: 4afc at ", 0) == 0) illegal_held += n;
    EXPECT_GE(illegal_written, 1u);
    EXPECT_LE(illegal_written, 20u) << "a few a second";
    EXPECT_EQ(illegal_written + illegal_held, 300000u) << "every report written or counted";
    const uint64_t stupid_written = t.written.count(stupid) ? t.written.at(stupid) : 0;
    const uint64_t stupid_held = t.held.count(stupid) ? t.held.at(stupid) : 0;
    EXPECT_LE(stupid_written, 20u);
    EXPECT_EQ(stupid_written + stupid_held, 300000u);
}

// DTR switched 100,000 times: "DTR on." and "DTR off." stay on stdout, a few a second
// each, with their counts.
TEST(MessageFlood, DtrSwitchedAsFastAsTheCpuCanGivesAFewLines) {
    temp_dir home;
    const run_output r = machine_run(home, {"--frames", "30", "-w", "1", "-I", "/dev/null", "-r",
                                            fixture("serial_dtr_storm.rom")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("frames 30\n"), std::string::npos) << r.out.substr(0, 4096);
    EXPECT_LT(r.out.size(), 4096u) << r.out.substr(0, 4096);
    EXPECT_EQ(r.err.find("DTR"), std::string::npos) << r.err;
    const tally t = count_lines(r.out);
    EXPECT_TRUE(t.unexpected_counts.empty()) << t.unexpected_counts[0];
    for (const char* line : {"DTR on.", "DTR off."}) {
        SCOPED_TRACE(line);
        const uint64_t written = t.written.count(line) ? t.written.at(line) : 0;
        const uint64_t held = t.held.count(line) ? t.held.at(line) : 0;
        EXPECT_GE(written, 1u);
        EXPECT_LE(written, 20u) << "a few a second";
        // One "DTR off." more: the reset that starts the machine switches DTR off.
        EXPECT_EQ(written + held, std::string(line) == "DTR on." ? 100000u : 100001u);
    }
}

}  // namespace
