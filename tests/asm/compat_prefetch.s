| Writes into the instruction stream just ahead of the compatible 68000. Each case
| changes the next instruction's words; the registers show which words it ran with:
| the opcode word comes from memory, the first extension word from the prefetch,
| which MOVE and MOVEM refill before they write and MOVEP after it.
	.text
start:
	lea	0x7000,sp
	moveq	#0,d1
	moveq	#0,d3
	moveq	#0,d4
	moveq	#0,d5
	moveq	#0,d6
	moveq	#0,d7
| MOVE.W into the next instruction's extension word: it runs with the old one.
	lea	1f+2,a0
	move.w	#0x2222,d0
	move.w	d0,(a0)
1:	move.w	#0x1111,d1
| MOVE.W into the next opcode word: MOVE.W #,D3 becomes MOVE.W #,D4, with the old
| immediate.
	lea	2f,a0
	move.w	#0x383C,d0
	move.w	d0,(a0)
2:	move.w	#0x3333,d3
| MOVEP.L over the next instruction: its bytes are in the prefetch (D5 = $5511).
	lea	3f,a0
	move.l	#0x3A554E4E,d0
	movep.l	d0,0(a0)
3:	move.w	#0x0011,d5
	nop
	nop
| MOVEM.L over the next instruction: MOVE.W #,D6 becomes MOVE.W #,D7, which takes the
| old immediate from the prefetch.
	lea	4f,a0
	move.l	#0x3E3C0099,d0
	move.l	#0x4E714E71,a1
	movem.l	d0/a1,(a0)
4:	move.w	#0x0011,d6
	nop
	nop
	move.w	1b+2,d2			| the word the first case wrote
	stop	#0x2700
