// standin: stubs of the CIA registers, timers and index pulse: reads 0, writes ignored.
#include "chipset/cia.h"
#include "jov/events.h"

uint8_t CIA_read_byte(emu_addr) { return 0; }
void CIA_write_byte(emu_addr, uint8_t) {}
void CIA_line_tick(uint32_t) {}
void CIA_frame_tick() {}
void CIA_event() { event_table[ev_cia].active = 0; }
void CIA_index_pulse() { event_table[ev_disk_index].active = 0; }
void CIA_dump() {}
