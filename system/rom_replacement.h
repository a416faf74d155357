// The Kickstart replacement's own interface beyond system/system.h: the sector reader that
// its DoIO reads the disk in drive 0 through, and the fixed places of the environment
// that its start-up builds in chip memory.
#pragma once
#include <cstdint>

// Reads one sector of drive 0 into emulated memory: 1 when the 512 bytes were stored, 0
// when nothing was. The drive's reader, floppy_read_sector_df0, unless a test serves its
// own image.
using rom_replacement_sector_reader = int (*)(int track, int sector, uint32_t address);
extern rom_replacement_sector_reader rom_replacement_read_sector;

// Exit status of every end of the program that the replacement causes.
constexpr int rom_replacement_exit_status = 1;

constexpr uint32_t rom_replacement_execbase = 0x676;
constexpr uint32_t rom_replacement_iorequest = 0x800;
constexpr uint32_t rom_replacement_copper_list = 0x3000;
constexpr uint32_t rom_replacement_boot_address = 0x4000;
constexpr uint32_t rom_replacement_boot_entry = 0x400C;
constexpr uint32_t rom_replacement_user_stack = 0x80000;
constexpr uint32_t rom_replacement_system_stack = 0x800;

// Operation 0: the environment above, the first 2,048 bytes of the disk at 0x4000, and
// the PC on the boot block's code with A1 at the I/O request and A6 at ExecBase.
void rom_replacement_init();
// Operation 3: reads io_Length / 512 sectors from sector io_Offset / 512 (11 to a track)
// to io_Data for the I/O request at A1.
void rom_replacement_doio();
