// The CIA bank at 0xA00000 and the ROM overlay: CIA-A's port A bit 0 (OVL) maps the
// ROM at address 0 while it is high. The register model behind the bank answers the
// reads and takes every write.
#include "chipset/cia.h"

#include "jov/banks.h"
#include "jov/memory.h"
#include "jov/system.h"

static uint8_t ciaa_pra_value;

static void map_overlay(bool rom) {
    if (rom && !rom_replacement_active) map_memory_banks(&kickmem_bank, 0x00, 0x20);
    else map_memory_banks(&chipmem_bank, 0x00, 0x20);
}

void CIA_reset() {
    ciaa_pra_value = 1;  // OVL is pulled high at reset
    map_overlay(true);
}

static void cia_write_byte(emu_addr addr, uint32_t value) {
    // CIA-A answers odd addresses with A12 clear; register index in bits 8-11.
    const bool ciaa = (addr & 1) && !(addr & 0x1000);
    if (ciaa && ((addr >> 8) & 0xF) == 0) {
        const uint8_t old = ciaa_pra_value;
        ciaa_pra_value = uint8_t(value);
        if ((old ^ ciaa_pra_value) & 1) map_overlay(ciaa_pra_value & 1);
    }
    CIA_write_byte(addr, uint8_t(value));
}

static uint32_t cia_bget(emu_addr a) { return CIA_read_byte(a); }
static uint32_t cia_wget(emu_addr a) {
    return (uint32_t(CIA_read_byte(a)) << 8) | CIA_read_byte(a + 1);
}
static uint32_t cia_lget(emu_addr a) { return (cia_wget(a) << 16) | cia_wget(a + 2); }
static void cia_bput(emu_addr a, uint32_t v) { cia_write_byte(a, v & 0xFF); }
static void cia_wput(emu_addr a, uint32_t v) {
    cia_write_byte(a, (v >> 8) & 0xFF);
    cia_write_byte(a + 1, v & 0xFF);
}
static void cia_lput(emu_addr a, uint32_t v) {
    cia_wput(a, v >> 16);
    cia_wput(a + 2, v & 0xFFFF);
}
memory_bank cia_bank = {cia_lget, cia_wget, cia_bget,        cia_lput,
                        cia_wput, cia_bput, bank_xlate_none, bank_check_none};
