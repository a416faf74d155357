| The copper waits for line 0x40, column 0x40, and raises COPER through INTREQ; the CPU
| polls INTREQR for it and keeps the beam position it saw in D1. The copper's next MOVE
| goes to 0x0240, the blitter's BLTCON0 with an address bit above the register offset:
| protected without CDANG, so the copper stops there and never raises SOFT. At line 0x50
| the CPU keeps INTREQR in D2.
	.include "hw.i"
	.text
start:
	move.w	#0x7FFF,INTREQ
	move.l	#coplist,COP1LC
	move.w	#0x8280,DMACON			| DMAEN and COPEN: the copper starts at COP1LC
wait_coper:
	move.w	INTREQR,d0
	btst	#4,d0
	beq.s	wait_coper
	move.w	VHPOSR,d1
wait_line:
	move.w	VHPOSR,d3
	cmp.w	#0x5000,d3
	blo.s	wait_line
	move.w	INTREQR,d2
	stop	#0x2700

	.balign	4
coplist:
	.word	0x4041,0xFFFE			| WAIT line 0x40, column 0x40
	.word	0x009C,INTF_SETCLR+INTF_COPER	| MOVE INTREQ
	.word	0x0240,0x1234			| MOVE to BLTCON0 through 0x0240: stops
	.word	0x009C,INTF_SETCLR+INTF_SOFT	| not reached
	.word	0xFFFF,0xFFFE
