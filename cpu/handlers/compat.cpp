/*
 * Fills in the shared fault record, then raises exception 3.
 */
#include "cpu/handlers/compat.h"

void raise_address_error(uint32_t address, uint32_t opcode, uint32_t words) {
    address_error_info.fault_address = address;
    address_error_info.fault_opcode = uint16_t(opcode);
    // For example, an instruction at 0x1000 with words = 2 records 0x1006.
    address_error_info.fault_pc = m68k_getpc() + 2 + 2 * words;
    m68k_exception(3, 0);
}
