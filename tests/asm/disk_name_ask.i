| Asks the host for the disk named at NAME (NUL-terminated) in drive 0 through the
| host-service gate's insert call (5), leaves the gate's answer at PRELUDE and waits
| WAIT_FRAMES vertical blanks: the drive takes a new image within about 115.
	.equ	WAIT_FRAMES, 160
	.equ	GATE, 0xF0FF60
	move.l	#0,-(sp)			| drive 0
	move.l	#NAME,-(sp)
	move.l	#5,-(sp)
	jsr	GATE
	lea	12(sp),sp
	move.l	d0,PRELUDE
	move.w	#INTF_VERTB,INTREQ
	move.w	#WAIT_FRAMES-1,d7
frame:	move.w	INTREQR,d0
	btst	#5,d0
	beq.s	frame
	move.w	#INTF_VERTB,INTREQ
	dbra	d7,frame
