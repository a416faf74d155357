// The two CIAs: the bank at 0xA00000 (cia_bank, in core/memory/banks.h) with the address
// decode, the interval timers on event slot 2, the time-of-day counters with their alarms,
// the interrupt control registers, CIA-A's keyboard line and ROM overlay, the parallel
// port whose bytes go to the printer (host/printer.h), CIA-B's drive lines and the disk
// index pulse on slot 5.
#pragma once
#include <cstdint>

#include "core/memory/memory.h"

// Reset: timers stopped at 0xFFFF, TODs stopped at 0, masks clear, OVL high (the ROM at
// address 0; chip RAM under a replacement ROM). The keyboard line and the printer keep
// their state.
void CIA_reset();
// The bank's byte access: the register that the address decodes to (0 and ignored for
// addresses that select neither chip).
uint8_t CIA_read_byte(emu_addr addr);
void CIA_write_byte(emu_addr addr, uint8_t value);
// Brings the timers up to cycle_counter (every underflow since the last update counted).
void CIA_update();
// Re-arms slot 2 for the nearest timer underflow.
void CIA_schedule_event();
// Every line: CIA-B's TOD, the serial poll, the keyboard line (the argument is unused).
void CIA_line_tick(uint32_t cycles);
// Every frame end: CIA-A's TOD and the serial port's frame work.
void CIA_frame_tick();
void CIA_event();
void CIA_index_pulse();
void CIA_dump();

// The chip state, for the debugger and the tests.
struct cia_state {
    int pra, prb, ddra, ddrb;
    int ta, tb, ta_latch, tb_latch;
    int cra, crb;
    int icr, imask;
    uint32_t tod, alarm;
    int tod_running;
    int tod_latched;
    uint32_t tod_latch;
    int sdr;
};
extern cia_state cia_chips[2];  // 0 CIA-A, 1 CIA-B
// Colour clocks left over from the last timer update (0 to 4).
extern uint32_t cia_eclock_remainder;
// The keyboard line: power-up codes sent (0 to 2), kbd_state (0 ready, 1 waiting for the
// handshake, 2 handshake received).
extern int kbd_powerup_state;
extern int kbd_state;
