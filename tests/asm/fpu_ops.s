| fixture: CPU 68020
| The 68881 general operations, one case after the other: each leaves FP0 as a double
| image and the FPSR it set, 12 bytes a case from RESULTS. The cases are listed in
| the same order in tests/fpu_ops_test.cpp. Infinity is the extended image
| 0x7fff00000000000000000000, the NaN 0x7fff0000ffffffffffffffff.
	.include "hw.i"
	.equ	R, RESULTS

	.macro	keep
	fmove.d	fp0,(a1)+
	fmove.l	fpsr,(a1)+
	.endm
| FP0 = op(a), a of format f.
	.macro	un op, f, a
	\op\().\f	#\a,fp0
	keep
	.endm
| FP0 = a, then FP0 = FP0 op b (b of format f).
	.macro	bin op, a, f, b
	fmove.d	#\a,fp0
	\op\().\f	#\b,fp0
	keep
	.endm

	.text
start:
	lea	0x7000,sp
	lea	R,a1
| ---- rounding to integers ----
	un	fint, d, 0r2.5
	un	fint, d, 0r-2.5
	un	fint, d, 0r-2.7
	un	fint, d, 0r2.49
	un	fint, d, 0r-0.4
	un	fint, d, 0r3e9
	un	fint, d, 0r1e20
	un	fint, d, 0r4503599627370497
	un	fint, x, 0x7fff00000000000000000000
	un	fint, x, 0x7fff0000ffffffffffffffff
	un	fintrz, d, 0r-2.7
	un	fintrz, d, 0r3000000000.5
	un	fintrz, d, 0r-0.5
	un	fintrz, x, 0x7fff00000000000000000000
| ---- remainders ----
	bin	fmod, 0r7, d, 0r2
	bin	fmod, 0r-7, d, 0r2
	bin	fmod, 0r1e10, d, 0r3
	bin	fmod, 0r5, d, 0r0
	bin	fmod, 0r5, x, 0x7fff00000000000000000000
	bin	frem, 0r7, d, 0r2
	bin	frem, 0r-7, d, 0r2
	bin	frem, 0r5, d, 0r2
	bin	frem, 0r1e10, d, 0r7
	bin	frem, 0r5, x, 0x7fff0000ffffffffffffffff
	fmove.x	#0x7fff00000000000000000000,fp0
	frem.d	#0r2,fp0
	keep
| ---- scaling, exponent and mantissa ----
	bin	fscale, 0r1, l, 3
	bin	fscale, 0r1.5, l, -2
	bin	fscale, 0r3, d, 0r2.9
	bin	fscale, 0r1, l, 1000000
	bin	fscale, 0r1, l, -1000000
	un	fgetexp, d, 0r8
	un	fgetexp, d, 0r0
	un	fgetexp, x, 0x7fff00000000000000000000
	un	fgetman, d, 0r8
	un	fgetman, d, 0r-0.375
	un	fgetman, x, 0x7fff0000ffffffffffffffff
| ---- arithmetic and signs ----
	bin	fadd, 0r1.5, d, 0r2.25
	bin	fsub, 0r1.5, d, 0r2.25
	bin	fmul, 0r1.5, d, 0r-2.25
	bin	fdiv, 0r1, d, 0r3
	bin	fsglmul, 0r1.1, d, 0r1.1
	bin	fsgldiv, 0r1, d, 0r3
	bin	fdiv, 0r1, d, 0r0
	bin	fdiv, 0r-1, d, 0r0
	bin	fdiv, 0r0, d, 0r0
	un	fsqrt, d, 0r2
	un	fsqrt, d, 0r-1
	un	fneg, d, 0r0
	un	fabs, d, 0r-0
	un	fabs, d, 0r-3
	un	fmove, d, 0r-1.5
	bin	fsub, 0r1, x, 0x7fff00000000000000000000
| ---- near zero and powers of two ----
	un	flognp1, d, 0r1e-17
	un	fetoxm1, d, 0r1e-17
	un	fatanh, d, 0r1e-17
	un	flog2, d, 0r8
	un	flog2, d, 0r0.125
	un	flogn, d, 0r0
	un	flogn, d, 0r-1
| ---- transcendentals ----
	un	fsin, d, 0r0.5
	un	fcos, d, 0r0.5
	un	ftan, d, 0r0.5
	un	fasin, d, 0r0.5
	un	facos, d, 0r0.5
	un	fatan, d, 0r1
	un	fsinh, d, 0r1
	un	fcosh, d, 0r1
	un	ftanh, d, 0r0.5
	un	fetox, d, 0r1
	un	ftwotox, d, 0r0.5
	un	ftentox, d, 0r2
	un	flogn, d, 0r10
	un	flog10, d, 0r1000
| ---- FMOVECR ----
	.irp	offset, 0x00, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x3b
	fmovecr	#\offset,fp0
	keep
	.endr
| ---- FCMP and FTST: FP0 as it was, the FPSR of the comparison ----
	fmove.d	#0r2.5,fp0
	fcmp.x	fp0,fp0
	keep
	bin	fcmp, 0r1, d, 0r2
	bin	fcmp, 0r2, d, 0r1
	bin	fcmp, 0r-0, d, 0r0
	fmove.x	#0x7fff00000000000000000000,fp0
	fcmp.x	#0x7fff00000000000000000000,fp0
	keep
	fmove.x	#0x7fff00000000000000000000,fp0
	fneg.x	fp0
	fmove.x	fp0,fp1
	fcmp.x	fp1,fp0
	keep
	fmove.x	#0x7fff0000ffffffffffffffff,fp0
	fcmp.d	#0r1,fp0
	keep
	bin	fcmp, 0r1, x, 0x7fff0000ffffffffffffffff
	fmove.d	#0r0,fp0
	fneg.x	fp0
	ftst.x	fp0
	keep
	fmove.x	#0x7fff0000ffffffffffffffff,fp0
	ftst.x	fp0
	keep
	fmove.d	#0r-1e300,fp0
	fmul.x	fp0,fp0
	fneg.x	fp0
	ftst.x	fp0
	keep
| ---- FSINCOS: the sine and the cosine after the cases, then FSINCOS into one register ----
	fmove.d	#0r0.5,fp3
	fsincos.x	fp3,fp2:fp1
	fmove.d	fp1,(a1)+
	fmove.d	fp2,(a1)+
	fmove.l	fpsr,(a1)+
	fmove.d	#0r-0.5,fp3
	fsincos.x	fp3,fp4:fp4	| the cosine is written last
	fmove.d	fp4,(a1)+
	fmove.l	fpsr,(a1)+
| ---- negative zeros left in FP5 and FP6 for the register dump ----
	fmove.d	#0r0,fp5
	fneg.x	fp5
	fmove.x	fp5,fp6
	fabs.x	fp6
	stop	#0x2700
