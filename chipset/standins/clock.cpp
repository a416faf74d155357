// standin: stubs of the battery-backed clock: its bank reads 0 and ignores writes.
#include "jov/banks.h"

static uint32_t clock_get(emu_addr) { return 0; }
static void clock_put(emu_addr, uint32_t) {}
memory_bank clock_bank = {clock_get, clock_get, clock_get,       clock_put,
                          clock_put, clock_put, bank_xlate_none, bank_check_none};
