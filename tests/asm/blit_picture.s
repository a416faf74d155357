| fixture: ROM
| Cuts a masked 32 by 16 shape into a 3-plane lowres screen at x 13, y 9 with the
| blitter (cookie cut: D = mask ? shape : background, waiting on BBUSY before each
| blit), then shows the screen with the copper. Background plane p, row y, word w holds
| ((y << 8) | (w << 3) | p) ^ 0x5A5A; shape plane p, row y, word w holds
| shape_pattern[p] ^ (y * 0x1111) ^ (w ? 0x00FF : 0); the mask is the OR of the planes.
	.include "display_regs.i"
	.equ	CUSTOM, 0xDFF000
	.equ	DMACONR, 0xDFF002
	.equ	SHAPE, 0x20000			| 3 planes of 2 words by 16 rows, 64 bytes each
	.equ	MASK, 0x20100			| 2 words by 16 rows
	.equ	ROW, 40
	.equ	PLANE_BYTES, 40*256
	.equ	AT, PLANES+9*ROW+(13/16)*2
	.text
	.long	0x00080000
	.long	reset_entry
reset_entry:
	remove_overlay
	move.w	#0x7FFF,INTENA
	move.w	#0x7FFF,INTREQ
	move.w	#0x7FFF,DMACON
	lea	PLANES,a0			| the background
	moveq	#0,d2				| plane
1:	moveq	#0,d3				| row
2:	moveq	#0,d4				| word
3:	move.w	d3,d0
	lsl.w	#8,d0
	move.w	d4,d1
	lsl.w	#3,d1
	or.w	d2,d1
	or.w	d1,d0
	eor.w	#0x5A5A,d0
	move.w	d0,(a0)+
	addq.w	#1,d4
	cmp.w	#20,d4
	blt.s	3b
	addq.w	#1,d3
	cmp.w	#256,d3
	blt.s	2b
	addq.w	#1,d2
	cmp.w	#3,d2
	blt.s	1b

	lea	SHAPE,a0			| the shape's planes
	lea	shape_pattern(pc),a1
	moveq	#2,d2
4:	move.w	(a1)+,d5
	moveq	#0,d0				| y * 0x1111
	moveq	#15,d3
5:	move.w	d5,d1
	eor.w	d0,d1
	move.w	d1,(a0)+			| word 0
	eor.w	#0x00FF,d1
	move.w	d1,(a0)+			| word 1
	add.w	#0x1111,d0
	dbra	d3,5b
	dbra	d2,4b

	lea	SHAPE,a0			| the mask: OR of the planes
	lea	MASK,a1
	moveq	#31,d3
6:	move.w	(a0),d0
	or.w	64(a0),d0
	or.w	128(a0),d0
	move.w	d0,(a1)+
	addq.l	#2,a0
	dbra	d3,6b

	move.w	#0x8240,DMACON			| DMAEN and BLTEN
	lea	CUSTOM,a6
	move.l	#SHAPE,a1
	move.l	#AT,a2
	moveq	#2,d6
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
	move.w	#(16<<6)+3,0x58(a6)		| BLTSIZE: 16 rows of 3 words
	add.l	#64,a1
	add.l	#PLANE_BYTES,a2
	dbra	d6,plane
	bsr	wait_blit

	lea	copper_list(pc),a0
	lea	COPPER,a1
	move.w	#(copper_end-copper_list)/2-1,d0
7:	move.w	(a0)+,(a1)+
	dbra	d0,7b
	move.l	#COPPER,COP1LC
	move.w	#0,COPJMP1
	move.w	#0x8380,DMACON			| DMAEN, BPLEN, COPEN
8:	stop	#0x2000
	bra.s	8b

wait_blit:
	tst.w	DMACONR
9:	btst	#6,DMACONR			| BBUSY, bit 14 of the word
	bne.s	9b
	rts

shape_pattern:
	.word	0xF0F0, 0x3C3C, 0x0FF0

	.align	2
copper_list:
	.word	0x0E0,PLANES>>16, 0x0E2,PLANES&0xFFFF
	.word	0x0E4,(PLANES+PLANE_BYTES)>>16, 0x0E6,(PLANES+PLANE_BYTES)&0xFFFF
	.word	0x0E8,(PLANES+2*PLANE_BYTES)>>16, 0x0EA,(PLANES+2*PLANE_BYTES)&0xFFFF
	.word	0x08E,0x2C81, 0x090,0x2CC1, 0x092,0x0038, 0x094,0x00D0
	.word	0x100,0x3200, 0x102,0x0000, 0x104,0x0000, 0x108,0x0000, 0x10A,0x0000
	.word	0x180,0x0000, 0x182,0x0F00, 0x184,0x00F0, 0x186,0x0FF0
	.word	0x188,0x000F, 0x18A,0x0F0F, 0x18C,0x00FF, 0x18E,0x0FFF
	.word	0xFFFF,0xFFFE
copper_end:
