// Interrupt control: INTENA and INTREQ (raise_interrupt_bits: chipset/entry_points.h,
// interrupt_level: cpu/machine_calls.h). Every change of INTREQ/INTENA requests an
// interrupt check.
#pragma once
#include <cstdint>

#include "chipset/entry_points.h"

void intreq_write(uint16_t value);
void intena_write(uint16_t value);
uint16_t intreqr_value();
