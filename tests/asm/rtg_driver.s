| fixture: CPU 68020
| A graphics-board driver's calls through the host-service gate (the stub a test plants at
| GATE, with the function number at 4(A7)): find and init the card, take the first mode
| of the board's resolution list, set it, pan to the card's start at 1 byte a pixel, load
| 256 pens, ask for the card picture and wait for it, then fill, invert, copy, pattern, template, planar
| conversion and CPU writes into the frame. Each answer in D0 goes to RESULTS + 4 x call.
	.include "hw.i"
	.equ	GATE, 0xF08100
	.equ	BOARD, 0x6000
	.equ	RI, 0x7000		| RenderInfo of the frame
	.equ	RI2, 0x7020		| RenderInfo of a chip-RAM bitmap
	.equ	PAT, 0x7040		| Pattern
	.equ	TPL, 0x7060		| Template
	.equ	BM, 0x7080		| BitMap
	.equ	BITS, 0x7100		| pattern, template and plane bytes
	.equ	R, RESULTS

	.macro	gate n
	move.l	#\n,-(sp)
	jsr	GATE
	addq.l	#4,sp
	move.l	d0,R+4*\n
	.endm

	.text
start:
	lea	0x7F00,sp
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
	move.l	BOARD+158,a3		| the first resolution
	move.l	56(a3),a1		| its 1-byte ModeInfo
	gate	21			| SetGC
	move.l	BOARD+4,a1		| the card's memory
	move.l	#1024,d0
	moveq	#0,d1
	moveq	#0,d2
	moveq	#1,d7
	gate	22			| SetPanning
	lea	BOARD,a0
	moveq	#0,d0
	move.l	#256,d1
	gate	19			| colours
	moveq	#1,d0
	gate	18			| SetSwitch(1)
	moveq	#1,d1			| two vertical blanks: the switch is done at a frame end
3:	move.w	#0x0020,INTREQ
4:	move.w	INTREQR,d0
	btst	#5,d0
	beq.s	4b
	dbf	d1,3b

	move.l	BOARD+4,RI		| the frame as a render target
	move.w	#1024,RI+4
	move.l	#1,RI+8
	lea	RI,a1
	moveq	#10,d0
	moveq	#20,d1
	moveq	#100,d2
	moveq	#50,d3
	moveq	#0x33,d4
	move.l	#0xFF,d5
	moveq	#1,d7
	gate	17			| fill
	lea	RI,a1
	moveq	#30,d0
	moveq	#30,d1
	moveq	#20,d2
	moveq	#10,d3
	move.l	#0x0F,d4
	moveq	#1,d7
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

	lea	BITS,a0			| 16 rows of pattern/template bits
	moveq	#15,d1
	move.l	#0x80F0C3A5,d2
2:	move.l	d2,(a0)+
	rol.l	#3,d2
	dbf	d1,2b
	move.l	#BITS,PAT
	move.w	#4,PAT+4
	clr.w	PAT+6
	move.l	#0x44,PAT+8
	move.l	#0x55,PAT+12
	move.b	#3,PAT+16		| 8 rows
	move.b	#1,PAT+17		| JAM2
	lea	RI,a1
	lea	PAT,a2
	move.l	#300,d0
	moveq	#10,d1
	moveq	#40,d2
	moveq	#20,d3
	move.l	#0xFF,d4
	moveq	#1,d7
	gate	30			| pattern
	move.l	#BITS,TPL
	move.w	#4,TPL+4
	move.b	#3,TPL+6
	move.b	#0,TPL+7		| JAM1
	move.l	#0x66,TPL+8
	clr.l	TPL+12
	lea	RI,a1
	lea	TPL,a2
	move.l	#400,d0
	moveq	#10,d1
	moveq	#24,d2
	moveq	#16,d3
	move.l	#0xFF,d4
	gate	27			| template
	move.w	#4,BM			| two planes of 4 bytes a row
	move.w	#16,BM+2
	clr.w	BM+4
	move.b	#2,BM+5
	move.l	#BITS,BM+8
	move.l	#BITS+1,BM+12
	lea	BM,a1
	lea	RI,a2
	moveq	#3,d0
	moveq	#1,d1
	move.l	#500,d2
	moveq	#10,d3
	moveq	#20,d4
	moveq	#8,d5
	moveq	#0x0C,d6
	move.l	#0xFF,d7
	gate	24			| planar to chunky
	move.l	#BITS,RI2		| the bits as a chip-RAM bitmap of 1-byte pixels
	move.w	#8,RI2+4
	move.l	#1,RI2+8
	lea	RI2,a1
	lea	RI,a2
	moveq	#0,d0
	moveq	#0,d1
	move.l	#600,d2
	moveq	#10,d3
	moveq	#8,d4
	moveq	#4,d5
	moveq	#0x0C,d6
	moveq	#1,d7
	gate	28			| copy chip RAM to the frame

	move.l	BOARD+4,a0		| CPU writes into row 5 of the frame
	move.l	#0x11223344,5*1024+8(a0)
	move.w	#0x5566,5*1024+12(a0)
	move.b	#0x77,6*1024+1023(a0)
	stop	#0x2700
