| fixture: ROM
| Blitter DMA on, then for ever: BLTSIZE 0 (1024 rows of 64 words), each write meeting
| the blit the one before started.
	.include "hw.i"
	.equ	BLTSIZE, 0xDFF058
	.text
	.long	0x00080000
	.long	reset_entry
reset_entry:
	move.w	#0x7FFF,INTENA
	move.w	#0x8240,DMACON			| DMAEN, BLTEN
loop:
	move.w	#0,BLTSIZE
	bra.s	loop
