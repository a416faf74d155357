| fixture: ORG 0x4000
| The 5-plane picture of display_picture.i as a boot block: started by the Kickstart
| replacement from drive 0, it sets up the planes and the copper list and waits.
	.include "display_regs.i"
	.text
	.ascii	"DOS"
	.byte	0
	.long	0
	.long	880
boot:
	bsr	setup_picture
1:	bra.s	1b
	.include "display_picture.i"
