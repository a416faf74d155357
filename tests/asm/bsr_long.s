| fixture: CPU 68020
| The 68020's 32-bit branch displacements: BSR.L backwards and forwards, BRA.L and a
| taken and a not-taken Bcc.L.
	.include "hw.i"
	.text
	bra.w	start
sub_back:
	move.l	(sp),d4				| return address: after_back
	move.l	sp,d6
	rts
start:
	lea	0x7000,sp
	bsr.l	sub_back
after_back:
	bsr.l	sub_fwd
after_fwd:
	moveq	#1,d1				| Z clear
	bra.l	skip
	moveq	#99,d1				| skipped
skip:	beq.l	wrong				| not taken
	bne.l	right				| taken
wrong:	moveq	#98,d2
right:	stop	#0x2700
sub_fwd:
	move.l	(sp),d5				| return address: after_fwd
	rts
