// The compatible 68000 set against the plain 68000 set: every handler of
// op_table_68000_compat runs on random states beside the handler of the same slot of
// op_table_68000. Where the compatible handler raises no address error, both leave the
// same registers, flags, stack pointers, PC and memory, and the compatible prefetch
// holds the four bytes at the new PC as they were when it was refilled: before the
// write that follows the refill, or as memory ends when no write follows it. Trials
// in which only the compatible handler raises an address error are counted; every
// handler has trials without.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "cpu/dispatch.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "tools/test_machine.h"

namespace {

// Memory: one small block mirrored over the whole address space, so that random
// addresses land in it.
constexpr uint32_t ram_size = 0x4000;
constexpr uint32_t ram_mask = ram_size - 1;
constexpr uint32_t code_at = 0x2000;
uint8_t* ram = nullptr;

// Writes of the compatible handler: where pc_host stood and the four bytes there just
// before the write.
struct logged_write {
    uint8_t* pc_host;
    uint8_t before[4];
};
bool logging = false;
std::vector<logged_write> writes;

void log_write() {
    if (!logging) return;
    logged_write w{cpu_regs.pc_host, {}};
    std::memcpy(w.before, cpu_regs.pc_host, 4);
    writes.push_back(w);
}

uint32_t ram_bget(emu_addr a) { return ram[a & ram_mask]; }
uint32_t ram_wget(emu_addr a) { return ram_bget(a) << 8 | ram_bget(a + 1); }
uint32_t ram_lget(emu_addr a) { return ram_wget(a) << 16 | ram_wget(a + 2); }
void raw_bput(emu_addr a, uint32_t v) { ram[a & ram_mask] = uint8_t(v); }
void ram_bput(emu_addr a, uint32_t v) {
    log_write();
    raw_bput(a, v);
}
void ram_wput(emu_addr a, uint32_t v) {
    log_write();
    raw_bput(a, v >> 8);
    raw_bput(a + 1, v);
}
void ram_lput(emu_addr a, uint32_t v) {
    log_write();
    for (int k = 0; k < 4; k++) raw_bput(a + uint32_t(k), v >> (24 - 8 * k));
}
uint8_t* ram_xlate(emu_addr a) { return ram + (a & ram_mask); }
int ram_check(emu_addr a, uint32_t size) { return (a & ram_mask) + size < ram_size; }
memory_bank mirror_bank = {ram_lget, ram_wget, ram_bget,  ram_lput,
                           ram_wput, ram_bput, ram_xlate, ram_check};

void map_mirror() {
    for (auto& entry : bank_table) entry = &mirror_bank;
}

struct cpu_state {
    uint32_t regs[16], usp, isp, pc, special;
    uint16_t sr;
    uint8_t stopped;
    int32_t x, n, z, v, c;
};

cpu_state capture() {
    sr_from_flags();
    cpu_state s{};
    std::memcpy(s.regs, cpu_regs.regs, sizeof s.regs);
    s.usp = cpu_regs.s ? cpu_regs.USP : m68k_areg(7);
    s.isp = cpu_regs.s ? m68k_areg(7) : cpu_regs.ISP;
    s.pc = m68k_getpc();
    s.special = special_flags();
    s.sr = cpu_regs.sr;
    s.stopped = cpu_regs.stopped;
    s.x = cpu_flags.x, s.n = cpu_flags.n, s.z = cpu_flags.z, s.v = cpu_flags.v, s.c = cpu_flags.c;
    return s;
}

void load(const uint32_t regs[16], uint32_t other_sp, uint16_t sr) {
    std::memcpy(cpu_regs.regs, regs, sizeof cpu_regs.regs);
    cpu_regs.s = (sr >> 13) & 1;
    cpu_regs.m = 0;
    if (cpu_regs.s) cpu_regs.USP = other_sp;
    else cpu_regs.ISP = other_sp;
    cpu_regs.sr = sr;
    flags_from_sr();
    cpu_regs.stopped = 0;
    cpu_regs.VBR = 0;
    cpu_regs.cpu_special_flags.store(0, std::memory_order_relaxed);
    set_pc(code_at);
    refill_prefetch();
}

// stderr to /dev/null while the trials run: every address error logs a line.
struct quiet_stderr {
    int saved = -1;
    quiet_stderr() {
        std::fflush(stderr);
        saved = dup(2);
        FILE* null = std::fopen("/dev/null", "w");
        if (null) {
            dup2(fileno(null), 2);
            std::fclose(null);
        }
    }
    ~quiet_stderr() {
        std::fflush(stderr);
        if (saved >= 0) {
            dup2(saved, 2);
            close(saved);
        }
    }
};

TEST(CompatTwin, EveryHandlerAgreesWithThePlainOne) {
    test_machine_config machine;
    machine.cpu_level = 0;
    machine.map = test_map::none;
    test_machine_reset(machine);
    if (!ram) {
        ram = allocate_memory_block(ram_size);
        register_host_block(ram, ram_size);
    }

    // The groups: every opcode word of each plain handler's slot, and the compatible
    // handler the same words get.
    std::vector<cpu_op_func> plain(65536), compat(65536);
    fill_cpu_function_table(op_table_68000, 0);
    std::copy(cpu_function_table, cpu_function_table + 65536, plain.begin());
    fill_cpu_function_table(op_table_68000_compat, 0);
    std::copy(cpu_function_table, cpu_function_table + 65536, compat.begin());
    std::map<cpu_op_func, std::vector<uint16_t>> members;
    for (uint32_t w = 0; w < 65536; w++)
        if (plain[w] != illegal_opcode) members[plain[w]].push_back(uint16_t(w));

    std::mt19937 rng(2026);
    std::vector<uint8_t> base(ram_size), start(ram_size), plain_end(ram_size);
    for (auto& b : base) b = uint8_t(rng());

    quiet_stderr quiet;
    int handlers = 0, compared = 0, address_errors = 0;
    for (const cpu_handler_entry* e = op_table_68000; e->handler; e++) {
        const std::vector<uint16_t>& words = members[e->handler];
        ASSERT_FALSE(words.empty()) << std::hex << e->opcode;
        handlers++;
        int without_error = 0;
        for (int trial = 0; trial < 12 || (without_error == 0 && trial < 64); trial++) {
            // Odd trials take any values; even ones make every register, stack pointer
            // and extension word even, so that they raise no address error.
            const uint32_t even = trial & 1 ? 0xFFFFFFFFu : 0xFFFFFFFEu;
            const uint16_t opcode = words[rng() % words.size()];
            start = base;
            start[code_at] = uint8_t(opcode >> 8);
            start[code_at + 1] = uint8_t(opcode);
            for (uint32_t k = 2; k < 12; k += 2) {
                const uint32_t word = rng() & even;
                start[code_at + k] = uint8_t(word >> 8);
                start[code_at + k + 1] = uint8_t(word);
            }
            uint32_t regs[16];
            for (uint32_t& r : regs) r = rng() & even;
            const uint32_t other_sp = rng() & even;
            const uint16_t sr = uint16_t(rng() & 0xA71F);

            std::memcpy(ram, start.data(), ram_size);
            map_mirror();
            load(regs, other_sp, sr);
            address_error_info = {0, 0xFFFFFFFFu, 0};
            plain[opcode](opcode);
            const bool plain_error = address_error_info.fault_pc != 0xFFFFFFFFu;
            const cpu_state p = capture();
            std::memcpy(plain_end.data(), ram, ram_size);

            std::memcpy(ram, start.data(), ram_size);
            map_mirror();
            load(regs, other_sp, sr);
            uint8_t* const insn = cpu_regs.pc_host;
            address_error_info = {0, 0xFFFFFFFFu, 0};
            writes.clear();
            logging = true;
            compat[opcode](opcode);
            logging = false;
            const cpu_state c = capture();
            // The plain set raises address errors only for branches to odd
            // targets; those the compatible set raises alike, and are compared.
            if (address_error_info.fault_pc != 0xFFFFFFFFu && !plain_error) {
                address_errors++;
                continue;
            }
            without_error++;
            compared++;
            // Both raised one (BRA and Bcc with displacement byte 0xFF): the frames agree
            // but for the fault address and the fault PC, which the compatible set
            // records 2 further on.
            if (plain_error) {
                for (uint32_t k : {2u, 3u, 4u, 5u, 10u, 11u, 12u, 13u})
                    plain_end[(c.regs[15] + k) & ram_mask] = ram[(c.regs[15] + k) & ram_mask];
            }

            SCOPED_TRACE(testing::Message()
                         << "opcode " << std::hex << opcode << " trial " << std::dec << trial);
            for (int r = 0; r < 16; r++) EXPECT_EQ(c.regs[r], p.regs[r]) << "register " << r;
            EXPECT_EQ(c.usp, p.usp);
            EXPECT_EQ(c.isp, p.isp);
            EXPECT_EQ(c.sr, p.sr);
            EXPECT_EQ(c.pc, p.pc);
            EXPECT_EQ(c.stopped, p.stopped);
            EXPECT_EQ(c.special, p.special);
            EXPECT_EQ(std::memcmp(ram, plain_end.data(), ram_size), 0) << "memory";

            // The prefetch: loaded at the new PC, before the first write made there
            // (a write with pc_host still on the instruction came before the refill).
            const uint8_t* expected = cpu_regs.pc_host;
            for (const logged_write& w : writes) {
                if (w.pc_host == cpu_regs.pc_host && w.pc_host != insn) {
                    expected = w.before;
                    break;
                }
            }
            EXPECT_EQ(std::memcmp(cpu_regs.prefetch, expected, 4), 0)
                << "prefetch " << std::hex << int(cpu_regs.prefetch[0]) << " "
                << int(cpu_regs.prefetch[1]) << " " << int(cpu_regs.prefetch[2]) << " "
                << int(cpu_regs.prefetch[3]);
            if (testing::Test::HasFailure()) return;
        }
        EXPECT_GT(without_error, 0)
            << "no trial without an address error for " << std::hex << e->opcode;
    }
    EXPECT_EQ(handlers, 1584);
    EXPECT_GT(address_errors, 0);
    std::printf("%d handlers, %d trials compared, %d with an address error\n", handlers, compared,
                address_errors);
}

}  // namespace
