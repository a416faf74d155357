// sst-run: runs single-step vector files against one of the CPU's handler tables.
//
//   sst-run [--cpu 68000|68010|68020] [--compatible] [--show N] [--quiet]
//           [--differences RULES] [--opcodes FIRST-LAST] FILE...
//
// Prints "NAME: P passed, F failed, S skipped" per file and the totals on a last
// line of the same form; with --show N the first N failing cases with every field
// that differs. Cases that take an address error are skipped on tables that raise
// none, and so are the cases that a rule of the --differences file (see
// sst_runner.h) names as a documented difference. --quiet keeps the CPU core's own
// messages (illegal instructions and the like) off stderr. --opcodes (hexadecimal,
// e.g. 0000-4fff) runs only the cases whose opcode word lies in the range; the others
// are not counted. Exit status 0 when
// nothing failed, 1 when a case failed or a file could not be read, 2 on bad usage.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/sst_file.h"
#include "tools/sst_runner.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: sst-run [--cpu 68000|68010|68020] [--compatible] [--show N] [--quiet]\n"
                 "               [--differences RULES] [--opcodes FIRST-LAST] FILE...\n");
}

std::string display_name(const char* path) {
    std::string name = path;
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const std::string suffix = ".json.bin";
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.erase(name.size() - suffix.size());
    return name;
}

bool read_rules(const char* path, std::vector<sst_rule>& rules) {
    FILE* f = std::fopen(path, "r");
    if (!f) {
        std::fprintf(stderr, "sst-run: cannot open %s\n", path);
        return false;
    }
    std::string text;
    char buf[4096];
    size_t n;
    bool too_large = false;
    while (!too_large && (n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
        too_large = text.size() > (1u << 20);  // no rules file comes near 1 MB
    }
    const bool failed = std::ferror(f);
    std::fclose(f);
    std::string error;
    if (failed || too_large) {
        std::fprintf(stderr, "sst-run: cannot read %s%s\n", path, too_large ? ": too large" : "");
        return false;
    }
    if (!sst_parse_rules(text, rules, error)) {
        std::fprintf(stderr, "sst-run: %s: %s\n", path, error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int level = 0;
    bool compatible = false;
    bool quiet = false;
    std::vector<sst_rule> rules;
    long show = 0;
    unsigned long first_opcode = 0, last_opcode = 0xFFFF;
    std::vector<const char*> files;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--cpu") == 0 && i + 1 < argc) {
            const char* v = argv[++i];
            if (std::strcmp(v, "68000") == 0) level = 0;
            else if (std::strcmp(v, "68010") == 0) level = 1;
            else if (std::strcmp(v, "68020") == 0) level = 2;
            else {
                std::fprintf(stderr, "sst-run: unknown CPU %s\n", v);
                return 2;
            }
        } else if (std::strcmp(arg, "--show") == 0 && i + 1 < argc) {
            char* end;
            show = std::strtol(argv[++i], &end, 10);
            if (*end || end == argv[i] || show < 0) {
                std::fprintf(stderr, "sst-run: bad --show value %s\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(arg, "--opcodes") == 0 && i + 1 < argc) {
            const char* v = argv[++i];
            char* end;
            first_opcode = std::strtoul(v, &end, 16);
            bool ok = end != v && *end == '-';
            if (ok) {
                const char* second = end + 1;
                last_opcode = std::strtoul(second, &end, 16);
                ok = end != second && !*end;
            }
            if (!ok || first_opcode > last_opcode || last_opcode > 0xFFFF) {
                std::fprintf(stderr, "sst-run: bad --opcodes range %s\n", v);
                return 2;
            }
        } else if (std::strcmp(arg, "--compatible") == 0) {
            compatible = true;
        } else if (std::strcmp(arg, "--differences") == 0 && i + 1 < argc) {
            if (!read_rules(argv[++i], rules)) return 2;
        } else if (std::strcmp(arg, "--quiet") == 0) {
            quiet = true;
        } else if (std::strcmp(arg, "--") == 0) {
            for (i++; i < argc; i++) files.push_back(argv[i]);
        } else if (arg[0] == '-' && arg[1]) {
            usage();
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        usage();
        return 2;
    }

    // Our own messages keep a copy of stderr; with --quiet the core's go to /dev/null.
    FILE* err = stderr;
    if (quiet) {
        int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        int copy = null_fd >= 0 ? fcntl(2, F_DUPFD_CLOEXEC, 3) : -1;
        FILE* f = copy >= 0 ? fdopen(copy, "w") : nullptr;
        if (f) {
            std::fflush(stderr);
            dup2(null_fd, 2);
            err = f;
        } else if (copy >= 0) {
            close(copy);
        }
        if (null_fd >= 0) close(null_fd);
    }

    sst_machine_init(level, compatible);
    unsigned long total_passed = 0, total_failed = 0, total_skipped = 0;
    bool unreadable = false;
    std::vector<sst_case> cases;
    std::string differences, error;
    for (const char* file : files) {
        const std::string name = display_name(file);
        cases.clear();
        if (!sst_read_file(file, cases, error)) {
            std::fflush(stdout);
            std::fprintf(err, "sst-run: %s: %s\n", file, error.c_str());
            std::fflush(err);
            unreadable = true;
            continue;
        }
        std::vector<const sst_rule*> file_rules;
        for (const sst_rule& r : rules)
            if (r.file == name) file_rules.push_back(&r);
        unsigned long passed = 0, failed = 0, skipped = 0;
        for (size_t i = 0; i < cases.size(); i++) {
            const uint32_t opcode = cases[i].initial.prefetch[0] & 0xFFFF;
            if (opcode < first_opcode || opcode > last_opcode) continue;
            bool skip = false;
            uint16_t sr_unchecked = 0;
            uint32_t fields_unchecked = 0;
            for (const sst_rule* r : file_rules) {
                if (cases[i].name.find(r->pattern) == std::string::npos) continue;
                skip = skip || r->skip;
                sr_unchecked |= r->sr_unchecked;
                fields_unchecked |= r->fields_unchecked;
            }
            if (skip) {
                skipped++;
                continue;
            }
            const bool want_details = show > 0;
            switch (sst_run_case(cases[i], want_details ? &differences : nullptr, sr_unchecked,
                                 fields_unchecked)) {
            case sst_outcome::passed: passed++; break;
            case sst_outcome::skipped: skipped++; break;
            case sst_outcome::failed:
                failed++;
                if (want_details) {
                    std::printf("%s case %zu \"%s\":\n%s", name.c_str(), i, cases[i].name.c_str(),
                                differences.c_str());
                    show--;
                }
                break;
            }
        }
        std::printf("%s: %lu passed, %lu failed, %lu skipped\n", name.c_str(), passed, failed,
                    skipped);
        total_passed += passed;
        total_failed += failed;
        total_skipped += skipped;
    }
    std::printf("%lu passed, %lu failed, %lu skipped\n", total_passed, total_failed, total_skipped);
    return (total_failed || unreadable) ? 1 : 0;
}
