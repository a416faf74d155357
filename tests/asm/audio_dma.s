| Plays the four channels by DMA as the parameter block at PARAMS sets them up (per
| channel: long location, words length, period and volume, a spare word; then the DMACON
| channel bits and the count of channel-0 interrupts to wait for). The beam position of
| the DMACON write goes to RESULTS+4 (VPOSR as a long), that of each channel-0 interrupt
| to the table from RESULTS+8; then it stops.
	.include "hw.i"
	.equ	AUD0LC, 0xDFF0A0
	.equ	ADKCON, 0xDFF09E
	.equ	VEC_LEVEL4, 0x70
	.equ	PARAMS, 0x7000
	.equ	INTF_AUD0, 0x0080
	.text
start:	move.w	#0x7FFF,INTENA
	move.w	#0x7FFF,INTREQ
	move.w	#0x00FF,ADKCON		| no channel modulates another
	lea	PARAMS,a0
	lea	AUD0LC,a1
	moveq	#3,d0
setup:	move.l	(a0)+,(a1)		| AUDxLCH and AUDxLCL
	move.w	(a0)+,4(a1)		| AUDxLEN
	move.w	(a0)+,6(a1)		| AUDxPER
	move.w	(a0)+,8(a1)		| AUDxVOL
	addq.l	#2,a0
	lea	16(a1),a1
	dbf	d0,setup
	lea	level4(pc),a2
	move.l	a2,VEC_LEVEL4
	lea	RESULTS+8,a3
	move.w	PARAMS+50,d6
	move.w	#INTF_SETCLR+INTF_INTEN+INTF_AUD0,INTENA
	move.w	PARAMS+48,d1
	or.w	#0x8200,d1		| the channels and DMAEN
| Early in a line, so that the write and the read after it see the same line.
sync:	move.b	VHPOSR+1,d2
	cmp.b	#100,d2
	bcc.s	sync
	move.w	d1,DMACON
	move.l	VPOSR,RESULTS+4
wait:	stop	#0x2000
	tst.w	d6
	bgt.s	wait
	stop	#0x2700

level4:	move.l	VPOSR,(a3)+
	move.w	#INTF_AUD0,INTREQ
	subq.w	#1,d6
	rte
