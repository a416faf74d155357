| fixture: ROM
| A ROM that boots, removes the ROM overlay and then waits in STOP for ever with every
| interrupt masked, so the frames go on and the host's events are taken once a frame.
	.include "hw.i"
	.text
	.long	0x00080000		| initial supervisor stack pointer
	.long	reset_entry		| initial program counter
reset_entry:
	move.b	#3,CIAA_DDRA		| OVL and LED bits are outputs
	move.b	#2,CIAA_PRA		| OVL = 0: chip RAM at address 0
	move.w	#0x7FFF,INTENA		| no interrupt sources
idle:	stop	#0x2700
	bra.s	idle
