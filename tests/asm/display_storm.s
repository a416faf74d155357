| fixture: ROM
| The 5-plane picture of display_picture.i under a storm of register writes: for three
| frames the CPU writes alternating values to COLOR00-COLOR13 with MOVEM.L (14 changes an
| instruction) while the copper sets the colours each frame, then for three frames it
| writes BPLCON1 as fast as it can, alternating 0x0011 and 0x0042; then it waits, and
| the copper's list alone makes the picture again. Frames are counted by the vertical
| blank in FRAMES.
	.equ	FRAMES, 0x100
	.include "display_regs.i"
	.text
	.long	0x00080000
	.long	reset_entry
reset_entry:
	remove_overlay
	bsr	setup_picture
	clr.w	FRAMES
	lea	vblank(pc),a0
	move.l	a0,0x6C
	move.w	#0xC020,INTENA		| INTEN, VERTB
	move.w	#0x2000,sr
	move.l	#0x0F000F01,d0
	move.l	#0x0F020F03,d1
	move.l	#0x0F040F05,d2
	move.l	#0x0F060F07,d3
	move.l	#0x0F080F09,d4
	move.l	#0x0F0A0F0B,d5
	move.l	#0x0F0C0F0D,d6
	move.l	#0x00F000F1,d7
	move.l	#0x00F200F3,a0
	move.l	#0x00F400F5,a1
	move.l	#0x00F600F7,a2
	move.l	#0x00F800F9,a3
	move.l	#0x00FA00FB,a4
	move.l	#0x00FC00FD,a6
	lea	COLOR00,a5
colours:
	movem.l	d0-d6,(a5)
	movem.l	d7/a0-a4/a6,(a5)
	cmp.w	#3,FRAMES
	blt.s	colours
	lea	BPLCON1,a5
	move.w	#0x0011,d0
	move.w	#0x0042,d1
scroll:
	move.w	d0,(a5)
	move.w	d1,(a5)
	cmp.w	#6,FRAMES
	blt.s	scroll
	move.w	#0,(a5)
1:	stop	#0x2000
	bra	1b
vblank:
	addq.w	#1,FRAMES
	move.w	#0x0020,INTREQ
	rte
	.include "display_picture.i"
