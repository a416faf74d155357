| The body of the graphics-card ROMs: expansion code configures every board in the
| configuration area at 0xE80000 (Zorro III from 0x40000000, 16 MB apart; Zorro II memory
| from 0x200000, I/O from 0xE90000), then a driver calls the host-service gate at 0xF0FF60
| with the function number at 4(A7): find and init the card, take the first (largest)
| resolution at the deepest pixel the board offers and the lowest RGB format it names, set
| it, pan to the card's start, load 256 pens, switch to the card picture and wait two
| vertical blanks, then fill, invert and copy in the frame and write into it with the CPU,
| and run a routine from card memory.
| Results at RESULTS:
|   +0x00  long  boards configured        +0x04  long  the card's base given
|   +0x08  long  the RGB format used      +0x0C  long  bytes a pixel
|   +0x10  long  the ModeInfo used        +0x14  long  the switch back's answer
|   +0x18  long  where a routine copied into card memory, past the frame, found itself
|   +0x40 + 4 x n  D0 of gate call n
| The frame is the mode's width x height at the card's start, width x bpp bytes a row.
	.include "hw.i"
	.equ	EXPAMEM, 0xE80000
	.equ	GATE, 0xF0FF60
	.equ	BOARD, 0x6000
	.equ	RI, 0x7000
	.equ	R, RESULTS

	.macro	gate n
	move.l	#\n,-(sp)
	jsr	GATE
	addq.l	#4,sp
	move.l	d0,R+0x40+4*\n
	.endm

	.text
	.long	0x00080000
	.long	reset_entry
reset_entry:
	move.b	#3,CIAA_DDRA
	move.b	#2,CIAA_PRA		| chip RAM at address 0
	lea	R,a0
	move.w	#63,d0
clear:	clr.l	(a0)+
	dbra	d0,clear

	lea	EXPAMEM,a5
	movea.l	#0x200000,a2		| next Zorro II memory base
	movea.l	#0xE90000,a1		| next Zorro II I/O base
	move.l	#0x40000000,d7		| next Zorro III base
next_board:
	moveq	#0x10,d1
	bsr	get_id
	move.b	d0,d6
	lsl.w	#8,d6
	moveq	#0x14,d1
	bsr	get_id
	move.b	d0,d6
	tst.w	d6
	beq	area_empty
	moveq	#0,d1
	bsr	get_id
	move.b	d0,d5			| the type
	move.b	d0,d1
	andi.b	#0xC0,d1
	cmpi.b	#0x80,d1
	beq.s	zorro3
	move.l	a1,d2
	btst	#5,d5
	beq.s	1f
	move.l	a2,d2
	adda.l	#0x800000,a2
	bra.s	2f
1:	adda.l	#0x10000,a1
2:	swap	d2
	move.b	d2,d3
	lsl.b	#4,d3
	move.b	d3,0x4A(a5)		| low nibble first, the high byte configures
	move.b	d2,0x48(a5)
	bra.s	board_done
zorro3:
	moveq	#0x04,d1		| the card's product code
	bsr	get_id
	cmpi.b	#0x60,d0
	bne.s	1f
	move.l	d7,R+4
1:	move.l	d7,d2
	swap	d2
	move.b	d2,0x48(a5)		| the low byte, then the word configures
	move.w	d2,0x44(a5)
	add.l	#0x1000000,d7
board_done:
	addq.l	#1,R
	cmpi.l	#8,R
	bne	next_board
area_empty:

	lea	BOARD,a0		| an empty resolution list
	lea	158(a0),a1
	move.l	a1,166(a0)
	clr.l	162(a0)
	clr.l	158(a0)
	lea	578(a0),a1		| pen n: red n, green 255 - n, blue n / 2
	moveq	#0,d1
1:	move.b	d1,(a1)+
	move.b	d1,d2
	not.b	d2
	move.b	d2,(a1)+
	move.b	d1,d2
	lsr.b	#1,d2
	move.b	d2,(a1)+
	addq.w	#1,d1
	cmp.w	#256,d1
	bne.s	1b

	lea	BOARD,a0
	gate	16			| find card
	lea	BOARD,a2
	gate	29			| init card
	moveq	#0,d7			| the lowest format the board names
	move.w	BOARD+200,d0
	beq	halt
1:	btst	d7,d0
	bne.s	2f
	addq.l	#1,d7
	bra.s	1b
2:	move.l	d7,R+8
	move.l	BOARD+158,d0		| the first resolution, its deepest ModeInfo
	beq	halt
	movea.l	d0,a3
	lea	72(a3),a0
	moveq	#4,d1
3:	move.l	-(a0),d0
	bne.s	4f
	subq.l	#1,d1
	bne.s	3b
	bra	halt
4:	move.l	d0,R+0x10
	movea.l	d0,a1
	moveq	#0,d6
	move.b	22(a1),d6		| bits a pixel
	lsr.l	#3,d6
	move.l	d6,R+0x0C
	gate	21			| SetGC
	moveq	#0,d0
	move.w	18(a1),d0		| width
	move.l	BOARD+4,a1
	moveq	#0,d1
	moveq	#0,d2
	gate	22			| SetPanning
	lea	BOARD,a0
	moveq	#0,d0
	move.l	#256,d1
	gate	19			| colours
	moveq	#1,d0
	gate	18			| SetSwitch(1)
	moveq	#1,d1			| two vertical blanks: the switch is done at a frame end
5:	move.w	#0x0020,INTREQ
6:	move.w	INTREQR,d0
	btst	#5,d0
	beq.s	6b
	dbf	d1,5b

	movea.l	R+0x10,a0		| the frame as a render target
	move.l	BOARD+4,RI
	move.w	18(a0),d0
	mulu.w	d6,d0
	move.w	d0,RI+4
	move.l	d7,RI+8
	lea	RI,a1
	moveq	#10,d0
	moveq	#20,d1
	moveq	#100,d2
	moveq	#50,d3
	move.l	#0x3366CC99,d4
	move.l	#0xFF,d5
	gate	17			| fill
	lea	RI,a1
	moveq	#30,d0
	moveq	#30,d1
	moveq	#20,d2
	moveq	#10,d3
	move.l	#0xFF,d4
	gate	31			| invert
	lea	RI,a1
	moveq	#10,d0
	moveq	#20,d1
	move.l	#200,d2
	moveq	#100,d3
	moveq	#40,d4
	moveq	#40,d5
	move.l	#0xFF,d6
	gate	25			| copy within the frame
	move.l	RI,a0			| CPU writes into rows 5 and 6
	moveq	#0,d0
	move.w	RI+4,d0
	move.l	d0,d1
	mulu.w	#5,d1
	lea	0(a0,d1.l),a0
	lea	0(a0,d0.l),a1
	move.l	#0x11223344,8(a0)
	move.w	#0x5566,12(a0)
	move.b	#0x77,-1(a1,d0.l)	| the last byte of row 6
	movea.l	R+4,a6			| a routine copied into card memory past the frame
	adda.l	#0x3F0000,a6
	lea	routine(pc),a0
	moveq	#(routine_end-routine)/2-1,d0
1:	move.w	(a0)+,(a6)+
	dbra	d0,1b
	lea	-(routine_end-routine)(a6),a6
	jsr	(a6)
	move.l	d0,R+0x18
	wait_then_back
halt:	stop	#0x2700
	bra.s	halt

routine:
	lea	routine(pc),a0
	move.l	a0,d0
	rts
routine_end:

| d0 = the identity byte at configuration offset d1 (its two nibbles; inverted except
| at 0x00 and 0x40).
get_id:
	moveq	#0,d0
	move.b	0(a5,d1.w),d0
	andi.b	#0xF0,d0
	moveq	#0,d2
	move.b	2(a5,d1.w),d2
	lsr.b	#4,d2
	or.b	d2,d0
	tst.w	d1
	beq.s	1f
	cmpi.w	#0x40,d1
	beq.s	1f
	not.b	d0
1:	rts
