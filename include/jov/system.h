// The system code's entry points that the machine core, the CPU and the chipset call:
// the trap area, the expansion and filesystem steps of the start-up, the reset and the
// frame end, and the Kickstart replacement.
#pragma once
#include <cstdint>

// ---- Trap area and emulator traps -------------------------------------------------

// The 64 KB trap-area image (null until trap_area_init ran).
extern uint8_t* trap_area;
// First installer: allocates and clears the image and lays out its fixed contents.
void trap_area_init();
// Start-up hook of the trap area, after the settings are checked.
void trap_area_startup_hook();
// Runs trap n; called by illegal_opcode with pc_host past the trap word.
void run_emulator_trap(uint32_t n);
// Non-zero while a trap asks for the external interrupt; the line end publishes it.
extern int trap_int_request;
void publish_trap_int_request();

// ---- Expansion and filesystem -------------------------------------------------------

void hardfile_install();
void fs_install();
void hostlib_install();
void remote_cli_install();
int fs_clear_mount_flags();
void autoconfig_alloc_memory();
// Chipset reset: the autoconfig chain starts again, the filesystem units are freed.
void autoconfig_reset();
void fs_free_units();
// Frame end after a quit request.
void fs_flush_aino_cache();

// ---- Kickstart replacement ------------------------------------------------------------

// Set while the replacement ROM is mapped instead of a loaded image.
extern int rom_replacement_active;
// Writes the minimal replacement ROM at the start of the 512 KB ROM block.
void rom_replacement_install(uint8_t* rom);
// Runs the replacement operation that follows a 0xFF0D word in its ROM.
void rom_replacement_op(uint32_t number);
