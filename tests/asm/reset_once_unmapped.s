| fixture: ROM
| The ROM of reset_requests.i: one reset after more than five frames, asked for through
| a jump into unmapped memory.
	.equ	RESETS, 1
	.equ	LOOPS, 50000
	.macro	request_reset
	jmp	0x00400000		| unmapped with 2 MB of chip RAM
	.endm
	.include "reset_requests.i"
