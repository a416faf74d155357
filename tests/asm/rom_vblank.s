| fixture: ROM
| A ROM that boots through the reset vectors, removes the ROM overlay, enables the
| vertical-blank interrupt and counts interrupts in D7 while waiting in STOP. After
| VBLANK_COUNT interrupts it stops with STOP #$2700.
	.include "hw.i"
	.equ	VBLANK_COUNT, 10
	.text
	.long	0x00080000		| initial supervisor stack pointer
	.long	reset_entry		| initial program counter
reset_entry:
	move.b	#3,CIAA_DDRA		| OVL and LED bits are outputs
	move.b	#2,CIAA_PRA		| OVL = 0: chip RAM at address 0
	move.w	#0x7FFF,INTENA		| no interrupt sources
	move.w	#0x7FFF,INTREQ		| and no requests pending
	moveq	#0,d7
	moveq	#VBLANK_COUNT-1,d6
	lea	vblank(pc),a0
	move.l	a0,VEC_LEVEL3
	move.w	#INTF_SETCLR+INTF_INTEN+INTF_VERTB,INTENA
wait:	stop	#0x2000			| wait with every level admitted
	dbra	d6,wait
	stop	#0x2700
vblank:	addq.l	#1,d7
	move.w	#INTF_VERTB,INTREQ	| acknowledge
	rte
