| Exception frames of TRAP #5, CHK and TRAPV, copied to RESULTS (16 bytes each, from
| the stack pointer the handler sees); the stack pointers the handlers saw are in
| D3, D4 and D5. The same code runs on every CPU level.
	.include "hw.i"
	.text
start:
	lea	0x7000,sp
	move.l	sp,a6
	move.l	#trap_handler,VEC_TRAP0+5*4
	move.l	#chk_handler,VEC_CHK
	move.l	#trapv_handler,VEC_TRAPV
	moveq	#0,d0				| Z: SR $2704 at the TRAP
trap_insn:
	trap	#5
after_trap:
	moveq	#99,d6				| not reached

next_chk:
	moveq	#5,d0
	moveq	#3,d1
chk_insn:
	chk.w	d1,d0				| 5 > 3: exception 6
after_chk:
	moveq	#98,d6				| not reached

next_trapv:
	move.l	#0x7FFFFFFF,d2
	addq.l	#1,d2				| N and V: SR $270a at the TRAPV
trapv_insn:
	trapv
after_trapv:
	stop	#0x2700

trap_handler:
	move.l	sp,d3
	lea	RESULTS,a0
	bsr.s	copy_frame
	move.l	a6,sp
	jmp	next_chk
chk_handler:
	move.l	sp,d4
	lea	RESULTS+16,a0
	bsr.s	copy_frame
	move.l	a6,sp
	jmp	next_trapv
trapv_handler:
	move.l	sp,d5
	lea	RESULTS+32,a0
	bsr.s	copy_frame
	move.l	a6,sp
	jmp	after_trapv

| Copies 16 bytes from the frame (4 bytes above the return address of this call).
copy_frame:
	lea	4(sp),a1
	move.l	(a1)+,(a0)+
	move.l	(a1)+,(a0)+
	move.l	(a1)+,(a0)+
	move.l	(a1)+,(a0)+
	rts
