| fixture: ROM
| The copper writes BLTSIZE 0 (1024 rows of 64 words) again and again: a list of such
| moves that jumps back to its own start. The CPU waits in STOP.
	.include "display_regs.i"
	.equ	COPCON, 0xDFF02E
	.equ	list, 0x1000
	.text
	.long	0x00080000
	.long	reset_entry
reset_entry:
	remove_overlay
	move.w	#0x7FFF,INTENA
	lea	list,a0
	lea	coplist(pc),a1
	moveq	#(coplist_end-coplist)/4-1,d0
1:	move.l	(a1)+,(a0)+
	dbra	d0,1b
	move.w	#2,COPCON			| CDANG: the copper may write the blitter
	move.l	#list,COP1LC
	move.w	#0x82C0,DMACON			| DMAEN, COPEN, BLTEN
	move.w	#0,COPJMP1
2:	stop	#0x2700
	bra.s	2b

	.balign	4
coplist:
	.word	0x0058,0x0000
	.word	0x0058,0x0000
	.word	0x0058,0x0000
	.word	0x0058,0x0000
	.word	0x0088,0x0000			| COPJMP1: the list again
coplist_end:
