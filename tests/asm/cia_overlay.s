| fixture: ROM
| Swaps chip RAM and the ROM at address 0 with CIA-A's OVL bit and leaves what address 0
| held in D0 (reset), D1 (OVL clear, after a write), D2 (OVL set), D3 (OVL clear again),
| and the low bits of CIA-A's port A in D4.
	.include "hw.i"
	.text
	.long	0x00080000		| initial supervisor stack pointer
	.long	reset_entry		| initial program counter
reset_entry:
	move.l	(0).w,d0
	move.b	#3,CIAA_DDRA		| OVL and LED bits are outputs
	move.b	#2,CIAA_PRA		| OVL = 0: chip RAM at address 0
	move.l	#0x12345678,(0).w
	move.l	(0).w,d1
	move.b	#3,CIAA_PRA		| OVL = 1: the ROM again
	move.l	#0xDEADBEEF,(0).w	| lands in the ROM: ignored
	move.l	(0).w,d2
	move.b	#2,CIAA_PRA
	move.l	(0).w,d3
	moveq	#0,d4
	move.b	CIAA_PRA,d4
	andi.b	#3,d4
	stop	#0x2700
