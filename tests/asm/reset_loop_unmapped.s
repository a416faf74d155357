| fixture: ROM
| The ROM of reset_requests.i: a reset at the end of every frame, asked for through
| a jump into unmapped memory.
	.equ	RESETS, 0x7FFFFFFF
	.equ	LOOPS, 1000
	.macro	request_reset
	jmp	0x00400000		| unmapped with 2 MB of chip RAM
	.endm
	.include "reset_requests.i"
