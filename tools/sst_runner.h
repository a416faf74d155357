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

// Fields that a rule can leave out of the comparison (bits of sst_run_case's
// fields_unchecked). The frame fields are those of an address-error frame at the
// final supervisor stack pointer.
enum sst_field : uint32_t {
    sst_field_d0 = 1u << 0,  // d0 ... d7: bits 0-7
    sst_field_a0 = 1u << 8,  // a0 ... a6: bits 8-14
    sst_field_usp = 1u << 15,
    sst_field_ssp = 1u << 16,
    sst_field_pc = 1u << 17,
    sst_field_prefetch = 1u << 18,       // the two final prefetch words (compatible table)
    sst_field_fault_address = 1u << 19,  // frame bytes 2-5
    sst_field_opcode = 1u << 20,         // frame bytes 6-7
    sst_field_fault_pc = 1u << 21,       // frame bytes 10-13
    sst_field_stacked_sr = 1u << 22,     // frame bytes 0-1 and 8-9
};
// The field of a rule's name ("d3", "usp", "fault-pc", ...); 0 for an unknown name.
uint32_t sst_field_by_name(const std::string& name);

// Runs one case. On failure, differences receives one line per field that differs
// ("  d0: got 00000001, expected 00000002"). The status-register bits in sr_unchecked
// are not compared, neither in SR nor in the SR that an exception stacked at the final
// supervisor stack pointer (for bits that the emulated CPU sets otherwise on purpose),
// and neither are the fields of fields_unchecked.
//
// With the compatible table the case starts with the vector's prefetch words in the
// prefetch, the final prefetch words are compared too, and in an address-error case
// the frame's first word, which the processor fills with its access status, is
// compared with the status register that the processor stacked at frame offset 8
// (this CPU stacks SR in both places).
sst_outcome sst_run_case(const sst_case& c, std::string* differences, uint16_t sr_unchecked = 0,
                         uint32_t fields_unchecked = 0);

// Documented differences: cases whose result the emulator produces differently on
// purpose. One rule a line, '#' starts a comment:
//     FILE PATTERN skip                the matching cases are not compared
//     FILE PATTERN ccr-unchecked MASK  the CCR bits of MASK (e.g. 0x0f) are not compared
//     FILE PATTERN sr-unchecked MASK   the SR bits of MASK (e.g. 0x5000) are not compared
//     FILE PATTERN unchecked FIELDS    the fields (sst_field_by_name, separated by commas,
//                                      e.g. a0,fault-pc) are not compared
// FILE is the vector file's name without ".json.bin" (MOVE.b), PATTERN a text that the
// case name must contain (in double quotes when it holds blanks) or * for every case.
struct sst_rule {
    std::string file;
    std::string pattern;
    bool skip;
    uint16_t sr_unchecked;
    uint32_t fields_unchecked;
};
// Parses the rules; false with a message naming the line on a malformed one.
bool sst_parse_rules(const std::string& text, std::vector<sst_rule>& rules, std::string& error);
