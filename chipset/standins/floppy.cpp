// standin: stubs of the floppy drives: no disk is ever in a drive.
#include "chipset/floppy.h"
#include "core/log.h"
#include "jov/chipset.h"

void floppy_frame_check() {}
void floppy_init() { log_message("No disk in drive 0.\n"); }
int floppy_get_status() { return 0x3C; }
void floppy_set_signals(int) {}
int floppy_read_sector_df0(int, int, uint32_t) { return 0; }
