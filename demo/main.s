| The demonstration disk's picture program, loaded to 0x20000 by the boot block. It takes
| the machine over (interrupts and DMA off), draws the letters JOV into a one-plane lores
| bitplane and lets the copper show it with three colour bars that bounce behind the
| lower part of the screen: each frame, at line 300, the bars' colours are written into
| the copper list's per-line moves. The letters and the upper part of the screen stay
| still.
	.equ	CUSTOM, 0xDFF000
	.equ	VPOSR, 0x004
	.equ	COP1LC, 0x080
	.equ	COPJMP1, 0x088
	.equ	DMACON, 0x096
	.equ	INTENA, 0x09A
	.equ	INTREQ, 0x09C

	.equ	PLANE, 0x22000		| 320 x 200, 40 bytes a row
	.equ	ROW, 40
	.equ	PLANE_SIZE, ROW*200
	.equ	LOGO_TOP, 30		| first row of the letters
	.equ	CELL_LINES, 14		| a font cell is 16 pixels wide and 14 lines tall
	.equ	BAR_LINES, 60		| display lines 0xB8-0xF3 carry a colour move each
	.equ	BAR_FIRST, 0xB8
	.equ	BAR_TRAVEL, 52		| a bar's first line runs from 0 to 51 and back
	.equ	BACKGROUND, 0x0003
	.equ	LETTERS, 0x0FC0

	.text
start:
	lea	CUSTOM,a5
	move.w	#0x7FFF,INTENA(a5)
	move.w	#0x7FFF,INTREQ(a5)
	move.w	#0x7FFF,DMACON(a5)

	| Clear the plane.
	lea	PLANE,a0
	move.w	#PLANE_SIZE/4-1,d0
1:	clr.l	(a0)+
	dbra	d0,1b

	| The letters: 3 of 5 x 7 cells, 12 bytes apart, from byte 3 of the row.
	lea	font(pc),a0
	lea	PLANE+LOGO_TOP*ROW+3,a1
	moveq	#2,d7
2:	move.l	a1,a2
	moveq	#6,d6
3:	move.b	(a0)+,d0
	move.l	a2,a3
	moveq	#4,d5			| bit 4 is the leftmost cell
4:	btst	d5,d0
	beq.s	6f
	move.l	a3,a4
	moveq	#CELL_LINES-1,d4
5:	move.b	#0xFF,(a4)
	move.b	#0xFF,1(a4)
	lea	ROW(a4),a4
	dbra	d4,5b
6:	addq.l	#2,a3
	dbra	d5,4b
	lea	CELL_LINES*ROW(a2),a2
	dbra	d6,3b
	lea	12(a1),a1
	dbra	d7,2b

	| The copper list, the copper and bitplane DMA.
	move.l	#copper,COP1LC(a5)
	move.w	d0,COPJMP1(a5)
	move.w	#0x8380,DMACON(a5)	| DMAEN, BPLEN, COPEN

	moveq	#0,d7			| frame count
frame:
	bsr.s	wait_line_300
	addq.w	#1,d7
	| All bar lines to the background, then the three bars over them.
	lea	bar_moves+6(pc),a0
	moveq	#BAR_LINES-1,d0
1:	move.w	#BACKGROUND,(a0)
	addq.l	#8,a0
	dbra	d0,1b
	lea	bar_colours(pc),a1
	moveq	#2,d1
2:	moveq	#0,d2
	move.w	d1,d2
	mulu	#24,d2
	add.w	d7,d2
	divu	#2*BAR_TRAVEL,d2
	swap	d2			| position on the way there and back
	cmp.w	#BAR_TRAVEL,d2
	blt.s	3f
	neg.w	d2
	add.w	#2*BAR_TRAVEL-1,d2
3:	lsl.w	#3,d2
	lea	bar_moves+6(pc),a0
	adda.w	d2,a0
	moveq	#7,d3
4:	move.w	(a1)+,(a0)
	addq.l	#8,a0
	dbra	d3,4b
	dbra	d1,2b
	bra.s	frame

| Waits until the beam enters line 300 (below the display), once a frame.
wait_line_300:
1:	move.l	VPOSR(a5),d0
	and.l	#0x1FF00,d0
	cmp.l	#0x12C00,d0
	beq.s	1b
2:	move.l	VPOSR(a5),d0
	and.l	#0x1FF00,d0
	cmp.l	#0x12C00,d0
	bne.s	2b
	rts

font:
	.byte	0b00111,0b00010,0b00010,0b00010,0b10010,0b10010,0b01100	| J
	.byte	0b01110,0b10001,0b10001,0b10001,0b10001,0b10001,0b01110	| O
	.byte	0b10001,0b10001,0b10001,0b10001,0b01010,0b01010,0b00100	| V
	.even

bar_colours:
	.word	0x0722,0x0944,0x0C66,0x0FAA,0x0FAA,0x0C66,0x0944,0x0722	| red
	.word	0x0272,0x0494,0x06C6,0x0AFA,0x0AFA,0x06C6,0x0494,0x0272	| green
	.word	0x0227,0x0449,0x066C,0x0AAF,0x0AAF,0x066C,0x0449,0x0227	| blue

	.balign	4
copper:
	.word	0x008E,0x2C81, 0x0090,0xF4C1		| display window 320 x 200
	.word	0x0092,0x0038, 0x0094,0x00D0		| data fetch
	.word	0x0100,0x1200, 0x0102,0x0000, 0x0104,0x0000	| one plane, colour
	.word	0x0108,0x0000, 0x010A,0x0000		| no modulos
	.word	0x00E0,PLANE>>16, 0x00E2,PLANE&0xFFFF	| plane 1
	.word	0x0180,BACKGROUND, 0x0182,LETTERS
bar_moves:
	.set	line, BAR_FIRST
	.rept	BAR_LINES
	.word	(line<<8)+0x01,0xFFFE, 0x0180,BACKGROUND
	.set	line, line+1
	.endr
	.word	((BAR_FIRST+BAR_LINES)<<8)+0x01,0xFFFE, 0x0180,BACKGROUND
	.word	0xFFFF,0xFFFE
| The boot block loads 8 sectors: the assembler refuses a program that grows past them.
	.org	8*512
