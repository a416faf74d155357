// Memory banks and the memory map: the bank table, the machine core's RAM and ROM
// banks and the dummy bank for unmapped addresses (machine/memory_map.cpp assembles
// the start-up map).
//
// Every block of emulated memory is allocated with a guard tail (see
// allocate_memory_block). Data accesses apply the bank mask to each byte, so a word
// or long that starts in the last bytes of a block takes its remaining bytes from the
// block's start, as the mirrored hardware does, and never leaves the allocation. The
// guard tail serves instruction fetch: code that runs straight off a block's end
// reads guard words, which every handler table leaves to illegal_opcode, and that
// translates the PC through the bank table again.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "core/memory/rom.h"
#include "core/memory/banks.h"
#include "core/memory/memory.h"
#include "core/settings.h"

memory_bank* bank_table[65536];

uint8_t* chipmemory;
uint8_t* bogomemory;
uint8_t* kickmemory;
uint32_t chip_mask, bogomem_mask, kickmem_mask;
uint32_t allocated_chipmem, allocated_bogomem;
uint32_t memory_map_generation;
uint64_t memory_alloc_limit;

namespace {

constexpr uint32_t kickmem_size = 0x80000;

// ---- Host blocks ------------------------------------------------------------------

struct host_block {
    uint8_t* base;
    uint32_t size;
};
constexpr int max_host_blocks = 32;
host_block host_blocks[max_host_blocks];
int host_block_count;

// Answers for the ROM before any memory exists: guard words only.
uint8_t empty_code_block[memory_guard_size];

// Every entry of the table must point at a record before anything runs.
struct bank_table_init {
    bank_table_init() {
        for (auto& e : bank_table) e = &unmapped_bank;
        for (uint32_t i = 0; i < memory_guard_size; i += 2)
            do_put_mem_word(empty_code_block + i, memory_guard_word);
    }
} bank_table_initialiser;

// ---- Block access with per-byte masking -------------------------------------------

inline uint32_t block_lget(const uint8_t* m, uint32_t mask, uint32_t off) {
    if (off + 3 <= mask) return do_get_mem_long(m + off);
    return (uint32_t(m[off & mask]) << 24) | (uint32_t(m[(off + 1) & mask]) << 16) |
           (uint32_t(m[(off + 2) & mask]) << 8) | m[(off + 3) & mask];
}
inline uint32_t block_wget(const uint8_t* m, uint32_t mask, uint32_t off) {
    if (off + 1 <= mask) return do_get_mem_word(m + off);
    return (uint32_t(m[off & mask]) << 8) | m[(off + 1) & mask];
}
inline void block_lput(uint8_t* m, uint32_t mask, uint32_t off, uint32_t v) {
    if (off + 3 <= mask) {
        do_put_mem_long(m + off, v);
        return;
    }
    m[off & mask] = uint8_t(v >> 24);
    m[(off + 1) & mask] = uint8_t(v >> 16);
    m[(off + 2) & mask] = uint8_t(v >> 8);
    m[(off + 3) & mask] = uint8_t(v);
}
inline void block_wput(uint8_t* m, uint32_t mask, uint32_t off, uint32_t v) {
    if (off + 1 <= mask) {
        do_put_mem_word(m + off, v);
        return;
    }
    m[off & mask] = uint8_t(v >> 8);
    m[(off + 1) & mask] = uint8_t(v);
}
// The range test of the RAM and ROM banks: offset + size may reach the limit (a range
// may end at the block's last byte), computed without wrap-around.
inline int block_check(uint32_t off, uint32_t size, uint64_t limit) {
    return uint64_t(off) + size <= limit ? 1 : 0;
}

// ---- Unmapped addresses -----------------------------------------------------------

void report(const char* what, emu_addr a) {
    if (current_settings.illegal_mem) log_printf("Illegal %s at %08lx\n", what, (unsigned long)a);
}
uint32_t unmapped_lget(emu_addr a) {
    report("lget", a);
    return 0;
}
uint32_t unmapped_wget(emu_addr a) {
    report("wget", a);
    return 0;
}
uint32_t unmapped_bget(emu_addr a) {
    report("bget", a);
    return 0;
}
void unmapped_lput(emu_addr a, uint32_t) { report("lput", a); }
void unmapped_wput(emu_addr a, uint32_t) { report("wput", a); }
void unmapped_bput(emu_addr a, uint32_t) { report("bput", a); }
int unmapped_check(emu_addr a, uint32_t) {
    report("check", a);
    return 0;
}

// ---- Chip RAM ---------------------------------------------------------------------

uint32_t chipmem_lget(emu_addr a) { return block_lget(chipmemory, chip_mask, a & chip_mask); }
uint32_t chipmem_bget(emu_addr a) { return chipmemory[a & chip_mask]; }
void chipmem_lput(emu_addr a, uint32_t v) { block_lput(chipmemory, chip_mask, a & chip_mask, v); }
void chipmem_bput(emu_addr a, uint32_t v) { chipmemory[a & chip_mask] = uint8_t(v); }

// ---- Slow RAM at 0xC00000 ---------------------------------------------------------

inline uint32_t bogo_off(emu_addr a) { return (a - (0xC00000 & bogomem_mask)) & bogomem_mask; }
uint32_t bogomem_lget(emu_addr a) { return block_lget(bogomemory, bogomem_mask, bogo_off(a)); }
uint32_t bogomem_wget(emu_addr a) { return block_wget(bogomemory, bogomem_mask, bogo_off(a)); }
uint32_t bogomem_bget(emu_addr a) { return bogomemory[bogo_off(a)]; }
void bogomem_lput(emu_addr a, uint32_t v) { block_lput(bogomemory, bogomem_mask, bogo_off(a), v); }
void bogomem_wput(emu_addr a, uint32_t v) { block_wput(bogomemory, bogomem_mask, bogo_off(a), v); }
void bogomem_bput(emu_addr a, uint32_t v) { bogomemory[bogo_off(a)] = uint8_t(v); }
int bogomem_check(emu_addr a, uint32_t size) {
    return block_check(bogo_off(a), size, allocated_bogomem);
}

// ---- Kickstart ROM ----------------------------------------------------------------

inline uint32_t kick_off(emu_addr a) { return (a - (0xF80000 & kickmem_mask)) & kickmem_mask; }
uint32_t kickmem_lget(emu_addr a) { return block_lget(kickmemory, kickmem_mask, kick_off(a)); }
uint32_t kickmem_wget(emu_addr a) { return block_wget(kickmemory, kickmem_mask, kick_off(a)); }
uint32_t kickmem_bget(emu_addr a) { return kickmemory[kick_off(a)]; }
void kickmem_lput(emu_addr, uint32_t) {}
void kickmem_wput(emu_addr, uint32_t) {}
void kickmem_bput(emu_addr, uint32_t) {}
int kickmem_check(emu_addr a, uint32_t size) {
    return block_check(kick_off(a), size, kickmem_size);
}

}  // namespace

// ---- Exported bank operations -----------------------------------------------------

uint32_t chipmem_wget(emu_addr a) { return block_wget(chipmemory, chip_mask, a & chip_mask); }
void chipmem_wput(emu_addr a, uint32_t v) { block_wput(chipmemory, chip_mask, a & chip_mask, v); }
uint8_t* chipmem_xlate(emu_addr a) { return chipmemory + (a & chip_mask); }
int chipmem_check(emu_addr a, uint32_t size) {
    return block_check(a & chip_mask, size, allocated_chipmem);
}
uint8_t* bogomem_xlate(emu_addr a) { return bogomemory + bogo_off(a); }
uint8_t* kickmem_xlate(emu_addr a) {
    if (!kickmemory) return empty_code_block;
    return kickmemory + kick_off(a);
}

int bank_check_none(emu_addr, uint32_t) { return 0; }

uint8_t* bank_xlate_none(emu_addr) {
    log_message("Your Amiga program just did something terribly stupid\n");
    request_reset();
    // Continue at the ROM's reset code until the requested reset takes effect.
    uint32_t reset_pc = bank_table[0xF8]->lget(0xF80004);
    return kickmem_xlate(reset_pc);
}

memory_bank unmapped_bank = {unmapped_lget, unmapped_wget, unmapped_bget,   unmapped_lput,
                             unmapped_wput, unmapped_bput, bank_xlate_none, unmapped_check};
memory_bank chipmem_bank = {chipmem_lget, chipmem_wget, chipmem_bget,  chipmem_lput,
                            chipmem_wput, chipmem_bput, chipmem_xlate, chipmem_check};
memory_bank bogomem_bank = {bogomem_lget, bogomem_wget, bogomem_bget,  bogomem_lput,
                            bogomem_wput, bogomem_bput, bogomem_xlate, bogomem_check};
memory_bank kickmem_bank = {kickmem_lget, kickmem_wget, kickmem_bget,  kickmem_lput,
                            kickmem_wput, kickmem_bput, kickmem_xlate, kickmem_check};

// ---- Blocks -----------------------------------------------------------------------

uint8_t* allocate_memory_block(uint32_t size, bool may_fail) {
    uint8_t* p = nullptr;
    if (!may_fail || memory_alloc_limit == 0 || size <= memory_alloc_limit)
        p = static_cast<uint8_t*>(std::calloc(size_t(size) + memory_guard_size, 1));
    if (!p) {
        if (may_fail) return nullptr;
        log_message("virtual memory exhausted\n");
        std::abort();
    }
    for (uint32_t i = 0; i < memory_guard_size; i += 2)
        do_put_mem_word(p + size + i, memory_guard_word);
    return p;
}

void free_memory_block(uint8_t* block) {
    if (!block) return;
    unregister_host_block(block);
    std::free(block);
}

void register_host_block(uint8_t* base, uint32_t size) {
    for (int i = 0; i < host_block_count; i++) {
        if (host_blocks[i].base == base) {
            host_blocks[i].size = size;
            memory_map_generation++;  // a cached translation may hold the old size
            return;
        }
    }
    if (host_block_count == max_host_blocks) {
        log_message("Too many host memory blocks\n");
        std::abort();
    }
    host_blocks[host_block_count++] = {base, size};
    memory_map_generation++;
}

void unregister_host_block(uint8_t* base) {
    for (int i = 0; i < host_block_count; i++) {
        if (host_blocks[i].base == base) {
            host_blocks[i] = host_blocks[--host_block_count];
            memory_map_generation++;
            return;
        }
    }
}

bool find_host_block(const uint8_t* p, uint8_t** base, uint32_t* size) {
    uintptr_t q = uintptr_t(p);
    for (int i = 0; i < host_block_count; i++) {
        uintptr_t b = uintptr_t(host_blocks[i].base);
        if (q >= b && q - b < host_blocks[i].size) {
            *base = host_blocks[i].base;
            *size = host_blocks[i].size;
            return true;
        }
    }
    return false;
}

// ---- Ranges of RAM for the host roads --------------------------------------------

namespace {

struct ram_bank_entry {
    const memory_bank* bank;
    uint8_t* const* block;
    uint32_t (*block_size)();
};
constexpr int ram_bank_limit = 8;
ram_bank_entry ram_banks[ram_bank_limit];
int ram_bank_count;

const ram_bank_entry* added_ram_bank(const memory_bank* b) {
    for (int i = 0; i < ram_bank_count; i++)
        if (ram_banks[i].bank == b) return &ram_banks[i];
    return nullptr;
}

bool is_ram_bank(const memory_bank* b) {
    return b == &chipmem_bank || b == &bogomem_bank || added_ram_bank(b) != nullptr;
}

uint32_t memory_span(emu_addr a, uint32_t len, bool rom_too, uint8_t** host) {
    if (!len) return 0;
    memory_bank* bank = bank_table[a >> 16];
    const bool rom = bank == &kickmem_bank && kickmemory;
    if (!is_ram_bank(bank) && !(rom_too && rom)) return 0;
    if (!bank->check(a, 1)) return 0;
    uint8_t* p = bank->xlate(a);
    uint8_t* base;
    uint32_t size;
    const ram_bank_entry* added = added_ram_bank(bank);
    if (added && added->block) {
        base = *added->block;
        size = added->block_size();
    } else if (!find_host_block(p, &base, &size)) {
        return 0;
    }
    if (!base || p < base || uint64_t(p - base) >= size) return 0;
    const uint64_t room = size - uint64_t(p - base);
    // The 64 KB pages that the same bank maps on from p without a jump (a mirror starts
    // the block again).
    const uint64_t want = std::min<uint64_t>(len, room);
    uint64_t n = 0x10000 - (a & 0xFFFF);
    while (n < want) {
        const uint64_t next = uint64_t(a) + n;
        if (next > 0xFFFFFFFFu || bank_table[next >> 16] != bank ||
            bank->xlate(uint32_t(next)) != p + n)
            break;
        n += 0x10000;
    }
    *host = p;
    return uint32_t(std::min(n, want));
}

bool whole_range(emu_addr a, uint32_t len, bool rom_too) {
    if (uint64_t(a) + len > 0x100000000ull) return false;
    uint64_t done = 0;
    while (done < len) {
        uint8_t* p;
        const uint32_t n = memory_span(uint32_t(a + done), uint32_t(len - done), rom_too, &p);
        if (!n) return false;
        done += n;
    }
    return true;
}

}  // namespace

void add_ram_bank(const memory_bank* bank, uint8_t* const* block, uint32_t (*block_size)()) {
    if (added_ram_bank(bank) || ram_bank_count == ram_bank_limit) return;
    ram_banks[ram_bank_count++] = {bank, block, block_size};
}

uint32_t writable_ram_span(emu_addr address, uint32_t len, uint8_t** host) {
    return memory_span(address, len, false, host);
}

uint32_t data_memory_span(emu_addr address, uint32_t len, const uint8_t** host) {
    uint8_t* p = nullptr;
    const uint32_t n = memory_span(address, len, true, &p);
    *host = p;
    return n;
}

bool is_writable_ram(emu_addr address, uint32_t len) { return whole_range(address, len, false); }
bool is_data_memory(emu_addr address, uint32_t len) { return whole_range(address, len, true); }

// ---- The map ----------------------------------------------------------------------

void map_memory_banks(memory_bank* bank, int first, int count) {
    memory_map_generation++;
    if (count <= 0) return;
    if (count > 65536) count = 65536;
    if (first > 255 || first < 0) {
        // Entries are taken modulo 65536, in unsigned arithmetic so no first overflows.
        for (int i = 0; i < count; i++) bank_table[(uint32_t(first) + uint32_t(i)) & 0xFFFF] = bank;
        return;
    }
    int mirrors = current_settings.address_space_24 ? 256 : 1;
    for (int k = 0; k < mirrors; k++)
        for (int i = 0; i < count; i++) bank_table[uint32_t(first + 256 * k + i) & 0xFFFF] = bank;
}
