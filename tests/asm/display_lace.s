| fixture: ROM
| A 640 x 512 hires interlaced picture of 4 planes. Plane n (0 to 3), row y (0 to 511),
| long w (0 to 19) holds w * 0x9E3779B9 + y * 0x7F4A7C15 + n * 0x5851F42D (modulo 2^32,
| big-endian, bit 31 the leftmost pixel). The long field shows the even rows, the short
| field the odd ones: the vertical-blank handler points the planes at row 0 or row 1 by
| the field's LOF bit, and the modulo of one row skips the other field's rows. The
| colours are COLOR00-COLOR15 of the list below.
	.include "display_regs.i"
	.equ	VPOSR, 0xDFF004
	.equ	LACE_PLANES, 0x20000	| plane n at LACE_PLANES + n * 40960
	.equ	LACE_COPPER, 0x60000	| above the planes' 160 KB
	.text
	.long	0x00080000
	.long	reset_entry
reset_entry:
	remove_overlay
	move.w	#0x7FFF,INTENA
	move.w	#0x7FFF,INTREQ
	move.w	#0x7FFF,DMACON
	lea	LACE_PLANES,a0
	move.l	#0x9E3779B9,d1
	moveq	#0,d3			| n * C
	moveq	#3,d4
1:	move.l	d3,d2			| n * C + y * B
	move.w	#511,d5
2:	move.l	d2,d0
	.rept	20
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
	move.l	#LACE_PLANES,d0
	btst	#7,VPOSR
	bne.s	1f
	add.l	#80,d0
1:	lea	0xDFF0E0,a0
	moveq	#3,d1
2:	move.l	d0,(a0)+		| BPLxPTH and BPLxPTL
	add.l	#40960,d0
	dbra	d1,2b
	move.w	#0x0020,INTREQ
	movem.l	(sp)+,d0-d1/a0
	rte

	.align	2
list:
	.word	0x08E,0x2C81, 0x090,0x2CC1, 0x092,0x003C, 0x094,0x00D4
	.word	0x100,0xC204, 0x102,0x0000, 0x104,0x0000, 0x108,80, 0x10A,80
	.word	0x180,0x000, 0x182,0xFFF, 0x184,0x800, 0x186,0x080
	.word	0x188,0x008, 0x18A,0x880, 0x18C,0x808, 0x18E,0x088
	.word	0x190,0x444, 0x192,0xF00, 0x194,0x0F0, 0x196,0x00F
	.word	0x198,0xFF0, 0x19A,0xF0F, 0x19C,0x0FF, 0x19E,0xAAA
	.word	0xFFFF,0xFFFE
list_end:
