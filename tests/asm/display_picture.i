| A 5-plane lowres picture of 320 x 256 pixels set up by a copper list. Plane n
| (0 to 4), row y, long w (0 to 9) holds w * 0x9E3779B9 + y * 0x7F4A7C15 + n * 0x5851F42D
| (modulo 2^32, big-endian, bit 31 the leftmost pixel); the 32 colours are
| picture_colours; at line 0x80 the copper sets COLOR00 to 0x0F00. The planes lie at
| PLANES, plane n at PLANES + n * 10240, the copper list at COPPER.
| The planes are drawn, the copper list is copied to chip RAM and started with bitplane
| and copper DMA. Uses d0-d6, a0-a1.
setup_picture:
	move.w	#0x7FFF,INTENA
	move.w	#0x7FFF,INTREQ
	move.w	#0x7FFF,DMACON
	lea	PLANES,a0
	move.l	#0x9E3779B9,d1
	moveq	#0,d3			| n * C
	moveq	#4,d4
1:	move.l	d3,d2			| n * C + y * B
	move.w	#255,d5
2:	move.l	d2,d0
	.rept	10
	move.l	d0,(a0)+
	add.l	d1,d0
	.endr
	add.l	#0x7F4A7C15,d2
	dbra	d5,2b
	add.l	#0x5851F42D,d3
	dbra	d4,1b
	lea	copper_list(pc),a0
	lea	COPPER,a1
	move.w	#(copper_end-copper_list)/2-1,d0
4:	move.w	(a0)+,(a1)+
	dbra	d0,4b
	move.l	#COPPER,COP1LC
	move.w	#0,COPJMP1
	move.w	#0x8380,DMACON		| DMAEN, BPLEN, COPEN
	rts

	.macro	plane_pointer n
	.word	0x0E0+\n*4, (PLANES+\n*10240)>>16
	.word	0x0E2+\n*4, (PLANES+\n*10240)&0xFFFF
	.endm

	.align	2
copper_list:
	.set	colour_index, 0
	plane_pointer 0
	plane_pointer 1
	plane_pointer 2
	plane_pointer 3
	plane_pointer 4
	.word	0x08E,0x2C81, 0x090,0x2CC1, 0x092,0x0038, 0x094,0x00D0
	.word	0x100,0x5200, 0x102,0x0000, 0x104,0x0000, 0x108,0x0000, 0x10A,0x0000
	.irp	c, 0x000,0xFFF,0x800,0x080,0x008,0x880,0x808,0x088
	.word	0x180+colour_index*2, \c
	.set	colour_index, colour_index+1
	.endr
	.irp	c, 0x444,0xF00,0x0F0,0x00F,0xFF0,0xF0F,0x0FF,0xAAA
	.word	0x180+colour_index*2, \c
	.set	colour_index, colour_index+1
	.endr
	.irp	c, 0x123,0x456,0x789,0xABC,0xDEF,0x321,0x654,0x987
	.word	0x180+colour_index*2, \c
	.set	colour_index, colour_index+1
	.endr
	.irp	c, 0xCBA,0xFED,0x135,0x246,0x579,0x68A,0x9BD,0xACE
	.word	0x180+colour_index*2, \c
	.set	colour_index, colour_index+1
	.endr
	.word	0x8001,0xFFFE		| wait for line 0x80
	.word	0x180,0x0F00
	.word	0xFFFF,0xFFFE
copper_end:
