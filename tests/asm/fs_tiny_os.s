| The filesystem's Amiga-side code under a stand-in exec, expansion.library and
| dos.library: the program builds their bases and vectors, runs the board's diag stub,
| the init routine (DOS devices and boot nodes of every mount entry, the interrupt
| server, chip memory above 2 MB), the boot routine and the interrupt server, then
| enters the handler's segment with the messages the test queued. The handler ends the
| run when it waits on an empty port. The test fills IN; what the stand-ins saw is at OUT.
	.equ	IN, 0x8000		| +0 diag stub, +4 init, +8 boot, +12 server,
					| +16 expansion version, +20 messages, +24.. them
	.equ	OUT, 0x9000		| +0 booted, +4 int number, +8 interrupt,
					| +12..24 AddMemList d0 d1 d2 a0, +28 boot nodes,
					| +32.. them, +64 replies, +68 allocations, +72 frees,
					| +76 server's D0, +80 MakeDosNode calls
	.equ	LOCKS, 0x9100		| lock stack: count, then BPTRs
	.equ	EXEC, 0x10000
	.equ	EXP, 0x11000
	.equ	DOSB, 0x12000
	.equ	ROOTNODE, 0x12100
	.equ	DOSINFO, 0x12200
	.equ	RESIDENT, 0x12300
	.equ	PROCESS, 0x13000
	.equ	VARS, 0x14000		| +0 heap, +4 next message
	.equ	DIAG, 0x15000
	.equ	CONFIGDEV, 0x15100
	.equ	HEAP, 0x40000

	.text
	lea	vectors,a0
1:	move.w	(a0)+,d0
	beq.s	2f
	lea	EXEC,a1
	cmpi.w	#-144,d0
	bne.s	3f
	lea	EXP,a1
3:	move.w	#0x4EF9,0(a1,d0.w)
	move.l	(a0)+,2(a1,d0.w)
	bra.s	1b
2:	move.l	#EXEC,4
	move.l	#ROOTNODE,DOSB+34
	move.l	#DOSINFO/4,ROOTNODE+24
	move.l	#boot_init,RESIDENT+22
	move.l	#HEAP,VARS

	movea.l	IN+0,a0			| the board's diag point
	lea	DIAG,a2
	lea	CONFIGDEV,a3
	jsr	(a0)
	movea.l	4,a6
	movea.l	IN+4,a0			| exec initialises the hardfile device
	move.l	#0x12345678,d0
	jsr	(a0)
	cmp.l	#0x12345678,d0		| init keeps every register
	bne.s	fail
	movea.l	IN+8,a0			| boot
	jsr	(a0)
	movea.l	IN+12,a0		| the interrupt server, with nothing asked for
	jsr	(a0)
	move.l	d0,OUT+76

	| The startup packet names the first node.
	movea.l	IN+24,a0
	movea.l	10(a0),a0
	movea.l	OUT+32,a1
	move.l	16(a1),d0
	lsr.l	#2,d0
	move.l	d0,28(a0)
	movea.l	IN+20,a0
	jmp	0xF0000C		| the segment's code
fail:	illegal

| ---- exec ---------------------------------------------------------------------------

alloc_mem:				| D0 size, D1 flags: cleared memory from the heap
	addq.l	#7,d0
	andi.w	#0xFFF8,d0
	movea.l	VARS,a0
	move.l	a0,d1
	add.l	d0,VARS
	lsr.l	#1,d0
	bra.s	2f
1:	clr.w	(a0)+
2:	dbra	d0,1b
	addq.l	#1,OUT+68
	move.l	d1,d0
	rts

free_mem:
	addq.l	#1,OUT+72
	rts

open_library:				| A1 name, D0 version
	cmpi.b	#'e',(a1)
	bne.s	1f
	cmp.l	IN+16,d0
	bhi.s	2f
	move.l	#EXP,d0
	rts
1:	cmpi.b	#'d',(a1)
	bne.s	2f
	move.l	#DOSB,d0
	rts
2:	moveq	#0,d0
	rts

close_library:
	rts

find_resident:
	move.l	#RESIDENT,d0
	rts

boot_init:
	move.l	#1,OUT+0
	rts

add_mem_list:
	movem.l	d0-d2/a0,OUT+12
	rts

add_int_server:
	move.l	d0,OUT+4
	move.l	a1,OUT+8
	rts

enqueue:				| A0 list, A1 node: recorded in order
	move.l	OUT+28,d0
	lsl.l	#2,d0
	lea	OUT+32,a0
	move.l	a1,0(a0,d0.l)
	addq.l	#1,OUT+28
	rts

find_task:
	move.l	#PROCESS,d0
	rts

wait_port:				| an empty port ends the run
	move.l	VARS+4,d0
	cmp.l	IN+20,d0
	blt.s	1f
	stop	#0x2700
1:	rts

get_msg:				| the next queued message
	move.l	VARS+4,d0
	cmp.l	IN+20,d0
	blt.s	1f
	moveq	#0,d0
	rts
1:	addq.l	#1,VARS+4
	lsl.l	#2,d0
	lea	IN+24,a0
	move.l	0(a0,d0.l),d0
	movea.l	d0,a0
	move.l	10(a0),d1		| its packet
	beq.s	2f
	movea.l	d1,a0
	cmpi.l	#15,8(a0)		| FREE_LOCK of 0: the newest lock located
	bne.s	2f
	tst.l	20(a0)
	bne.s	2f
	move.l	LOCKS,d1
	beq.s	2f
	subq.l	#1,LOCKS
	lsl.l	#2,d1
	lea	LOCKS,a1
	move.l	0(a1,d1.l),20(a0)
2:	rts

put_msg:				| A0 port, A1 message: a reply
	addq.l	#1,OUT+64
	movea.l	10(a1),a0
	cmpi.l	#8,8(a0)		| LOCATE: its lock goes on the stack
	bne.s	1f
	addq.l	#1,LOCKS
	move.l	LOCKS,d0
	lsl.l	#2,d0
	lea	LOCKS,a1
	move.l	12(a0),0(a1,d0.l)
1:	rts

| ---- expansion.library ------------------------------------------------------------------

make_dos_node:				| A0 parameter packet
	movem.l	d2/a2,-(sp)
	movea.l	a0,a2
	moveq	#44,d0
	moveq	#0,d1
	bsr	alloc_mem
	movea.l	d0,a0
	move.l	#0xDEAD,8(a0)		| the init routine clears task, handler and segment
	move.l	#0xDEAD,16(a0)
	move.l	#0xDEAD,32(a0)
	move.l	OUT+80,d2
	addi.l	#0x100,d2
	move.l	d2,28(a0)		| dn_Startup: 0x100 + n
	addq.l	#1,OUT+80
	move.l	(a2),40(a0)		| the device name
	movem.l	(sp)+,d2/a2
	rts

vectors:
	.word	-96
	.long	find_resident
	.word	-552
	.long	open_library
	.word	-414
	.long	close_library
	.word	-198
	.long	alloc_mem
	.word	-210
	.long	free_mem
	.word	-618
	.long	add_mem_list
	.word	-168
	.long	add_int_server
	.word	-270
	.long	enqueue
	.word	-294
	.long	find_task
	.word	-384
	.long	wait_port
	.word	-372
	.long	get_msg
	.word	-366
	.long	put_msg
	.word	-144
	.long	make_dos_node
	.word	0
