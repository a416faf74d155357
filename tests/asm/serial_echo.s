| Receives COUNT bytes by polling SERDATR for RBF, as a terminal program does: each byte
| goes to RESULTS+0x10 on, the line it came on to RESULTS+0x100 on (words); RBF is
| cleared through INTREQ and the byte is sent back through SERDAT once TBE shows. Then
| it waits until the transmitter is empty (TSRE) and stops.
	.include "hw.i"
	.equ	SERDATR, 0xDFF018
	.equ	SERDAT, 0xDFF030
	.equ	INTF_RBF, 0x0800
	.equ	COUNT, 8
	.text
start:	move.w	#0x7FFF,INTENA
	move.w	#0x7FFF,INTREQ
	lea	RESULTS+0x10,a1
	lea	RESULTS+0x100,a2
	moveq	#COUNT-1,d6
rx:	move.w	SERDATR,d0
	btst	#14,d0
	beq.s	rx
	move.l	VPOSR,d1
	lsr.l	#8,d1
	and.w	#0x1FF,d1
	move.w	d1,(a2)+
	move.b	d0,(a1)+
	move.w	#INTF_RBF,INTREQ
tx:	move.w	SERDATR,d2
	btst	#13,d2
	beq.s	tx
	and.w	#0xFF,d0
	or.w	#0x100,d0		| the stop bit
	move.w	d0,SERDAT
	dbf	d6,rx
fin:	move.w	SERDATR,d2
	btst	#12,d2
	beq.s	fin
	stop	#0x2700
