| fixture: ROM
| Counts the presses of the mouse's left button (CIA-A PRA bit 6, low while it is held) and of
| its right button (POTGOR bit 10, low while it is held) by reading both as fast as it can,
| and shows the counts in the background colour 0x0LRF: red the left presses, green the right
| ones (each stops at 15), blue full. The counts are also kept as words at RESULTS and
| RESULTS+2.
	.include "hw.i"
	.equ	POTGOR, 0xDFF016
	.equ	POTGO, 0xDFF034
	.equ	COLOR00, 0xDFF180
	.text
	.long	0x00080000		| initial supervisor stack pointer
	.long	reset_entry		| initial program counter
reset_entry:
	move.b	#3,CIAA_DDRA		| OVL and LED bits are outputs, /FIR0 an input
	move.b	#2,CIAA_PRA		| OVL = 0: chip RAM at address 0
	move.w	#0x7FFF,INTENA		| no interrupt sources
	move.w	#0xFF00,POTGO		| the pot lines pulled up: a held right button reads low
	clr.l	RESULTS
	moveq	#0,d2			| left presses
	moveq	#0,d3			| right presses
	moveq	#0,d4			| the buttons held at the last look: bit 0 left, bit 1 right
	move.w	#0x000F,COLOR00
look:
	moveq	#0,d0
	btst	#6,CIAA_PRA
	bne.s	1f
	bset	#0,d0
1:	move.w	POTGOR,d1
	btst	#10,d1
	bne.s	2f
	bset	#1,d0
2:	move.b	d4,d5
	not.b	d5
	and.b	d0,d5			| held now and not at the last look: new presses
	move.b	d0,d4
	btst	#0,d5
	beq.s	3f
	addq.w	#1,d2
3:	btst	#1,d5
	beq.s	4f
	addq.w	#1,d3
4:	move.w	d2,RESULTS
	move.w	d3,RESULTS+2
	moveq	#15,d0			| the colour: each count at most 15
	cmp.w	d0,d2
	bhi.s	5f
	move.w	d2,d0
5:	lsl.w	#4,d0
	moveq	#15,d1
	cmp.w	d1,d3
	bhi.s	6f
	move.w	d3,d1
6:	or.w	d1,d0
	lsl.w	#4,d0
	or.w	#0x000F,d0
	move.w	d0,COLOR00
	bra.s	look
