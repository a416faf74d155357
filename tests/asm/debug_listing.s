| fixture: CPU 68020
| Instructions for the disassembler's listing: every operand mode, conditions, the
| 68020 full-format index and the extension words of PACK, UNPK and CALLM. Not run.
	.text
start:	nop
	beq.s	start
	bsr.w	start
	dbf	d1,start
	dbt	d1,start
	move.w	(-2,a0),d1
	move.l	(-16,a1,d2.w*4),d3
	move.l	(8,pc,a3.l),d4
	move.l	([4,a2,d3.l*2],8),d4
	tst.w	([a2],d3.l,16)
	tst.b	([0x100,za0,d1.w])
	tst.l	(0x1000,pc,d0.w*8)
	addq.l	#8,d2
	subq.w	#1,(a0)+
	moveq	#-1,d0
	move.b	#0x12,-(a7)
	move.w	#0x1234,0x2000
	move.l	#0xdeadbeef,0x12345678
	pack	-(a0),-(a1),#0x1234
	unpk	d0,d1,#0x0f0f
	callm	#5,(8,a0)
	lea	(start,pc),a3
	scs	d5
	divu.l	d1,d2:d3
	bfextu	(a0){#4:#8},d6
	illegal
	.word	0xf000
	rts
