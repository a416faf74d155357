| Start-up code of the C workload: sets the stack, clears .bss, calls
| cprog_workload(workload_results + 4), stores what it returned and the stack pointer
| after the call, and stops with STOP #$2700.
|
| Result area (128 bytes, link.ld places it): long 0 the value cprog_workload returned,
| longs 1 to 30 its results, long 31 the stack pointer after the call (must equal
| __stack_top).

	.section .text.start,"ax"
	.globl	_start
_start:
	move.w	#0x2700,%sr
	lea	__stack_top,%sp
	lea	__bss_start,%a0
	lea	__bss_end,%a1
	bra.s	2f
1:	clr.l	(%a0)+
2:	cmp.l	%a1,%a0
	blo.s	1b

	pea	workload_results+4
	jsr	cprog_workload
	addq.l	#4,%sp
	lea	workload_results,%a0
	move.l	%d0,(%a0)
	move.l	%sp,124(%a0)
	stop	#0x2700
	bra.s	_start

	.section .note.GNU-stack,"",@progbits
