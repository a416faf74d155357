| The CPU starts a long blit with blitter priority on, so it stalls; the copper clears
| DMAEN at line 0x40, which must end the stall (the blit can no longer run). The CPU
| then keeps the beam position in D1 and DMACONR in D2.
	.include "hw.i"
	.equ	DMACONR, 0xDFF002
	.equ	BLTCON0, 0xDFF040
	.equ	BLTCON1, 0xDFF042
	.equ	BLTSIZE, 0xDFF058
	.text
start:
	move.w	#0x7FFF,INTENA
	move.w	#0x7FFF,INTREQ
	move.w	#0x7FFF,DMACON
	move.l	#coplist,COP1LC
	move.w	#0,BLTCON0			| no channel: 1024 rows of 64 words, 131072 clocks
	move.w	#0,BLTCON1
	move.w	#0x86C0,DMACON			| BLTPRI, DMAEN, COPEN, BLTEN
	move.w	#0,BLTSIZE
	move.w	VHPOSR,d1
	move.w	DMACONR,d2
	stop	#0x2700

	.balign	4
coplist:
	.word	0x4001,0xFFFE			| WAIT line 0x40
	.word	0x0096,0x0200			| MOVE DMACON: DMAEN off
	.word	0xFFFF,0xFFFE
