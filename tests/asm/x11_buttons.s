| fixture: ROM
| Counts the presses of the mouse's left button (CIA-A PRA bit 6, low while it is held), of
| its right button (POTGOR bit 10, low while it is held) and of port 1's fire button (CIA-A
| PRA bit 7) by reading them as fast as it can, and shows the counts in the background
| colour: red the left presses, green the right ones (each stops at 15), blue 8 and the fire
| presses (it stops at 15). The counts are also kept as words at RESULTS, RESULTS+2 and
| RESULTS+4.
	.include "hw.i"
	.equ	POTGOR, 0xDFF016
	.equ	POTGO, 0xDFF034
	.equ	COLOR00, 0xDFF180
	.text
	.long	0x00080000		| initial supervisor stack pointer
	.long	reset_entry		| initial program counter
reset_entry:
	move.b	#3,CIAA_DDRA		| OVL and LED bits are outputs, /FIR0 and /FIR1 inputs
	move.b	#2,CIAA_PRA		| OVL = 0: chip RAM at address 0
	move.w	#0x7FFF,INTENA		| no interrupt sources
	move.w	#0xFF00,POTGO		| the pot lines pulled up: a held right button reads low
	clr.l	RESULTS
	clr.w	RESULTS+4
	moveq	#0,d2			| left presses
	moveq	#0,d3			| right presses
	moveq	#0,d6			| fire presses
	moveq	#0,d4			| held at the last look: bit 0 left, 1 right, 2 fire
	move.w	#0x0008,COLOR00
look:
	moveq	#0,d0
	move.b	CIAA_PRA,d1
	btst	#6,d1
	bne.s	1f
	bset	#0,d0
1:	btst	#7,d1
	bne.s	2f
	bset	#2,d0
2:	move.w	POTGOR,d1
	btst	#10,d1
	bne.s	3f
	bset	#1,d0
3:	move.b	d4,d5
	not.b	d5
	and.b	d0,d5			| held now and not at the last look: new presses
	move.b	d0,d4
	btst	#0,d5
	beq.s	4f
	addq.w	#1,d2
4:	btst	#1,d5
	beq.s	5f
	addq.w	#1,d3
5:	btst	#2,d5
	beq.s	6f
	addq.w	#1,d6
6:	move.w	d2,RESULTS
	move.w	d3,RESULTS+2
	move.w	d6,RESULTS+4
	moveq	#15,d0			| the colour: red and green at most 15
	cmp.w	d0,d2
	bhi.s	7f
	move.w	d2,d0
7:	lsl.w	#4,d0
	moveq	#15,d1
	cmp.w	d1,d3
	bhi.s	8f
	move.w	d3,d1
8:	or.w	d1,d0
	lsl.w	#4,d0
	moveq	#7,d1			| blue: 8 and at most 7
	cmp.w	d1,d6
	bhi.s	9f
	move.w	d6,d1
9:	or.w	d1,d0
	or.w	#0x0008,d0
	move.w	d0,COLOR00
	bra	look
