| fixture: ROM
| A ROM for the debugger: after the reset it removes the overlay, puts a few known
| words at 0x2000, calls a subroutine, runs a DBRA loop, waits in STOP #$2000 for the
| vertical blank and then spins in a loop for ever, counting in D4.
	.include "hw.i"
	.text
	.long	0x00080000		| initial supervisor stack pointer
	.long	reset_entry		| initial program counter
reset_entry:
	move.b	#3,CIAA_DDRA		| OVL and LED bits are outputs
	move.b	#2,CIAA_PRA		| OVL = 0: chip RAM at address 0
	move.w	#0x7FFF,INTENA
	move.w	#0x7FFF,INTREQ
	lea	vblank(pc),a0
	move.l	a0,VEC_LEVEL3
	lea	0x2000,a1
	move.l	#0x11223344,(a1)+
	move.l	#0x55667788,(a1)+
	move.l	#0x99AABBCC,(a1)
	moveq	#0,d7
	bsr.s	sub
after_bsr:
	moveq	#3,d2
loop:	addq.l	#1,d3
	dbra	d2,loop
after_loop:
	move.w	#INTF_SETCLR+INTF_INTEN+INTF_VERTB,INTENA
	stop	#0x2000
after_stop:
spin:	addq.l	#1,d4
	bra.s	spin
sub:	moveq	#5,d5
	rts
vblank:	addq.l	#1,d7
	move.w	#INTF_VERTB,INTREQ
	rte
