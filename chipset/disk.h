// Disk DMA: the disk registers of the custom bank and the disk slot's handler.
#pragma once
#include <cstdint>

void dskpth_write(uint16_t value);
void dskptl_write(uint16_t value);
void dsklen_write(uint16_t value);
void dskdat_write(uint16_t value);
void dsksync_write(uint16_t value);
uint16_t dskdatr_read();
uint16_t dskbytr_read();
void disk_event_handler();
extern int disk_dma_state;
