| fixture: ROM
| DTR switched on and off again TOGGLES times, as fast as the CPU writes CIA-B port A
| bit 7; each change is a line on stdout. Then the program waits in STOP.
	.include "hw.i"
	.equ	TOGGLES, 100000
	.equ	CIAB_PRA, 0xBFD000
	.equ	CIAB_DDRA, 0xBFD200
	.text
	.long	0x00080000		| initial supervisor stack pointer
	.long	reset_entry		| initial program counter
reset_entry:
	move.b	#3,CIAA_DDRA		| OVL and LED bits are outputs
	move.b	#2,CIAA_PRA		| OVL = 0: chip RAM at address 0
	move.b	#0xC0,CIAB_DDRA		| DTR and RTS are outputs
	move.l	#TOGGLES-1,d0
again:	move.b	#0x0C,CIAB_PRA		| DTR active
	move.b	#0x8C,CIAB_PRA		| DTR inactive
	subq.l	#1,d0
	bpl.s	again
calm:	stop	#0x2700
	bra.s	calm
