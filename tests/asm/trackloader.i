| The trackloader's code, included after hw.i in a .text section by the programs that
| load with it (execution that reaches its first instruction runs it up to its STOP
| #$2700): selects df0 with its motor on, waits for the drive to be ready, steps out to
| cylinder 0 and in to cylinder 40, reads track 80 (cylinder 40, lower head) by disk DMA
| with the 0x4489 sync word, finds the sectors, checks both checksums and decodes the
| data to DECODED + sector * 512. Then it encodes a new sector 3 (long k = 0xC0DE0000 +
| k) and writes it back with a write DMA. Results:
|   RESULTS+0   long: sectors whose checksums held
|   RESULTS+4   long: bit n set for each good sector n
|   RESULTS+8   long: sectors with a bad header or data checksum, or another track
|   RESULTS+12  byte: CIA-A port A as read after the seek (bit 3 /WPRO, bit 4 /TK0)
|   RESULTS+13  byte: 1 when the drive became ready (bit 5 /RDY went low)
|   RESULTS+14  byte: 1 when track 0 was seen while stepping out
|   RESULTS+16  long: INTREQR after the read's DSKBLK
	.equ	CIAB_PRB, 0xBFD100
	.equ	CIAB_DDRB, 0xBFD300
	.equ	DSKPTH, 0xDFF020
	.equ	DSKLEN, 0xDFF024
	.equ	DSKSYNC, 0xDFF07E
	.equ	ADKCON, 0xDFF09E
	.equ	MFMBUF, 0x10000
	.equ	DECODED, 0x20000
	.equ	WRITEBUF, 0x30000
	.equ	READ_WORDS, 6400
	.equ	TRACK, 80
	.equ	NEW_SECTOR, 3
	| Drive lines: motor on (bit 7 low), df0 selected (bit 3 low), lower head (bit 2
	| high); bit 1 the direction (1 outward), bit 0 the step pulse (active low).
	.equ	LINES_OUT, 0x77
	.equ	LINES_IN, 0x75
start:
	move.w	#0x7FFF,INTENA
	move.w	#0x7FFF,INTREQ
	lea	RESULTS,a6
	clr.l	0(a6)
	clr.l	4(a6)
	clr.l	8(a6)
	clr.l	12(a6)
	clr.l	16(a6)
	move.b	#0xFF,CIAB_DDRB
	move.b	#0xFF,CIAB_PRB			| nothing selected, motors off
	move.b	#LINES_OUT,CIAB_PRB		| df0, motor on
	move.w	#1000,d0
ready:	btst	#5,CIAA_PRA
	beq.s	is_ready
	dbra	d0,ready
	bra.s	seek_out
is_ready:
	move.b	#1,13(a6)
seek_out:
	move.w	#100,d0				| never more than 100 steps out
out_loop:
	btst	#4,CIAA_PRA
	beq.s	at_zero
	bsr	step_out
	dbra	d0,out_loop
	bra.s	seek_in
at_zero:
	move.b	#1,14(a6)
seek_in:
	moveq	#TRACK/2-1,d0
in_loop:
	move.b	#LINES_IN,CIAB_PRB
	move.b	#LINES_IN-1,CIAB_PRB
	move.b	#LINES_IN,CIAB_PRB
	dbra	d0,in_loop
	move.b	CIAA_PRA,12(a6)

| ---- The read ----
	move.w	#0x7F00,ADKCON
	move.w	#0x9500,ADKCON			| MFM precompensation, WORDSYNC, FAST
	move.w	#0x4489,DSKSYNC
	move.l	#MFMBUF,DSKPTH
	move.w	#0x8210,DMACON			| DMAEN, DSKEN
	move.w	#0x4000,DSKLEN			| no transfer yet
	move.w	#0x8000+READ_WORDS,DSKLEN
	move.w	#0x8000+READ_WORDS,DSKLEN
	bsr	wait_block
	move.w	INTREQR,18(a6)
	move.w	#0x0002,INTREQ
	move.w	#0x4000,DSKLEN

| ---- Decode: 11 sectors from the buffer ----
	move.l	#0x55555555,d5
	lea	MFMBUF,a0
	lea	MFMBUF+READ_WORDS*2-1080,a4	| the last place a whole sector can start
	moveq	#10,d7
sector_loop:
skip_sync:
	cmp.w	#0x4489,(a0)
	bne.s	at_info
	addq.l	#2,a0
	bra.s	skip_sync
at_info:
	cmp.l	a4,a0
	bhi	decoded
	move.l	0(a0),d0			| info: odd half
	move.l	4(a0),d1			| even half
	and.l	d5,d0
	and.l	d5,d1
	add.l	d0,d0
	or.l	d1,d0				| d0 = 0xFF, track, sector, to gap
	| header checksum: XOR of the ten longs from the info's odd half
	moveq	#9,d2
	moveq	#0,d3
	move.l	a0,a1
hsum:	move.l	(a1)+,d4
	eor.l	d4,d3
	dbra	d2,hsum
	and.l	d5,d3
	move.l	40(a0),d1
	move.l	44(a0),d2
	and.l	d5,d1
	and.l	d5,d2
	add.l	d1,d1
	or.l	d2,d1
	cmp.l	d1,d3
	bne.s	bad_sector
	move.l	d0,d1
	swap	d1
	cmp.b	#TRACK,d1
	bne.s	bad_sector
	| data checksum over the 256 longs from byte 56
	move.w	#255,d2
	moveq	#0,d3
	lea	56(a0),a1
dsum:	move.l	(a1)+,d4
	eor.l	d4,d3
	dbra	d2,dsum
	and.l	d5,d3
	move.l	48(a0),d1
	move.l	52(a0),d2
	and.l	d5,d1
	and.l	d5,d2
	add.l	d1,d1
	or.l	d2,d1
	cmp.l	d1,d3
	bne.s	bad_sector
	| the data: odd halves from byte 56, even halves from byte 568
	move.l	d0,d1
	lsr.l	#8,d1
	and.l	#0xFF,d1			| sector number
	cmp.l	#11,d1
	bhs.s	bad_sector
	move.l	4(a6),d4
	bset	d1,d4
	move.l	d4,4(a6)
	lsl.l	#8,d1
	add.l	d1,d1				| sector * 512
	lea	DECODED,a2
	add.l	d1,a2
	lea	56(a0),a1
	lea	568(a0),a3
	moveq	#127,d2
ddata:	move.l	(a1)+,d3
	move.l	(a3)+,d4
	and.l	d5,d3
	and.l	d5,d4
	add.l	d3,d3
	or.l	d4,d3
	move.l	d3,(a2)+
	dbra	d2,ddata
	addq.l	#1,0(a6)
	bra.s	next_sector
bad_sector:
	addq.l	#1,8(a6)
next_sector:
	lea	1080(a0),a0
	lea	MFMBUF+READ_WORDS*2,a1
find_sync:
	cmp.l	a1,a0
	bhs.s	decoded
	cmp.w	#0x4489,(a0)
	beq.s	found
	addq.l	#2,a0
	bra.s	find_sync
found:	dbra	d7,sector_loop
decoded:

| ---- Encode sector NEW_SECTOR and write it ----
	lea	WRITEBUF,a0
	move.l	#0xAAAAAAAA,(a0)+
	move.l	#0x44894489,(a0)+
	move.l	#0xFF000000+(TRACK<<16)+(NEW_SECTOR<<8)+(11-NEW_SECTOR),d0
	bsr	split_long			| info: odd to (a0), even to 4(a0)
	addq.l	#8,a0
	moveq	#7,d2
labels:	clr.l	(a0)+
	dbra	d2,labels
	| header checksum over the ten longs at WRITEBUF+8
	lea	WRITEBUF+8,a1
	moveq	#9,d2
	moveq	#0,d3
wsum:	move.l	(a1)+,d4
	eor.l	d4,d3
	dbra	d2,wsum
	and.l	d5,d3
	move.l	d3,d0
	bsr	split_long			| odd half = sum >> 1 masked, even = sum
	addq.l	#8,a0
	move.l	a0,a5				| the data checksum goes here
	addq.l	#8,a0
	| data: long k = 0xC0DE0000 + k; odd halves first, then even halves
	lea	512(a0),a3
	move.l	#0xC0DE0000,d1
	moveq	#0,d3
	moveq	#127,d2
wdata:	move.l	d1,d0
	lsr.l	#1,d0
	and.l	d5,d0
	move.l	d0,(a0)+
	eor.l	d0,d3
	move.l	d1,d0
	and.l	d5,d0
	move.l	d0,(a3)+
	eor.l	d0,d3
	addq.l	#1,d1
	dbra	d2,wdata
	move.l	d3,d0
	move.l	a5,a0
	bsr	split_long
	move.l	#WRITEBUF,DSKPTH
	move.w	#0x4000,DSKLEN
	move.w	#0xC000+544,DSKLEN
	move.w	#0xC000+544,DSKLEN
	bsr	wait_block
	move.w	#0x0002,INTREQ
	move.w	#0x4000,DSKLEN
	move.b	#0xFF,CIAB_PRB			| deselect, motor off
	stop	#0x2700

| d0 -> odd half at (a0), even half at 4(a0), with d5 the mask.
split_long:
	move.l	d0,d1
	lsr.l	#1,d1
	and.l	d5,d1
	move.l	d1,(a0)
	and.l	d5,d0
	move.l	d0,4(a0)
	rts

step_out:
	move.b	#LINES_OUT,CIAB_PRB
	move.b	#LINES_OUT-1,CIAB_PRB
	move.b	#LINES_OUT,CIAB_PRB
	rts

| Waits for DSKBLK, at most about 100,000 polls.
wait_block:
	move.l	#100000,d6
wb:	move.w	INTREQR,d0
	btst	#1,d0
	bne.s	wb_done
	subq.l	#1,d6
	bne.s	wb
wb_done:
	rts
