| fixture: ROM
| Names the disk image "storm.adf.gz" (in the program's current directory) for drive 0
| every ten frames, for ever, as a hostile program names a slow packed file.
	.include "hw.i"
	.text
	.long	0x00080000		| initial supervisor stack pointer
	.long	reset_entry		| initial program counter
reset_entry:
	move.b	#3,CIAA_DDRA		| OVL and LED bits are outputs
	move.b	#2,CIAA_PRA		| OVL = 0: chip RAM at address 0
	lea	0x7000,sp
name_it:
	pea	0.w			| drive 0
	pea	name			| the name
	pea	5.w			| insert a disk
	jsr	0xF0FF60
	lea	12(sp),sp
	moveq	#9,d6			| ten frames
next_frame:
	move.w	#INTF_VERTB,INTREQ	| cleared, then waited for
wait:	move.w	INTREQR,d0
	btst	#5,d0
	beq.s	wait
	dbra	d6,next_frame
	bra.s	name_it
name:	.asciz	"storm.adf.gz"
