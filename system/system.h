// The system code's entry points that the machine core, the CPU and the chipset call:
// the trap area, the expansion and filesystem steps of the start-up, the reset and the
// frame end, and the Kickstart replacement.
#pragma once
#include <cstdint>

#include "chipset/machine_calls.h"
#include "core/memory/banks.h"
#include "cpu/machine_calls.h"

// ---- Trap area and emulator traps -------------------------------------------------

// The 64 KB trap-area image (null until trap_area_init ran).
extern uint8_t* trap_area;
// First installer: allocates and clears the image and lays out its fixed contents.
void trap_area_init();
// Start-up hook of the trap area, after the settings are checked.
void trap_area_startup_hook();
// run_emulator_trap (called by illegal_opcode): cpu/machine_calls.h.
// trap_int_request and publish_trap_int_request (the line end): chipset/machine_calls.h.

// ---- Expansion and filesystem -------------------------------------------------------

void hardfile_install();
void fs_install();
void hostlib_install();
void remote_cli_install();
int fs_clear_mount_flags();
// Allocates the expansion boards' memory at the sizes of the memory-size globals (start-up,
// once; a later call frees what the previous one allocated). A Zorro II size that cannot
// be had is halved down to 1 MB; each global ends as the size allocated (0 for none).
void autoconfig_alloc_memory();
// autoconfig_reset and fs_free_units (chipset reset): chipset/machine_calls.h.

// ---- Autoconfig boards ---------------------------------------------------------------

// Entries of the board list; autoconfig_index (the board in the configuration area)
// stays at autoconfig_slots once every entry is done.
constexpr int autoconfig_slots = 8;
extern int autoconfig_index;
// The fast-RAM boards' memory (null without a board), mask and configured base.
extern uint8_t* fastmem_memory;
extern uint32_t fastmem_mask, fastmem_start;
extern uint8_t* z3fastmem_memory;
extern uint32_t z3fastmem_mask, z3fastmem_start;
// The filesystem board's configured base.
extern uint32_t filesys_start;
struct memory_bank;
extern memory_bank fastmem_bank, z3fastmem_bank, filesys_bank;

// ---- Host-service gate -----------------------------------------------------------------

// The trap behind the gate at 0xF0FF60 (function number at 4(A7)); its answer.
uint32_t hostlib_dispatch();
// Call 15: the debugger takes over at the next instruction; answers 1.
uint32_t hostlib_enter_debugger();
// Memory sizes asked for through the gate (0: none). The memory of a run keeps the sizes
// it was allocated with; these are checked and held for the next start.
extern uint32_t hostlib_pending_chipmem, hostlib_pending_bogomem, hostlib_pending_fastmem;

// ---- Hardfile device -------------------------------------------------------------------

uint32_t hardfile_device_name_address();
uint32_t hardfile_id_string_address();
uint32_t hardfile_init_table_address();
// fs_flush_aino_cache (frame end after a quit request): chipset/machine_calls.h.

// ---- Kickstart replacement ------------------------------------------------------------

// rom_replacement_active: core/memory/banks.h.
// Writes the minimal replacement ROM at the start of the 512 KB ROM block.
void rom_replacement_install(uint8_t* rom);
// rom_replacement_op: cpu/machine_calls.h.
