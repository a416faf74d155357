| The serial port opened on demand: two bytes written before DTR is active are dropped,
| DTR goes active through CIA-B port A bit 7 (low), one byte goes out and the program
| waits until the transmitter is empty (TSRE), DTR goes inactive again and a last byte
| is dropped; then it stops.
	.include "hw.i"
	.equ	SERDATR, 0xDFF018
	.equ	SERDAT, 0xDFF030
	.equ	CIAB_PRA, 0xBFD000
	.equ	CIAB_DDRA, 0xBFD200
	.text
start:	move.b	#0xC0,CIAB_DDRA		| DTR and RTS are outputs
	move.w	#0x141,SERDAT
	move.w	#0x142,SERDAT
	move.b	#0x0C,CIAB_PRA		| DTR active
	move.w	#0x143,SERDAT
fin:	move.w	SERDATR,d1
	btst	#12,d1
	beq.s	fin
	move.b	#0x8C,CIAB_PRA		| DTR inactive
	move.w	#0x144,SERDAT
	stop	#0x2700
