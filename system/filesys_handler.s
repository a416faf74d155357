| The host filesystem's Amiga-side code, 822 bytes placed at 0xF00004 in the trap area:
| a one-segment segment list whose code is the handler process of every host directory,
| the boot routine, the EXTER interrupt server, the init routine that makes the DOS
| devices of all mount entries, and its two subroutines. Every host call is a JSR to a
| fixed entry of the trap area. filesys_code.cpp holds the assembled words; the test
| build assembles this file again and compares.
	.equ	FS_STORE_STARTUP, 0xF0FF20
	.equ	FS_DOSNODE_PARAMS, 0xF0FF28
	.equ	FS_PACKET, 0xF0FF30
	.equ	FS_STARTUP, 0xF0FF40
	.equ	FS_EXTER_HELPER, 0xF0FF50
	.equ	CHIP_SIZE, 0xF0FF80
	.equ	BOARD_ROM, 0xF0FFFC
	.equ	FindResident, -96
	.equ	OpenLibrary, -552
	.equ	CloseLibrary, -414
	.equ	AllocMem, -198
	.equ	FreeMem, -210
	.equ	AddMemList, -618
	.equ	AddIntServer, -168
	.equ	Enqueue, -270
	.equ	FindTask, -294
	.equ	WaitPort, -384
	.equ	GetMsg, -372
	.equ	PutMsg, -366
	.equ	MakeDosNode, -144
	.equ	MEMF_PUBLIC, 1
	.equ	MEMF_CHIP, 2
	.equ	MEMF_CLEAR, 0x10000

	.text
base:
	.long	0x10			| length of the one-segment list
	.long	0			| no next segment: dn_SegList is the BPTR of here
	bra.w	handler
	.long	mount - base - 8, init - base - 8, server - base - 8, boot - base - 8

| Boot (A6 ExecBase): run dos.library's Resident.
	.org	0x1C
boot:
	lea	dosname(pc),a1
	jsr	FindResident(a6)
	tst.l	d0
	beq.s	server_out
	movea.l	d0,a0
	movea.l	22(a0),a0		| RT_INIT
	jmp	(a0)

| EXTER server: answers the units the host completed outside their packet traps.
	.org	0x30
server:
	moveq	#0,d0
	jsr	FS_EXTER_HELPER
	tst.l	d0
	beq.s	server_out
	move.l	a2,-(sp)
	movea.l	(4).w,a6
server_next:
	moveq	#2,d0
	jsr	FS_EXTER_HELPER
	tst.l	d0
	beq.s	server_done
	movea.l	d0,a2			| the unit's port
	moveq	#3,d0
	jsr	FS_EXTER_HELPER		| its dummy message
	movea.l	a2,a0
	movea.l	d0,a1
	jsr	PutMsg(a6)
	bra.s	server_next
server_done:
	moveq	#4,d0
	jsr	FS_EXTER_HELPER
	movea.l	(sp)+,a2
	moveq	#1,d0
server_out:
	rts

| Init: a DOS device and a boot node for every mount entry, the interrupt server, and
| the chip memory above 2 MB. Every register comes back as it was.
	.org	0x74
init:
	movem.l	d0-d7/a0-a6,-(sp)
	movea.l	(4).w,a6
	movea.l	BOARD_ROM,a5
	moveq	#0,d7			| 1: expansion.library older than 36
	lea	expname(pc),a1
	moveq	#36,d0
	jsr	OpenLibrary(a6)
	tst.l	d0
	bne.s	init_lib
	moveq	#1,d7
	lea	expname(pc),a1
	moveq	#0,d0
	jsr	OpenLibrary(a6)
init_lib:
	movea.l	d0,a4
	tst.l	d0
	beq.s	init_server
	moveq	#88,d0
	moveq	#MEMF_PUBLIC,d1
	jsr	AllocMem(a6)
	tst.l	d0
	beq.s	init_close
	movea.l	d0,a3			| the parameter packet
	movea.l	a5,a0
	movea.l	d0,a1
	moveq	#21,d0
init_copy:
	move.l	(a0)+,(a1)+
	dbra	d0,init_copy
	move.l	0x10C(a5),d5		| mount entries
	moveq	#0,d6
init_next:
	cmp.l	d5,d6
	bge.s	init_close
	bsr.w	mount
	addq.l	#1,d6
	bra.s	init_next
init_close:
	movea.l	a4,a1
	jsr	CloseLibrary(a6)
init_server:
	bsr.s	addserver
	jsr	CHIP_SIZE
	cmp.l	#0x200000,d0
	bls.s	init_done
	sub.l	#0x200000,d0
	moveq	#MEMF_CHIP+MEMF_PUBLIC,d1
	moveq	#-10,d2
	movea.l	#0x200000,a0
	suba.l	a1,a1
	jsr	AddMemList(a6)
init_done:
	movem.l	(sp)+,d0-d7/a0-a6
	rts

| Adds the EXTER interrupt server.
	.org	0x104
addserver:
	moveq	#26,d0
	move.l	#MEMF_PUBLIC+MEMF_CLEAR,d1
	jsr	AllocMem(a6)
	tst.l	d0
	beq.s	addserver_out
	movea.l	d0,a1
	lea	fsname(pc),a0
	move.l	a0,10(a1)		| ln_Name
	lea	server(pc),a0
	move.l	a0,14(a1)		| is_Data
	move.l	a0,18(a1)		| is_Code
	moveq	#13,d0			| EXTER
	jsr	AddIntServer(a6)
addserver_out:
	rts

| Mounts entry D6 with the parameter packet in A3 (A4 expansion.library, A5 the board's
| ROM area, D7 set when the library is older than 36).
	.org	0x134
mount:
	movea.l	a3,a0
	jsr	FS_DOSNODE_PARAMS
	move.l	d0,d4			| 1: a hardfile
	beq.s	mount_make
	tst.l	d7
	bne.s	mount_out
mount_make:
	movea.l	a3,a0
	exg	a4,a6
	jsr	MakeDosNode(a6)
	exg	a4,a6
	tst.l	d0
	beq.s	mount_out
	move.l	a3,-(sp)
	movea.l	d0,a3			| the DeviceNode
	jsr	FS_STORE_STARTUP
	clr.l	8(a3)			| dn_Task
	clr.l	16(a3)			| dn_Handler
	clr.l	32(a3)			| dn_SegList
	tst.l	d4
	bne.s	mount_boot
	move.l	#4000,20(a3)		| dn_StackSize
	move.l	#0xF00008/4,32(a3)	| dn_SegList: the handler's segment
	moveq	#-1,d0
	move.l	d0,36(a3)		| dn_GlobalVec
mount_boot:
	moveq	#20,d0
	moveq	#0,d1
	jsr	AllocMem(a6)
	tst.l	d0
	beq.s	mount_pop
	movea.l	d0,a1			| the BootNode
	clr.l	(a1)
	clr.l	4(a1)
	move.b	#0x10,8(a1)		| NT_BOOTNODE
	moveq	#-1,d0
	sub.l	d6,d0
	move.b	d0,9(a1)		| priority -1 - n
	move.l	0x104(a5),10(a1)	| the ConfigDev
	clr.w	14(a1)
	move.l	a3,16(a1)
	lea	74(a4),a0		| eb_MountList
	jsr	Enqueue(a6)
mount_pop:
	movea.l	(sp)+,a3
mount_out:
	rts

| The handler process of a host directory: A2 dos.library, A3 its state block, A5 its
| port, D7 the packets deferred; A4 and D3 the message and packet in hand.
	.org	0x1CA
handler:
	movea.l	(4).w,a6
	suba.l	a1,a1
	jsr	FindTask(a6)
	movea.l	d0,a5
	lea	0x5C(a5),a5		| pr_MsgPort
	lea	dosname(pc),a1
	moveq	#0,d0
	jsr	OpenLibrary(a6)
	movea.l	d0,a2
	move.l	#157,d0
	move.l	#MEMF_PUBLIC+MEMF_CLEAR,d1
	jsr	AllocMem(a6)
	movea.l	d0,a3
	moveq	#0,d7
	bsr.s	getmsg			| the startup message
	jsr	FS_STARTUP
	bsr.s	reply
handler_loop:
	bsr.s	getmsg
	tst.l	d3
	bne.s	handler_packet
	moveq	#1,d0			| the dummy message: the host completed packets
	jsr	FS_EXTER_HELPER
	lea	4(a3),a0		| link that points at the next deferred message
handler_walk:
	move.l	(a0),d0
	beq.s	handler_loop
	movea.l	d0,a1
	tst.l	4(a1)
	bpl.s	handler_keep
	move.l	(a1),(a0)
	subq.l	#1,d7
	move.l	a0,-(sp)
	movea.l	a1,a4
	move.l	10(a4),d3
	bsr.s	reply
	movea.l	(sp)+,a0
	bra.s	handler_walk
handler_keep:
	movea.l	a1,a0
	bra.s	handler_walk
handler_packet:
	moveq	#20,d0
	cmp.l	d0,d7
	blt.s	handler_call
	moveq	#1,d0
	move.l	d0,4(a4)
	bra.s	handler_defer
handler_call:
	bsr.s	spare
	jsr	FS_PACKET
	tst.l	d0
	bne.s	handler_defer
	bsr.s	reply
	bra.s	handler_loop
handler_defer:
	move.l	4(a3),(a4)
	move.l	a4,4(a3)
	addq.l	#1,d7
	bra.s	handler_loop

| The next message in A4, its packet (ln_Name) in D3.
getmsg:
	movea.l	a5,a0
	jsr	WaitPort(a6)
	movea.l	a5,a0
	jsr	GetMsg(a6)
	tst.l	d0
	beq.s	getmsg
	movea.l	d0,a4
	move.l	10(a4),d3
	rts

| Replies the packet in D3 to its sender.
reply:
	movea.l	d3,a1
	movea.l	4(a1),a0		| dp_Port: the sender's port
	move.l	a5,4(a1)
	movea.l	(a1),a1			| dp_Link: the message
	jmp	PutMsg(a6)

| Keeps 4 to 6 spare lock blocks of 24 bytes at the head of the state block.
spare:
	moveq	#0,d2
	move.l	(a3),d0
spare_count:
	beq.s	spare_counted
	addq.l	#1,d2
	movea.l	d0,a0
	move.l	(a0),d0
	bra.s	spare_count
spare_counted:
	moveq	#7,d0
	cmp.l	d0,d2
	bge.s	spare_trim
spare_fill:
	moveq	#4,d0
	cmp.l	d0,d2
	bge.s	spare_done
	moveq	#24,d0
	moveq	#MEMF_PUBLIC,d1
	jsr	AllocMem(a6)
	tst.l	d0
	beq.s	spare_done
	movea.l	d0,a0
	move.l	(a3),(a0)
	move.l	a0,(a3)
	addq.l	#1,d2
	bra.s	spare_fill
spare_done:
	rts
spare_trim:
	movea.l	(a3),a0
	movea.l	(a0),a0
	movea.l	(a0),a0			| the third block
	move.l	(a0),d2
	clr.l	(a0)
spare_free:
	tst.l	d2
	beq.s	spare_done
	movea.l	d2,a1
	move.l	(a1),d2
	moveq	#24,d0
	jsr	FreeMem(a6)
	bra.s	spare_free

	.org	0x308
fsname:
	.asciz	"JOV filesystem"
dosname:
	.asciz	"dos.library"
expname:
	.asciz	"expansion.library"
	.byte	0
