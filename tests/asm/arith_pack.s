| PACK and UNPK, register and predecrement forms, with the byte step of A7 and a
| register named on both sides. Results (longs) from RESULTS; the bytes written by the
| memory forms lie at 0x8100-0x815F.
| fixture: CPU 68020
	.include "hw.i"
	.text
start:
	lea	RESULTS,a5
	move.l	#0x0305,d0
	move.l	#0xAABBCC00,d1
	pack	d0,d1,#0
	move.l	d1,(a5)+			| +0x00: AABBCC35
	move.l	#0xAABBCC00,d1
	pack	d0,d1,#0x0101
	move.l	d1,(a5)+			| +0x04: AABBCC46
	move.b	#0x03,0x8100
	move.b	#0x05,0x8101
	lea	0x8102,a0
	lea	0x8111,a1
	pack	-(a0),-(a1),#0			| 0x35 at 0x8110
	move.l	a0,(a5)+			| +0x08: 00008100
	move.l	a1,(a5)+			| +0x0C: 00008110
	move.l	#0x12345635,d0
	move.l	#0xAABBCCDD,d1
	unpk	d0,d1,#0x3030
	move.l	d1,(a5)+			| +0x10: AABB3335
	move.b	#0x35,0x8120
	lea	0x8121,a0
	lea	0x8132,a1
	unpk	-(a0),-(a1),#0x3030		| 0x35 at 0x8131, 0x33 at 0x8130
	move.l	a0,(a5)+			| +0x14: 00008120
	move.l	a1,(a5)+			| +0x18: 00008130
	move.b	#0x01,0x8141
	move.b	#0x02,0x8142
	lea	0x8143,a2
	pack	-(a2),-(a2),#0			| reads 0x8142, 0x8141; 0x12 at 0x8140
	move.l	a2,(a5)+			| +0x1C: 00008140
	move.l	sp,a6
	move.b	#0x07,0x8150
	move.b	#0x08,0x8152
	lea	0x8154,sp
	lea	0x8161,a1
	pack	-(sp),-(a1),#0			| A7 steps by 2: 0x78 at 0x8160
	move.l	sp,(a5)+			| +0x20: 00008150
	move.l	a6,sp
	stop	#0x2700
