| fixture: ROM
| A ROM that uses the chips together as a system ROM would: it removes the ROM overlay,
| runs a copper list every frame that raises the copper interrupt at line 0x40, counts
| vertical blanks, runs CIA-A timer A continuously, takes keyboard bytes from CIA-A's
| serial register with the handshake, sets and reads the CIA-A time-of-day counter and
| checks the battery clock's digits. After FRAMES vertical blanks it stops with
| STOP #$2700 and leaves its results at RESULTS:
|   +0  long  vertical-blank interrupts
|   +4  long  copper interrupts
|   +8  long  timer A interrupts
|   +12 long  time of day (TODHI, TODMID, TODLO) read after the last frame
|   +16 long  digits of the clock that are out of range, one bit per digit (0: none)
|   +20 long  the clock's F register (low nibble)
|   +24 long  the beam line the copper interrupt saw (VHPOSR bits 15-8)
|   +28 long  keyboard bytes received
|   +32       the keyboard bytes, in order (up to 16)
	.include "hw.i"
	.equ	FRAMES, 10
	.equ	COPLIST, 0x9000
	.text
	.long	0x00080000		| initial supervisor stack pointer
	.long	reset_entry		| initial program counter
reset_entry:
	move.b	#3,CIAA_DDRA		| OVL and LED bits are outputs
	move.b	#2,CIAA_PRA		| OVL = 0: chip RAM at address 0
	move.w	#0x7FFF,INTENA
	move.w	#0x7FFF,INTREQ
	move.w	#0x7FFF,DMACON
	lea	RESULTS,a0		| clear the results
	moveq	#15,d0
clear:	clr.l	(a0)+
	dbra	d0,clear
	lea	level2(pc),a0
	move.l	a0,VEC_LEVEL2
	lea	level3(pc),a0
	move.l	a0,VEC_LEVEL3

	lea	COPLIST,a0		| the copper list: wait for line 0x40, set COLOR00,
	move.l	#0x4001FFFE,(a0)+	| raise the copper interrupt, wait for the end
	move.l	#0x01800F00,(a0)+
	move.l	#0x009C8010,(a0)+
	move.l	#0xFFFFFFFE,(a0)+
	move.l	#COPLIST,COP1LC
	move.w	d0,COPJMP1
	move.w	#0x8280,DMACON		| master and copper DMA on

	move.b	#0,CIAA_CRB		| TOD writes set the time: 0:00:00
	move.b	#0,CIAA_TODHI
	move.b	#0,CIAA_TODMID
	move.b	#0,CIAA_TODLO

	move.b	#0x7F,CIAA_ICR		| CIA-A: no interrupt sources, pending ones cleared
	tst.b	CIAA_ICR
	move.b	#0x00,CIAA_TALO		| timer A: latch 0x2000, continuous
	move.b	#0x20,CIAA_TAHI
	move.b	#0x01,CIAA_CRA		| start, continuous, serial port input
	move.b	#0x89,CIAA_ICR		| timer A and serial port interrupts

	move.w	#INTF_SETCLR+INTF_INTEN+INTF_VERTB+INTF_COPER+INTF_PORTS,INTENA
wait:	stop	#0x2000
	cmp.l	#FRAMES,RESULTS
	blt.s	wait
	move.w	#0x7FFF,INTENA

	moveq	#0,d0			| time of day: reading TODHI latches the count
	move.b	CIAA_TODHI,d0
	lsl.l	#8,d0
	move.b	CIAA_TODMID,d0
	lsl.l	#8,d0
	move.b	CIAA_TODLO,d0
	move.l	d0,RESULTS+12

	lea	CLOCK+3,a0		| the clock's 13 time digits against their limits
	lea	limits(pc),a1
	moveq	#0,d1			| digit number
	moveq	#0,d2			| failures
digit:	move.b	(a0),d0
	and.b	#0x0F,d0
	cmp.b	(a1)+,d0
	bls.s	1f
	bset	d1,d2
1:	addq.l	#4,a0
	addq.l	#1,d1
	cmp.l	#13,d1
	blt.s	digit
	move.l	d2,RESULTS+16
	moveq	#0,d0
	move.b	CLOCK+63,d0
	and.b	#0x0F,d0
	move.l	d0,RESULTS+20
	stop	#0x2700

| CIA-A: timer A underflows are counted, serial bytes stored; reading SDR is the
| handshake.
level2:	movem.l	d0-d1/a0,-(sp)
	move.b	CIAA_ICR,d0		| reading clears the requests
	btst	#0,d0
	beq.s	1f
	addq.l	#1,RESULTS+8
1:	btst	#3,d0
	beq.s	2f
	move.b	CIAA_SDR,d1
	move.l	RESULTS+28,d0
	cmp.l	#16,d0
	bge.s	2f
	lea	RESULTS+32,a0
	move.b	d1,(a0,d0.l)
	addq.l	#1,RESULTS+28
2:	move.w	#INTF_PORTS,INTREQ
	movem.l	(sp)+,d0-d1/a0
	rte

level3:	move.l	d0,-(sp)
	move.w	INTREQR,d0
	btst	#4,d0
	beq.s	1f
	addq.l	#1,RESULTS+4
	move.w	VHPOSR,d0
	lsr.w	#8,d0
	move.l	d0,RESULTS+24
	move.w	#INTF_COPER,INTREQ
	move.w	INTREQR,d0
1:	btst	#5,d0
	beq.s	2f
	addq.l	#1,RESULTS
	move.w	#INTF_VERTB,INTREQ
2:	move.l	(sp)+,d0
	rte

| Upper limits of the digits at offsets 3, 7, ..., 51: seconds, minutes, hours (units,
| tens), day, month, year (units, tens: years since 1900), weekday.
limits:	.byte	9,5,9,5,9,2,9,3,9,1,9,15,6
	.even
