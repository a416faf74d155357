// The floppy drives: the disk-change check of the frame end (floppy_init is a
// start-up step, declared in jov/chipset.h).
#pragma once

void floppy_frame_check();
