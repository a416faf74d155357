| fixture: CPU 68020 ROM
| The graphics-card driver ROM of rtg_e2e.i, ending once it has written into the frame.
	.macro	wait_then_back
	.endm
	.include "rtg_e2e.i"
