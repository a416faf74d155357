// standin: stubs of disk DMA: the registers ignore writes and read 0, no DMA runs.
#include "chipset/disk.h"
#include "jov/events.h"

int disk_dma_state;
void dskpth_write(uint16_t) {}
void dskptl_write(uint16_t) {}
void dsklen_write(uint16_t) {}
void dskdat_write(uint16_t) {}
void dsksync_write(uint16_t) {}
uint16_t dskdatr_read() { return 0; }
uint16_t dskbytr_read() { return 0; }
void disk_event_handler() { event_table[ev_disk].active = 0; }
