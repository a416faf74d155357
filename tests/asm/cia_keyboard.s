| fixture: ROM
| Takes keyboard bytes from CIA-A's serial register on the level-2 interrupt, as the
| keyboard driver does: the SDR read is the handshake. The first KEY_BYTES bytes go to
| RESULTS, the vertical position of each arrival to RESULTS+0x10 (words); then it stops.
	.include "hw.i"
	.equ	KEY_BYTES, 5
	.text
	.long	0x00080000		| initial supervisor stack pointer
	.long	reset_entry		| initial program counter
reset_entry:
	move.b	#3,CIAA_DDRA
	move.b	#2,CIAA_PRA		| OVL = 0
	move.w	#0x7FFF,INTENA
	move.w	#0x7FFF,INTREQ
	lea	RESULTS,a1
	lea	RESULTS+0x10,a2
	moveq	#KEY_BYTES-1,d6
	lea	level2(pc),a0
	move.l	a0,VEC_LEVEL2
	move.b	#0x88,CIAA_ICR		| the SP interrupt
	move.w	#INTF_SETCLR+INTF_INTEN+INTF_PORTS,INTENA
wait:	stop	#0x2000
	tst.w	d6
	bpl.s	wait
	stop	#0x2700
level2:	btst	#3,CIAA_ICR		| read-and-clear; SP set?
	beq.s	done
	move.b	CIAA_SDR,(a1)+		| the handshake
	move.l	VPOSR,d0
	lsr.l	#8,d0
	and.w	#0x1FF,d0
	move.w	d0,(a2)+
	subq.w	#1,d6
done:	move.w	#INTF_PORTS,INTREQ
	rte
