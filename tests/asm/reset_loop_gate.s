| fixture: ROM
| The ROM of reset_requests.i: a reset at the end of every frame, asked for through
| call 3 of the host-service gate.
	.equ	RESETS, 0x7FFFFFFF
	.equ	LOOPS, 1000
	.macro	request_reset
	pea	3.w			| host-service call 3: reset
	jsr	0x00F0FF60
	.endm
	.include "reset_requests.i"
