// The serial port registers (serial_init and serial_exit, which open and close the
// host device, are start-up steps declared in chipset/entry_points.h).
#pragma once
#include <cstdint>

void serdat_write(uint16_t value);
void serper_write(uint16_t value);
// RBF (bit 14), the stop bit and the byte received; TBE (bit 13) while no written byte
// waits for room in the output buffer, TSRE (bit 12) when everything written went out.
uint16_t serdatr_read();
// SERDATR as a read would give it, with nothing taken as read (for dumps).
uint16_t serdatr_peek();
// A SERDAT write waits for room in the output buffer (TBE is not shown meanwhile).
bool serial_transmit_held();
// Clears the received flag (bit 14) of the SERDATR word (INTREQ RBF cleared).
void serial_clear_received();
// A received byte was taken from the host device: 1 (poll again next line), else 0.
int serial_poll_receive();
// CIA-B port A's control lines (DTR, RTS) change from old to value; answers what the
// port reads back.
int serial_control_lines(int old, int value);
// Writes the output buffer to the device as far as it takes it (the frame tick, and a full
// buffer); a byte waiting for room then goes in. The argument is unused.
void serial_flush_output(int count);
// The modem status lines (CD, CTS, DSR) as CIA-B port A bits.
int serial_modem_status();
// Drops DTR (the CIA reset with the serial port in use).
void serial_dtr_off();
