| fixture: CPU 68020
| CAS and CAS2 on a bank the test installs at 0x200000 (above chip RAM), which
| records every access. The test sets the compare and update registers.
	.text
start:
	lea	0x200000,a0
	lea	0x200004,a1
cas_insn:
	cas.l	d1,d2,(a0)
cas2_insn:
	cas2.l	d3:d4,d5:d6,(a0):(a1)
	stop	#0x2700
