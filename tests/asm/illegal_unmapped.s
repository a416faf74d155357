| fixture: ROM
| A program gone wild: its illegal-instruction vector points into unmapped memory. Each
| ILLEGAL is reported, and so is the jump through the vector, which goes on at the
| ROM's reset code again; PASSES times round (counted in chip RAM, which keeps its
| contents over the resets the jumps ask for), then the program waits in STOP.
	.include "hw.i"
	.equ	PASSES, 300000
	.equ	COUNTER, 0x100
	.text
	.long	0x00080000		| initial supervisor stack pointer
	.long	reset_entry		| initial program counter
reset_entry:
	move.b	#3,CIAA_DDRA		| OVL and LED bits are outputs
	move.b	#2,CIAA_PRA		| OVL = 0: chip RAM at address 0
	cmp.l	#PASSES,COUNTER
	bhs.s	calm
	addq.l	#1,COUNTER
	move.l	#0x00400000,VEC_ILLEGAL	| unmapped with 2 MB of chip RAM
	illegal
calm:	stop	#0x2700
	bra.s	calm
