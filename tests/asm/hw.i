| Hardware addresses and register offsets used by the test programs.
	.equ	CUSTOM, 0xDFF000
	.equ	INTENAR, 0xDFF01C
	.equ	INTREQR, 0xDFF01E
	.equ	DMACON, 0xDFF096
	.equ	INTENA, 0xDFF09A
	.equ	INTREQ, 0xDFF09C
	.equ	CIAA_PRA, 0xBFE001
	.equ	CIAA_DDRA, 0xBFE201
	.equ	INTF_SETCLR, 0x8000
	.equ	INTF_INTEN, 0x4000
	.equ	INTF_VERTB, 0x0020
| Exception vectors (at VBR, which the flat programs leave at 0).
	.equ	VEC_ILLEGAL, 0x10
	.equ	VEC_CHK, 0x18
	.equ	VEC_TRAPV, 0x1C
	.equ	VEC_PRIV, 0x20
	.equ	VEC_LEVEL3, 0x6C
	.equ	VEC_TRAP0, 0x80
| The scratch area where programs leave results for the tests to dump.
	.equ	RESULTS, 0x8000
