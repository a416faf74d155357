// The chipset's entry points that the machine core, the CPU and the start-up call.
#pragma once
#include <cstdint>

// Start-up: the display tables (chipset_init), the keyboard buffer, the serial device
// and the floppy drives; the serial device is closed again at close-down.
void chipset_init();
void key_buffer_init();
void serial_init();
void serial_exit();
// Close-down: the printer job still running is flushed and its command waited for.
void printer_close();
void floppy_init();

// The F12 key: the don't-care mouse mode becomes follow-sprite and back (with a message);
// the relative mode stays.
void toggle_mouse_mode();

// The chipset reset of a machine reset and of the RESET instruction.
void chipset_reset();

// Level of the highest pending enabled interrupt, or -1 (changes nothing).
int interrupt_level();
// Sets INTREQ bits directly in the register state and requests an interrupt check.
void raise_interrupt_bits(uint16_t bits);
// Completes a finished disk DMA block; clears CSF_DISK_DONE, raises the disk-sync and disk-block
// interrupts.
void disk_dma_finish();

// Reads sector `sector` of track `track` of the image in drive 0 into emulated memory at
// `address`: 1 when the 512 bytes were stored, 0 when nothing was (no image, a track or sector
// outside it, or an address without 512 bytes of host memory).
int floppy_read_sector_df0(int track, int sector, uint32_t address);
