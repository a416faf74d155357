| fixture: CPU 68020 ROM
| Expansion code as a system ROM runs it: reads each board in the configuration area at
| 0xE80000 nibble by nibble, gives Zorro II memory 0x200000, Zorro II I/O 0xE90000 and
| Zorro III boards 0x40000000, and goes on until the area is empty. Each RAM board gets a
| memory test (a long every 4 KB and the board's last long) and runs a routine copied
| into it. Then it reads the filesystem board's DiagArea and jumps and 0xF0FFFC, resets
| the chips (the boards are offered again), and shuts up every board it then finds.
| Results at RESULTS:
|   +0x00  four records of 16 bytes: type, product, flags, manufacturer (2), serial (4),
|          ROM vector (2), 0, base given (long)
|   +0x40  long  boards configured
|   +0x44  long  manufacturer read once the area is empty
|   +0x48  8 bytes of the DiagArea at base + 0x1000
|   +0x50  12 bytes of the two jumps at base + 0x1100
|   +0x5C  long  at 0xF0FFFC
|   +0x60  long  type byte offered after the reset
|   +0x64  long  shut-ups written until the area was empty
|   +0x68  long  manufacturer read after the shut-ups
|   +0x80  per RAM board, 16 bytes: size, memory-test errors, the routine's address
	.include "hw.i"
	.equ	RESULTS, 0x8000
	.equ	EXPAMEM, 0xE80000
	.text
	.long	0x00080000
	.long	reset_entry
reset_entry:
	move.b	#3,CIAA_DDRA
	move.b	#2,CIAA_PRA		| chip RAM at address 0
	lea	RESULTS,a0
	move.w	#63,d0
clear:	clr.l	(a0)+
	dbra	d0,clear
	lea	EXPAMEM,a5
	lea	RESULTS,a4		| board records
	lea	RESULTS+0x80,a3		| RAM board results
	movea.l	#0x200000,a2		| next Zorro II memory base
	movea.l	#0xE90000,a1		| next Zorro II I/O base
	move.l	#0x40000000,d7		| next Zorro III base

next_board:
	moveq	#0x10,d1		| manufacturer 0: nothing in the area
	bsr	get_id
	move.b	d0,d6
	lsl.w	#8,d6
	moveq	#0x14,d1
	bsr	get_id
	move.b	d0,d6
	tst.w	d6
	beq	area_empty
	moveq	#0,d1
	bsr	get_id
	move.b	d0,0(a4)
	moveq	#0x04,d1
	bsr	get_id
	move.b	d0,1(a4)
	moveq	#0x08,d1
	bsr	get_id
	move.b	d0,2(a4)
	move.w	d6,d0
	move.b	d0,4(a4)
	lsr.w	#8,d0
	move.b	d0,3(a4)
	moveq	#0x18,d1
	bsr	get_id
	move.b	d0,5(a4)
	moveq	#0x1C,d1
	bsr	get_id
	move.b	d0,6(a4)
	moveq	#0x20,d1
	bsr	get_id
	move.b	d0,7(a4)
	moveq	#0x24,d1
	bsr	get_id
	move.b	d0,8(a4)
	moveq	#0x28,d1
	bsr	get_id
	move.b	d0,9(a4)
	moveq	#0x2C,d1
	bsr	get_id
	move.b	d0,10(a4)

	move.b	0(a4),d0		| the type decides the base
	move.b	d0,d1
	andi.b	#0xC0,d1
	cmpi.b	#0x80,d1
	beq	zorro3
	move.l	a1,d2			| Zorro II: memory or I/O space
	btst	#5,d0
	beq.s	z2_base
	move.l	a2,d2
z2_base:
	move.l	d2,12(a4)
	swap	d2
	move.b	d2,d3
	lsl.b	#4,d3
	move.b	d3,0x4A(a5)		| low nibble first, the high byte configures
	move.b	d2,0x48(a5)
	move.b	0(a4),d0
	btst	#5,d0
	beq.s	z2_io
	andi.w	#7,d0			| memory: its size from the type's size code
	lea	z2_sizes(pc),a0
	move.l	0(a0,d0.w*4),d3
	movea.l	12(a4),a0
	adda.l	d3,a2
	bsr	test_board
	bra.s	board_done
z2_io:
	adda.l	#0x10000,a1
	bra.s	board_done
zorro3:
	move.l	d7,12(a4)
	move.l	d7,d2
	swap	d2
	move.b	d2,0x48(a5)		| the low byte, then the word configures
	move.w	d2,0x44(a5)
	move.b	0(a4),d0
	andi.w	#7,d0
	lea	z2_sizes(pc),a0
	btst	#5,2(a4)		| extended sizes from 16 MB
	beq.s	z3_size
	lea	z3_sizes(pc),a0
z3_size:
	move.l	0(a0,d0.w*4),d3
	movea.l	d7,a0
	add.l	d3,d7
	bsr	test_board
board_done:
	lea	16(a4),a4
	addq.l	#1,RESULTS+0x40
	cmpa.l	#RESULTS+0x40,a4
	bne	next_board

area_empty:
	move.w	d6,RESULTS+0x46
	lea	0xE91000,a0		| the filesystem board's DiagArea and jumps
	lea	RESULTS+0x48,a6
	moveq	#7,d0
copy_diag:
	move.b	(a0)+,(a6)+
	dbra	d0,copy_diag
	lea	0xE91100,a0
	moveq	#11,d0
copy_jumps:
	move.b	(a0)+,(a6)+
	dbra	d0,copy_jumps
	move.l	0xF0FFFC,RESULTS+0x5C

	reset				| the chips again: every board is offered afresh
	move.b	#3,CIAA_DDRA
	move.b	#2,CIAA_PRA
	moveq	#0,d1
	bsr	get_id
	move.l	d0,RESULTS+0x60
shut_up:
	moveq	#0x10,d1
	bsr	get_id
	move.b	d0,d6
	lsl.w	#8,d6
	moveq	#0x14,d1
	bsr	get_id
	move.b	d0,d6
	tst.w	d6
	beq.s	all_quiet
	move.b	#0,0x4C(a5)
	addq.l	#1,RESULTS+0x64
	cmpi.l	#20,RESULTS+0x64
	bne.s	shut_up
all_quiet:
	move.w	d6,RESULTS+0x6A
	stop	#0x2700

| d0 = the identity byte at configuration offset d1 (its two nibbles; inverted except
| at 0x00 and 0x40).
get_id:
	moveq	#0,d0
	move.b	0(a5,d1.w),d0
	andi.b	#0xF0,d0
	moveq	#0,d2
	move.b	2(a5,d1.w),d2
	lsr.b	#4,d2
	or.b	d2,d0
	tst.w	d1
	beq.s	1f
	cmpi.w	#0x40,d1
	beq.s	1f
	not.b	d0
1:	rts

| A RAM board at a0 of d3 bytes: a long every 4 KB holding its address and the last
| long, read back; then the routine copied to a0 + 0x100 is called. Results at (a3)+.
test_board:
	move.l	d3,(a3)
	movea.l	a0,a6
	move.l	d3,d4
	lsr.l	#8,d4
	lsr.l	#4,d4
	move.l	d4,d5
fill:	move.l	a6,(a6)
	adda.l	#0x1000,a6
	subq.l	#1,d5
	bne.s	fill
	move.l	#0x5AA5C33C,-4(a0,d3.l)
	moveq	#0,d0
	movea.l	a0,a6
	move.l	d4,d5
verify:	cmpa.l	(a6),a6
	beq.s	1f
	addq.l	#1,d0
1:	adda.l	#0x1000,a6
	subq.l	#1,d5
	bne.s	verify
	cmpi.l	#0x5AA5C33C,-4(a0,d3.l)
	beq.s	2f
	addq.l	#1,d0
2:	move.l	d0,4(a3)
	lea	0x100(a0),a6		| the routine into the board, then called there
	lea	routine(pc),a0
	moveq	#(routine_end-routine)/2-1,d0
copy_routine:
	move.w	(a0)+,(a6)+
	dbra	d0,copy_routine
	lea	-(routine_end-routine)(a6),a6
	movem.l	a1-a2,-(a7)
	jsr	(a6)
	movem.l	(a7)+,a1-a2
	move.l	d0,8(a3)
	lea	16(a3),a3
	rts

routine:
	lea	routine(pc),a0
	move.l	a0,d0
	rts
routine_end:

z2_sizes:
	.long	0x800000, 0x10000, 0x20000, 0x40000, 0x80000, 0x100000, 0x200000, 0x400000
z3_sizes:
	.long	0x1000000, 0x2000000, 0x4000000, 0x8000000, 0x10000000, 0x20000000, 0x40000000, 0
