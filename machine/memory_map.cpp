// The memory map of the machine: the RAM blocks allocated at the sizes of the settings,
// the banks of every part put into the bank table in order, the ROM image loaded (or the
// replacement ROM written in its place) and the trap area prepared.
#include <cstdio>
#include <cstdlib>

#include "machine/memory_map.h"
#include "core/log.h"
#include "core/memory/rom.h"
#include "core/memory/banks.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "system/system.h"

namespace {

constexpr uint32_t kickmem_size = 0x80000;

void free_block(uint8_t*& block) {
    if (block) free_memory_block(block);
    block = nullptr;
}

// Unmapped from the end of chip RAM (never below 0x20) up to the CIA area.
void map_above_chip_ram() {
    int first = int(chipmem_size >> 16);
    if (first < 0x20) first = 0x20;
    map_memory_banks(&unmapped_bank, first, 0xA0 - first);
}

// Slow RAM at 0xC00000 over the custom-bank mirrors, when there is any.
void map_slow_ram() {
    if (!bogomem_size) return;
    bogomemory = allocate_memory_block(bogomem_size);
    allocated_bogomem = bogomem_size;
    register_host_block(bogomemory, bogomem_size);
    map_memory_banks(&bogomem_bank, 0xC0, int(bogomem_size >> 16));
}

void prepare_trap_area() {
    if (!trap_area) trap_area_init();
}

// The ROM image into kickmemory, or the replacement ROM when no image can be used.
void load_rom() {
    rom_replacement_active = 0;
    if (load_rom_image() == 0) {
        rom_replacement_install(kickmemory);
        rom_replacement_active = 1;
    }
}

// One step of the map: prepare (when set) runs first, then bank (when set) is mapped at
// count banks from first. The steps whose place or size depends on the settings are
// functions without a bank.
struct memory_map_step {
    memory_bank* bank;
    int first;
    int count;
    void (*prepare)();
};

// In this order: later steps overwrite the entries of earlier ones.
constexpr memory_map_step memory_map_steps[] = {
    {&chipmem_bank, 0x00, 256, nullptr},
    {&custom_bank, 0xC0, 32, nullptr},
    {&cia_bank, 0xA0, 32, nullptr},
    {&clock_bank, 0xDC, 1, nullptr},
    {nullptr, 0, 0, map_above_chip_ram},
    {nullptr, 0, 0, map_slow_ram},
    {&trap_area_bank, 0xF0, 1, prepare_trap_area},
    {nullptr, 0, 0, load_rom},
    {&kickmem_bank, 0xF8, 8, nullptr},
    {&expamem_bank, 0xE8, 1, nullptr},
};

}  // namespace

void init_memory_map() {
    // A second call (tools and tests set up several machines) starts afresh.
    free_block(kickmemory);
    free_block(chipmemory);
    free_block(bogomemory);
    allocated_chipmem = allocated_bogomem = 0;

    kickmem_mask = kickmem_size - 1;
    chip_mask = chipmem_size - 1;
    bogomem_mask = bogomem_size - 1;

    kickmemory = allocate_memory_block(kickmem_size);
    register_host_block(kickmemory, kickmem_size);

    chipmemory = allocate_memory_block(chipmem_size, true);
    bool reduced = false;
    while (!chipmemory && chipmem_size > 0x80000) {
        chipmem_size >>= 1;
        chip_mask = chipmem_size - 1;
        chipmemory = allocate_memory_block(chipmem_size, true);
        reduced = true;
    }
    if (!chipmemory) {
        log_message("virtual memory exhausted (chipmemory)!\n");
        std::abort();
    }
    if (reduced) std::fprintf(stderr, "Reducing chipmem size to %dkb\n", int(chipmem_size / 1024));
    allocated_chipmem = chipmem_size;
    register_host_block(chipmemory, chipmem_size);

    for (auto& e : bank_table) e = &unmapped_bank;
    for (const memory_map_step& step : memory_map_steps) {
        if (step.prepare) step.prepare();
        if (step.bank) map_memory_banks(step.bank, step.first, step.count);
    }
}
