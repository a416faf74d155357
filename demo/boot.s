| The demonstration disk's boot block. A Kickstart (or jov's replacement for one) reads
| it from the first sectors of the disk and calls its code at byte 12 with A1 at a disk
| I/O request and A6 at ExecBase. The code, which runs wherever it was loaded, reads the
| picture program from track 1 to 0x20000 through exec's DoIO and jumps to it.
	.equ	PROGRAM, 0x20000
	.equ	PROGRAM_AREA, 0x4000	| the program, its copper list and its bitplane
	.equ	PROGRAM_SECTORS, 8	| demo/main.s stays within 4 KB
	.equ	PROGRAM_OFFSET, 11*512	| track 1, sector 0
	.equ	AllocAbs, -204
	.equ	DoIO, -456
	.equ	io_Command, 0x1C
	.equ	io_Length, 0x24
	.equ	io_Data, 0x28
	.equ	io_Offset, 0x2C
	.equ	CMD_READ, 2

	.text
	.ascii	"DOS"
	.byte	0
	.long	0			| checksum, fixed up when the disk is written
	.long	880			| root block
boot:
	move.l	a1,a2
	move.l	#PROGRAM_AREA,d0
	lea	PROGRAM,a1
	jsr	AllocAbs(a6)
	move.l	a2,a1
	move.w	#CMD_READ,io_Command(a1)
	move.l	#PROGRAM_SECTORS*512,io_Length(a1)
	move.l	#PROGRAM,io_Data(a1)
	move.l	#PROGRAM_OFFSET,io_Offset(a1)
	jsr	DoIO(a6)
	jmp	PROGRAM
