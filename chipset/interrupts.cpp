// The register state and the interrupt control: INTENA, INTREQ and the interrupt level
// the CPU takes.
#include "chipset/interrupts.h"

#include "chipset/registers.h"
#include "chipset/serial.h"
#include "cpu/cpu_regs.h"
#include "core/settings.h"

// Keeps the enable and pending words, sets CSF_CHECK_INT after each change to either, and works
// out the CPU's interrupt level from both afresh at each call.
chipset_register_state chipset_registers;

void intena_write(uint16_t value) {
    chipset_registers.intena = set_clear(chipset_registers.intena, value);
    set_special(CSF_CHECK_INT);
}

void intreq_write(uint16_t value) {
    chipset_registers.intreq = set_clear(chipset_registers.intreq, value);
    set_special(CSF_CHECK_INT);
    // Both bits are compared at once: only a write that clears INT_RBF tells the serial side, one
    // that sets it does not.
    if ((value & (SETCLR | INT_RBF)) == INT_RBF) serial_clear_received();
}

void raise_interrupt_bits(uint16_t bits) {
    chipset_registers.intreq = uint16_t(chipset_registers.intreq | (bits & ~SETCLR));
    set_special(CSF_CHECK_INT);
}

// Tests run from the highest level down, so INT_VERTB pending with INT_EXTER gives 6; -1 means no
// interrupt.
int interrupt_level() {
    const uint16_t ena = chipset_registers.intena;
    const uint16_t x = chipset_registers.intreq & ena;
    if (x == 0 || !(ena & INT_INTEN)) return -1;
    if (x & INT_EXTER) return 6;
    if (x & (INT_DSKSYN | INT_RBF)) return 5;
    if (x & (INT_AUD3 | INT_AUD2 | INT_AUD1 | INT_AUD0)) return 4;
    if (x & (INT_BLIT | INT_VERTB | INT_COPER)) return 3;
    if (x & INT_PORTS) return 2;
    if (x & (INT_SOFT | INT_DSKBLK | INT_TBE)) return 1;
    return -1;
}

uint16_t intreqr_value() {
    uint16_t v = chipset_registers.intreq;
    if (current_settings.use_serial && !serial_transmit_held()) v |= INT_TBE;
    return v;
}
