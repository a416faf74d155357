| fixture: CPU 68020
| Line-F words that are not implemented FPU forms: each raises vector 11 with the PC
| on the instruction, on the 68020 with FPU as on the 68020 without one. The handler
| records the stacked PC and the frame's format word, the program then the address
| of the instruction: three longs a case from RESULTS (tests/fpu_illegal_test.cpp).
| Without an FPU the last case and the closing FPU instructions raise it too.
	.include "hw.i"
	.equ	R, RESULTS
	.equ	VEC_LINEF, 0x2C

| One case: the words of the instruction; the handler goes on at the next case.
	.macro	case words:vararg
	lea	9f,a5
8:	.word	\words
9:	move.l	#8b,(a2)+
	.endm

	.text
start:
	lea	0x7000,sp
	move.l	#linef_handler,VEC_LINEF
	lea	R,a2
	lea	R+0x400,a0
	move.l	a0,d7
	case	0xf200, 0x2000		| class 1
	case	0xf23d, 0x4000		| mode 7 register 5: no handler
	case	0xf258, 0x0020		| FScc (A0)+ with condition code $20
	case	0xf200, 0x5c3c		| FMOVECR offset $3C
	case	0xf218, 0x4005		| operation $05 after an (A0)+ source
	sub.l	d7,a0
	move.l	a0,(a2)+		| A0 moved on by 4 (with an FPU)
	case	0xf23c, 0x6000, 0, 0	| FMOVE.L FP0 to an immediate
	case	0xf200, 0x6800		| FMOVE.X FP0 to D0
	case	0xf2a0, 0x0000		| FBcc.W with condition code $20
	case	0xf27a, 0x0020, 0	| FTRAPcc.W with condition code $20
	case	0xf248, 0x0020, 0	| FDBcc with condition code $20
	case	0xf200, 0xe000		| FMOVEM to D0
	case	0xf318			| FSAVE (A0)+: no handler
	case	0xf208, 0x4000		| FMOVE.L A0 to FP0
	case	0xf200, 0x0029		| operation $29
	case	0xf23c, 0x5c00		| FMOVECR ignores the operand field: no exception
	lea	done,a5
	fmove.l	#3,fp1			| the FPU goes on working afterwards
	fadd.l	#4,fp1
	fmove.l	fp1,(a2)+
done:	stop	#0x2700

| Vector 11: the stacked PC and the format word; then the next case.
linef_handler:
	move.l	2(sp),(a2)+
	moveq	#0,d0
	move.w	6(sp),d0
	move.l	d0,(a2)+
	move.l	a5,2(sp)
	rte
