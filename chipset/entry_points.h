// The chipset's entry points that the machine core, the CPU and the start-up call.
#pragma once
#include <cstdint>

#include "cpu/machine_calls.h"
#include "host/input.h"

// Start-up: the display tables (chipset_init), the keyboard buffer, the serial device
// and the floppy drives; the serial device is closed again at close-down.
void chipset_init();
void key_buffer_init();
void serial_init();
void serial_exit();
// printer_close, the close-down of the printer: host/printer.h.
void floppy_init();

// toggle_mouse_mode, the F12 key: host/input.h.

// chipset_reset, interrupt_level and disk_dma_finish: cpu/machine_calls.h.

// Sets INTREQ bits directly in the register state and requests an interrupt check.
void raise_interrupt_bits(uint16_t bits);

// Reads sector `sector` of track `track` of the image in drive 0 into emulated memory at
// `address`: 1 when the 512 bytes were stored, 0 when nothing was (no image, a track or sector
// outside it, or an address without 512 bytes of host memory).
int floppy_read_sector_df0(int track, int sector, uint32_t address);
