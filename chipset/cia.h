// The two CIAs: the bank at 0xA00000 (cia_bank, in jov/banks.h), the ROM overlay that
// CIA-A's port A switches, the timers and the index pulse.
#pragma once
#include <cstdint>

#include "jov/memory.h"

// Reset: OVL high, so the ROM is mapped at address 0 (chip RAM under a replacement ROM).
void CIA_reset();
// The register model behind the bank: a read of the byte at addr, and every write
// (CIA-A's port A also switches the overlay).
uint8_t CIA_read_byte(emu_addr addr);
void CIA_write_byte(emu_addr addr, uint8_t value);
void CIA_line_tick(uint32_t cycles);
void CIA_frame_tick();
void CIA_event();
void CIA_index_pulse();
void CIA_dump();
