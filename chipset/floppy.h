// The floppy drives: the disk-change check of the frame end (floppy_init is a
// start-up step, declared in jov/chipset.h).
#pragma once

void floppy_frame_check();
// CIA-A port A's disk inputs (bits 2 /CHNG, 3 /WPRO, 4 /TK0, 5 /RDY, low active) of the
// selected drives.
int floppy_get_status();
// CIA-B port B's drive lines (step, direction, side, selects, motor) as written.
void floppy_set_signals(int value);
