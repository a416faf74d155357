// Runs single-step vector cases on the CPU core: a private RAM bank covers the whole
// 24-bit address space, one instruction runs through cpu_function_table, and the
// registers, SR, PC and the listed memory are compared with the recorded result.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/sst_file.h"

enum class sst_outcome { passed, failed, skipped };

// Sets the machine up without a memory map (test_machine_reset with test_map::none) for
// the level (0 68000, 1 68010, 2 68020) and maps the private bank over every entry of
// bank_table. Call again to change the level.
// compatible selects the compatible 68000 table, which raises address errors.
void sst_machine_init(int cpu_level, bool compatible);

// Runs one case. On failure, differences receives one line per field that differs
// ("  d0: got 00000001, expected 00000002"). The status-register bits in sr_unchecked
// are not compared, neither in SR nor in the SR that an exception stacked at the final
// supervisor stack pointer (for bits that the emulated CPU sets otherwise on purpose).
sst_outcome sst_run_case(const sst_case& c, std::string* differences, uint16_t sr_unchecked = 0);

// Documented differences: cases whose result the emulator produces differently on
// purpose. One rule a line, '#' starts a comment:
//     FILE PATTERN skip                the matching cases are not compared
//     FILE PATTERN ccr-unchecked MASK  the CCR bits of MASK (e.g. 0x0f) are not compared
//     FILE PATTERN sr-unchecked MASK   the SR bits of MASK (e.g. 0x5000) are not compared
// FILE is the vector file's name without ".json.bin" (MOVE.b), PATTERN a text that the
// case name must contain (in double quotes when it holds blanks) or * for every case.
struct sst_rule {
    std::string file;
    std::string pattern;
    bool skip;
    uint16_t sr_unchecked;
};
// Parses the rules; false with a message naming the line on a malformed one.
bool sst_parse_rules(const std::string& text, std::vector<sst_rule>& rules, std::string& error);
