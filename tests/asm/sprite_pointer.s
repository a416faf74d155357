| fixture: ROM
| A pointer sprite over an empty one-plane lowres screen: the copper list sets the
| window, the plane and sprite 0's pointer every frame; in every vertical blank the
| program reads JOY0DAT and moves the sprite by the mouse counters (x by the low byte,
| y by the high byte, from POS 0x2C40). The sprite is 14 lines high: line i has
| DATA = 0xFFFF << i and DATB = 0xFF00, so its left half shows colours 19 and 18 and
| its right half colour 17.
	.include "display_regs.i"
	.equ	SPRITE, 0x20000
	.equ	INTREQR, 0xDFF01E
	.equ	JOY0DAT, 0xDFF00A
	.text
	.long	0x00080000
	.long	reset_entry
reset_entry:
	remove_overlay
	move.w	#0x7FFF,INTENA
	move.w	#0x7FFF,INTREQ
	move.w	#0x7FFF,DMACON
	lea	PLANES,a0		| the plane: 40 x 256 bytes of 0
	move.w	#40*256/4-1,d0
1:	clr.l	(a0)+
	dbra	d0,1b
	lea	SPRITE,a0		| the sprite: POS, CTL, 14 lines, end
	move.l	#0x2C403A00,(a0)+
	move.l	#0xFFFF0000,d1
	moveq	#13,d0
2:	move.l	d1,d2
	move.w	#0xFF00,d2
	move.l	d2,(a0)+
	add.l	d1,d1
	dbra	d0,2b
	clr.l	(a0)+
	lea	copper_list(pc),a0
	lea	COPPER,a1
	move.w	#(copper_end-copper_list)/2-1,d0
3:	move.w	(a0)+,(a1)+
	dbra	d0,3b
	move.l	#COPPER,COP1LC
	move.w	#0,COPJMP1
	move.w	#0x83A0,DMACON		| DMAEN, BPLEN, COPEN, SPREN
frame:
	btst	#5,INTREQR+1		| vertical blank
	beq	frame
	move.w	#0x0020,INTREQ
	move.w	JOY0DAT,d0
	move.w	d0,d1
	lsr.w	#8,d1			| lines down
	add.b	#0x2C,d1
	move.b	d1,SPRITE		| VSTART
	add.b	#14,d1
	move.b	d1,SPRITE+2		| VSTOP
	add.b	#0x40,d0
	move.b	d0,SPRITE+1		| HSTART / 2
	bra	frame

	.align	2
copper_list:
	.word	0x0E0,PLANES>>16, 0x0E2,PLANES&0xFFFF
	.word	0x120,SPRITE>>16, 0x122,SPRITE&0xFFFF
	.word	0x08E,0x2C81, 0x090,0x2CC1, 0x092,0x0038, 0x094,0x00D0
	.word	0x100,0x1200, 0x102,0x0000, 0x104,0x0024, 0x108,0x0000, 0x10A,0x0000
	.word	0x180,0x0000, 0x182,0x000F, 0x1A2,0x0F00, 0x1A4,0x00F0, 0x1A6,0x0FF0
	.word	0xFFFF,0xFFFE
copper_end:
