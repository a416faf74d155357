| fixture: ORG 0x4000
| A boot block that calls an exec function the Kickstart replacement does not serve
| (ExecBase - 30, Debug): the program ends there.
	.text
	.ascii	"DOS"
	.byte	0
	.long	0
	.long	880
boot:
	moveq	#42,d0
	jsr	-30(a6)
	move.l	d0,0x8000
1:	bra.s	1b
