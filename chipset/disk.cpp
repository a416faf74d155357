// The end of a disk DMA block, which the CPU loop completes outside the handlers.
#include "chipset/disk.h"

#include "chipset/custom.h"
#include "jov/chipset.h"
#include "jov/cpu_regs.h"

void disk_dma_finish() {
    unset_special(CSF_DISK_DONE);
    raise_interrupt_bits(INT_DSKSYN | INT_DSKBLK);
}
