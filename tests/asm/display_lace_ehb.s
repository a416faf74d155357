| fixture: ROM
| A 320 x 512 lores interlaced picture of 6 planes in extra half-brite. Plane n (0 to 5),
| row y (0 to 511), long w (0 to 9) holds w * 0x9E3779B9 + y * 0x7F4A7C15 + n * 0x5851F42D
| (modulo 2^32, big-endian, bit 31 the leftmost pixel). The long field shows the even
| rows, the short field the odd ones: the vertical-blank handler points the planes at row 0
| or row 1 by the field's LOF bit, and the modulo of one row skips the other field's rows.
| The colours are COLOR00-COLOR31 of the list below; 32 to 63 are their halves.
| Twice the handler makes a short field long through VPOSW (at the first short field from
| the 8th and from the 20th vertical blank on): the picture drawn then holds that field
| alone, and the next picture the short field after it alone. The first time the lone
| long field shows the short field's rows (the planes at row 1), the second time the lone
| short field shows the long field's rows (the planes at row 0). From the field after each
| the picture is whole again.
	.include "display_regs.i"
	.equ	VPOSR, 0xDFF004
	.equ	VPOSW, 0xDFF02A
	.equ	FIELDS, 0x70000		| vertical blanks counted (word)
	.equ	STAGE, 0x70002		| 0 to 4: the two VPOSW writes and the fields after (word)
	.equ	LACE_PLANES, 0x20000	| plane n at LACE_PLANES + n * 20480
	.equ	LACE_COPPER, 0x60000	| above the planes' 120 KB
	.text
	.long	0x00080000
	.long	reset_entry
reset_entry:
	remove_overlay
	move.w	#0x7FFF,INTENA
	move.w	#0x7FFF,INTREQ
	move.w	#0x7FFF,DMACON
	clr.l	FIELDS			| and STAGE
	lea	LACE_PLANES,a0
	move.l	#0x9E3779B9,d1
	moveq	#0,d3			| n * C
	moveq	#5,d4
1:	move.l	d3,d2			| n * C + y * B
	move.w	#511,d5
2:	move.l	d2,d0
	.rept	10
	move.l	d0,(a0)+
	add.l	d1,d0
	.endr
	add.l	#0x7F4A7C15,d2
	dbra	d5,2b
	add.l	#0x5851F42D,d3
	dbra	d4,1b
	lea	list(pc),a0
	lea	LACE_COPPER,a1
	move.w	#(list_end-list)/2-1,d0
3:	move.w	(a0)+,(a1)+
	dbra	d0,3b
	lea	vblank(pc),a0
	move.l	a0,0x6C
	move.l	#LACE_COPPER,COP1LC
	move.w	#0,COPJMP1
	move.w	#0xC020,INTENA		| INTEN, VERTB
	move.w	#0x8380,DMACON		| DMAEN, BPLEN, COPEN
	move.w	#0x2000,sr
4:	stop	#0x2000
	bra	4b

| The planes of this field: row 0 in the long field, row 1 in the short one.
vblank:
	movem.l	d0-d1/a0,-(sp)
	addq.w	#1,FIELDS
	move.l	#LACE_PLANES,d0
	move.w	STAGE,d1
	cmp.w	#1,d1
	beq.s	after_first
	cmp.w	#3,d1
	beq.s	after_second
	cmp.w	#4,d1
	beq.s	by_field
	btst	#7,VPOSR
	bne.s	by_field		| the writes come in short fields
	cmp.w	#2,d1
	beq.s	second
	cmp.w	#8,FIELDS
	blo.s	by_field
	move.w	#0x8000,VPOSW		| this short field becomes a long one
	move.w	#1,STAGE
	bra.s	short_rows		| showing the short field's rows
second:
	cmp.w	#20,FIELDS
	blo.s	by_field
	move.w	#0x8000,VPOSW
	move.w	#3,STAGE
	bra.s	by_field
after_first:
	move.w	#2,STAGE
	bra.s	by_field
after_second:
	move.w	#4,STAGE
	bra.s	1f			| the short field showing the long field's rows
by_field:
	btst	#7,VPOSR
	bne.s	1f
short_rows:
	add.l	#40,d0
1:	lea	0xDFF0E0,a0
	moveq	#5,d1
2:	move.l	d0,(a0)+		| BPLxPTH and BPLxPTL
	add.l	#20480,d0
	dbra	d1,2b
	move.w	#0x0020,INTREQ
	movem.l	(sp)+,d0-d1/a0
	rte

	.align	2
list:
	.word	0x08E,0x2C81, 0x090,0x2CC1, 0x092,0x0038, 0x094,0x00D0
	.word	0x100,0x6204, 0x102,0x0000, 0x104,0x0000, 0x108,40, 0x10A,40
	.set	colour_index, 0
	.irp	c, 0x000,0xFFF,0x800,0x080,0x008,0x880,0x808,0x088
	.word	0x180+colour_index*2, \c
	.set	colour_index, colour_index+1
	.endr
	.irp	c, 0x444,0xF00,0x0F0,0x00F,0xFF0,0xF0F,0x0FF,0xAAA
	.word	0x180+colour_index*2, \c
	.set	colour_index, colour_index+1
	.endr
	.irp	c, 0x123,0x456,0x789,0xABC,0xDEF,0x321,0x654,0x987
	.word	0x180+colour_index*2, \c
	.set	colour_index, colour_index+1
	.endr
	.irp	c, 0xCBA,0xFED,0x135,0x246,0x579,0x68A,0x9BD,0xACE
	.word	0x180+colour_index*2, \c
	.set	colour_index, colour_index+1
	.endr
	.word	0xFFFF,0xFFFE
list_end:
