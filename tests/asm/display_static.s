| fixture: ROM
| The 5-plane picture of display_picture.i, then nothing more: the CPU waits in STOP.
	.include "display_regs.i"
	.text
	.long	0x00080000
	.long	reset_entry
reset_entry:
	remove_overlay
	bsr	setup_picture
1:	stop	#0x2000
	bra	1b
	.include "display_picture.i"
