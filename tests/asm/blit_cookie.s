| Cuts a masked 32 by 16 shape into a 3-plane 64 by 32 bitmap at x 13, y 9 (cookie cut:
| D = mask ? shape : background, A the mask, B a shape plane, C and D the background
| plane, shifted by 13 with one extra word per row). It waits on BBUSY before each blit,
| counting the polls in D4, and for the BLIT interrupt after the last, counted in D7;
| DMACONR after the interrupt goes to D5. The test writes the planes and the mask.
	.include "hw.i"
	.equ	DMACONR, 0xDFF002
	.equ	INTF_BLIT, 0x0040
	.equ	SHAPE, 0x20000			| 3 planes of 2 words by 16 rows, 64 bytes each
	.equ	MASK, 0x20100			| 2 words by 16 rows
	.equ	BITMAP, 0x10000			| 3 planes of 4 words by 32 rows, 0x100 bytes each
	.equ	ROW, 8
	.equ	AT, BITMAP+9*ROW+(13/16)*2
	.text
start:
	move.w	#0x7FFF,INTENA
	move.w	#0x7FFF,INTREQ
	move.w	#0x7FFF,DMACON
	lea	blit_done(pc),a0
	move.l	a0,VEC_LEVEL3
	move.w	#0x8240,DMACON			| DMAEN and BLTEN
	lea	CUSTOM,a6
	moveq	#0,d4
	moveq	#0,d7
	moveq	#0,d6
	move.l	#SHAPE,a1
	move.l	#AT,a2
plane:
	bsr	wait_blit
	move.l	#0xDFCAD000,0x40(a6)		| BLTCON0: ASH 13, ABCD, D = A ? B : C; BLTCON1: BSH 13
	move.l	#0xFFFF0000,0x44(a6)		| first-word mask all, last-word mask none
	move.l	#MASK,0x50(a6)			| BLTAPT
	move.l	a1,0x4C(a6)			| BLTBPT
	move.l	a2,0x48(a6)			| BLTCPT
	move.l	a2,0x54(a6)			| BLTDPT
	move.w	#-2,0x64(a6)			| BLTAMOD
	move.w	#-2,0x62(a6)			| BLTBMOD
	move.w	#ROW-6,0x60(a6)			| BLTCMOD
	move.w	#ROW-6,0x66(a6)			| BLTDMOD
	cmp.w	#2,d6
	bne.s	size
	move.w	#INTF_BLIT,INTREQ		| the last plane ends with the interrupt
	move.w	#INTF_SETCLR+INTF_INTEN+INTF_BLIT,INTENA
size:
	move.w	#(16<<6)+3,0x58(a6)		| BLTSIZE: 16 rows of 3 words
	add.l	#64,a1
	add.l	#0x100,a2
	addq.w	#1,d6
	cmp.w	#3,d6
	blt	plane
wait_int:
	tst.l	d7
	bne.s	done
	stop	#0x2000
	bra.s	wait_int
done:
	move.w	DMACONR,d5
	stop	#0x2700

wait_blit:
	tst.w	DMACONR
wait_busy:
	btst	#6,DMACONR			| BBUSY, bit 14 of the word
	beq.s	idle
	addq.l	#1,d4
	bra.s	wait_busy
idle:	rts

blit_done:
	addq.l	#1,d7
	move.w	#INTF_BLIT,INTREQ
	rte
