| fixture: CPU 68020 ORG 0x2000
| Checks the fixture step: 68020 instructions assemble, and the program is linked at
| its ORG (the absolute address of 'here' is 0x2000 + 14).
	.text
	moveq	#42,d0
	move.l	#here,d1
	bsr.l	here
here:	stop	#0x2700
