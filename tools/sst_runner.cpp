/*
 * Runs one recorded instruction at a time through the CPU's handler table and compares the result
 * with the recorded outcome. sst_machine_init must come first: it allocates the flat 16 MB memory
 * and points every bank at it. sst_run_case then loads the starting state, calls the handler,
 * compares registers and memory, and zeroes what the case touched, so that cases do not affect
 * each other. The log of written bytes links these steps: it exposes stray writes and drives the
 * cleanup. sst_parse_rules turns the text of a rules file into the masks and skips that the caller
 * passes on or applies.
 */
#include "tools/sst_runner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cpu/dispatch.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "tools/test_machine.h"

namespace {

constexpr uint32_t space_size = 0x1000000;  // the vectors use 24-bit addresses
constexpr uint32_t space_mask = space_size - 1;

uint8_t* ram = nullptr;
bool raises_address_errors = false;
bool compatible_table = false;
int level = 0;
// Byte addresses written by the instruction, to be cleared after the case and checked
// against the addresses the vector lists.
std::vector<uint32_t> written;

// The mask is applied to each byte, so an access that crosses the top wraps: a word read at
// 0xFFFFFF takes its low byte from address 0.
uint32_t ram_bget(emu_addr a) { return ram[a & space_mask]; }
uint32_t ram_wget(emu_addr a) { return uint32_t(ram_bget(a)) << 8 | ram_bget(a + 1); }
uint32_t ram_lget(emu_addr a) { return ram_wget(a) << 16 | ram_wget(a + 2); }
// Every store by way of the bank ends here, one log entry per byte and repeats included. Memory
// set up with poke_word stays out of the log.
void ram_bput(emu_addr a, uint32_t v) {
    ram[a & space_mask] = uint8_t(v);
    written.push_back(a & space_mask);
}
void ram_wput(emu_addr a, uint32_t v) {
    ram_bput(a, v >> 8);
    ram_bput(a + 1, v);
}
void ram_lput(emu_addr a, uint32_t v) {
    ram_wput(a, v >> 16);
    ram_wput(a + 2, v);
}
uint8_t* ram_xlate(emu_addr a) { return ram + (a & space_mask); }
// The sum is taken in 64 bits so that a huge size cannot wrap round to a small value.
int ram_check(emu_addr a, uint32_t size) { return uint64_t(a & space_mask) + size < space_size; }

memory_bank sst_bank = {ram_lget, ram_wget, ram_bget,  ram_lput,
                        ram_wput, ram_bput, ram_xlate, ram_check};

void poke_word(uint32_t a, uint16_t w) {
    ram[a & space_mask] = uint8_t(w >> 8);
    ram[(a + 1) & space_mask] = uint8_t(w);
}

// Puts the processor and memory in the state before the instruction. It sets only the listed words
// and the two prefetched ones, and relies on clear_case having zeroed what earlier cases used.
void load_state(const sst_state& s) {
    for (int i = 0; i < 8; i++) m68k_dreg(i) = s.d[i];
    for (int i = 0; i < 7; i++) m68k_areg(i) = s.a[i];
    // S and M are preset to the new values so that flags_from_sr moves no stack.
    const bool super = s.sr & 0x2000;
    cpu_regs.s = super;
    cpu_regs.m = (s.sr >> 12) & 1;
    cpu_regs.USP = s.usp;
    cpu_regs.ISP = s.ssp;
    cpu_regs.MSP = s.ssp;
    // The vector lists only a0 to a6; A7 is whichever stack pointer the S bit selects.
    m68k_areg(7) = super ? s.ssp : s.usp;
    cpu_regs.sr = uint16_t(s.sr);
    flags_from_sr();
    cpu_regs.stopped = 0;
    cpu_regs.VBR = 0;
    cpu_regs.SFC = cpu_regs.DFC = 0;
    // The prefetched words are poked after the list, so they win where both name an address. With
    // s.pc = 0x1004 the opcode goes to 0x1000 and the word after it to 0x1002.
    for (auto& [addr, word] : s.memory) poke_word(addr, word);
    // The two prefetched words are not always in the memory list.
    poke_word(s.pc - 4, uint16_t(s.prefetch[0]));
    poke_word(s.pc - 2, uint16_t(s.prefetch[1]));
    set_pc((s.pc - 4) & space_mask);
    cpu_regs.cpu_special_flags.store(0, std::memory_order_relaxed);
    if (compatible_table) {
        // The prefetch as the vector gives it, not as memory holds it.
        for (int k = 0; k < 2; k++) {
            cpu_regs.prefetch[2 * k] = uint8_t(s.prefetch[k] >> 8);
            cpu_regs.prefetch[2 * k + 1] = uint8_t(s.prefetch[k]);
        }
    }
}

void differ(std::string* out, const char* field, uint32_t got, uint32_t expected, int digits) {
    if (!out) return;
    char line[96];
    std::snprintf(line, sizeof line, "  %s: got %0*x, expected %0*x\n", field, digits, got, digits,
                  expected);
    *out += line;
}

// RESET resets the CIAs, which map the ROM overlay over the first banks: the private
// bank takes every entry back before the next case.
void restore_banks() {
    // One foreign entry among the first 256 is enough to rewrite the whole table; otherwise the
    // table is left alone, which keeps the usual case cheap.
    for (int i = 0; i < 256; i++) {
        if (bank_table[i] != &sst_bank) {
            for (auto& entry : bank_table) entry = &sst_bank;
            return;
        }
    }
}

// Undoes a case by zeroing the words load_state poked and the bytes the instruction wrote, which
// avoids wiping all 16 MB each time. It needs the written log intact, so it has to run before the
// log is emptied.
void clear_case(const sst_case& c) {
    for (auto& [addr, word] : c.initial.memory) poke_word(addr, 0);
    poke_word(c.initial.pc - 4, 0);
    poke_word(c.initial.pc - 2, 0);
    for (uint32_t a : written) ram[a] = 0;
    written.clear();
    restore_banks();
}

}  // namespace

void sst_machine_init(int cpu_level, bool compatible) {
    test_machine_config machine;
    machine.cpu_level = cpu_level;
    machine.cpu_compatible = compatible;
    machine.map = test_map::none;
    machine.output = test_output::keep;
    test_machine_reset(machine);
    // A second call, for another CPU level say, keeps the block that is already allocated and
    // registered.
    if (!ram) {
        ram = allocate_memory_block(space_size);
        register_host_block(ram, space_size);
        written.reserve(256);
    }
    // Done after the machine reset, so that this bank replaces whatever the reset left in the
    // table.
    for (auto& entry : bank_table) entry = &sst_bank;
    level = cpu_level;
    // Only the compatible 68000 table raises address errors; sst_run_case skips such cases on the
    // others.
    raises_address_errors = compatible && cpu_level == 0;
    compatible_table = raises_address_errors;
}

uint32_t sst_field_by_name(const std::string& name) {
    static const char* const registers[17] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6",  "d7", "a0",
                                              "a1", "a2", "a3", "a4", "a5", "a6", "usp", "ssp"};
    // The bit is the index in the list: d0 is bit 0, a0 bit 8, usp bit 15 and ssp bit 16. The
    // order must agree with the sst_field constants that sst_run_case tests.
    for (uint32_t i = 0; i < 17; i++)
        if (name == registers[i]) return 1u << i;
    if (name == "pc") return sst_field_pc;
    if (name == "prefetch") return sst_field_prefetch;
    if (name == "fault-address") return sst_field_fault_address;
    if (name == "opcode") return sst_field_opcode;
    if (name == "fault-pc") return sst_field_fault_pc;
    if (name == "stacked-sr") return sst_field_stacked_sr;
    // No field has the value 0, so sst_parse_rules can take it as an unknown name.
    return 0;
}

// Runs one case and returns its outcome. A null differences drops the text but not the verdict.
// Bits in sr_unchecked and fields_unchecked are left out of the comparison.
sst_outcome sst_run_case(const sst_case& c, std::string* differences, uint16_t sr_unchecked,
                         uint32_t fields_unchecked) {
    if (c.address_error && !raises_address_errors) return sst_outcome::skipped;
    if (differences) differences->clear();
    written.clear();
    load_state(c.initial);

    const uint32_t opcode = c.initial.prefetch[0] & 0xFFFF;
    // The handler is called directly, without the CPU's main loop, so exactly one table entry
    // runs.
    cpu_function_table[opcode](opcode);

    // Brings cpu_regs.sr up to date from the separately held flags before it is compared.
    sr_from_flags();
    const sst_state& f = c.final;
    bool ok = true;
    // A mismatch does not end the case: the later fields are still compared, so one report shows
    // them all.
    auto check = [&](const char* field, uint32_t got, uint32_t expected, int digits) {
        if (got == expected) return;
        differ(differences, field, got, expected, digits);
        ok = false;
    };
    static const char* const dnames[8] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7"};
    static const char* const anames[7] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6"};
    for (int i = 0; i < 8; i++)
        if (!(fields_unchecked & (sst_field_d0 << i))) check(dnames[i], m68k_dreg(i), f.d[i], 8);
    for (int i = 0; i < 7; i++)
        if (!(fields_unchecked & (sst_field_a0 << i))) check(anames[i], m68k_areg(i), f.a[i], 8);
    uint32_t usp, ssp;
    // The active stack pointer lives in A7, and the saved copy of it may be stale. Only the
    // inactive one is read from its own register; from level 2 on, the M bit decides which
    // supervisor pointer that is.
    if (cpu_regs.s) {
        ssp = m68k_areg(7);
        usp = cpu_regs.USP;
    } else {
        usp = m68k_areg(7);
        ssp = (level >= 2 && cpu_regs.m) ? cpu_regs.MSP : cpu_regs.ISP;
    }
    if (!(fields_unchecked & sst_field_usp)) check("usp", usp, f.usp, 8);
    if (!(fields_unchecked & sst_field_ssp)) check("ssp", ssp, f.ssp, 8);
    check("sr", cpu_regs.sr & ~uint32_t(sr_unchecked), f.sr & 0xFFFF & ~uint32_t(sr_unchecked), 4);
    // The SR word stacked by an exception (the final SSP moved down).
    const uint32_t stacked_sr = f.ssp & space_mask;
    // An exception is inferred from a supervisor stack pointer that moved, and matters only when
    // some SR bits are unchecked: the same bits must then be ignored in the stacked copy.
    const bool exception_taken = sr_unchecked && f.ssp != c.initial.ssp;
    // The recorded pc is 4 past the next instruction (the prefetch address), except
    // after a STOP that stopped the processor: it prefetches nothing, and the recorded
    // pc is the next instruction's address itself.
    const uint32_t expected_pc = cpu_regs.stopped ? f.pc : f.pc - 4;
    if (!(fields_unchecked & sst_field_pc))
        check("pc", m68k_getpc() & space_mask, expected_pc & space_mask, 6);
    if (compatible_table && !(fields_unchecked & sst_field_prefetch)) {
        check("prefetch 0", uint32_t(cpu_regs.prefetch[0]) << 8 | cpu_regs.prefetch[1],
              f.prefetch[0] & 0xFFFF, 4);
        check("prefetch 1", uint32_t(cpu_regs.prefetch[2]) << 8 | cpu_regs.prefetch[3],
              f.prefetch[1] & 0xFFFF, 4);
    }
    // The address-error frame at the final SSP: which field each of its 14 bytes
    // belongs to, and the processor's stacked SR (offset 8) for its first word.
    const bool error_frame = compatible_table && c.address_error;
    const uint32_t frame = f.ssp & space_mask;
    // Stays at -1 when the vector lists no word at frame offset 8; the first frame word is then
    // compared with its own recorded value.
    int frame_sr[2] = {-1, -1};
    if (error_frame) {
        for (auto& [addr, word] : f.memory)
            if ((addr & space_mask) == ((frame + 8) & space_mask)) {
                frame_sr[0] = word >> 8;
                frame_sr[1] = word & 0xFF;
            }
    }
    auto frame_field = [&](uint32_t a) -> uint32_t {
        // The masked difference also copes with a frame that wraps at the top of memory. An
        // address below the frame gives a very large offset and so belongs to no field.
        const uint32_t offset = (a - frame) & space_mask;
        if (offset < 2 || offset == 8 || offset == 9) return sst_field_stacked_sr;
        if (offset < 6) return sst_field_fault_address;
        if (offset < 8) return sst_field_opcode;
        if (offset < 14) return sst_field_fault_pc;
        return 0;
    };

    char field[40];
    for (auto& [addr, word] : f.memory) {
        for (uint32_t k = 0; k < 2; k++) {
            uint32_t a = (addr + k) & space_mask;
            std::snprintf(field, sizeof field, "mem %06x", a);
            uint32_t mask = 0xFF;
            // With sr_unchecked = 0x001F the high byte keeps the mask 0xFF and the low byte gets
            // 0xE0, so only the condition codes are ignored.
            if (exception_taken && a == stacked_sr) mask = uint8_t(~(sr_unchecked >> 8));
            if (exception_taken && a == ((stacked_sr + 1) & space_mask))
                mask = uint8_t(~sr_unchecked);
            uint32_t expected = uint8_t(k ? word : word >> 8);
            if (error_frame) {
                const uint32_t field_bit = frame_field(a);
                if (field_bit & fields_unchecked) continue;
                const uint32_t offset = (a - frame) & space_mask;
                if (offset < 2 && frame_sr[offset] >= 0) expected = uint32_t(frame_sr[offset]);
            }
            check(field, ram[a] & mask, expected & mask, 2);
        }
    }
    // A write outside the listed memory would go unseen by the comparison above.
    std::sort(written.begin(), written.end());
    // The run detection below needs ascending addresses without repeats.
    written.erase(std::unique(written.begin(), written.end()), written.end());
    uint32_t run_start = 0, run_end = 0;  // a run of unlisted bytes, [start, end)
    // Closes the current run, if there is one, and fails the case even when no text is wanted.
    auto report_run = [&] {
        if (run_end == run_start) return;
        ok = false;
        if (differences) {
            std::snprintf(field, sizeof field, "  write to unlisted %06x-%06x\n", run_start,
                          run_end - 1);
            *differences += field;
        }
        run_start = run_end = 0;
    };
    // Neighbouring stray bytes are merged: unlisted writes to 0x2000 to 0x2003 and to 0x2010 give
    // two lines, 002000-002003 and 002010-002010.
    for (uint32_t a : written) {
        bool listed = false;
        for (auto& entry : f.memory) {
            uint32_t e = entry.first & space_mask;
            if (a == e || a == ((e + 1) & space_mask)) listed = true;
        }
        if (listed) continue;
        if (run_end != run_start && a == run_end) {
            run_end++;
            continue;
        }
        report_run();
        run_start = a;
        run_end = a + 1;
    }
    report_run();
    // Has to follow every comparison, since it zeroes the memory they read.
    clear_case(c);
    return ok ? sst_outcome::passed : sst_outcome::failed;
}

namespace {

// Splits a rule line into words; a word in double quotes may hold blanks.
bool split_words(const std::string& line, std::vector<std::string>& words) {
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            i++;
        } else if (line[i] == '#') {
            break;
        } else if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) return false;
            words.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t end = line.find_first_of(" \t\r#", i);
            if (end == std::string::npos) end = line.size();
            words.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return true;
}

}  // namespace

// Appends one rule per line to rules and stops at the first bad line; rules from the lines before
// it stay in the vector.
bool sst_parse_rules(const std::string& text, std::vector<sst_rule>& rules, std::string& error) {
    size_t start = 0;
    int number = 0;
    std::vector<std::string> words;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // Blank and comment lines are counted too, so the number in a message matches the file.
        number++;
        bool ok = split_words(line, words);
        if (ok && words.empty()) continue;
        sst_rule rule{};
        if (ok && words.size() == 3 && words[2] == "skip") {
            rule.skip = true;
        } else if (ok && words.size() == 4 &&
                   (words[2] == "ccr-unchecked" || words[2] == "sr-unchecked")) {
            char* e;
            // Base 0 accepts 0x1f as well as 31. An empty quoted word would also leave *e at the
            // terminator, hence the separate test for it.
            unsigned long mask = std::strtoul(words[3].c_str(), &e, 0);
            const unsigned long limit = words[2] == "ccr-unchecked" ? 0x1F : 0xFFFF;
            ok = !*e && !words[3].empty() && mask <= limit;
            rule.sr_unchecked = uint16_t(mask);
        } else if (ok && words.size() == 4 && words[2] == "unchecked") {
            // One field or several, separated by commas.
            size_t from = 0;
            // "d0,usp" is read from 0 and from 3, giving bits 0 and 15, or 0x8001. The <= lets a
            // trailing comma yield an empty name, which is rejected as unknown.
            while (ok && from <= words[3].size()) {
                size_t comma = words[3].find(',', from);
                if (comma == std::string::npos) comma = words[3].size();
                const uint32_t field = sst_field_by_name(words[3].substr(from, comma - from));
                ok = field != 0;
                rule.fields_unchecked |= field;
                from = comma + 1;
            }
        } else {
            ok = false;
        }
        if (!ok) {
            error = "line " + std::to_string(number) +
                    ": expected FILE PATTERN skip, "
                    "FILE PATTERN ccr-unchecked MASK (up to 0x1f), "
                    "FILE PATTERN sr-unchecked MASK (up to 0xffff) or "
                    "FILE PATTERN unchecked FIELD";
            return false;
        }
        rule.file = words[0];
        // An empty pattern is found in every case name, so * covers the whole file.
        rule.pattern = words[1] == "*" ? "" : words[1];
        rules.push_back(rule);
    }
    return true;
}
