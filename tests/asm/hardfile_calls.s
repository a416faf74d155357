| Calls the hardfile device's functions as exec would, without exec: the test writes a
| script of calls at SCRIPT, entries of 16 bytes (function number, D0, A1, result), the
| function number -1 ending it. Function n is the n-th long of the device's function
| table (0 open, 1 close, 2 expunge, 4 BeginIO, 5 AbortIO), found through the init table
| whose address the test puts at INIT_TABLE. A6 is the device base at DEVICE. A minimal
| ExecBase serves ReplyMsg (-378): it counts the replies at REPLIES, keeps the message
| at REPLIED and clobbers D0 and A6. After each call D0 goes to the entry's result field,
| and A6, when the call did not keep it, over the function number.
	.equ	DEVICE, 0x2000
	.equ	EXECBASE, 0x2800
	.equ	INIT_TABLE, 0x2FF0
	.equ	REPLIES, 0x2FF4
	.equ	REPLIED, 0x2FF8
	.equ	SCRIPT, 0x3000
	.text
start:
	move.l	#EXECBASE,4.w
	move.w	#0x4EF9,EXECBASE-378
	move.l	#reply_msg,EXECBASE-376
	lea	SCRIPT,a2
next:
	move.l	(a2),d1
	bmi.s	done
	movea.l	INIT_TABLE,a0
	movea.l	4(a0),a0		| the function table
	lsl.l	#2,d1
	movea.l	0(a0,d1.l),a3
	move.l	4(a2),d0
	movea.l	8(a2),a1
	lea	DEVICE,a6
	jsr	(a3)
	move.l	d0,12(a2)
	cmpa.l	#DEVICE,a6
	beq.s	1f
	move.l	a6,(a2)
1:	lea	16(a2),a2
	bra.s	next
done:
	stop	#0x2700

reply_msg:
	addq.l	#1,REPLIES
	move.l	a1,REPLIED
	moveq	#-1,d0
	suba.l	a6,a6
	rts
