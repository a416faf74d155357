| fixture: CPU 68020
| The 68020-only forms of line 0 and line 4: CMP2/CHK2, CAS/CAS2, MOVES, the 64-bit
| MULL/DIVL forms, MOVEC, RTE of the frame formats (and the format error),
| CALLM/RTM/BKPT, and MOVE to/from CCR with (An)+ and -(An).
| Results go to RESULTS + offset (see tests/misc_test.cpp); D7 counts the sections
| that ran to their end.
	.include "hw.i"
	.equ	VEC_ZERODIV, 0x14
	.equ	VEC_FORMAT, 0x38
	.equ	R, RESULTS
	.text
start:
	lea	0x7000,sp
	moveq	#0,d7
	move.l	#chk_handler,VEC_CHK
	move.l	#illegal_handler,VEC_ILLEGAL
	move.l	#zerodiv_handler,VEC_ZERODIV
	move.l	#format_handler,VEC_FORMAT

| ---- CMP2: condition codes into R+0.. (one word each) ----
	lea	bounds_b,a0
	move.l	#0xFFFFFF15,d1
	cmp2.b	(a0),d1			| low byte $15 within $10..$20: Z=0 C=0
	move.w	ccr,R+0
	move.l	#0x115,a1
	cmp2.b	(a0),a1			| the whole An: $115 above $20: C=1
	move.w	ccr,R+2
	lea	bounds_w,a0
	move.w	#0xFF80,d1
	cmp2.w	(a0),d1			| signed: -128 within -256..16
	move.w	ccr,R+4
	move.w	#0x0010,d1
	cmp2.w	(a0),d1			| equal to the upper bound: Z=1 C=0
	move.w	ccr,R+6
	addq.l	#1,d7

| ---- CHK2 out of bounds, plain and indexed: frames at R+0x10 and R+0x20 ----
	lea	bounds_l,a0
	moveq	#9,d0
	lea	R+0x10,a4
chk2_plain:
	chk2.l	(a0),d0
after_chk2_plain:
	moveq	#0,d3
	lea	R+0x20,a4
chk2_indexed:
	chk2.l	(0,a0,d3.w),d0
after_chk2_indexed:
	moveq	#3,d0
	chk2.l	(a0),d0			| within: no exception
	addq.l	#1,d7

| ---- CAS and CAS2 ----
	lea	R+0x40,a0
	move.l	#100,(a0)
	moveq	#100,d1
	move.l	#200,d2
	cas.l	d1,d2,(a0)		| equal: 200 stored
	moveq	#5,d3
	cas.l	d3,d2,(a0)		| differs: D3 = 200
	move.l	d3,R+0x44
	move.b	#0x7F,R+0x48
	move.l	#0x12345600,d4
	cas.b	d4,d2,R+0x48		| differs: low byte of D4 loaded
	move.l	d4,R+0x4C
	lea	R+0x50,a1
	lea	R+0x54,a2
	move.l	#1,(a1)
	move.l	#2,(a2)
	moveq	#1,d5
	moveq	#2,d6
	move.l	#0x11,d0
	move.l	#0x22,d1
	cas2.l	d5:d6,d0:d1,(a1):(a2)	| both equal: $11 and $22 stored
	move.w	ccr,R+0x58
	moveq	#7,d5
	cas2.l	d5:d6,d0:d1,(a1):(a2)	| first differs: D5 = $11, D6 = $22
	move.l	d5,R+0x5C
	move.l	d6,R+0x60
	addq.l	#1,d7

| ---- MOVES ----
	lea	R+0x70,a0
	move.l	#0x8001CAFE,d0
	moves.l	d0,(a0)
	moves.w	(a0),a2			| $8001 sign-extended
	move.l	a2,R+0x74
	lea	R+0x70,a3
	moves.l	(a3)+,a3		| the load comes after the increment
	move.l	a3,R+0x78
	addq.l	#1,d7

| ---- MULL and DIVL ----
	move.l	#0x12345678,d0
	mulu.l	#0x9ABCDEF0,d1:d0
	move.l	d1,R+0x80
	move.l	d0,R+0x84
	moveq	#-1,d2
	muls.l	#1,d3:d2
	move.l	d3,R+0x88
	move.l	d2,R+0x8C
	move.l	#0x10000,d4
	mulu.l	#0x10000,d4		| 32-bit form overflows: V=1, D4 = 0
	move.w	ccr,R+0x90
	move.l	d4,R+0x92
	move.l	#0x80000000,d1
	moveq	#0,d0
	divu.l	#0xC0000000,d1:d0	| 64-bit dividend
	move.l	d0,R+0x98
	move.l	d1,R+0x9C
	moveq	#-7,d0
	divsl.l	#2,d1:d0		| 32-bit dividend, remainder in D1
	move.l	d0,R+0xA0
	move.l	d1,R+0xA4
	move.l	#0x80000000,d1
	moveq	#0,d0
	divs.l	#-1,d1:d0		| 0x8000000000000000 / -1 overflows
	move.w	ccr,R+0xA8
	move.l	d1,R+0xAA
	moveq	#0,d5
	lea	R+0xB0,a4
divl_insn:
	divu.l	d5,d0			| by zero: exception 5
after_divl:
	addq.l	#1,d7

| ---- MOVEC ----
	movec	vbr,d0
	move.l	d0,R+0xC0
	move.l	#0x12345679,d0
	movec	d0,cacr
	movec	cacr,d1			| bits 1-0 kept
	move.l	d1,R+0xC4
	moveq	#0,d0
	movec	d0,cacr
	lea	R+0xD0,a4
	move.l	#after_bad_movec,resume
bad_movec:
	.word	0x4E7A,0x0005		| MOVEC with an unknown control register
after_bad_movec:
	addq.l	#1,d7

| ---- CALLM, RTM, BKPT: illegal path with the PC 2 past the word ----
	lea	R+0xE0,a4
	move.l	#after_callm,resume
callm_insn:
	callm	#0,(a0)
after_callm:
	lea	R+0xE8,a4
	move.l	#after_rtm,resume
rtm_insn:
	rtm	d0
after_rtm:
	lea	R+0xF0,a4
	move.l	#after_bkpt,resume
bkpt_insn:
	bkpt	#3
after_bkpt:
	addq.l	#1,d7

| ---- RTE of formats 0, 2, 9, 0xA, 0xB: expected and actual stack pointer at R+0x100.. ----
	lea	R+0x100,a4
	move.w	#0x0000,d2
	bsr	rte_plain
	move.w	#0x2008,d2
	bsr	rte_plain
	move.w	#0x9000,d2
	bsr	rte_plain
	move.w	#0xA000,d2
	bsr	rte_plain
	move.w	#0xB000,d2
	bsr	rte_plain
	addq.l	#1,d7

| ---- Throwaway frame on the interrupt stack selecting the master stack ----
	lea	0x6000,a0		| master stack: a format-0 frame back to after_throwaway
	move.w	#0x0000,-(a0)
	move.l	#after_throwaway,-(a0)
	move.w	#0x2700,-(a0)
	movec	a0,msp
	move.l	sp,R+0x160		| the interrupt stack before
	move.w	#0x1000,-(sp)		| throwaway: format 1, SR with M set
	move.l	#0,-(sp)
	move.w	#0x3700,-(sp)
	rte
after_throwaway:
	move.l	sp,R+0x164		| the interrupt stack as before the frame
	movec	msp,d0
	move.l	d0,R+0x168		| the master stack after its frame was popped
	addq.l	#1,d7

| ---- Format error: an RTE of format 3 ----
	lea	R+0x130,a4
	move.l	sp,a6
	move.w	#0x3000,-(sp)
	move.l	#0,-(sp)
	move.w	#0x2700,-(sp)
rte_bad:
	rte
after_format:
	move.l	a6,sp
	addq.l	#1,d7

| ---- MOVE to/from CCR step by a word ----
	lea	R+0x140,a0
	move.w	#0x001F,(a0)
	move.w	(a0)+,ccr
	move.l	a0,R+0x144
	move.w	#0,ccr
	move.w	#0x0011,ccr		| X and C
	move.w	ccr,-(a0)
	move.l	a0,R+0x148
	addq.l	#1,d7

	stop	#0x2700

| RTE of the format in D2 from a frame built here; the return lands on rte_back,
| which records the stack pointer (it must be the one before the frame).
rte_plain:
	move.l	sp,a6
	moveq	#21,d3			| 22 words of zero below: room for format 0xB
fill:	clr.l	-(sp)
	dbra	d3,fill
	move.w	d2,-(sp)
	move.l	#rte_back,-(sp)
	move.w	#0x2700,-(sp)
	move.w	d2,d4
	lsr.w	#8,d4
	lsr.w	#4,d4
	lea	frame_extra,a5
	move.w	(a5,d4.w*2),d4		| extra bytes of the format
	lea	8(sp,d4.w),a5		| where the stack must end
	move.l	a5,(a4)+
	rte
rte_back:
	move.l	sp,(a4)+
	move.l	a6,sp
	rts

chk_handler:				| copies the 12-byte format-2 frame
	move.w	(sp),(a4)
	move.l	2(sp),2(a4)
	move.w	6(sp),6(a4)
	move.l	8(sp),8(a4)
	rte				| back to the stacked PC

zerodiv_handler:
	move.w	(sp),(a4)
	move.l	2(sp),2(a4)
	move.w	6(sp),6(a4)
	move.l	8(sp),8(a4)
	rte

illegal_handler:			| stacked PC and format word, then on at resume
	move.l	2(sp),(a4)
	move.w	6(sp),4(a4)
	move.l	resume,2(sp)
	rte

format_handler:				| stack pointer, stacked PC, format word
	move.l	sp,(a4)
	move.l	2(sp),4(a4)
	move.w	6(sp),8(a4)
	move.l	#after_format,2(sp)
	rte

	.even
resume:	.long	0
bounds_b:
	.byte	0x10,0x20
bounds_w:
	.word	0xFF00,0x0010
	.even
bounds_l:
	.long	-5,5
frame_extra:				| bytes beyond the 8 of SR, PC and format word
	.word	0,0,4,0,0,0,0,0,50,12,24,84,0,0,0,0
