// The CPU register file, condition flags and the status-register conversions with
// their stack switches, and the jump operation.
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "core/settings.h"

cpu_register_file cpu_regs;
cpu_flag_record cpu_flags;
uint32_t CACR, CAAR;
uint32_t trace_pc;
address_error_record address_error_info;

namespace {

// The code range last computed by set_pc, kept while the map is unchanged: most
// jumps land in the same bank run as the one before.
struct code_range_cache {
    uint32_t generation = ~0u;
    memory_bank* bank = nullptr;
    uint32_t first_entry = 0, last_entry = 0;  // inclusive bank_table entries
    uint8_t* block_base = nullptr;
    uint32_t block_size = 0;
} range_cache;

// The host range in which pc_host may move on its own: the host block that holds
// p, clipped to the run of consecutive bank_table entries that map the same bank as
// target, so that a straight run or a short branch never carries the PC into a
// neighbouring bank while the host pointer still lies in the block.
void compute_code_range(uint32_t target, uint8_t* p) {
    uint32_t entry = target >> 16;
    memory_bank* bank = bank_table[entry];
    uint8_t* base;
    uint32_t size;
    code_range_cache& c = range_cache;
    bool same = c.generation == memory_map_generation && c.bank == bank && entry >= c.first_entry &&
                entry <= c.last_entry && uintptr_t(p) >= uintptr_t(c.block_base) &&
                uintptr_t(p) - uintptr_t(c.block_base) < c.block_size;
    if (!same) {
        if (!find_host_block(p, &base, &size)) {
            // Unknown host memory: every branch goes through the bank table.
            cpu_regs.pc_block_start = cpu_regs.pc_block_end = 0;
            c.generation = ~0u;
            return;
        }
        // The run can cover at most as many entries as the block has.
        uint32_t reach = size / 0x10000 + 1;
        uint32_t lo = entry, hi = entry;
        while (lo > 0 && entry - lo < reach && bank_table[lo - 1] == bank) lo--;
        while (hi < 0xFFFF && hi - entry < reach && bank_table[hi + 1] == bank) hi++;
        c = {memory_map_generation, bank, lo, hi, base, size};
    }
    uintptr_t host = uintptr_t(p);
    uintptr_t start = uintptr_t(c.block_base), end = start + c.block_size;
    // Host addresses of the run's ends, if the mapping were linear from target on.
    uint64_t back = uint64_t(target) - (uint64_t(c.first_entry) << 16);
    uint64_t ahead = ((uint64_t(c.last_entry) + 1) << 16) - uint64_t(target);
    if (host - start > back) start = host - uintptr_t(back);
    if (end - host > ahead) end = host + uintptr_t(ahead);
    cpu_regs.pc_block_start = start;
    cpu_regs.pc_block_end = end;
}

}  // namespace

void set_pc(uint32_t target) {
    uint8_t* p = get_real_address(target);
    cpu_regs.pc = target;
    cpu_regs.pc_host = cpu_regs.pc_host_base = p;
    compute_code_range(target, p);
}

void sr_from_flags() {
    cpu_regs.sr = uint16_t((cpu_regs.t1 << 15) | (cpu_regs.t0 << 14) | (cpu_regs.s << 13) |
                           (cpu_regs.m << 12) | (uint32_t(cpu_regs.intmask) << 8) |
                           (cpu_flags.x << 4) | (cpu_flags.n << 3) | (cpu_flags.z << 2) |
                           (cpu_flags.v << 1) | cpu_flags.c);
}

void flags_from_sr() {
    const uint8_t old_s = cpu_regs.s, old_m = cpu_regs.m;
    const uint16_t sr = cpu_regs.sr;
    cpu_regs.t1 = (sr >> 15) & 1;
    cpu_regs.t0 = (sr >> 14) & 1;
    cpu_regs.s = (sr >> 13) & 1;
    cpu_regs.m = (sr >> 12) & 1;
    cpu_regs.intmask = (sr >> 8) & 7;
    cpu_flags.x = (sr >> 4) & 1;
    cpu_flags.n = (sr >> 3) & 1;
    cpu_flags.z = (sr >> 2) & 1;
    cpu_flags.v = (sr >> 1) & 1;
    cpu_flags.c = sr & 1;

    uint32_t& a7 = m68k_areg(7);
    if (current_settings.cpu_level >= 2) {
        if (old_s && cpu_regs.s) {
            if (old_m && !cpu_regs.m) {
                cpu_regs.MSP = a7;
                a7 = cpu_regs.ISP;
            } else if (!old_m && cpu_regs.m) {
                cpu_regs.ISP = a7;
                a7 = cpu_regs.MSP;
            }
        } else if (old_s && !cpu_regs.s) {
            if (old_m) cpu_regs.MSP = a7;
            else cpu_regs.ISP = a7;
            a7 = cpu_regs.USP;
        } else if (!old_s && cpu_regs.s) {
            cpu_regs.USP = a7;
            a7 = cpu_regs.m ? cpu_regs.MSP : cpu_regs.ISP;
        }
    } else {
        if (old_s && !cpu_regs.s) {
            cpu_regs.ISP = a7;
            a7 = cpu_regs.USP;
        } else if (!old_s && cpu_regs.s) {
            cpu_regs.USP = a7;
            a7 = cpu_regs.ISP;
        }
    }

    set_special(CSF_CHECK_INT);
    if (cpu_regs.t1 || cpu_regs.t0) set_special(CSF_TRACE);
    else unset_special(CSF_TRACE | CSF_TRACE_DUE);
}
