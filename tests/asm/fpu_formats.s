| fixture: CPU 68020
| The 68881 data formats both ways. Part 1 reads operands of every format and
| addressing form into FP0 and records each as a double image and the FPSR it set
| (12 bytes a case from RESULTS). Part 2 stores register values in every format from
| RESULTS + 0x400. Part 3 checks the (An)+/-(An) steps. The cases are listed in the
| same order in tests/fpu_formats_test.cpp.
	.include "hw.i"
	.equ	R, RESULTS
	.equ	STORES, RESULTS + 0x400
	.equ	STEPS, RESULTS + 0x600
	.equ	SCRATCH, RESULTS + 0x700

| A case of part 1: FP0 as a double image, then FPSR.
	.macro	keep
	fmove.d	fp0,(a1)+
	fmove.l	fpsr,(a1)+
	.endm
| Loads a source of format \f from the data table entry \label into FP0.
	.macro	load f, label
	lea	\label,a0
	fmove.\f	(a0),fp0
	keep
	.endm

	.text
start:
	lea	0x7000,sp
	lea	R,a1

| ---- part 1: reads ----
	fmove.l	#-100000,fp0		| immediates of every format
	keep
	fmove.w	#-300,fp0
	keep
	fmove.b	#-3,fp0			| the low byte of its word
	keep
	fmove.s	#0r-2.5,fp0
	keep
	fmove.d	#0r1.5,fp0
	keep
	fmove.x	#0x3fff0000c000000000000000,fp0
	keep
	fmove.p	#0xc00300010000000000000000,fp0	| -1.0E-3
	keep
	moveq	#-7,d0			| data registers: L, W, B, S
	fmove.l	d0,fp0
	keep
	move.l	#0x12348001,d0
	fmove.w	d0,fp0
	keep
	move.l	#0x123456f0,d0
	fmove.b	d0,fp0
	keep
	move.l	#0x3f800000,d0
	fmove.s	d0,fp0
	keep
	load	s, s_negzero
	load	s, s_denorm
	load	s, s_maxdenorm
	load	s, s_inf
	load	s, s_nan
	load	s, s_neginf
	load	d, d_denorm
	load	d, d_inf
	load	d, d_nan
	load	d, d_one_ulp
	load	x, x_inf
	load	x, x_nan
	load	x, x_unnormal
	load	x, x_negzero
	load	x, x_huge
	load	x, x_tiny
	load	p, p_onefive
	load	p, p_big
	load	p, p_bad_integer
	load	p, p_bad_fraction
	load	p, p_inf
	load	p, p_overflow
	load	p, p_underflow
	lea	l_table,a0		| (d8,A0,D1.W*4) with D1.W = -1: index -4
	move.l	#0x0001ffff,d1
	fmove.l	(8,a0,d1.w*4),fp0
	keep
	fmove.l	(l_table+8).l,fp0	| absolute long
	keep
	fmove.l	(l_table+12,za0,zd0.w),fp0	| full format: base, index suppressed
	keep
	moveq	#2,d2			| memory indirect, post-indexed: [pointer] + d2*2 + 4
	fmove.l	([pointer.l],d2.l*2,4),fp0
	keep
	fmove.d	(d_pcrel,pc),fp0	| (d16,PC)
	keep
	moveq	#4,d0
	fmove.l	(l_table,pc,d0.w*2),fp0	| (d8,PC,Xn)
	keep
	lea	l_table+4,a0		| (d16,A0)
	fmove.l	(-4,a0),fp0
	keep

| ---- part 2: stores ----
	lea	STORES,a2
	fmove.x	#0x3fff00008000000000000000,fp1		| 1.0
	fmove.x	fp1,(a2)+
	fmove.d	fp1,(a2)+
	fmove.s	fp1,(a2)+
	fmove.s	#0r-2.5,fp1
	fmove.s	fp1,(a2)+
	fmove.d	#0r1.5,fp1
	fmove.p	fp1,(a2)+{#17}
	fmove.d	#0r-0.001,fp1
	fmove.p	fp1,(a2)+{#17}
	fmove.d	#0r2.7,fp1
	fmove.l	fp1,(a2)+
	fmove.d	#0r-2.7,fp1
	fmove.l	fp1,(a2)+
	fmove.d	#0r40000,fp1
	fmove.w	fp1,(a2)+
	fmove.d	#0r-3.9,fp1
	fmove.w	fp1,(a2)+		| -3
	fmove.b	fp1,(a2)+
	fmove.b	fp1,(a2)+
	lea	d_one_ulp,a0		| 1 + 2^-52 back to memory unchanged
	fmove.d	(a0),fp1
	fmove.d	fp1,(a2)+
	fmove.d	#0r1.00000005960464477539,fp1	| 1 + 2^-24: a tie, away from zero
	fmove.s	fp1,(a2)+
	fmove.d	#0r-0.0,fp1
	fmove.s	fp1,(a2)+
	fmove.d	fp1,(a2)+
	fmove.d	#0r1e-40,fp1		| a single denormal
	fmove.s	fp1,(a2)+
	fmove.d	#0r1e300,fp1		| out of range: S infinity, integer saturation
	fmove.s	fp1,(a2)+
	fmove.l	fp1,(a2)+
	fneg.x	fp1
	fmove.l	fp1,(a2)+
	fmove.d	#0r1e-300,fp1		| below the single range: 0
	fmove.s	fp1,(a2)+
	fmove.x	fp1,(a2)+		| but in the extended range
	fmove.d	#0r1.0,fp2		| infinity from 1 / 0
	fdiv.d	#0r0.0,fp2
	fmove.s	fp2,(a2)+
	fmove.d	fp2,(a2)+
	fmove.x	fp2,(a2)+
	fmove.p	fp2,(a2)+{#17}
	fmove.l	fp2,(a2)+
	fmove.d	#0r0.0,fp3		| NaN from 0 / 0
	fdiv.x	fp3,fp3
	fmove.s	fp3,(a2)+
	fmove.d	fp3,(a2)+
	fmove.x	fp3,(a2)+
	fmove.p	fp3,(a2)+{#17}
	fmove.l	fp3,(a2)+
	fmove.w	fp3,(a2)+
	fmove.w	fp3,(a2)+
	lea	d_denorm,a0		| a double denormal back to memory unchanged
	fmove.d	(a0),fp1
	fmove.d	fp1,(a2)+
	fmove.d	#0r1.5,fp1		| to data registers
	fmove.s	fp1,d3
	move.l	d3,(a2)+
	move.l	#0x55555555,d3
	fmove.w	fp1,d3
	move.l	d3,(a2)+
	fmove.b	fp1,d3
	move.l	d3,(a2)+
	fmove.d	#0r6e9,fp1		| beyond 2^31 in a data register: saturated
	fmove.l	fp1,d3
	move.l	d3,(a2)+
	move.l	a2,(a2)+		| the end of part 2

| ---- part 3: (An)+ and -(An) steps, recorded as the registers after them ----
	lea	STEPS,a3
	lea	SCRATCH,a0
	move.l	sp,d6
	fmove.x	#0x3fff00008000000000000000,fp1
	fmove.x	fp1,-(sp)
	move.l	sp,(a3)+		| A7 - 12
	fmove.x	(sp)+,fp0
	move.l	sp,(a3)+		| A7 again
	fmove.b	fp1,-(sp)
	move.l	sp,(a3)+		| A7 - 2 (the stack stays even)
	fmove.b	(sp)+,fp0
	move.l	sp,(a3)+
	fmove.b	fp1,-(a0)
	move.l	a0,(a3)+		| A0 - 1
	fmove.b	(a0)+,fp0
	move.l	a0,(a3)+
	fmove.d	fp1,-(a0)
	fmove.p	(a0)+,fp0		| reads 12 bytes: A0 + 4 over the start
	move.l	a0,(a3)+
	move.l	d6,sp
	stop	#0x2700

	.even
s_negzero:	.long	0x80000000
s_denorm:	.long	0x00000001
s_maxdenorm:	.long	0x007fffff
s_inf:		.long	0x7f800000
s_nan:		.long	0x7fc00000
s_neginf:	.long	0xff800000
d_denorm:	.long	0x00000000, 0x00000001
d_inf:		.long	0x7ff00000, 0x00000000
d_nan:		.long	0x7ff00000, 0x00000001
d_one_ulp:	.long	0x3ff00000, 0x00000001
x_inf:		.long	0x7fff0000, 0x00000000, 0x00000000
x_nan:		.long	0xffff0000, 0x40000000, 0x00000000
x_unnormal:	.long	0x3fff0000, 0x40000000, 0x00000000
x_negzero:	.long	0x80000000, 0x00000000, 0x00000000
x_huge:		.long	0x43ff0000, 0x80000000, 0x00000000
x_tiny:		.long	0x3bcd0000, 0x80000000, 0x00000000
p_onefive:	.long	0x00000001, 0x50000000, 0x00000000
p_big:		.long	0x01230001, 0x25000000, 0x00000000	| 1.25E123
p_bad_integer:	.long	0x0000000b, 0x50000000, 0x00000000
p_bad_fraction:	.long	0x00010002, 0x5f700000, 0x00000000	| 2.5 then a bad digit
p_inf:		.long	0x7fff0000, 0x00000000, 0x00000000
p_overflow:	.long	0x09990009, 0x00000000, 0x00000000	| 9E999
p_underflow:	.long	0xc9990009, 0x00000000, 0x00000000	| -9E-999
l_table:	.long	11, 22, 33, 44, 55, 66
pointer:	.long	l_table
d_pcrel:	.long	0x40490000, 0x00000000			| 50.0
