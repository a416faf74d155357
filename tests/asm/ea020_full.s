| fixture: CPU 68020
| The 68020 addressing modes: scaled brief indexes and the full extension format
| with base and index suppression, memory indirection before and after the index,
| outer displacements, and PC-relative bases. Results go to D0-D7, A1-A3, A5, A6 and
| the long at RESULTS.
	.include "hw.i"
	.text
start:
	lea	table,a0
	lea	ptrs,a4
	moveq	#2,d1
	move.w	#-1,d7
	move.l	(4,a0,d1.w*4),d0		| brief, scale 4: table+12
	lea	(0x12345678,a0,d1.l*8),a1	| full, long base displacement
	lea	(0x100,za0,d1.l*4),a2		| base suppressed: 0x108
	lea	(0x20,a0,zd1),a3		| index suppressed: table+0x20
	move.l	([a4],d1.l*4,4),d2		| postindexed: [ptrs] + 8 + 4
	move.l	([a4,d1.l*2]),d3		| preindexed: [ptrs + 4]
	move.l	([a4,d1.l*2],8),d4		| preindexed with outer displacement
	move.l	([ptrs,pc]),d5			| PC-relative memory indirect
	move.l	([ptrs,pc],d1.l*4),d6		| ... postindexed
	lea	(table,pc,d1.l*4),a5		| PC-relative full format: table+8
	move.l	(8,a0,d7.w*4),d7		| brief, negative word index: table+4
	lea	([0x10,a4]),a6			| [ptrs+0x10] = RESULTS
	move.l	#0xCAFEF00D,([0x10,a4],4)	| write through memory indirection
	stop	#0x2700

	.org	0x200			| table at 0x1200
table:	.long	0x10000001,0x10000002,0x10000003,0x10000004
	.long	0x10000005,0x10000006,0x10000007,0x10000008
ptrs:	.long	table,table+16,0,0,RESULTS	| at 0x1220
