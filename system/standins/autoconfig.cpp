// standin: stubs of the autoconfig area: no board is offered to the emulated system.
#include "jov/banks.h"
#include "jov/system.h"

// With no board waiting for configuration every byte reads 0: the type nibble 0 is
// no valid board type, so the emulated system finds nothing to configure.
static uint32_t expamem_get(emu_addr) { return 0; }
static void expamem_put(emu_addr, uint32_t) {}
memory_bank expamem_bank = {expamem_get, expamem_get, expamem_get,     expamem_put,
                            expamem_put, expamem_put, bank_xlate_none, bank_check_none};

void autoconfig_alloc_memory() {}
void autoconfig_reset() {}
// No filesystem board: its ROM image has no host memory.
uint8_t* filesys_rom_image() { return nullptr; }
