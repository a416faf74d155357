| The emulated system names the disk image whose name the test put at NAME for drive 0,
| NAMES times, ten frames apart (a frame ends when the vertical blank's request bit is
| set again), as a hostile program names a slow packed file over and over; then it
| stops. FRAMES counts the frames it waited for.
	.include "hw.i"
	.equ	NAME, 0x5000
	.equ	NAMES, 3
	.equ	FRAMES, RESULTS
	.text
start:
	lea	0x7000,sp
	clr.l	FRAMES
	moveq	#NAMES-1,d7
name_it:
	pea	0.w			| drive 0
	pea	NAME			| the name
	pea	5.w			| insert a disk
	jsr	0xF0FF60
	lea	12(sp),sp
	moveq	#9,d6			| ten frames
next_frame:
	move.w	#INTF_VERTB,INTREQ	| cleared, then waited for
wait:	move.w	INTREQR,d0
	btst	#5,d0
	beq.s	wait
	addq.l	#1,FRAMES
	dbra	d6,next_frame
	dbra	d7,name_it
	stop	#0x2700
