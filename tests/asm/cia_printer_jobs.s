| fixture: ROM
| One-byte print jobs through CIA-A's port B: job n is the byte n (its low eight bits)
| and the end byte 0x04. The test sets the parameters in chip RAM at PARAMS: the jobs of
| a burst (long), the bursts (long) and a flag (long): when it is not zero, each burst
| waits for the next vertical blank first. The jobs written so far are counted at
| PARAMS+12. Then the program stops.
	.include "hw.i"
	.equ	PARAMS, RESULTS
	.text
	.long	0x00080000		| initial supervisor stack pointer
	.long	reset_entry		| initial program counter
reset_entry:
	move.b	#3,CIAA_DDRA
	move.b	#2,CIAA_PRA		| OVL = 0: the parameters in chip RAM appear
	move.b	#0xFF,CIAA_DDRB		| port B drives the printer's data lines
	lea	PARAMS,a0
	move.l	(a0),d2			| jobs a burst
	move.l	4(a0),d3		| bursts
	moveq	#0,d0			| the next job's number
	bra.s	next_burst
burst:	tst.l	8(a0)
	beq.s	jobs
	move.w	#INTF_VERTB,INTREQ
vblank:	move.w	INTREQR,d4
	and.w	#INTF_VERTB,d4
	beq.s	vblank
jobs:	move.l	d2,d1
	bra.s	next_job
job:	move.b	d0,CIAA_PRB
	move.b	#4,CIAA_PRB		| end of the job
	addq.l	#1,d0
	move.l	d0,12(a0)
next_job:
	subq.l	#1,d1
	bpl.s	job
next_burst:
	subq.l	#1,d3
	bpl.s	burst
	stop	#0x2700
