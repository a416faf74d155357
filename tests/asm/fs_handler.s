| fixture: ORG 0xF00004
| The filesystem's Amiga-side code as the trap area holds it, assembled from its source
| for comparison with the words the emulator emits.
	.include "../../system/filesys_handler.s"
