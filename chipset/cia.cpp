// The two CIAs. CIA-A (interrupt level 2 through INTREQ PORTS) holds the keyboard line,
// the ROM overlay, the fire buttons, the disk status inputs and the parallel port; CIA-B
// (level 6 through INTREQ EXTER) the serial control lines, the drive signals and the
// index pulse. The timers count the E clock (one tick every five colour clocks) and are
// brought up to date lazily: at every register access that needs them and at the slot 2
// event armed for the nearest underflow.
#include "chipset/cia.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "chipset/chipset.h"
#include "chipset/floppy.h"
#include "chipset/keybuf.h"
#include "chipset/serial.h"
#include "core/log.h"
#include "core/memory/banks.h"
#include "core/events.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "host/printer.h"

// Bank accesses are decoded to a chip and a register and end in read_register or write_register.
// Timer reads count a copy of the state forward, while timer writes first commit the elapsed time
// with CIA_update and then rearm the event with CIA_schedule_event. The event slot's start_time
// and cia_eclock_remainder together mark the moment up to which both chips are counted, so they
// must move together. Timer underflows, alarms, key codes and index pulses pass through raise_icr,
// which requests the chip's interrupt when its mask allows. The line and frame ticks drive the day
// counters, the keyboard and the serial polling.
cia_state cia_chips[2];
uint32_t cia_eclock_remainder;
int kbd_powerup_state;
int kbd_state;

namespace {

constexpr int cia_a = 0, cia_b = 1;
// INTREQ words by chip: bit 15 makes the write set bits instead of clearing them, bit 3 is PORTS
// and bit 13 is EXTER.
constexpr uint16_t cia_intreq[2] = {0x8008, 0xA000};

constexpr int CR_START = 0x01, CR_ONESHOT = 0x08, CR_LOAD = 0x10;
constexpr int ICR_TA = 0x01, ICR_TB = 0x02, ICR_ALRM = 0x04, ICR_SP = 0x08, ICR_FLAG = 0x10;

constexpr uint32_t eclock_divisor = 5;
// Slot 2 never lies further ahead than this; an early event just reschedules.
constexpr uint64_t longest_wait = 0x40000000;

// Keyboard: one tick every 16 lines with a key waiting; the handshake waits 16 ticks.
constexpr int kbd_tick_lines = 16, kbd_timeout_ticks = 16;
constexpr int kbd_powerup_start = 0x04, kbd_powerup_end = 0x02;

int kbd_line_counter;
int kbd_timeout_counter;
int serial_poll_flag;
// Negative means not asked yet. The frame tick puts it back to -1, so a stored status lasts until
// the end of the frame.
int serial_modem_cache = -1;

// These tests combine the start bit with the input mode bits. A started timer whose mode matches
// none of them stands still: a cra of 0x01 counts, 0x21 does not.
bool timer_a_counts(const cia_state& c) { return (c.cra & 0x21) == 0x01; }
bool timer_b_counts_eclock(const cia_state& c) { return (c.crb & 0x61) == 0x01; }
bool timer_b_counts_a(const cia_state& c) { return (c.crb & 0x61) == 0x41; }

// Counts ticks on one timer: the underflows and the counter after them. A counter c
// underflows on its (c+1)-th tick and reloads the latch, after which every latch + 1
// ticks underflow again (a latch of 0 underflows on every tick). One-shot mode stops
// at the first underflow with the latch loaded.
int count_down(int& counter, int latch, int& control, uint64_t ticks) {
    // Example: counter 2, latch 3 and 8 ticks. The first underflow is on tick 3 and leaves 5
    // ticks; with a period of 4 that is one more underflow, on tick 7, and the counter ends at 3 -
    // 1 = 2.
    const uint64_t first = uint64_t(counter) + 1;
    if (ticks < first) {
        counter -= int(ticks);
        return 0;
    }
    if (control & CR_ONESHOT) {
        counter = latch;
        control &= ~CR_START;
        return 1;
    }
    const uint64_t period = uint64_t(latch) + 1;
    const uint64_t after = ticks - first;
    counter = latch - int(after % period);
    const uint64_t n = 1 + after / period;
    return n > 2 ? 2 : int(n);  // more than one underflow only sets the same bit
}

// Underflow counts capped at 2 by count_down; the callers only test them for nonzero.
struct underflows {
    int a, b;
};

// Advances one chip's timers by ticks E-clock ticks (timer B counting timer A takes
// A's underflows).
underflows advance_timers(cia_state& c, uint64_t ticks) {
    underflows u{0, 0};
    const bool b_counts_a = timer_b_counts_a(c);
    if (timer_a_counts(c)) {
        // A's underflows are counted here in full because count_down caps its result at 2, and
        // before it runs because it changes c.ta and may clear the start bit. With counter and
        // latch 0, 10 ticks give timer B 10 counts, although u.a is 2.
        const uint64_t first = uint64_t(c.ta) + 1;
        uint64_t na = 0;
        if (ticks >= first) {
            na = (c.cra & CR_ONESHOT) ? 1 : 1 + (ticks - first) / (uint64_t(c.ta_latch) + 1);
        }
        u.a = count_down(c.ta, c.ta_latch, c.cra, ticks);
        if (b_counts_a && na) u.b = count_down(c.tb, c.tb_latch, c.crb, na);
    }
    if (timer_b_counts_eclock(c)) u.b = count_down(c.tb, c.tb_latch, c.crb, ticks);
    return u;
}

uint64_t elapsed_ccount() {
    // The remainder carries over the clocks that did not fill a tick. With 4 left over and 12 new
    // clocks the sum is 16: 3 ticks, and 1 clock stays for next time. Dropping it would make the
    // timers run slow.
    return uint64_t(cycle_counter - event_table[ev_cia].start_time) + cia_eclock_remainder;
}

void interrupt_check(int n) {
    cia_state& c = cia_chips[n];
    // Bit 7 of icr is the summary bit, set while an unmasked source is pending. imask never
    // receives bit 7, so the summary bit cannot match the mask and keep itself set.
    if (c.imask & c.icr) {
        c.icr |= 0x80;
        custom_bank.wput(0xDFF09C, cia_intreq[n]);
    } else {
        c.icr &= ~0x80;
    }
}

void raise_icr(int n, int bit) {
    cia_chips[n].icr |= bit;
    interrupt_check(n);
}

void map_overlay(bool rom) {
    if (rom && !rom_replacement_active) map_memory_banks(&kickmem_bank, 0x00, 0x20);
    else map_memory_banks(&chipmem_bank, 0x00, 0x20);
}

void tod_alarm_compare(int n) {
    const cia_state& c = cia_chips[n];
    // The test is for equality and runs after counter steps and after register writes, so writing
    // a time or an alarm that makes the two equal raises the alarm at once, even with the counter
    // stopped.
    if (c.tod == c.alarm) raise_icr(n, ICR_ALRM);
}

void tod_increment(int n) {
    cia_state& c = cia_chips[n];
    if (!c.tod_running) return;
    c.tod = (c.tod + 1) & 0xFFFFFF;
    tod_alarm_compare(n);
}

// ---- Registers ---------------------------------------------------------------------

int decode_chip(emu_addr addr) {
    // Address bits 0, 12 and 13 select the chip: CIA-A needs an odd address with bit 13 high and
    // bit 12 low, CIA-B an even one with the two reversed. Bits 8 to 11 later give the register
    // number.
    const emu_addr sel = addr & 0x3001;
    if (sel == 0x2001) return cia_a;
    if (sel == 0x1000) return cia_b;
    return -1;
}

// Active low like the port pin: 1 while the button is up. Port 0 takes the host mouse button
// instead when the low byte of joystick_ports is 2.
int fire_up(int port) {
    if (port == 0 && (current_settings.joystick_ports & 0xFF) == 2)
        return (host_input_state.mouse_buttons & 1) ? 0 : 1;
    return (port_buttons[port] & 1) ? 0 : 1;
}

void fetch_modem_status() {
    if (current_settings.use_serial && serial_modem_cache < 0)
        serial_modem_cache = serial_modem_status();
}

// The timer counters as they stand now, without changing any state.
cia_state current_timers(int n) {
    cia_state c = cia_chips[n];
    // The underflows found on the copy are dropped without loss: the stored state has not moved,
    // so the next CIA_update counts the same ticks and raises their interrupts.
    advance_timers(c, elapsed_ccount() / eclock_divisor);
    return c;
}

uint8_t read_register(int n, int reg) {
    cia_state& c = cia_chips[n];
    switch (reg) {
    case 0:
        fetch_modem_status();
        if (n == cia_a) {
            return uint8_t((floppy_get_status() & 0x3C) | (fire_up(0) ? 0x40 : 0) |
                           (fire_up(1) ? 0x80 : 0));
        }
        return uint8_t(c.pra);
    case 1: return uint8_t(c.prb);
    case 2: return uint8_t(c.ddra);
    case 3: return uint8_t(c.ddrb);
    case 4: return uint8_t(current_timers(n).ta);
    case 5: return uint8_t(current_timers(n).ta >> 8);
    case 6: return uint8_t(current_timers(n).tb);
    case 7: return uint8_t(current_timers(n).tb >> 8);
    case 8:
        if (c.tod_latched) {
            c.tod_latched = 0;
            return uint8_t(c.tod_latch);
        }
        return uint8_t(c.tod);
    case 9: return uint8_t((c.tod_latched ? c.tod_latch : c.tod) >> 8);
    case 10:
        // Reading the high byte freezes the time until the low byte is read. Without this, a step
        // from 0x00FFFF to 0x010000 after the high byte was read would give 0x000000.
        c.tod_latched = 1;
        c.tod_latch = c.tod;
        return uint8_t(c.tod >> 16);
    case 11: return 0;
    case 12:
        // Reading the data register counts as the handshake for the key code sent; keyboard_tick
        // then returns the line to ready.
        if (n == cia_a && kbd_state == 1) kbd_state = 2;
        return uint8_t(c.sdr);
    case 13: {
        const int v = c.icr;
        // A read acknowledges all sources at once. The value was saved first, so the caller still
        // sees the summary bit; the request already posted in INTREQ is not withdrawn here.
        c.icr = 0;
        interrupt_check(n);
        return uint8_t(v);
    }
    case 14: return uint8_t(c.cra);
    default: return uint8_t(c.crb);
    }
}

void write_tod(int n, int shift, int value, bool stops) {
    cia_state& c = cia_chips[n];
    const uint32_t mask = ~(uint32_t(0xFF) << shift);
    const uint32_t bits = uint32_t(value) << shift;
    // Bit 7 of crb directs the write to the alarm. Otherwise the high and middle bytes stop the
    // counter and the low byte starts it, so a time written from the high byte down cannot advance
    // halfway.
    if (c.crb & 0x80) {
        c.alarm = (c.alarm & mask) | bits;
    } else {
        c.tod = (c.tod & mask) | bits;
        c.tod_running = stops ? 0 : 1;
    }
    tod_alarm_compare(n);
}

void write_register(int n, int reg, int value) {
    cia_state& c = cia_chips[n];
    switch (reg) {
    case 0:
        if (n == cia_a) {
            const int old = c.pra;
            c.pra = value & 3;
            // Bit 0 is the overlay line, 1 for ROM at address 0. The banks are remapped only when
            // it changes, so writes that alter just bit 1 leave the map alone.
            if ((old ^ c.pra) & 1) map_overlay(c.pra & 1);
        } else if (current_settings.use_serial) {
            c.pra = serial_control_lines(c.pra, value) & 0xFF;
        } else {
            c.pra = value;
        }
        break;
    case 1:
        c.prb = value;
        if (n == cia_a) {
            printer_put(value);
            c.icr |= ICR_FLAG;
        } else {
            floppy_set_signals(value);
        }
        break;
    case 2: c.ddra = value; break;
    case 3: c.ddrb = value; break;
    case 4:
        // Elapsed ticks must be counted with the old latch first, or reloads that lie in the past
        // would use the new value.
        CIA_update();
        c.ta_latch = (c.ta_latch & 0xFF00) | value;
        break;
    case 5:
        CIA_update();
        c.ta_latch = (c.ta_latch & 0x00FF) | (value << 8);
        // The high byte completes the value, so the low byte has to be written before it. In
        // one-shot mode it also starts the timer: 0x10 then 0x27 loads 10000, which underflows
        // after 10001 ticks, or 50005 clocks.
        if (!(c.cra & CR_START)) c.ta = c.ta_latch;
        if (c.cra & CR_ONESHOT) {
            c.ta = c.ta_latch;
            c.cra |= CR_START;
        }
        break;
    case 6:
        CIA_update();
        c.tb_latch = (c.tb_latch & 0xFF00) | value;
        break;
    case 7:
        CIA_update();
        c.tb_latch = (c.tb_latch & 0x00FF) | (value << 8);
        if (!(c.crb & CR_START)) c.tb = c.tb_latch;
        if (c.crb & CR_ONESHOT) {
            c.tb = c.tb_latch;
            c.crb |= CR_START;
        }
        break;
    case 8: write_tod(n, 0, value, false); break;
    case 9: write_tod(n, 8, value, true); break;
    case 10: write_tod(n, 16, value, true); break;
    case 11: break;
    case 12: c.sdr = value; break;
    case 13:
        // Bit 7 chooses between setting and clearing the mask bits given: 0x81 enables the timer A
        // interrupt, 0x01 disables it.
        if (value & 0x80) c.imask |= value & 0x7F;
        else c.imask &= ~value;
        break;
    case 14:
        // Time up to now is counted under the old mode, so a timer started here is not charged for
        // the time it stood still. The load bit is a strobe and is removed after use, so it never
        // reads back.
        CIA_update();
        c.cra = value;
        if (c.cra & CR_LOAD) {
            c.cra &= ~CR_LOAD;
            c.ta = c.ta_latch;
        }
        break;
    default:
        CIA_update();
        c.crb = value;
        if (c.crb & CR_LOAD) {
            c.crb &= ~CR_LOAD;
            c.tb = c.tb_latch;
        }
        break;
    }
    // CIA_schedule_event moves start_time to now without counting, which loses no time because
    // these registers have all just called CIA_update.
    if ((reg >= 4 && reg <= 7) || reg >= 14) CIA_schedule_event();
}

void keyboard_tick() {
    // An empty key buffer freezes everything below, including the power-up codes and the handshake
    // timeout.
    if (!key_buffer_nonempty()) return;
    kbd_line_counter += 1;
    if (kbd_line_counter % kbd_tick_lines != 0) return;
    if (kbd_state == 2) {
        kbd_state = 0;
        return;
    }
    if (kbd_state == 1) {
        kbd_timeout_counter += 1;
        // Without a handshake the line is released after 16 ticks of 16 lines, 256 lines in all,
        // and the next key can go out.
        if (kbd_timeout_counter % kbd_timeout_ticks == 0) kbd_state = 0;
        return;
    }
    cia_state& a = cia_chips[cia_a];
    switch (kbd_powerup_state) {
    case 0:
        a.sdr = kbd_powerup_start;
        kbd_powerup_state = 1;
        break;
    case 1:
        a.sdr = kbd_powerup_end;
        kbd_powerup_state = 2;
        break;
    default:
        // Key codes go out inverted, 0x45 as 0xBA, and then wait for the handshake. The power-up
        // codes above are sent as they stand and leave kbd_state alone, so they do not wait.
        a.sdr = ~get_next_key() & 0xFF;
        kbd_state = 1;
        break;
    }
    raise_icr(cia_a, ICR_SP);
    kbd_timeout_counter = 0;
}

uint32_t cia_bget(emu_addr a) { return CIA_read_byte(a); }
// Word and long accesses touch one register, at their last byte, so a register with read effects
// is read once.
uint32_t cia_wget(emu_addr a) { return CIA_read_byte(a + 1); }
uint32_t cia_lget(emu_addr a) { return CIA_read_byte(a + 3); }
void cia_bput(emu_addr a, uint32_t v) { CIA_write_byte(a, uint8_t(v)); }
void cia_wput(emu_addr a, uint32_t v) { CIA_write_byte(a + 1, uint8_t(v)); }
void cia_lput(emu_addr a, uint32_t v) { CIA_write_byte(a + 3, uint8_t(v)); }

}  // namespace

memory_bank cia_bank = {cia_lget, cia_wget, cia_bget,        cia_lput,
                        cia_wput, cia_bput, bank_xlate_none, bank_check_none};

uint8_t CIA_read_byte(emu_addr addr) {
    const int n = decode_chip(addr);
    if (n < 0) return 0;
    return read_register(n, int((addr & 0xF00) >> 8));
}

void CIA_write_byte(emu_addr addr, uint8_t value) {
    const int n = decode_chip(addr);
    if (n < 0) return;
    write_register(n, int((addr & 0xF00) >> 8), value);
}

void CIA_update() {
    const uint64_t ccount = elapsed_ccount();
    const uint64_t ticks = ccount / eclock_divisor;
    cia_eclock_remainder = uint32_t(ccount % eclock_divisor);
    event_table[ev_cia].start_time = cycle_counter;
    const underflows ua = advance_timers(cia_chips[cia_a], ticks);
    const underflows ub = advance_timers(cia_chips[cia_b], ticks);
    if (ua.a) raise_icr(cia_a, ICR_TA);
    if (ua.b) raise_icr(cia_a, ICR_TB);
    if (ub.a) raise_icr(cia_b, ICR_TA);
    if (ub.b) raise_icr(cia_b, ICR_TB);
}

void CIA_schedule_event() {
    event_slot& slot = event_table[ev_cia];
    slot.start_time = cycle_counter;
    const uint64_t rem = cia_eclock_remainder;
    uint64_t nearest = UINT64_MAX;
    for (const cia_state& c : cia_chips) {
        uint64_t ta_wait = UINT64_MAX;
        if (timer_a_counts(c)) {
            // The underflow comes on tick ta + 1, less the clocks already saved up: with ta 2 and
            // a remainder of 3 it is 10 + 5 - 3 = 12 clocks away.
            ta_wait = uint64_t(c.ta) * eclock_divisor + eclock_divisor - rem;
            nearest = std::min(nearest, ta_wait);
        }
        if (timer_b_counts_eclock(c)) {
            nearest = std::min(nearest, uint64_t(c.tb) * eclock_divisor + eclock_divisor - rem);
        } else if (timer_b_counts_a(c) && timer_a_counts(c) &&
                   (c.tb == 0 || !(c.cra & CR_ONESHOT))) {
            // TB more underflows of A after the next one, each latch + 1 ticks apart.
            const uint64_t period = (uint64_t(c.ta_latch) + 1) * eclock_divisor;
            nearest = std::min(nearest, ta_wait + period * uint64_t(c.tb));
        }
    }
    if (nearest == UINT64_MAX) {
        slot.active = 0;
    } else {
        slot.active = 1;
        // Chained 16-bit timers can be over 21 thousand million clocks from their underflow, too
        // far for 32 bits, so the wait is capped before the cast.
        slot.due_time = cycle_counter + uint32_t(std::min(nearest, longest_wait));
    }
    events_reschedule();
}

void CIA_event() {
    CIA_update();
    CIA_schedule_event();
}

void CIA_index_pulse() {
    event_slot& slot = event_table[ev_disk_index];
    // Keeps the interval between start and due time: a slot started at 1000 and due at 5000 that
    // fires on time is next due at 9000.
    slot.due_time += cycle_counter - slot.start_time;
    slot.start_time = cycle_counter;
    raise_icr(cia_b, ICR_FLAG);
}

void CIA_line_tick(uint32_t) {
    tod_increment(cia_b);
    // Polling repeats line by line until serial_poll_receive returns 0, then rests until the frame
    // tick sets the flag again.
    if (serial_poll_flag) serial_poll_flag = serial_poll_receive();
    keyboard_tick();
}

void CIA_frame_tick() {
    tod_increment(cia_a);
    serial_poll_flag = 1;
    serial_modem_cache = -1;
    serial_flush_output(-1);
    printer_poll();
    log_tick();
}

void CIA_reset() {
    // The keyboard starts its power-up stream afresh; a handshake it waits for stays due.
    kbd_powerup_state = 0;
    kbd_line_counter = 0;
    kbd_timeout_counter = 0;
    for (cia_state& c : cia_chips) {
        c.tod_latched = 0;
        c.tod = 0;
        c.tod_running = 0;
        c.imask = 0;
        c.icr = 0;
        c.cra = 4;
        c.crb = 4;
        c.ta = c.tb = c.ta_latch = c.tb_latch = 0xFFFF;
    }
    cia_chips[cia_a].pra = 3;
    cia_eclock_remainder = 0;
    // Runs after the start bits are cleared, so it disarms the slot and makes this moment the new
    // base for counting.
    CIA_schedule_event();
    cia_chips[cia_b].pra = 0x8C;
    // pra was set directly, past the change test in write_register, so the map has to be brought
    // in line with its overlay bit here.
    map_overlay(true);
    if (current_settings.use_serial) serial_dtr_off();
}

void CIA_dump() {
    static constexpr char names[2] = {'A', 'B'};
    for (int n = 0; n < 2; n++) {
        const cia_state& c = cia_chips[n];
        // Prints the counters as last stored, without counting them up to now, so a dump does not
        // alter the timers.
        printf("%c: CRA: %02x, CRB: %02x, IMASK: %02x, TOD: %08lx %7s TA: %04lx, TB: %04lx\n",
               names[n], unsigned(c.cra), unsigned(c.crb), unsigned(c.imask), (unsigned long)c.tod,
               c.tod_latched ? " latched" : "", (unsigned long)c.ta, (unsigned long)c.tb);
    }
    fflush(stdout);
}
