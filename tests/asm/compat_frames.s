| Exceptions of the compatible 68000 that the single-step vectors lack. Each case
| stores the address of its instruction at (A5)+; the handler of the exception then
| stores a 24-byte record: the vector number (word), the frame (the 14 bytes of an
| address-error frame, or SR and PC and 8 bytes of zeros), USP and the stack pointer
| the frame was built at. The handler resumes at A4 in supervisor mode with the stack
| at A6. The results start at RESULTS, 28 bytes a case.
	.include "hw.i"
	.equ	VEC_ADDRESS, 0x0C
	.equ	VEC_TRAP5, VEC_TRAP0 + 5 * 4
	.text
start:
	lea	0x7000,sp
	move.l	sp,a6
	lea	RESULTS,a5
	move.l	#address_error,VEC_ADDRESS
	move.l	#privilege,VEC_PRIV
	move.l	#trap5,VEC_TRAP5

| ORI to SR in user mode: privilege violation at the ORI itself.
	lea	9f,a4
	move.l	#8f,(a5)+
	andi.w	#0xDFFF,sr
8:	ori.w	#0x0700,sr
9:
| TRAP #5: the frame holds the next instruction's address.
	lea	9f,a4
	move.l	#8f,(a5)+
8:	trap	#5
9:
| PEA with an odd user stack pointer.
	lea	9f,a4
	move.l	#8f,(a5)+
	move.l	#0x6001,a0
	move.l	a0,usp
	andi.w	#0xDFFF,sr
8:	pea	(a0)
9:
| PEA (d16,An) with an odd supervisor stack pointer: the frame goes below it.
	lea	9f,a4
	move.l	#8f,(a5)+
	lea	0x6FF1,sp
8:	pea	8(a0)
9:
| LINK with an odd user stack pointer.
	lea	9f,a4
	move.l	#8f,(a5)+
	move.l	#0x6001,a0
	move.l	a0,usp
	andi.w	#0xDFFF,sr
8:	link	a1,#-8
9:
| RTE with an odd supervisor stack pointer.
	lea	9f,a4
	move.l	#8f,(a5)+
	lea	0x6FF1,sp
8:	rte
9:
| RTR with an odd user stack pointer.
	lea	9f,a4
	move.l	#8f,(a5)+
	move.l	#0x6001,a0
	move.l	a0,usp
	andi.w	#0xDFFF,sr
8:	rtr
9:
| RTD #4 with an odd user stack pointer.
	lea	9f,a4
	move.l	#8f,(a5)+
	move.l	#0x6001,a0
	move.l	a0,usp
	andi.w	#0xDFFF,sr
8:	.word	0x4E74, 4		| rtd #4
9:
| UNLK with an odd address register in user mode: USP keeps its value.
	lea	9f,a4
	move.l	#8f,(a5)+
	move.l	#0x6000,a0
	move.l	a0,usp
	move.l	#0x5001,a2
	andi.w	#0xDFFF,sr
8:	unlk	a2
9:
| UNLK with an odd address register in supervisor mode: the frame goes below the
| supervisor stack pointer, not below the odd register.
	lea	9f,a4
	move.l	#8f,(a5)+
	move.l	#0x5001,a2
8:	unlk	a2
9:
| MOVEM.L (A0) with an empty mask and A0 odd: the address is tested all the same.
	lea	9f,a4
	move.l	#8f,(a5)+
	move.l	#0x5001,a0
8:	.word	0x4CD0, 0x0000		| movem.l (a0),<none>
9:
| MOVEM.W <none>,-(A0) with A0 odd: A0 itself is the tested address.
	lea	9f,a4
	move.l	#8f,(a5)+
	move.l	#0x5001,a0
8:	.word	0x48A0, 0x0000		| movem.w <none>,-(a0)
9:
| CMPI.W #1,(d16,PC) with an odd sum: the address is the displacement word's + d16.
	lea	9f,a4
	move.l	#8f,(a5)+
8:	.word	0x0C7A, 0x0001, 0x0011	| cmpi.w #1,(*+4+$11,pc)
9:
	stop	#0x2700

address_error:
	move.w	#3,(a5)+
	moveq	#13,d0
	bra.s	record
privilege:
	move.w	#8,(a5)+
	bra.s	short_frame
trap5:
	move.w	#37,(a5)+
short_frame:
	moveq	#5,d0
| Copies D0 + 1 frame bytes (byte by byte: the stack pointer may be odd), zeros up to
| 14, then USP and the stack pointer.
record:
	lea	(sp),a0
	moveq	#13,d1
	sub.w	d0,d1
1:	move.b	(a0)+,(a5)+
	dbra	d0,1b
	bra.s	3f
2:	clr.b	(a5)+
3:	dbra	d1,2b
	move.l	usp,a0
	move.l	a0,(a5)+
	move.l	sp,(a5)+
	move.l	a6,sp
	jmp	(a4)
