| fixture: CPU 68020
| The 32 floating-point conditions through FScc, FBcc.W, FBcc.L, FDBcc and the three
| FTRAPcc forms, on six condition states: FPSR written as 0x08000000 (N),
| 0x01000000 (NaN), 0x0C000000 (N and Z), 0 and 0x04000000 (Z), and the FPSR a NaN
| result leaves. Each condition leaves 8 bytes (tests/fpu_cond_test.cpp), 256 a state
| from RESULTS; the FTRAPcc frames and the addresses of their instructions from
| RESULTS + 0x700.
	.include "hw.i"
	.equ	R, RESULTS
	.equ	FRAMES, RESULTS + 0x700
	.equ	VEC_TRAPCC, 0x1C

| One condition: FScc; FBcc.W and FBcc.L taken (1) or not (0); the passes of an
| FDBcc loop over D0 = $12340002 and the low byte of D0 after it; FTRAPcc.W, .L and
| without operand trapped (1) or not (0).
	.macro	one cc
	fs\cc	(a1)+
	moveq	#0,d0
	fb\cc	1f
	bra.s	2f
1:	moveq	#1,d0
2:	move.b	d0,(a1)+
	moveq	#0,d0
	fb\cc\().l	3f
	bra.s	4f
3:	moveq	#1,d0
4:	move.b	d0,(a1)+
	move.l	#0x12340002,d0
	moveq	#0,d1
5:	addq.b	#1,d1
	fdb\cc	d0,5b
	move.b	d1,(a1)+
	move.b	d0,(a1)+
	clr.b	trapped
	ftrap\cc\().w	#0x1234
	move.b	trapped,(a1)+
	clr.b	trapped
	ftrap\cc\().l	#0x12345678
	move.b	trapped,(a1)+
	clr.b	trapped
	ftrap\cc
	move.b	trapped,(a1)+
	.endm

	.macro	all
	.irp	cc, f,eq,ogt,oge,olt,ole,ogl,or,un,ueq,ugt,uge,ult,ule,ne,t
	one	\cc
	.endr
	.irp	cc, sf,seq,gt,ge,lt,le,gl,gle,ngle,ngl,nle,nlt,nge,ngt,sne,st
	one	\cc
	.endr
	.endm

	.text
start:
	lea	0x7000,sp
	move.l	#trap_handler,VEC_TRAPCC
	lea	R,a1
	fmove.l	#0x08000000,fpsr
	all
	fmove.l	#0x01000000,fpsr
	all
	fmove.l	#0x0c000000,fpsr
	all
	fmove.l	#0,fpsr
	all
	fmove.l	#0x04000000,fpsr
	all
	fmove.d	#0r0,fp0		| a NaN result
	fdiv.x	fp0,fp0
	all

| ---- the frames of FTRAPcc: format word, stacked PC and instruction address ----
	lea	FRAMES,a2
	fmove.l	#0,fpsr
trap_w:	ftrapt.w	#1
	move.l	#trap_w,(a2)+
	move.l	frame_pc,(a2)+
	move.l	frame_address,(a2)+
	move.w	frame_format,(a2)+
	move.w	frame_sr,(a2)+
trap_l:	ftrapt.l	#2
	move.l	#trap_l,(a2)+
	move.l	frame_pc,(a2)+
	move.l	frame_address,(a2)+
	move.w	frame_format,(a2)+
	move.w	frame_sr,(a2)+
trap_n:	ftrapt
	move.l	#trap_n,(a2)+
	move.l	frame_pc,(a2)+
	move.l	frame_address,(a2)+
	move.w	frame_format,(a2)+
	move.w	frame_sr,(a2)+
| ---- FDBF over $12340002, FScc to -(A7) and (A1)+, FNOP ----
	move.l	#0x12340002,d0
1:	fdbf	d0,1b
	move.l	d0,(a2)+		| $1234FFFF
	move.l	sp,d6
	move.w	#0x5555,-(sp)
	move.l	sp,d5
	fmove.l	#0x04000000,fpsr
	fseq	-(sp)			| the byte at A7 - 2
	move.l	sp,(a2)+
	move.w	(sp),(a2)+		| $FF00: the byte at A7 alone
	move.w	2(sp),(a2)+
	move.l	d6,sp
	lea	4(a2),a1
	fseq	(a1)+
	move.l	a1,(a2)+		| A1 + 1, after the byte written at A1
	addq.l	#4,a2
	fnop
	move.l	a2,(a2)+
	stop	#0x2700

| Vector 7 (format 2 frame: SR, PC, format word, instruction address).
trap_handler:
	move.b	#1,trapped
	move.w	(sp),frame_sr
	move.l	2(sp),frame_pc
	move.w	6(sp),frame_format
	move.l	8(sp),frame_address
	rte

	.even
frame_pc:	.long	0
frame_address:	.long	0
frame_format:	.word	0
frame_sr:	.word	0
trapped:	.byte	0
