// standin: stubs of the serial port registers: writes ignored, nothing sent or received.
#include "chipset/serial.h"

void serdat_write(uint16_t) {}
void serper_write(uint16_t) {}
uint16_t serdatr_read() { return 0x2000; }
void serial_clear_received() {}
