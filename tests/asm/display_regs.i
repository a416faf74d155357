| Addresses of the display test programs, and the removal of the ROM overlay.
	.equ	PLANES, 0x10000
	.equ	COPPER, 0x30000
	.equ	DMACON, 0xDFF096
	.equ	INTENA, 0xDFF09A
	.equ	INTREQ, 0xDFF09C
	.equ	COP1LC, 0xDFF080
	.equ	COPJMP1, 0xDFF088
	.equ	BPLCON1, 0xDFF102
	.equ	COLOR00, 0xDFF180
	.equ	CIAA_PRA, 0xBFE001
	.equ	CIAA_DDRA, 0xBFE201

| The ROM overlay must be gone (remove_overlay) before the stack is used.
	.macro	remove_overlay
	move.b	#3,CIAA_DDRA
	move.b	#2,CIAA_PRA		| OVL = 0: chip RAM at address 0
	.endm

