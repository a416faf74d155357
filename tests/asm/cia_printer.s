| fixture: ROM
| Prints through CIA-A's port B: a job of 100 bytes (0x20 to 0x83) ended by 0x04, then
| the start of a second job "tail" that only the close-down ends, then stops.
	.include "hw.i"
	.text
	.long	0x00080000		| initial supervisor stack pointer
	.long	reset_entry		| initial program counter
reset_entry:
	move.b	#3,CIAA_DDRA
	move.b	#2,CIAA_PRA		| OVL = 0
	move.b	#0xFF,CIAA_DDRB		| port B drives the printer's data lines
	moveq	#0x20,d0
	moveq	#99,d1
job:	move.b	d0,CIAA_PRB
	addq.b	#1,d0
	dbra	d1,job
	move.b	#4,CIAA_PRB		| end of the job
	lea	tail(pc),a0
	moveq	#3,d1
second:	move.b	(a0)+,CIAA_PRB
	dbra	d1,second
	stop	#0x2700
tail:	.ascii	"tail"
