| A program that asks the host for a disk by name and then loads from drive 0 and writes
| to it, as a hostile one would: when FS_FILE holds a name (a BCPL string), it first
| mounts unit 0 of the host filesystem through the filesystem's entries (as fs_volume.s
| does) and opens that file for reading (FINDINPUT), which leaves the file open on the
| host. Then it asks for the NUL-terminated name at NAME and waits as disk_name_ask.i
| does, and runs the trackloader of trackloader.i: it reads track 80 and writes its
| sector 3. Results, besides the trackloader's:
|   PRELUDE+0   long: the gate's answer
|   PRELUDE+4   long: the mount's answer (0 when nothing was opened)
|   PRELUDE+8   long: FINDINPUT's Res1, PRELUDE+12 its Res2
	.include "hw.i"
	.equ	NAME, 0x7000
	.equ	FS_FILE, 0x7400
	.equ	PRELUDE, RESULTS+0x40
	.equ	DOSBASE, 0x100000
	.equ	ROOTNODE, 0x100100
	.equ	DOSINFO, 0x100200
	.equ	STATE, 0x101000
	.equ	POOL, 0x102000
	.equ	PKT, 0x103000
	.equ	MSG, 0x103100
	.equ	PORT, 0x103200
	.equ	NODE, 0x103300
	.equ	PARAMS, 0x103400
	.equ	FH, 0x103600
	.equ	STORE_STARTUP, 0xF0FF20
	.equ	DOSNODE_PARAMS, 0xF0FF28
	.equ	PACKET, 0xF0FF30
	.equ	STARTUP, 0xF0FF40
	.equ	STARTUP_VALUE, 0x5157
	.text
	move.w	#0x7FFF,INTENA
	lea	PRELUDE,a6
	clr.l	4(a6)
	clr.l	8(a6)
	clr.l	12(a6)
	tst.b	FS_FILE
	beq	ask

| ---- Mount unit 0 and open FS_FILE for reading ----
	move.l	#ROOTNODE,DOSBASE+34
	move.l	#DOSINFO/4,ROOTNODE+24
	clr.l	DOSINFO+4
	lea	POOL,a0				| 16 spare lock blocks
	moveq	#15,d0
1:	move.l	STATE,(a0)
	move.l	a0,STATE
	lea	24(a0),a0
	dbra	d0,1b
	move.l	#STARTUP_VALUE,NODE+28		| dn_Startup, as MakeDosNode leaves it
	lea	NODE,a3
	moveq	#0,d6
	jsr	STORE_STARTUP
	lea	PARAMS,a0
	jsr	DOSNODE_PARAMS
	move.l	#STARTUP_VALUE,PKT+24
	move.l	#NODE/4,PKT+28
	lea	DOSBASE,a2
	lea	STATE,a3
	lea	MSG,a4
	lea	PORT,a5
	move.l	#PKT,d3
	jsr	STARTUP
	move.l	d0,4(a6)
	lea	PKT,a0
	move.l	#1005,8(a0)			| FINDINPUT
	move.l	#FH/4,20(a0)
	clr.l	24(a0)
	move.l	#FS_FILE/4,28(a0)
	lea	STATE,a3
	lea	MSG,a4
	lea	PORT,a5
	move.l	#PKT,d3
	jsr	PACKET
	move.l	PKT+12,8(a6)
	move.l	PKT+16,12(a6)

ask:
	.include "disk_name_ask.i"
	.include "trackloader.i"
