| fixture: CPU 68020
| FSAVE and FRESTORE (frames, steps, the privilege violation in user mode), the
| control-register moves and FMOVEM with static and dynamic lists. Longs from RESULTS
| in the order of tests/fpu_state_test.cpp; FMOVEM images from RESULTS + 0x200; the
| special values restored by FMOVEM stay in FP3-FP7 for the register dump.
	.include "hw.i"
	.equ	R, RESULTS
	.equ	IMAGES, RESULTS + 0x200
	.equ	BUF, RESULTS + 0x400
	.equ	USTACK, 0x6000

	.text
start:
	lea	0x7000,sp
	move.l	#priv_handler,VEC_PRIV
	move.l	#back_to_supervisor,VEC_TRAP0
	lea	R,a2
	fmove.d	#0r1.5,fp0
	fmove.l	#0x10,fpcr
	fmove.l	#0x08000000,fpsr

| ---- FSAVE and FRESTORE ----
	fsave	-(sp)
	move.l	sp,(a2)+		| A7 - 28
	move.l	sp,a0
	moveq	#6,d0
1:	move.l	(a0)+,(a2)+		| the idle frame
	dbra	d0,1b
	frestore	(sp)+
	move.l	sp,(a2)+
	lea	BUF,a0
	fsave	(a0)
	moveq	#6,d0
	move.l	a0,a1
1:	move.l	(a1)+,(a2)+
	dbra	d0,1b
	move.l	a0,(a2)+		| unchanged
	lea	headers,a3		| FRESTORE (A0)+ over each header: the bytes passed
	moveq	#4,d1
2:	move.l	(a3)+,(a0)
	move.l	a0,d2
	frestore	(a0)+
	sub.l	d2,a0
	move.l	a0,(a2)+
	move.l	d2,a0
	dbra	d1,2b
	fmove.d	fp0,(a2)		| FRESTORE restored nothing
	addq.l	#4,a2
	fmove.l	fpcr,(a2)+
	fmove.l	fpsr,(a2)+

| ---- FSAVE and FRESTORE in user mode: vector 8, nothing written ----
	lea	USTACK,a0
	move.l	a0,usp
	move.l	#0xaaaaaaaa,-4(a0)
	move.w	#0x0700,sr
user_fsave:
	fsave	-(sp)
	lea	BUF,a0
user_frestore:
	frestore	(a0)+
	trap	#0
	move.l	#user_fsave,(a2)+
	move.l	priv_pcs,(a2)+
	move.l	#user_frestore,(a2)+
	move.l	priv_pcs+4,(a2)+
	move.l	usp,a0
	move.l	a0,(a2)+		| the user stack pointer unchanged
	move.l	USTACK-4,(a2)+		| and nothing written below it

| ---- control registers ----
	fmove.l	#0x0000a5a0,fpcr
	fmove.l	#0x0c000000,fpsr
	fmove.l	#0x12345678,fpiar
	lea	BUF+0x40,a0
	move.l	a0,(a2)+
	fmovem.l	fpcr/fpsr/fpiar,-(a0)
	move.l	a0,(a2)+		| A0 - 12
	move.l	(a0),(a2)+		| FPCR, FPSR, FPIAR at ascending addresses
	move.l	4(a0),(a2)+
	move.l	8(a0),(a2)+
	move.l	#fpsr_in,(a2)+
	lea	fpsr_in+4,a0
	fmove.l	-(a0),fpsr		| one register in from -(A0): the long below
	move.l	a0,(a2)+
	fmove.l	fpsr,(a2)+
	.word	0xf23c, 0x9400		| FMOVEM.L #1,#2,FPCR/FPIAR
	.long	1, 2
	fmove.l	fpcr,(a2)+
	fmove.l	fpiar,(a2)+
	fmove.l	#0x0c000000,fpsr
	.word	0xf20b, 0xa800		| FMOVE.L FPSR,A3
	move.l	a3,(a2)+
	move.l	#0x08000000,a3
	.word	0xf20b, 0x8800		| FMOVE.L A3,FPSR
	fmove.l	fpsr,(a2)+
	fmove.l	#0xffffffff,fpsr	| every bit kept
	fmove.l	fpsr,(a2)+
	fmove.l	#0,fpsr
	fmove.l	#0,fpcr

| ---- FMOVEM ----
	moveq	#7,d0			| FPn = n + 1
	fmove.l	#1,fp0
	fmove.l	#2,fp1
	fmove.l	#3,fp2
	fmove.l	#4,fp3
	fmove.l	#5,fp4
	fmove.l	#6,fp5
	fmove.l	#7,fp6
	fmove.l	#8,fp7
	lea	IMAGES,a0
	fmovem.x	fp0-fp7,(a0)		| postincrement list, control mode: A0 stays
	move.l	a0,(a2)+
	lea	IMAGES+0xc0,a0
	fmovem.x	fp0-fp7,-(a0)		| predecrement list
	move.l	a0,(a2)+		| IMAGES + 0x60
	lea	IMAGES+0xd8,a0
	move.l	#0x12345681,d5		| dynamic: the low byte, FP7 and FP0
	fmovem.x	d5,-(a0)
	move.l	a0,(a2)+		| IMAGES + 0xc0
	fmovem.x	fp0,-(sp)		| one register through the stack
	move.l	sp,(a2)+		| A7 - 12
	fmove.l	#0,fp0
	fmovem.x	(sp)+,fp0
	move.l	sp,(a2)+
	fmove.d	fp0,(a2)
	addq.l	#8,a2
	lea	IMAGES+0x60+72,a0	| the images of 7 and 8
	move.l	#0xffffffc0,d4		| dynamic, postincrement: FP0 and FP1
	fmovem.x	(a0)+,d4
	move.l	a0,(a2)+
	fmove.d	fp0,(a2)
	addq.l	#8,a2
	fmove.d	fp1,(a2)
	addq.l	#8,a2
	move.l	a2,(a2)+		| the end of the longs

| ---- special values through FMOVEM: left in FP3-FP7 ----
	fmove.d	#0r0,fp3
	fdiv.x	fp3,fp3			| NaN
	fmove.d	#0r1e300,fp4
	fmul.x	fp4,fp4
	fneg.x	fp4			| -infinity
	lea	d_denorm,a0
	fmove.d	(a0),fp5		| 2^-1074
	fmove.d	#0r0,fp6
	fneg.x	fp6			| -0
	fmove.d	#0r-1e-310,fp7		| a negative double denormal
	fmovem.x	fp3-fp7,-(sp)
	fmove.l	#0,fp3
	fmove.l	#0,fp4
	fmove.l	#0,fp5
	fmove.l	#0,fp6
	fmove.l	#0,fp7
	fmovem.x	(sp)+,fp3-fp7
	stop	#0x2700

| Vector 8: records the stacked PC and goes on after the 2-byte instruction.
priv_handler:
	move.l	2(sp),d0
	move.l	priv_count,d1
	lea	priv_pcs,a4
	move.l	d0,(a4,d1.l*4)
	addq.l	#1,priv_count
	addq.l	#2,2(sp)
	rte
| TRAP #0 from user mode: back in supervisor mode after it.
back_to_supervisor:
	or.w	#0x2000,(sp)
	rte

	.even
headers:	.long	0x00000000, 0x1fb40000, 0x1f200000, 0x1f380000, 0x1f180000
fpsr_in:	.long	0x01000000
d_denorm:	.long	0x00000000, 0x00000001
priv_count:	.long	0
priv_pcs:	.long	0, 0
