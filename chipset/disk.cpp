// Disk DMA. Two DSKLEN writes with bit 15 start a transfer; slot 4 marks its end, and
// the CPU loop completes it at the next instruction boundary at which disk DMA is
// enabled. Both directions reach chip RAM through the chip bank only.
#include "chipset/disk.h"

#include "chipset/registers.h"
#include "chipset/floppy.h"
#include "core/log.h"
#include "chipset/entry_points.h"
#include "cpu/cpu_regs.h"
#include "core/events.h"
#include "core/memory/memory.h"

// Keeps the disk registers and takes a transfer from the DSKLEN writes to its interrupts.
// dsklen_write steps disk_dma_state and, on reaching 2, arms ev_disk; when that slot fires,
// disk_event_handler only sets CSF_DISK_DONE. disk_dma_finish then stores the words of a read or
// collects those of a write, sets the state to -1 and raises the interrupts. A DSKLEN write with
// bit 15 clear cancels both the slot and the flag.
int disk_dma_state;
disk_register_state disk_registers;
int disk_dma_length;

namespace {
int disk_bug_reported;
}

void dskpth_write(uint16_t v) {
    disk_registers.dskpt = (disk_registers.dskpt & 0x0000FFFF) | (uint32_t(v) << 16);
}
void dskptl_write(uint16_t v) { disk_registers.dskpt = (disk_registers.dskpt & 0xFFFF0000) | v; }

void dsklen_write(uint16_t v) {
    if (v & DSKLEN_DMAEN) {
        // Only state 1 leads to 2; 0, 2 and -1 all lead to 1. Three writes with bit 15 set from
        // state 0 therefore give 1, 2, 1 and start one transfer.
        disk_dma_state = disk_dma_state == 1 ? 2 : 1;
    } else {
        disk_dma_state = 0;
        if (event_table[ev_disk].active) log_message("warning: Disk DMA aborted!\n");
        event_table[ev_disk].active = 0;
        // A block already marked done belongs to the aborted transfer, not to the next.
        unset_special(CSF_DISK_DONE);
        events_reschedule();
    }
    disk_registers.dsklen = v;
    disk_dma_length = v & DSKLEN_LENGTH;
    if (disk_dma_state != 2) return;
    const bool wordsync = (chipset_registers.adkcon & ADKCON_WORDSYNC) != 0;
    if (wordsync && disk_registers.dsksync != mfm_sync_word)
        log_printf("Non-standard sync: %04x len: %x\n", disk_registers.dsksync, disk_dma_length);
    if (v & DSKLEN_WRITE) {
        event_arm(ev_disk, cycle_counter + disk_write_dma_cycles);
        return;
    }
    const uint32_t cycles = floppy_dma_read_start(disk_dma_length, disk_registers.dsksync,
                                                  wordsync ? 1 : 0);
    // A result of 0 arms no event, and the state stays at 2 even so.
    if (cycles) event_arm(ev_disk, cycle_counter + cycles);
}

void dskdat_write(uint16_t) { log_message("DSKDAT written. Not good.\n"); }
void dsksync_write(uint16_t v) { disk_registers.dsksync = v; }

uint16_t dskdatr_read() {
    uint16_t word = 0;
    floppy_get_word(&word);
    return word;
}

// Builds the status from the word under the head and the last DSKLEN. With DSKLEN 0 and DSKSYNC
// 0x4489, a newly delivered 0x4489 reads as 0x9089. Without a selected drive only the two DSKLEN
// bits can be set.
uint16_t dskbytr_read() {
    uint16_t word = 0;
    uint16_t v = 0;
    floppy_drive* d = floppy_first_selected();
    if (d) {
        if (floppy_drive_get_word(*d, &word)) v |= DSKBYTR_BYTEREADY;
        if (word == disk_registers.dsksync) v |= DSKBYTR_WORDEQUAL;
        v |= word & 0xFF;
    }
    if (disk_registers.dsklen & DSKLEN_DMAEN) v |= DSKBYTR_DMAON;
    if (disk_registers.dsklen & DSKLEN_WRITE) v |= DSKBYTR_DISKWRITE;
    return v;
}

void disk_event_handler() {
    event_table[ev_disk].active = 0;
    set_special(CSF_DISK_DONE);
}

void disk_dma_finish() {
    if (disk_dma_state != 2) {
        if (!disk_bug_reported) {
            disk_bug_reported = 1;
            log_message("BUG!\n");
        }
        // Nothing is running that could complete.
        unset_special(CSF_DISK_DONE);
        return;
    }
    const uint16_t need = DMA_DISK | DMA_MASTER;
    // Both bits are needed. Returning here keeps state 2 and CSF_DISK_DONE, so a later call can
    // still complete the transfer.
    if ((chipset_registers.dmacon & need) != need) return;  // completes once enabled
    const uint32_t address = disk_registers.dskpt;
    if (disk_registers.dsklen & DSKLEN_WRITE) {
        const uint32_t bytes = uint32_t(disk_dma_length) * 2;
        // The whole range is checked before it is translated: 0x3FFF words are 32766 bytes. If it
        // fails, nothing is handed to the drive, yet the transfer still ends with its interrupts.
        if (!chipmem_check(address, bytes)) {
            log_message("warning: Bad disk write DMA pointer\n");
        } else {
            const uint8_t* p = chipmem_xlate(address);
            for (int i = 0; i < disk_dma_length; i++)
                disk_write_buffer[i] = uint16_t(do_get_mem_word(p + 2 * i));
            floppy_dma_write_finish(disk_dma_length);
        }
    } else {
        floppy_dma_read_copy(address);
    }
    // With the state no longer 2, another call before the next start takes the early exit above
    // and raises no second interrupt.
    disk_dma_state = -1;
    unset_special(CSF_DISK_DONE);
    raise_interrupt_bits(INT_DSKSYN | INT_DSKBLK);
}
