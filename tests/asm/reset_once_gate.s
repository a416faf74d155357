| fixture: ROM
| The ROM of reset_requests.i: one reset after more than five frames, asked for through
| call 3 of the host-service gate.
	.equ	RESETS, 1
	.equ	LOOPS, 50000
	.macro	request_reset
	pea	3.w			| host-service call 3: reset
	jsr	0x00F0FF60
	.endm
	.include "reset_requests.i"
