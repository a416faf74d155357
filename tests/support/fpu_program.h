// Runs an assembled FPU test program through m68k-run --cpu 68020fpu and reads back
// what it printed: the integer and FPU registers and one dump of its results.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/m68k_run_tool.h"

struct fpu_program_run {
    int status = -1;
    std::string out;
    std::map<std::string, uint64_t> regs;  // "d0", "a7", "pc", "fp0", "fpsr", ...
    std::vector<uint8_t> results;          // the dump of the result area

    uint32_t reg(const std::string& name) const {
        auto it = regs.find(name);
        return it == regs.end() ? 0xDEADBEEF : uint32_t(it->second);
    }
    uint64_t fp(int n) const {
        auto it = regs.find("fp" + std::to_string(n));
        return it == regs.end() ? 0xDEADBEEFDEADBEEF : it->second;
    }
    uint32_t long_at(size_t offset) const {
        if (offset + 4 > results.size()) return 0xDEADBEEF;
        return uint32_t(results[offset]) << 24 | uint32_t(results[offset + 1]) << 16 |
               uint32_t(results[offset + 2]) << 8 | results[offset + 3];
    }
    uint32_t word_at(size_t offset) const { return long_at(offset) >> 16; }
    uint32_t byte_at(size_t offset) const { return long_at(offset) >> 24; }
};

// The fixture NAME.bin of this build, run on a CPU model, with the result area
// [base, base + length) dumped.
inline fpu_program_run run_fpu_program(const std::string& name, uint32_t base, uint32_t length,
                                       const char* cpu = "68020fpu") {
    fpu_program_run run;
    const std::string path = std::string(JOV_BINARY_DIR) + "/fixtures/" + name + ".bin";
    char dump[40];
    std::snprintf(dump, sizeof dump, "0x%x:%u", base, length);
    tool_result r = run_m68k_run({"--cpu", cpu, "--max", "2000000", "--dump", dump, path});
    run.status = r.status;
    run.out = r.out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name_field, value;
        if (!(fields >> name_field >> value) || name_field == "mem") continue;
        try {
            run.regs[name_field] = std::stoull(value, nullptr, 16);
        } catch (...) {
        }
    }
    run.results = parse_dump(r.out, base, length);
    return run;
}

// Runs the program and fails the test unless it ended at its STOP with every byte of
// the result area printed.
#define RUN_FPU_PROGRAM(var, ...)                                                                  \
    const fpu_program_run var = run_fpu_program(__VA_ARGS__);                                      \
    ASSERT_EQ(var.status, 0) << "the program did not reach STOP #$2700:\n" << var.out;             \
    ASSERT_FALSE(var.results.empty()) << "no result dump:\n" << var.out
