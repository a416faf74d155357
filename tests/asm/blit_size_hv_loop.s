| fixture: ROM
| Blitter DMA on, then for ever: BLTSIZV 0, BLTSIZH 0 (a blit of 32768 rows of 2048
| words), so that every BLTSIZV write meets the blit the BLTSIZH write before started.
	.include "hw.i"
	.equ	BLTSIZV, 0xDFF05C
	.equ	BLTSIZH, 0xDFF05E
	.text
	.long	0x00080000
	.long	reset_entry
reset_entry:
	move.w	#0x7FFF,INTENA
	move.w	#0x8240,DMACON			| DMAEN, BLTEN
loop:
	move.w	#0,BLTSIZV
	move.w	#0,BLTSIZH
	bra.s	loop
