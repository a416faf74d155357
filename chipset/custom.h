// The custom-register bank at 0xDFF000: the register table that dispatches to every unit
// (the register state: chipset/registers.h).
#pragma once
#include <cstdint>
#include <span>

#include "core/memory/banks.h"
#include "chipset/entry_points.h"
#include "core/memory/memory.h"

#include "chipset/interrupts.h"
#include "chipset/registers.h"

uint32_t custom_lget(emu_addr addr);
uint32_t custom_wget(emu_addr addr);
uint32_t custom_bget(emu_addr addr);
void custom_lput(emu_addr addr, uint32_t value);
void custom_wput(emu_addr addr, uint32_t value);
void custom_bput(emu_addr addr, uint32_t value);

// DMA control (the interrupt control: chipset/interrupts.h).
void dmacon_write(uint16_t value);
void adkcon_write(uint16_t value);
void vposw_write(uint16_t value);
uint16_t dmaconr_value();

// ---- The register table -----------------------------------------------------------

// A read handler gives the register's word; a write handler takes the word written.
using custom_read_handler = uint16_t (*)();
using custom_write_handler = void (*)(uint16_t value);

// A named register. read == nullptr: a read is a write of 0 and gives 0xFFFF.
// write == nullptr: a write is only kept in the write shadow.
struct custom_register {
    uint16_t offset;  // address AND CUSTOM_OFFSET_MASK
    const char* name;
    custom_read_handler read;
    custom_write_handler write;
};

// Every named register, in increasing offset order.
std::span<const custom_register> custom_register_table();
// The register at an address or offset (taken AND CUSTOM_OFFSET_MASK), or nullptr for an
// offset without a register.
const custom_register* custom_register_at(uint32_t offset);

// The word a dump shows for a register, read without any effect on the machine: a
// readable register gives its read value, except the ones whose read changes state
// (CLXDAT clears on a read, DSKDATR and DSKBYTR take the word under the head), which give
// their write shadow like every register that cannot be read. The CPU's reads go through
// custom_wget instead, where reading a write-only register writes 0 to it.
uint16_t custom_peek(uint32_t offset);

// Byte writes seen, counted no further than 2 (the first prints a warning).
extern int custom_byte_write_count;
