// Disk DMA: the disk registers of the custom bank, the disk slot's handler and the
// completion that the CPU loop runs. A transfer moves whole: a read takes its words from
// the track when it starts and stores them when it completes, a write takes its words
// from chip RAM when it completes and writes them back to the images then.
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

// 0 off, 1 armed by a first DSKLEN write with bit 15, 2 running, -1 finished.
extern int disk_dma_state;
// The disk registers as last written.
struct disk_register_state {
    uint32_t dskpt;
    uint16_t dsklen;
    uint16_t dsksync;
};
extern disk_register_state disk_registers;
// DSKLEN AND 0x3FFF: the words of the transfer.
extern int disk_dma_length;

constexpr uint16_t DSKLEN_DMAEN = 0x8000, DSKLEN_WRITE = 0x4000, DSKLEN_LENGTH = 0x3FFF;
constexpr uint16_t ADKCON_WORDSYNC = 0x0400;
// DSKBYTR: a new word under the head, DMA enabled, DMA writing, the word equals DSKSYNC.
constexpr uint16_t DSKBYTR_BYTEREADY = 0x8000, DSKBYTR_DMAON = 0x4000;
constexpr uint16_t DSKBYTR_DISKWRITE = 0x2000, DSKBYTR_WORDEQUAL = 0x1000;
// Colour clocks from the start of a write DMA to its completion, whatever its length.
constexpr uint32_t disk_write_dma_cycles = 40;
