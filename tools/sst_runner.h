// Runs single-step vector cases on the CPU core: a private RAM bank covers the whole
// 24-bit address space, one instruction runs through cpu_function_table, and the
// registers, SR, PC and the listed memory are compared with the recorded result.
#pragma once
#include <string>

#include "tools/sst_file.h"

enum class sst_outcome { passed, failed, skipped };

// Sets up the CPU tables for the level (0 68000, 1 68010, 2 68020) and maps the
// private bank over every entry of bank_table. Call again to change the level.
// compatible selects the compatible 68000 table, which raises address errors.
void sst_machine_init(int cpu_level, bool compatible);

// Runs one case. On failure, differences receives one line per field that differs
// ("d0: got 00000001, expected 00000002").
sst_outcome sst_run_case(const sst_case& c, std::string* differences);
