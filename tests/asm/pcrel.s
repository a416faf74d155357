| PC-relative operands: the base of (d16,PC) and (d8,PC,Xn) is the address of the
| extension word, also when the operand is the source of a MOVE with a destination
| extension of its own, and for JSR/JMP targets.
	.include "hw.i"
	.text
start:
	lea	0x7000,sp
	moveq	#4,d1
	lea	(here,pc),a0			| a0 = here
here:	move.w	(words,pc),d0			| 0x1111
	move.l	(words,pc,d1.w),d2		| words+4: 0x55556666
	move.w	(words+2,pc),RESULTS		| source extension before the destination's
	move.l	(words,pc,d1.w),RESULTS+4	| the same with an index
	jsr	(sub,pc)
back:	jmp	(0,pc,d1.w)			| extension word + 4: table
	moveq	#99,d3				| skipped
table:	lea	(.,pc),a2			| a2 = table
	stop	#0x2700
sub:	move.l	(sp),a1				| a1 = back
	rts

words:	.word	0x1111,0x2222,0x5555,0x6666
