// The serial port registers (serial_init and serial_exit, which open and close the
// host device, are start-up steps declared in jov/chipset.h).
#pragma once
#include <cstdint>

void serdat_write(uint16_t value);
void serper_write(uint16_t value);
uint16_t serdatr_read();
// Clears the received flag (bit 14) of the SERDATR word (INTREQ RBF cleared).
void serial_clear_received();
// A received byte was taken from the host device: 1 (poll again next line), else 0.
int serial_poll_receive();
// CIA-B port A's control lines (DTR, RTS) change from old to value; answers what the
// port reads back.
int serial_control_lines(int old, int value);
// Sends what the port holds back (-1: whatever is pending).
void serial_flush_output(int count);
// The modem status lines (CD, CTS, DSR) as CIA-B port A bits.
int serial_modem_status();
// Drops DTR (the CIA reset with the serial port in use).
void serial_dtr_off();
