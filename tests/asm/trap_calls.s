| Emulated code calling the trap area: the chip-size entry at 0xF0FF80 and its 24-bit
| mirror, the stubs a test plants at 0xF08000 (a trap taking D1 and A0, a trap whose
| result is not stored, a trap number never registered) and the remote command channel
| (first with no buffer, then twice with one). Results at RESULTS.
	.include "hw.i"
	.equ	STUB_SUM, 0xF08000
	.equ	STUB_KEEP, 0xF08010
	.equ	STUB_ILLEGAL, 0xF08020
	.equ	REMOTE_CLI, 0xF0FF90

	.text
	lea	RESULTS,a5
	move.l	sp,d7
	jsr	0xF0FF80
	move.l	d0,0(a5)
	move.l	sp,4(a5)
	moveq	#0,d0
	jsr	0x01F0FF80
	move.l	d0,8(a5)
	move.l	sp,12(a5)

	move.l	#0x1000,d1
	lea	0x234,a0
	jsr	STUB_SUM
	move.l	d0,16(a5)		| D1 + A0
	move.l	d2,20(a5)		| set by the trap

	move.l	#0x12345678,d0
	jsr	STUB_KEEP
	move.l	d0,24(a5)

	moveq	#-1,d0
	jsr	STUB_ILLEGAL
	move.l	d0,28(a5)

	moveq	#-1,d0
	pea	64.w
	clr.l	-(sp)
	jsr	REMOTE_CLI
	addq.l	#8,sp
	move.l	d0,32(a5)
	moveq	#2,d6
1:	moveq	#-1,d0
	pea	64.w
	pea	buffer(pc)
	jsr	REMOTE_CLI
	addq.l	#8,sp
	move.l	d0,36(a5)
	dbra	d6,1b
	move.l	sp,40(a5)
	move.l	d7,44(a5)
	stop	#0x2700

buffer:
	.space	64
