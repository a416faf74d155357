| fixture: CPU 68010
| What the 68010 table does differently: MOVE from CCR, the brief-only index word
| (scale bits ignored), a format-0 frame (TRAP), a format-2 frame (CHK) unwound by
| RTE, and MOVE from SR privileged in user mode. Results go to RESULTS:
|   +0  w  CCR from MOVE CCR,D1 (N set)            +2  l  A1 of LEA (5,A0,D1.W*2)
|   +6  w  CCR stored by MOVE CCR,(2,A2,D2.W*2)    +8  8 bytes: the TRAP #3 frame
|   +16 12 bytes: the CHK frame                     +28 l  SP after both RTEs
|   +32 8 bytes: the privilege-violation frame      +40 w  the word at $3106 after it
|   +48 l  after_trap   +52 l  chk_insn   +56 l  priv_insn
	.include "hw.i"
	.text
start:
	lea	0x7000,sp
	lea	RESULTS,a5
	move.l	#trap_handler,VEC_TRAP0+3*4
	move.l	#chk_handler,VEC_CHK
	move.l	#priv_handler,VEC_PRIV
	move.l	#after_trap,RESULTS+48
	move.l	#chk_insn,RESULTS+52
	move.l	#priv_insn,RESULTS+56
	lea	0x6000,a0
	move.l	a0,usp

	moveq	#-1,d0				| N: CCR $08
	move.w	ccr,d1
	move.w	d1,(a5)+

	lea	0x3000,a0
	moveq	#0x10,d1
	.word	0x43f0,0x1205			| lea (5,a0,d1.w*2),a1: $3015 here
	move.l	a1,(a5)+

	lea	0x3100,a2
	moveq	#4,d2
	ori.b	#0x1f,ccr
	.word	0x42f2,0x2202			| move.w ccr,(2,a2,d2.w*2): to $3106
	move.w	0x3106,(a5)+

	trap	#3
after_trap:
	moveq	#5,d0
	moveq	#3,d1
chk_insn:
	chk.w	d1,d0				| 5 > 3: exception 6
	move.l	sp,(a5)+

	andi.w	#0xdfff,sr			| user mode
priv_insn:
	.word	0x40f2,0x2202			| move.w sr,(2,a2,d2.w*2): privileged
	moveq	#97,d6				| not reached

trap_handler:
	move.w	(sp),(a5)+
	move.l	2(sp),(a5)+
	move.w	6(sp),(a5)+
	rte
chk_handler:
	move.w	(sp),(a5)+
	move.l	2(sp),(a5)+
	move.w	6(sp),(a5)+
	move.l	8(sp),(a5)+
	rte
priv_handler:
	move.w	(sp),(a5)+
	move.l	2(sp),(a5)+
	move.w	6(sp),(a5)+
	move.w	0x3106,(a5)+
	stop	#0x2700
