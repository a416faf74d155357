// The serial port registers (serial_init and serial_exit, which open and close the
// host device, are start-up steps declared in jov/chipset.h).
#pragma once
#include <cstdint>

void serdat_write(uint16_t value);
void serper_write(uint16_t value);
uint16_t serdatr_read();
// Clears the received flag (bit 14) of the SERDATR word (INTREQ RBF cleared).
void serial_clear_received();
