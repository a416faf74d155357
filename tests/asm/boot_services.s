| fixture: ORG 0x4000
| A boot block for the Kickstart replacement: keeps the registers it was called with,
| reads track 1 sectors 0 and 1 through DoIO, asks exec for memory, shows a copper list
| with a bitplane for three frames (the vertical blanks are taken meanwhile) and ends in
| supervisor mode through TRAP #0.
	.include "hw.i"
	.equ	LOADED, 0x10000
	.equ	PLANE, 0xA000
	.equ	DoIO, -456
	.equ	AvailMem, -216
	.equ	FreeMem, -210
	.equ	AllocAbs, -204
	.equ	AllocMem, -198
	.equ	MEMF_CHIP, 2
	.equ	MEMF_FAST, 4

	.text
	.ascii	"DOS"
	.byte	0
	.long	0
	.long	880
boot:
	lea	RESULTS,a0
	move.l	a1,(a0)+		| +0 A1
	move.l	a6,(a0)+		| +4 A6
	move.l	sp,(a0)+		| +8 A7
	move.w	sr,(a0)+		| +12 SR
	move.l	a1,a2
	move.l	#11*512,0x2C(a1)	| io_Offset
	move.l	#1024,0x24(a1)		| io_Length
	move.l	#LOADED,0x28(a1)	| io_Data
	jsr	DoIO(a6)
	moveq	#100,d0
	moveq	#MEMF_CHIP,d1
	jsr	AllocMem(a6)
	move.l	d0,RESULTS+16
	moveq	#100,d0
	moveq	#MEMF_FAST,d1
	jsr	AllocMem(a6)
	move.l	d0,RESULTS+20
	moveq	#MEMF_CHIP,d1
	jsr	AvailMem(a6)
	move.l	d0,RESULTS+24
	moveq	#MEMF_FAST,d1
	jsr	AvailMem(a6)
	move.l	d0,RESULTS+28
	move.l	#0x100,d0
	lea	0x30000,a1
	jsr	AllocAbs(a6)
	move.l	d0,RESULTS+32
	move.l	#0x100,d0
	lea	0x30000,a1
	jsr	FreeMem(a6)
	move.l	#0x46524545,RESULTS+36	| "FREE": FreeMem came back
	move.l	a2,RESULTS+44		| A2 survived the calls

	lea	PLANE,a0
	move.w	#40*200/4-1,d0
1:	move.l	#0xF0F0F0F0,(a0)+
	dbra	d0,1b
	move.l	#copper,COP1LC
	move.w	d0,COPJMP1
	moveq	#2,d2
2:	bsr.s	wait_line_300
	dbra	d2,2b

	move.l	#supervisor,VEC_TRAP0
	trap	#0
supervisor:
	move.l	sp,RESULTS+40		| the trap's frame lies below 0x800
	stop	#0x2700

wait_line_300:
1:	move.l	VPOSR,d0
	and.l	#0x1FF00,d0
	cmp.l	#0x12C00,d0
	beq.s	1b
2:	move.l	VPOSR,d0
	and.l	#0x1FF00,d0
	cmp.l	#0x12C00,d0
	bne.s	2b
	rts

	.balign	4
copper:
	.word	0x0100,0x1200, 0x00E0,PLANE>>16, 0x00E2,PLANE&0xFFFF
	.word	0x0180,0x0000, 0x0182,0x0FFF
	.word	0x8001,0xFFFE, 0x0180,0x000F
	.word	0xFFFF,0xFFFE
