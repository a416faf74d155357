| Plays channel 0 with DMA off: the CPU writes every word to AUD0DAT, the first one to
| start the channel and each next one in the channel's interrupt, alternating +127 and
| -128 words, WORDS of them; then it waits while the channel runs out, and stops.
	.include "hw.i"
	.equ	AUD0PER, 0xDFF0A6
	.equ	AUD0VOL, 0xDFF0A8
	.equ	AUD0DAT, 0xDFF0AA
	.equ	ADKCON, 0xDFF09E
	.equ	VEC_LEVEL4, 0x70
	.equ	INTF_AUD0, 0x0080
	.equ	WORDS, 64
	.text
start:	move.w	#0x7FFF,INTENA
	move.w	#0x7FFF,INTREQ
	move.w	#0x7FFF,DMACON		| no DMA at all
	move.w	#0x00FF,ADKCON
	move.w	#200,AUD0PER
	move.w	#64,AUD0VOL
	lea	level4(pc),a2
	move.l	a2,VEC_LEVEL4
	move.w	#WORDS-1,d6
	move.w	#0x7F7F,d5
	move.w	#INTF_SETCLR+INTF_INTEN+INTF_AUD0,INTENA
	move.w	d5,AUD0DAT		| starts the channel, with its interrupt
wait:	stop	#0x2000
	tst.w	d6
	bgt.s	wait
	move.w	#INTF_AUD0,INTENA	| no more answers: the channel stops
	move.w	d6,RESULTS
	move.l	#20000,d0
delay:	subq.l	#1,d0
	bne.s	delay
	stop	#0x2700

level4:	not.w	d5			| 0x7F7F, 0x8080, ...
	move.w	d5,AUD0DAT
	move.w	#INTF_AUD0,INTREQ
	subq.w	#1,d6
	rte
