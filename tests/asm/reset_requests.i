| The body of the reset-request ROMs. Each boot asks for a reset with the including
| file's request_reset macro (a jump into unmapped memory, or call 3 of the host-service
| gate) after 2 * LOOPS counted instructions, RESETS times (counted in chip RAM, which
| keeps its contents over resets), and then waits in STOP for ever. The reset takes effect
| at the end of the frame; the CPU waits for it in STOP. A jump into unmapped memory goes
| on at the ROM's reset code, which tells that from a real reset by the stack pointer (a
| reset loads it from the ROM, the boot moves it before the request).
|
| Instructions (each STOP counts once, its wait not at all):
|   a request through a jump: 10 + 2 * LOOPS up to the JMP, then CMPA, BNE and STOP,
|     13 + 2 * LOOPS in all;
|   through the gate: 9 + 2 * LOOPS, then PEA, JSR, the gate's trap and RTS, and STOP,
|     14 + 2 * LOOPS in all;
|   the boot after the last request: 6 + 1 + 2 * 100 + 1 = 208.
	.include "hw.i"
	.equ	COUNT, 0x100
	.equ	STACK, 0x00080000
	.text
	.long	STACK			| initial supervisor stack pointer
	.long	reset_entry		| initial program counter
reset_entry:
	cmpa.l	#STACK,sp
	bne.s	wait_reset		| the continuation of a jump into unmapped memory
	move.b	#3,CIAA_DDRA		| OVL and LED bits are outputs
	move.b	#2,CIAA_PRA		| OVL = 0: chip RAM at address 0
	cmp.l	#RESETS,COUNT
	bhs.s	settled
	addq.l	#1,COUNT
	move.w	#LOOPS-1,d1
1:	addq.l	#1,d0
	dbra	d1,1b
	subq.l	#4,sp
	request_reset
wait_reset:
	stop	#0x2700
	bra.s	wait_reset
settled:
	move.w	#99,d1
2:	addq.l	#1,d0
	dbra	d1,2b
3:	stop	#0x2700
	bra.s	3b
