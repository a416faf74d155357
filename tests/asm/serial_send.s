| Sends 65,536 bytes through SERDAT, byte i being (i + i / 256) AND 0xFF, each after
| waiting for TBE in SERDATR; every time it looks at SERDATR it first writes a byte to
| TICK (a test bank, where the host side may read the other end of the line). Then it
| waits for TSRE and stops.
	.include "hw.i"
	.equ	SERDATR, 0xDFF018
	.equ	SERDAT, 0xDFF030
	.equ	TICK, 0xEF0000
	.text
start:	move.w	#0x7FFF,INTENA
	move.w	#0x7FFF,INTREQ
	moveq	#0,d0			| i
	move.l	#65536,d7
next:	move.b	d0,TICK
	move.w	SERDATR,d1
	btst	#13,d1
	beq.s	next
	move.l	d0,d2
	lsr.l	#8,d2
	add.w	d0,d2
	and.w	#0xFF,d2
	or.w	#0x100,d2
	move.w	d2,SERDAT
	addq.l	#1,d0
	subq.l	#1,d7
	bne.s	next
fin:	move.b	d0,TICK
	move.w	SERDATR,d1
	btst	#12,d1
	beq.s	fin
	stop	#0x2700
