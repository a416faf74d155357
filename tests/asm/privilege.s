| Privilege violations in user mode: MOVE from SR (privileged from the 68010 on) and
| STOP. The handler records SR, PC and the format word of each frame and the USP at
| RESULTS (12 bytes each, counted in D7), then resumes in user mode at the STOP once
| more, and ends after two violations.
	.include "hw.i"
	.text
start:
	lea	0x7000,sp
	move.l	sp,a6
	lea	RESULTS,a5
	move.l	#handler,VEC_PRIV
	lea	0x6000,a0
	move.l	a0,usp
	lea	resume,a4
	moveq	#0,d7
	moveq	#-1,d0				| N: SR $2708
	andi.w	#0xDFFF,sr			| user mode, SR $0708
insn_a:	move.w	sr,d0
insn_b:	stop	#0x2700

resume:	lea	done,a4
	moveq	#-1,d1				| N again: the handler changed the flags
	andi.w	#0xDFFF,sr
	bra.s	insn_b

handler:
	addq.l	#1,d7
	move.w	(sp),(a5)+			| SR
	move.l	2(sp),(a5)+			| PC
	move.w	6(sp),(a5)+			| format and vector offset (levels 1-3)
	move.l	usp,a0
	move.l	a0,(a5)+
	move.l	a6,sp
	jmp	(a4)

done:	stop	#0x2700
