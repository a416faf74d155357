| Address errors of the compatible 68000's branches: DBcc, Bcc and BSR with odd
| displacements and the forms with displacement byte $FF. Each case stores the
| address of its instruction at (A5)+; the address-error handler then stores the
| vector number (word), the 14 bytes of the frame, D0 and the stack pointer the frame
| was built at, and resumes at A4 with the stack at A6. 28 bytes a case from RESULTS.
	.equ	RESULTS, 0x8000
	.equ	VEC_ADDRESS, 0x0C
	.text
start:
	lea	0x7000,sp
	move.l	sp,a6
	lea	RESULTS,a5
	move.l	#address_error,VEC_ADDRESS
| DBF D0 with the displacement $11 and D0 = 3: D0 counts down to 2 first.
	lea	9f,a4
	move.l	#8f,(a5)+
	moveq	#3,d0
8:	.word	0x51C8, 0x0011		| dbf d0,*+2+$11
9:
| DBEQ with Z = 1 falls through, odd displacement and all; then a DBRA with D0 = 0
| falls through with D0 = $FFFF; BRA.S with displacement 5 then faults.
	lea	9f,a4
	move.l	#8f,(a5)+
	moveq	#0,d0
	.word	0x57C8, 0x0011		| dbeq d0,*+2+$11
	.word	0x51C8, 0x0011		| dbra d0,*+2+$11
8:	.word	0x6005			| bra.s *+7
9:
| BEQ.W with Z = 1 and the displacement $FFF1.
	lea	9f,a4
	move.l	#8f,(a5)+
	moveq	#0,d0
8:	.word	0x6700, 0xFFF1		| beq.w *+2-$F
9:
| BNE with displacement byte $FF and Z = 1 falls through to the MOVE.W, which takes
| its immediate from the refilled prefetch; BRA with byte $FF then always faults.
	lea	9f,a4
	move.l	#8f,(a5)+
	moveq	#0,d0
	.word	0x66FF			| bne.s *+1
	move.w	#0x1234,d0
8:	.word	0x60FF			| bra.s *+1
9:
| BSR.W with an odd displacement: nothing is pushed.
	lea	9f,a4
	move.l	#8f,(a5)+
	moveq	#0,d0
8:	.word	0x6100, 0x0101		| bsr.w *+2+$101
9:
| BSR.S with an odd displacement.
	lea	9f,a4
	move.l	#8f,(a5)+
8:	.word	0x61F1			| bsr.s *+2-$F
9:
| BSR with displacement byte $FF and the odd long $101.
	lea	9f,a4
	move.l	#8f,(a5)+
8:	.word	0x61FF, 0x0000, 0x0101	| bsr.l *+2+$101
9:
	stop	#0x2700

address_error:
	move.w	#3,(a5)+
	lea	(sp),a0
	moveq	#13,d1
1:	move.b	(a0)+,(a5)+
	dbra	d1,1b
	move.l	d0,(a5)+
	move.l	sp,(a5)+
	move.l	a6,sp
	jmp	(a4)
