| fixture: ROM
| A Kickstart image that asks for a disk by a name of its own, as a hostile program
| would: NAME, relative to the current directory, leads out of it. It asks and waits
| as disk_name_ask.i does, then runs the trackloader of trackloader.i on drive 0 (it
| reads track 80 and writes its sector 3) and waits in STOP.
	.include "hw.i"
	.equ	PRELUDE, RESULTS+0x40
	.text
	.long	0x00080000			| initial supervisor stack pointer
	.long	reset_entry			| initial program counter
reset_entry:
	move.b	#3,CIAA_DDRA			| OVL and LED bits are outputs
	move.b	#2,CIAA_PRA			| OVL = 0: chip RAM at address 0
	.include "disk_name_ask.i"
	.include "trackloader.i"
	.balign	2
NAME:	.asciz	"../target/disk.adf"
