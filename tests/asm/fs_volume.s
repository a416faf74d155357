| A program that uses a mounted host directory with no operating system: it builds a
| dos.library base with its root node and DosInfo, a handler's state block with spare
| lock blocks, a DeviceNode and a packet in chip RAM, names and mounts unit 0 through
| the filesystem's entries at 0xF0FF20, 0xF0FF28 and 0xF0FF40, and sends packets to
| 0xF0FF30: it writes hello.txt, makes Dir with Dir/inner in it, lists the root and
| reads host.txt. Every packet's Res1 and Res2 go to RESULTS, in order.
	.equ	DOSBASE, 0x20000
	.equ	ROOTNODE, 0x20100
	.equ	DOSINFO, 0x20200
	.equ	STATE, 0x21000
	.equ	POOL, 0x22000
	.equ	PKT, 0x23000
	.equ	MSG, 0x23100
	.equ	PORT, 0x23200
	.equ	NODE, 0x23300
	.equ	PARAMS, 0x23400
	.equ	FH, 0x23600
	.equ	FIB, 0x23800
	.equ	NAMES, 0x24000
	.equ	BUF, 0x25000
	.equ	RESULTS, 0x8000
	.equ	STORE_STARTUP, 0xF0FF20
	.equ	DOSNODE_PARAMS, 0xF0FF28
	.equ	PACKET, 0xF0FF30
	.equ	STARTUP, 0xF0FF40
	.equ	STARTUP_VALUE, 0x5157

	.text
	lea	RESULTS,a6
	move.l	#ROOTNODE,DOSBASE+34
	move.l	#DOSINFO/4,ROOTNODE+24
	clr.l	DOSINFO+4
	lea	POOL,a0			| 16 spare lock blocks
	moveq	#15,d0
1:	move.l	STATE,(a0)
	move.l	a0,STATE
	lea	24(a0),a0
	dbra	d0,1b

	move.l	#STARTUP_VALUE,NODE+28	| dn_Startup, as MakeDosNode leaves it
	lea	NODE,a3
	moveq	#0,d6
	jsr	STORE_STARTUP
	move.l	d0,(a6)+		| the node
	lea	PARAMS,a0
	jsr	DOSNODE_PARAMS
	move.l	d0,(a6)+		| 0: a directory
	move.l	#STARTUP_VALUE,PKT+24
	move.l	#NODE/4,PKT+28
	lea	DOSBASE,a2
	lea	STATE,a3
	lea	MSG,a4
	lea	PORT,a5
	move.l	#PKT,d3
	jsr	STARTUP
	move.l	d0,(a6)+
	move.l	PKT+12,(a6)+

	| hello.txt
	move.l	#1006,d0		| FINDOUTPUT
	move.l	#FH/4,d1
	moveq	#0,d2
	lea	s_hello,a0
	bsr	bptr3
	bsr	send
	move.l	#87,d0			| WRITE
	move.l	FH+36,d1
	move.l	#text,d2
	moveq	#13,d3
	bsr	send
	move.l	#1007,d0		| END
	move.l	FH+36,d1
	bsr	send

	| Dir and Dir/inner
	moveq	#22,d0			| CREATE_DIR
	moveq	#0,d1
	lea	s_dir,a0
	bsr	bptr2
	bsr	send
	move.l	d0,d7
	move.l	#1006,d0
	move.l	#FH/4,d1
	move.l	d7,d2
	lea	s_inner,a0
	bsr	bptr3
	bsr	send
	move.l	#87,d0
	move.l	FH+36,d1
	move.l	#text+7,d2		| "Amiga!"
	moveq	#6,d3
	bsr	send
	move.l	#1007,d0
	move.l	FH+36,d1
	bsr	send
	moveq	#15,d0			| FREE_LOCK
	move.l	d7,d1
	bsr	send

	| The root's entries, their names at NAMES in 32-byte slots, the count in D5.
	moveq	#8,d0			| LOCATE
	moveq	#0,d1
	lea	s_empty,a0
	bsr	bptr2
	moveq	#-2,d3
	bsr	send
	move.l	d0,d7
	moveq	#23,d0			| EXAMINE_OBJECT
	move.l	d7,d1
	move.l	#FIB/4,d2
	bsr	send
	moveq	#0,d5
	lea	NAMES,a1
list:	moveq	#24,d0			| EXAMINE_NEXT
	move.l	d7,d1
	move.l	#FIB/4,d2
	move.l	a1,-(sp)
	bsr	send
	movea.l	(sp)+,a1
	tst.l	d0
	beq.s	listed
	lea	FIB+8,a0
	moveq	#31,d0
2:	move.b	(a0)+,(a1)+
	dbra	d0,2b
	addq.l	#1,d5
	cmp.l	#16,d5
	blt.s	list
listed:	moveq	#15,d0
	move.l	d7,d1
	bsr	send

	| host.txt into BUF
	move.l	#1005,d0		| FINDINPUT
	move.l	#FH/4,d1
	moveq	#0,d2
	lea	s_host,a0
	bsr	bptr3
	bsr	send
	moveq	#82,d0			| READ
	move.l	FH+36,d1
	move.l	#BUF,d2
	moveq	#100,d3
	bsr	send
	move.l	#1007,d0
	move.l	FH+36,d1
	bsr	send
	move.l	d5,(a6)+
	stop	#0x2700

| D2 or D3 = the BPTR of the string at A0.
bptr2:	move.l	a0,d2
	lsr.l	#2,d2
	rts
bptr3:	move.l	a0,d3
	lsr.l	#2,d3
	rts

| A packet of type D0 with the arguments D1-D4 through the packet entry, as the handler
| passes it; Res1 in D0 and Res2 in D1, both also stored at A6.
send:	lea	PKT,a0
	move.l	d0,8(a0)
	move.l	d1,20(a0)
	move.l	d2,24(a0)
	move.l	d3,28(a0)
	move.l	d4,32(a0)
	movem.l	d2-d7/a2-a6,-(sp)
	lea	STATE,a3
	lea	MSG,a4
	lea	PORT,a5
	move.l	#PKT,d3
	jsr	PACKET
	movem.l	(sp)+,d2-d7/a2-a6
	move.l	PKT+12,d0
	move.l	PKT+16,d1
	move.l	d0,(a6)+
	move.l	d1,(a6)+
	rts

text:	.ascii	"Hello, Amiga!"
	.balign	4
s_hello:
	.byte	9
	.ascii	"hello.txt"
	.balign	4
s_dir:	.byte	3
	.ascii	"Dir"
	.balign	4
s_inner:
	.byte	5
	.ascii	"inner"
	.balign	4
s_empty:
	.byte	0
	.balign	4
s_host:	.byte	8
	.ascii	"host.txt"
