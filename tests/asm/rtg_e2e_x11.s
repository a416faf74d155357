| fixture: CPU 68020 ROM
| The graphics-card driver ROM of rtg_e2e.i for the window: once it has drawn, it waits for
| the left mouse button and switches back to the chipset picture.
	.macro	wait_then_back
1:	btst	#6,CIAA_PRA
	bne.s	1b
	moveq	#0,d0
	gate	18			| SetSwitch(0)
	move.l	d0,R+0x14
	.endm
	.include "rtg_e2e.i"
