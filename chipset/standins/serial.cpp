// standin: stubs of the serial port registers: writes ignored, nothing sent or received.
#include "chipset/serial.h"

void serdat_write(uint16_t) {}
void serper_write(uint16_t) {}
uint16_t serdatr_read() { return 0x2000; }
void serial_clear_received() {}
int serial_poll_receive() { return 0; }
int serial_control_lines(int, int value) { return value; }
void serial_flush_output(int) {}
int serial_modem_status() { return 0; }
void serial_dtr_off() {}
