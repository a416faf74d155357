| fixture: ROM
| RESET instructions in a loop: each one resets the chipset and starts a new frame, so no
| frame ever reaches its end.
	.text
	.long	0x00080000
	.long	reset_entry
reset_entry:
1:	reset
	bra.s	1b
