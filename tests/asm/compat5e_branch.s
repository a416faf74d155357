| Relative branches of the compatible 68000 that leave the host block they start in,
| with 512 KB of chip RAM (m68k-run -c 1), mirrored from $80000 on, and branches
| that run with the words of their prefetch. Each stub below is written into memory
| by the program, at a fixed address, and records with LEA (PC) where it ran; its
| results go to RESULTS on, a long each:
|   BRA.S from $7FFFC past the end of chip RAM to $80010: the stub at the mirror of $10
|     stores $80012.
|   BSR.W from $7FF00 into the next bank, to $80200: $80202, and the return address
|     $7FF04 that BSR pushed.
|   DBRA at $801F0 (the mirror of $1F0), to $7FF80 before the block: $7FF82 and D0.
|   BSR with displacement byte $FF at $7FE00 and the long $80: the stub at $7FE82
|     stores $7FE84 and the return address $7FE06.
|   BNE.W whose displacement word the MOVE.W before it overwrote: it branches with the
|     old displacement, and the new one is in memory.
	.equ	RESULTS, 0x8000
	.equ	LEA_PC_A0, 0x41FA0000	| lea (pc),a0
	.equ	JMP_A4, 0x4ED4		| jmp (a4)
	.text
start:
	lea	0x7000,sp
	lea	RESULTS,a5
| BRA.S past the end of chip RAM.
	move.l	#LEA_PC_A0,0x10
	move.w	#JMP_A4,0x14
	move.w	#0x6012,0x7FFFC		| bra.s *+$14
	lea	1f,a4
	jmp	0x7FFFC
1:	move.l	a0,(a5)+
| BSR.W into the next bank.
	move.l	#LEA_PC_A0,0x200
	move.w	#JMP_A4,0x204
	move.l	#0x610002FE,0x7FF00	| bsr.w *+2+$2FE
	lea	1f,a4
	jmp	0x7FF00
1:	move.l	a0,(a5)+
	move.l	(sp)+,(a5)+
| DBRA from the mirror to before the block.
	move.l	#LEA_PC_A0,0x7FF80
	move.w	#JMP_A4,0x7FF84
	move.l	#0x51C8FD8E,0x1F0	| dbra d0,*+2-$272
	moveq	#5,d0
	lea	1f,a4
	jmp	0x801F0
1:	move.l	a0,(a5)+
	move.l	d0,(a5)+
| BSR with displacement byte $FF: a 32-bit displacement.
	move.l	#LEA_PC_A0,0x7FE82
	move.w	#JMP_A4,0x7FE86
	move.l	#0x61FF0000,0x7FE00	| bsr.l *+2+$80
	move.w	#0x0080,0x7FE04
	lea	1f,a4
	jmp	0x7FE00
1:	move.l	a0,(a5)+
	move.l	(sp)+,(a5)+
| BNE.W with a displacement word overwritten just before it runs.
	moveq	#0,d1
	lea	2f+2,a0
	move.w	#4f-2f-2,d0		| to the second target
	move.w	d0,(a0)			| Z = 0: BNE is taken
2:	bne.w	3f
	moveq	#9,d1			| not reached
3:	moveq	#1,d1			| the old displacement's target
	bra.s	5f
4:	moveq	#2,d1			| the new one's
5:	move.l	d1,(a5)+
	move.w	2b+2,d1
	move.l	d1,(a5)+
	stop	#0x2700
