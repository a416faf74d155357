| fixture: ROM
| A known number of instructions around a RESET: 2 + 2 * 30000 before it (more than a
| frame), the RESET, 1 + 2 * 100 after it, then STOP for ever (the STOP counts once, its
| wait not at all): 60205.
	.text
	.long	0x00080000
	.long	reset_entry
reset_entry:
	moveq	#0,d0
	move.w	#29999,d1
1:	addq.l	#1,d0
	dbra	d1,1b
	reset
	move.w	#99,d1
2:	addq.l	#1,d0
	dbra	d1,2b
3:	stop	#0x2700
	bra.s	3b
