| fixture: ORG 0x4000
| A boot block that waits for the left mouse button (CIA-A port A bit 6 low), then calls
| an exec function the Kickstart replacement does not serve (ExecBase - 30): the program
| ends there.
	.include "hw.i"
	.text
	.ascii	"DOS"
	.byte	0
	.long	0
	.long	880
boot:
1:	btst	#6,CIAA_PRA
	bne.s	1b
	jsr	-30(a6)
2:	bra.s	2b
