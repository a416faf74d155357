| fixture: CPU 68020
| An RTE that meets a long run of throwaway frames (format 1, SR keeping the
| interrupt stack) before the format-0 frame that returns to `done`. The frames are
| built by the program: COUNT throwaway frames above the final one.
	.equ	COUNT, 5000
	.text
start:
	lea	0x70000,sp
	move.w	#0x0000,-(sp)		| the final frame
	move.l	#done,-(sp)
	move.w	#0x2700,-(sp)
	move.l	#COUNT-1,d0
push:	move.w	#0x1000,-(sp)
	clr.l	-(sp)
	move.w	#0x2700,-(sp)
	subq.l	#1,d0
	bpl.s	push
	moveq	#0,d7
	rte
done:
	moveq	#1,d7
	stop	#0x2700
