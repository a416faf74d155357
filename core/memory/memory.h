// Memory banks and the bank table: every emulated access goes through here.
#pragma once
#include <cstdint>

using emu_addr = uint32_t;

struct memory_bank {
    uint32_t (*lget)(emu_addr addr);
    uint32_t (*wget)(emu_addr addr);
    uint32_t (*bget)(emu_addr addr);
    void (*lput)(emu_addr addr, uint32_t value);
    void (*wput)(emu_addr addr, uint32_t value);
    void (*bput)(emu_addr addr, uint32_t value);
    uint8_t* (*xlate)(emu_addr addr);
    int (*check)(emu_addr addr, uint32_t size);
};

extern memory_bank* bank_table[65536];

inline memory_bank& get_bank(emu_addr a) { return *bank_table[a >> 16]; }
inline uint32_t get_long(emu_addr a) { return bank_table[a >> 16]->lget(a); }
inline uint32_t get_word(emu_addr a) { return bank_table[a >> 16]->wget(a); }
inline uint32_t get_byte(emu_addr a) { return bank_table[a >> 16]->bget(a); }
inline void put_long(emu_addr a, uint32_t v) { bank_table[a >> 16]->lput(a, v); }
inline void put_word(emu_addr a, uint32_t v) { bank_table[a >> 16]->wput(a, v); }
inline void put_byte(emu_addr a, uint32_t v) { bank_table[a >> 16]->bput(a, v); }
inline uint8_t* get_real_address(emu_addr a) { return bank_table[a >> 16]->xlate(a); }
inline int valid_address(emu_addr a, uint32_t size) { return bank_table[a >> 16]->check(a, size); }

// Big-endian host-memory helpers, byte by byte, independent of host byte order.
inline uint32_t do_get_mem_long(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint32_t do_get_mem_word(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
inline uint32_t do_get_mem_byte(const uint8_t* p) { return p[0]; }
inline void do_put_mem_long(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline void do_put_mem_word(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void do_put_mem_byte(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); }

// Every host block of emulated memory carries this many guard bytes after its end,
// filled with a word that no handler table accepts, so accesses that straddle the end
// and code that runs off it stay inside the allocation.
constexpr uint32_t memory_guard_size = 256;
constexpr uint16_t memory_guard_word = 0xFFFF;
// Allocates size + memory_guard_size bytes (aborts on failure), zeroes the block and
// fills the guard. Returns nullptr when size cannot be had and may_fail is set.
uint8_t* allocate_memory_block(uint32_t size, bool may_fail = false);
// Frees a block from allocate_memory_block (and forgets it as a host block).
void free_memory_block(uint8_t* block);
// Largest block that an allocation allowed to fail (may_fail) gets; 0 means no limit.
// Lets tests and small hosts see the behaviour of a failing allocation.
extern uint64_t memory_alloc_limit;
// Host blocks known to the CPU's jump code: [base, base + size) is emulated memory.
// The block must carry the guard tail of allocate_memory_block.
void register_host_block(uint8_t* base, uint32_t size);
void unregister_host_block(uint8_t* base);
// Finds the block that holds p; returns false when p lies in no registered block.
bool find_host_block(const uint8_t* p, uint8_t** base, uint32_t* size);

// ---- Host roads that move emulated data (devices, the host filesystem, the card) ----
// Of the len bytes at address, how many from the first lie in writable RAM (chip, slow,
// fast, Zorro III fast RAM or card memory) behind one host block; *host gets the host
// bytes behind them. 0 when address is none of that: the ROM, the trap area, the custom
// chips, the CIAs, the autoconfig area and unmapped space are never stored into.
uint32_t writable_ram_span(emu_addr address, uint32_t len, uint8_t** host);
// Adds a bank of writable RAM beyond chip and slow RAM (expansion or card memory), which
// the spans above then count; its owner adds it once. block and block_size give the bank's
// host block where the host-block table may not hold it (else null).
void add_ram_bank(const memory_bank* bank, uint8_t* const* block = nullptr,
                  uint32_t (*block_size)() = nullptr);
// The same for memory that data may be taken from: writable RAM or the Kickstart ROM.
uint32_t data_memory_span(emu_addr address, uint32_t len, const uint8_t** host);
// Every byte of [address, address + len) is writable RAM (the range may cross banks;
// it never wraps past the end of the address space). An empty range is.
bool is_writable_ram(emu_addr address, uint32_t len);
// Every byte of the range is writable RAM or ROM.
bool is_data_memory(emu_addr address, uint32_t len);

// The machine core's banks and blocks.
extern memory_bank unmapped_bank, chipmem_bank, bogomem_bank, kickmem_bank;
extern uint8_t* chipmemory;
extern uint8_t* bogomemory;
extern uint8_t* kickmemory;
extern uint32_t chip_mask, bogomem_mask, kickmem_mask;
extern uint32_t allocated_chipmem, allocated_bogomem;
// Bumped by every map_memory_banks call and every change of the host blocks, so cached
// translations can tell that the map changed.
extern uint32_t memory_map_generation;

uint8_t* bank_xlate_none(emu_addr addr);
int bank_check_none(emu_addr addr, uint32_t size);
uint8_t* kickmem_xlate(emu_addr addr);
uint8_t* bogomem_xlate(emu_addr addr);
uint8_t* chipmem_xlate(emu_addr addr);
uint32_t chipmem_wget(emu_addr addr);
void chipmem_wput(emu_addr addr, uint32_t value);
int chipmem_check(emu_addr addr, uint32_t size);

void map_memory_banks(memory_bank* bank, int first, int count);
