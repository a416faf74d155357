// The CIAs: address decode, the timers against the colour clock, TOD and alarm, the
// keyboard line's pace and handshake, the ROM overlay and the printer pipe.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "chipset/chipset.h"
#include "chipset/cia.h"
#include "chipset/custom.h"
#include "chipset/keybuf.h"
#include "core/memory/banks.h"
#include "chipset/entry_points.h"
#include "cpu/cpu_regs.h"
#include "core/events.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "tests/support/temp_dir.h"
#include "host/printer.h"
#include "tools/harness.h"

namespace {

// CIA-A registers sit at the odd bytes of 0xBFE001 + 0x100 n, CIA-B's at the even bytes
// of 0xBFD000 + 0x100 n.
constexpr uint32_t ciaa(int reg) { return 0xBFE001 + 0x100 * uint32_t(reg); }
constexpr uint32_t ciab(int reg) { return 0xBFD000 + 0x100 * uint32_t(reg); }
enum : int {
    PRA = 0,
    PRB = 1,
    TALO = 4,
    TAHI = 5,
    TBLO = 6,
    TBHI = 7,
    TODLO = 8,
    TODMID = 9,
    TODHI = 10,
    SDR = 12,
    ICR = 13,
    CRA = 14,
    CRB = 15,
};

void put(uint32_t a, uint8_t v) { cia_bank.bput(a, v); }
uint8_t get(uint32_t a) { return uint8_t(cia_bank.bget(a)); }
int timer_a() { return get(ciaa(TALO)) | (get(ciaa(TAHI)) << 8); }

class Cia : public ::testing::Test {
protected:
    void SetUp() override {
        set_default_settings();
        changed_settings = current_settings;
        quit_request = 0;
        key_buffer_init();
        kbd_state = 0;
        chipset_reset();
        chipset_registers.intreq = 0;
        unset_special(~0u);
    }
    void TearDown() override { unset_special(~0u); }
    // Steps the clock through the event slots, as the CPU loop does.
    static void step(uint32_t cycles) { events_advance(cycles); }
    static int icr_bits(int chip) { return cia_chips[chip].icr; }
};

TEST_F(Cia, AddressDecodeSelectsAChipByTheMaskAndWordsAndLongsActOnTheLastByte) {
    struct access {
        const char* what;
        uint32_t address;
        int size;  // 1, 2 or 4
        int chip;  // -1 none
    };
    const access cases[] = {
        {"byte CIA-A", 0xBFE201, 1, 0},    {"byte CIA-B", 0xBFD200, 1, 1},
        {"word CIA-A", 0xBFE200, 2, 0},    {"word CIA-B", 0xBFD1FF, 2, 1},
        {"long CIA-A", 0xBFE1FE, 4, 0},    {"mirror CIA-A", 0xA02201, 1, 0},
        {"both A12,A13", 0xBFF201, 1, -1}, {"neither", 0xBFC200, 1, -1},
        {"even CIA-A", 0xBFE200, 1, -1},
    };
    for (const access& c : cases) {
        cia_chips[0].ddra = cia_chips[1].ddra = 0;
        const uint32_t v = 0x5A;
        if (c.size == 1) cia_bank.bput(c.address, v);
        else if (c.size == 2) cia_bank.wput(c.address, v);
        else cia_bank.lput(c.address, v);
        EXPECT_EQ(cia_chips[0].ddra, c.chip == 0 ? 0x5A : 0) << c.what;
        EXPECT_EQ(cia_chips[1].ddra, c.chip == 1 ? 0x5A : 0) << c.what;
        uint32_t r = c.size == 1   ? cia_bank.bget(c.address)
                     : c.size == 2 ? cia_bank.wget(c.address)
                                   : cia_bank.lget(c.address);
        EXPECT_EQ(r, c.chip >= 0 ? 0x5Au : 0u) << c.what;
    }
}

// The write's remainder r: the cycles since the last update (at reset, cycle 0), mod 5.
TEST_F(Cia, OneShotTimerAUnderflows257TicksAfterItsStart) {
    for (uint32_t before : {0u, 1u, 2u, 3u, 4u, 7u, 229u}) {
        SetUp();
        step(before);
        const uint32_t r = before % 5;
        put(ciaa(ICR), 0x81);
        put(ciaa(CRA), 0x08);
        put(ciaa(TALO), 0x00);
        put(ciaa(TAHI), 0x01);
        ASSERT_EQ(cia_eclock_remainder, r);
        EXPECT_EQ(get(ciaa(CRA)) & 1, 1) << "the TAHI write starts a one-shot timer";
        step(1285 - r - 1);
        EXPECT_EQ(icr_bits(0) & 1, 0) << before;
        EXPECT_EQ(chipset_registers.intreq & INT_PORTS, 0) << before;
        step(1);
        EXPECT_EQ(icr_bits(0) & 0x81, 0x81) << before;
        EXPECT_EQ(chipset_registers.intreq & INT_PORTS, INT_PORTS) << "same cycle, " << before;
        EXPECT_EQ(timer_a(), 0x0100) << before;
        EXPECT_EQ(get(ciaa(CRA)) & 1, 0) << before;
    }
}

TEST_F(Cia, TimerBCountsTimerAUnderflowsAndUnderflowsOnTheThird) {
    for (uint32_t before : {0u, 1u, 3u, 4u, 12u}) {
        SetUp();
        step(before);
        const uint32_t r = before % 5;
        put(ciaa(TALO), 9);
        put(ciaa(TAHI), 0);
        put(ciaa(TBLO), 2);
        put(ciaa(TBHI), 0);
        put(ciaa(CRB), 0x41);
        put(ciaa(CRA), 0x01);
        step(150 - r - 1);
        EXPECT_EQ(icr_bits(0) & 2, 0) << before;
        EXPECT_EQ(icr_bits(0) & 1, 1) << "timer A has underflowed twice";
        step(1);
        EXPECT_EQ(icr_bits(0) & 2, 2) << before;
        EXPECT_EQ(cia_chips[0].tb, 2) << "reloaded from the latch";
    }
}

// A late update (the slot ran long after the underflow, or the count was asked for
// late) counts every underflow: the period is latch + 1 ticks.
TEST_F(Cia, LateUpdateCountsEveryUnderflowWithTheLatchPlusOnePeriod) {
    struct late {
        int latch;
        uint32_t ticks;
        int ta;  // the count after the ticks
    };
    const late cases[] = {
        {0, 1, 0},
        {0, 1000, 0},
        {1, 3, 0},
        {1, 4, 1},
        {9, 25, 4},
        {0xFFFF, 0x10000, 0xFFFF},
        {0xFFFF, 0x30005, 0xFFFA},
    };
    for (const late& c : cases) {
        SetUp();
        put(ciaa(TALO), uint8_t(c.latch));
        put(ciaa(TAHI), uint8_t(c.latch >> 8));
        put(ciaa(CRA), 0x01);
        cycle_counter += c.ticks * 5;  // no event on the way
        CIA_event();
        EXPECT_EQ(cia_chips[0].ta, c.ta) << c.latch << " " << c.ticks;
        EXPECT_EQ(icr_bits(0) & 1, 1) << c.latch << " " << c.ticks;
        EXPECT_TRUE(event_table[ev_cia].active);
    }
}

TEST_F(Cia, FullLatchesWithTimerBCountingTimerAScheduleWithoutOverflow) {
    put(ciaa(TBLO), 0xFF);
    put(ciaa(TBHI), 0xFF);
    put(ciaa(CRB), 0x41);
    put(ciaa(CRA), 0x01);
    const event_slot& s = event_table[ev_cia];
    ASSERT_TRUE(s.active);
    EXPECT_EQ(s.due_time - cycle_counter, 0x10000u * 5) << "timer A's underflow comes first";
    // Long after: thousands of timer A underflows count down timer B (whose own wait, a
    // full count of A's periods, lies beyond 32 bits of colour clocks).
    cycle_counter += 0x7FFFFFF0u;
    CIA_event();
    const uint64_t ticks = 0x7FFFFFF0u / 5;
    EXPECT_EQ(uint64_t(cia_chips[0].tb), 0xFFFF - ticks / 0x10000);
    EXPECT_EQ(icr_bits(0) & 3, 1);
    ASSERT_TRUE(s.active);
    EXPECT_EQ(s.due_time - cycle_counter, uint32_t(cia_chips[0].ta) * 5 + 5 - cia_eclock_remainder);
    cycle_counter = s.due_time;
    CIA_event();
    EXPECT_EQ(icr_bits(0) & 2, 0);
}

TEST_F(Cia, TimerReadsFollowTheClockAndChangeNothing) {
    put(ciaa(TALO), 0xE8);
    put(ciaa(TAHI), 0x03);  // 1000
    put(ciaa(CRA), 0x01);
    step(50);
    EXPECT_EQ(timer_a(), 990);
    EXPECT_EQ(cia_chips[0].ta, 1000) << "the stored count is that of the last update";
    EXPECT_EQ(timer_a(), 990);
    step(4);
    EXPECT_EQ(timer_a(), 990);
    step(1);
    EXPECT_EQ(timer_a(), 989);
    put(ciaa(CRA), 0x00);  // stopping brings the count up to date
    step(500);
    EXPECT_EQ(timer_a(), 989);
}

TEST_F(Cia, TodReadOfTheHighByteLatchesUntilTheLowByte) {
    put(ciaa(TODHI), 0x00);
    put(ciaa(TODMID), 0x01);
    put(ciaa(TODLO), 0xFE);  // runs from 0x0001FE
    EXPECT_EQ(get(ciaa(TODHI)), 0x00);
    for (int i = 0; i < 3; i++) CIA_frame_tick();
    EXPECT_EQ(get(ciaa(TODMID)), 0x01) << "latched";
    EXPECT_EQ(get(ciaa(TODLO)), 0xFE) << "latched, and released";
    EXPECT_EQ(get(ciaa(TODLO)), 0x01) << "live";
    EXPECT_EQ(get(ciaa(TODMID)), 0x02) << "the middle byte alone does not latch";
    CIA_frame_tick();
    EXPECT_EQ(get(ciaa(TODLO)), 0x02);
    // Writing the high byte stops the count; the low byte starts it again.
    put(ciaa(TODHI), 0x00);
    CIA_frame_tick();
    EXPECT_EQ(get(ciaa(TODLO)), 0x02);
    put(ciaa(TODLO), 0x10);
    CIA_frame_tick();
    EXPECT_EQ(get(ciaa(TODLO)), 0x11);
}

TEST_F(Cia, AlarmFiresOnceAtItsMatch) {
    struct chip {
        const char* name;
        int n;
        uint32_t (*reg)(int);
        void (*tick)();
        uint16_t intreq;
    };
    const chip chips[] = {
        {"CIA-A", 0, ciaa, [] { CIA_frame_tick(); }, INT_PORTS},
        {"CIA-B", 1, ciab, [] { CIA_line_tick(cycles_per_line); }, INT_EXTER},
    };
    for (const chip& c : chips) {
        SetUp();
        put(c.reg(ICR), 0x84);
        put(c.reg(CRB), 0x80);  // the alarm
        put(c.reg(TODHI), 0);
        put(c.reg(TODMID), 0);
        put(c.reg(TODLO), 5);
        put(c.reg(CRB), 0x00);
        put(c.reg(TODHI), 0);
        put(c.reg(TODMID), 0);
        put(c.reg(TODLO), 0);  // runs from 0
        std::vector<int> fired;
        for (int i = 1; i <= 40; i++) {
            if (i == 1) {
                get(c.reg(ICR));  // the alarm's 0 matched the stopped TOD while written
                chipset_registers.intreq = 0;
            }
            c.tick();
            if (cia_chips[c.n].icr & 4) {
                fired.push_back(i);
                EXPECT_EQ(chipset_registers.intreq & c.intreq, c.intreq) << c.name;
                get(c.reg(ICR));
                chipset_registers.intreq = 0;
            }
        }
        EXPECT_EQ(fired, std::vector<int>{5}) << c.name;
        // A stopped TOD at the alarm value raises it once, at the write, not every tick.
        put(c.reg(TODHI), 0);
        put(c.reg(TODMID), 0);
        put(c.reg(TODLO), 5);
        put(c.reg(TODHI), 0);  // stopped at 5
        get(c.reg(ICR));
        for (int i = 0; i < 20; i++) c.tick();
        EXPECT_EQ(cia_chips[c.n].icr & 4, 0) << c.name;
    }
}

TEST_F(Cia, IcrReadClearsAndTheMaskFollowsTheSetClearRule) {
    put(ciaa(ICR), 0x83);
    put(ciaa(ICR), 0x01);  // clears TA's enable
    EXPECT_EQ(cia_chips[0].imask, 0x02);
    CIA_index_pulse();  // CIA-B FLAG, not enabled
    EXPECT_EQ(get(ciab(ICR)), 0x10);
    EXPECT_EQ(get(ciab(ICR)), 0x00);
    EXPECT_EQ(chipset_registers.intreq, 0);
    put(ciab(ICR), 0x90);
    CIA_index_pulse();
    EXPECT_EQ(chipset_registers.intreq & INT_EXTER, INT_EXTER);
    EXPECT_EQ(get(ciab(ICR)), 0x90);
}

TEST_F(Cia, PortAReadsTheFireButtonsLowActiveAndTheMouseButtonOnAMousePort) {
    struct fire {
        const char* what;
        int ports;
        uint16_t buttons0, buttons1;
        int mouse;
        uint8_t pra;  // bits 7 and 6
    };
    const fire cases[] = {
        {"nothing pressed", 0x0100, 0, 0, 0, 0xC0},
        {"port 0's joystick fire", 0x0100, 1, 0, 0, 0x80},
        {"port 1's joystick fire", 0x0100, 0, 1, 0, 0x40},
        {"mouse port: the left button", 0x0102, 1, 0, 1, 0x80},
        {"mouse port: joystick fire ignored", 0x0102, 1, 0, 0, 0xC0},
        {"both", 0x0100, 1, 1, 0, 0x00},
    };
    for (const fire& c : cases) {
        current_settings.joystick_ports = c.ports;
        port_buttons[0] = c.buttons0;
        port_buttons[1] = c.buttons1;
        host_input_state.mouse_buttons = c.mouse;
        put(ciaa(PRA), 0x03);
        EXPECT_EQ(get(ciaa(PRA)) & 0xC3, c.pra) << c.what;
    }
    port_buttons[0] = port_buttons[1] = 0;
    host_input_state.mouse_buttons = 0;
}

TEST_F(Cia, DumpShowsBothChipsAndALatchedTod) {
    put(ciaa(TALO), 0x34);
    put(ciaa(TAHI), 0x12);
    put(ciab(ICR), 0x84);
    get(ciab(TODHI));
    testing::internal::CaptureStdout();
    CIA_dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "A: CRA: 04, CRB: 04, IMASK: 00, TOD: 00000000         TA: 1234, TB: ffff\n"
              "B: CRA: 04, CRB: 04, IMASK: 04, TOD: 00000000  latched TA: ffff, TB: ffff\n");
}

// Any register traffic at any time leaves the timer slot armed for the future, counts
// within 16 bits and the TODs within 24 (the parallel port is left out: it starts the
// printer command).
TEST_F(Cia, RandomRegisterTrafficKeepsTheTimersConsistent) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int i = 0; i < 50000; i++) {
        const uint32_t r = next();
        const int reg = int(r & 15);
        const bool b = r & 16;
        if (!b && reg == PRB) continue;
        const uint8_t value = uint8_t(next());
        if (r & 32) put(b ? ciab(reg) : ciaa(reg), value);
        else get(b ? ciab(reg) : ciaa(reg));
        step(next() % 300);
        if (i % 97 == 0) CIA_frame_tick();
        const event_slot& s = event_table[ev_cia];
        if (s.active) {
            const uint32_t ahead = s.due_time - cycle_counter;
            ASSERT_GT(ahead, 0u) << i;
            ASSERT_LE(ahead, 0x40000000u) << i;
        }
        for (const cia_state& c : cia_chips) {
            ASSERT_LE(unsigned(c.ta), 0xFFFFu) << i;
            ASSERT_LE(unsigned(c.tb), 0xFFFFu) << i;
            ASSERT_LE(c.tod, 0xFFFFFFu) << i;
        }
        ASSERT_LE(cia_eclock_remainder, 4u) << i;
    }
}

// ---- Keyboard line ---------------------------------------------------------------

void lines(int n) {
    for (int i = 0; i < n; i++) CIA_line_tick(cycles_per_line);
}

// Lines until the next SP interrupt of CIA-A (clearing it), at most limit.
int lines_to_next_byte(int limit) {
    for (int i = 1; i <= limit; i++) {
        CIA_line_tick(cycles_per_line);
        if (cia_chips[0].icr & 0x08) {
            cia_chips[0].icr = 0;
            return i;
        }
    }
    return -1;
}

TEST_F(Cia, KeyboardSendsThePowerUpCodesThenTheKey16LinesApart) {
    lines(100);
    EXPECT_EQ(cia_chips[0].icr & 8, 0) << "no key, nothing sent";
    key_buffer_put(0x45 << 1);  // Esc pressed
    EXPECT_EQ(lines_to_next_byte(100), 16);
    EXPECT_EQ(get(ciaa(SDR)), 0x04);
    EXPECT_EQ(lines_to_next_byte(100), 16) << "no handshake needed for the power-up codes";
    EXPECT_EQ(get(ciaa(SDR)), 0x02);
    EXPECT_EQ(lines_to_next_byte(100), 16);
    EXPECT_EQ(get(ciaa(SDR)), uint8_t(~(0x45 << 1)));
    EXPECT_EQ(key_buffer_nonempty(), 0);
    lines(1000);  // nothing waiting: the lines do not count
    key_buffer_put((0x45 << 1) | 1);
    EXPECT_EQ(lines_to_next_byte(100), 32) << "handshake given; the second tick sends";
    EXPECT_EQ(get(ciaa(SDR)), uint8_t(~((0x45 << 1) | 1)));
}

TEST_F(Cia, KeyboardPaceWithAndWithoutTheHandshake) {
    struct pace {
        const char* what;
        bool handshake;
        bool sp_enabled;
        int lines;
    };
    const pace cases[] = {
        {"handshake", true, true, 32},
        {"handshake, SP masked", true, false, 32},
        {"no handshake", false, true, 272},
        {"no handshake, SP masked", false, false, 272},
    };
    for (const pace& c : cases) {
        SetUp();
        kbd_state = 0;
        if (c.sp_enabled) put(ciaa(ICR), 0x88);
        for (int k = 0; k < 4; k++) key_buffer_put((0x20 + k) << 1);
        ASSERT_EQ(lines_to_next_byte(100), 16);
        ASSERT_EQ(lines_to_next_byte(100), 16);
        ASSERT_EQ(lines_to_next_byte(100), 16);
        chipset_registers.intreq = 0;
        if (c.handshake) get(ciaa(SDR));
        EXPECT_EQ(lines_to_next_byte(1000), c.lines) << c.what;
        EXPECT_EQ(cia_chips[0].sdr, uint8_t(~(0x21 << 1))) << c.what;
        EXPECT_EQ(chipset_registers.intreq & INT_PORTS, c.sp_enabled ? INT_PORTS : 0) << c.what;
    }
}

// ---- ROM overlay ------------------------------------------------------------------

TEST(CiaOverlay, ClearingAndSettingOvlSwapsChipRamAndRom) {
    const std::string rom = JOV_BINARY_DIR "/fixtures/cia_overlay.rom";
    if (access(rom.c_str(), R_OK) != 0) GTEST_SKIP() << "fixture not built";
    harness_config config;
    config.rom = true;
    std::string error;
    ASSERT_TRUE(harness_setup(config, rom.c_str(), error)) << error;
    const harness_outcome out = harness_run();
    ASSERT_EQ(out.end, harness_end::stopped) << out.message;
    struct seen {
        const char* what;
        int reg;
        uint32_t value;
    };
    const seen cases[] = {
        {"reset: the ROM's stack vector at 0", 0, 0x00080000},
        {"OVL clear: chip RAM at 0", 1, 0x12345678},
        {"OVL set: the ROM again", 2, 0x00080000},
        {"OVL clear again: chip RAM kept", 3, 0x12345678},
        {"CIA-A PRA's low bits read 0", 4, 0},
    };
    for (const seen& c : cases) EXPECT_EQ(cpu_regs.regs[c.reg], c.value) << c.what;
}

// The keyboard driver's way: a level-2 interrupt per byte, the SDR read as handshake.
TEST(CiaKeyboardRom, BytesArriveOnTheKeyboardTicksWithTheHandshake) {
    const std::string rom = JOV_BINARY_DIR "/fixtures/cia_keyboard.rom";
    if (access(rom.c_str(), R_OK) != 0) GTEST_SKIP() << "fixture not built";
    harness_config config;
    config.rom = true;
    std::string error;
    ASSERT_TRUE(harness_setup(config, rom.c_str(), error)) << error;
    kbd_state = 0;
    key_buffer_init();
    const int keys[] = {0x20 << 1, (0x20 << 1) | 1, 0x45 << 1};  // A pressed, released; Esc
    for (int k : keys) key_buffer_put(k);
    const harness_outcome out = harness_run();
    ASSERT_EQ(out.end, harness_end::stopped) << out.message;
    struct arrival {
        uint8_t byte;
        uint32_t line;
    };
    const arrival expected[] = {
        {0x04, 16},
        {0x02, 32},
        {uint8_t(~keys[0]), 48},
        {uint8_t(~keys[1]), 80},  // the second tick after the handshake
        {uint8_t(~keys[2]), 112},
    };
    for (size_t i = 0; i < std::size(expected); i++) {
        EXPECT_EQ(harness_read_byte(0x8000 + uint32_t(i)), expected[i].byte) << i;
        EXPECT_EQ(harness_read_word(0x8010 + 2 * uint32_t(i)), expected[i].line) << i;
    }
}

// ---- Printer ------------------------------------------------------------------------
// The command runs beside the emulator: the tests poll the printer (as each frame does)
// until what they wait for has happened, within a generous bound. The start interval's
// clock is the tests' own.

uint64_t printer_test_ms;
uint64_t printer_test_clock() { return printer_test_ms; }

// The tests' clock while it lives; at its end the printer is closed down.
struct printer_clock_guard {
    printer_clock_guard(printer_clock_function clock = printer_test_clock) {
        printer_set_clock(clock);
    }
    ~printer_clock_guard() {
        testing::internal::CaptureStderr();
        printer_close();
        testing::internal::GetCapturedStderr();
        printer_set_clock(nullptr);
    }
};

// Polls the printer, the tests' clock going on 10 ms a poll, until done() holds; false
// after 20 s.
template <typename F> bool printer_settles(F done) {
    for (int i = 0; i < 10000; i++) {
        printer_poll();
        if (done()) return true;
        usleep(2000);
        printer_test_ms += 10;
    }
    return false;
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST_F(Cia, PrinterPipeTakesEachJobUpToItsEndByte) {
    printer_clock_guard clock;
    temp_dir dir;
    const std::string out = dir.path + "/printed";
    struct job {
        const char* what;
        std::string bytes;
        bool close_down;  // the job ends at close-down instead of its 0x04
    };
    const job jobs[] = {
        {"one job", std::string("Hello\x00\xFF\n", 8) + "\x04", false},
        {"a lone end byte", "\x04", false},
        {"ended by the close-down", "unfinished", true},
    };
    for (const job& j : jobs) {
        std::snprintf(printer_command, sizeof printer_command, "cat > '%s'", out.c_str());
        unlink(out.c_str());
        for (char ch : j.bytes) put(ciaa(PRB), uint8_t(ch));
        EXPECT_EQ(cia_chips[0].icr & 0x10, 0x10) << "FLAG";
        if (j.close_down) printer_close();
        EXPECT_TRUE(printer_settles([&] { return !printer_busy() && !printer_waiting(); }))
            << j.what;
        EXPECT_EQ(read_file(out), j.bytes) << j.what;
    }
}

// The printer command runs in a process group of its own, so Ctrl-C at the terminal, which
// enters the debugger, does not end a print job.
TEST_F(Cia, PrinterCommandHasAProcessGroupOfItsOwn) {
    printer_clock_guard clock;
    temp_dir dir;
    const std::string out = dir.path + "/group";
    std::snprintf(printer_command, sizeof printer_command,
                  "cat >/dev/null; ps -o pgid= -p $$ | tr -d ' ' > '%s'", out.c_str());
    for (char ch : std::string("x\x04")) put(ciaa(PRB), uint8_t(ch));
    ASSERT_TRUE(printer_settles([&] { return !printer_busy() && !printer_waiting(); }));
    const std::string group = read_file(out);
    ASSERT_FALSE(group.empty());
    EXPECT_NE(std::stol(group), long(getpgrp()));
}

TEST_F(Cia, PrinterCommandThatTakesNothingDropsTheJobWithOneMessage) {
    printer_clock_guard clock;
    std::snprintf(printer_command, sizeof printer_command, "nosuchcmd-%d", int(getpid()));
    testing::internal::CaptureStderr();
    // Each job once the command of the one before has ended.
    for (int round = 0; round < 2; round++) {
        for (int i = 0; i < 100; i++) put(ciaa(PRB), uint8_t('a' + i % 26));
        put(ciaa(PRB), 0x04);
        EXPECT_TRUE(printer_settles([] { return !printer_busy() && !printer_waiting(); }));
    }
    // A job far larger than the pipe's buffer breaks the pipe while it is written.
    for (int i = 0; i < 200000; i++) put(ciaa(PRB), 'x');
    put(ciaa(PRB), 0x04);
    printer_close();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, "Printer:"), 3u) << "one message per job:\n" << err;
    // The shell's own complaint, once a command, through the log.
    EXPECT_EQ(count_of(err, "not found\n"), 3u) << err;
}

// Jobs that come while a command runs wait and go to the next command together; one
// that does not read holds up nothing, and the close-down waits for it a bounded time.
TEST_F(Cia, PrinterCommandThatDoesNotReadHoldsUpNothing) {
    printer_clock_guard clock;
    temp_dir dir;
    const std::string pid_file = dir / "pid";
    std::snprintf(printer_command, sizeof printer_command,
                  "echo $$ > '%s'; exec sleep 60 > /dev/null 2>&1", pid_file.c_str());
    testing::internal::CaptureStderr();
    put(ciaa(PRB), 'a');
    put(ciaa(PRB), 0x04);
    // The first command's job is written; three more jobs, 300,000 bytes, wait.
    for (int job = 0; job < 3; job++) {
        for (int i = 0; i < 100000; i++) put(ciaa(PRB), 'x');
        put(ciaa(PRB), 0x04);
    }
    EXPECT_EQ(printer_waiting(), 300003u);
    const uint64_t starts = printer_starts();
    for (int i = 0; i < 20; i++) {
        printer_test_ms += 1000;
        printer_poll();
    }
    EXPECT_EQ(printer_starts(), starts) << "one command at a time";
    const auto before = std::chrono::steady_clock::now();
    printer_close();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_GE(took, 1.5);
    EXPECT_LT(took, 10.0);
    EXPECT_EQ(count_of(err, "Printer:"), 1u) << err;
    EXPECT_NE(err.find("did not take 300003 bytes of print output within 2000 ms of the "
                       "close-down; they are lost.\n"),
              std::string::npos)
        << err;
    EXPECT_FALSE(printer_busy());
    EXPECT_EQ(printer_waiting(), 0u);
    const pid_t pid = pid_t(std::atoi(read_file(pid_file).c_str()));
    ASSERT_GT(pid, 0);
    kill(pid, SIGKILL);
}

// The program's printer output through the pipe, as option -p sets it.
TEST(CiaPrinterRom, JobsReachTheCommandOrAreDroppedWithOneMessage) {
    const std::string rom = JOV_BINARY_DIR "/fixtures/cia_printer.rom";
    if (access(rom.c_str(), R_OK) != 0) GTEST_SKIP() << "fixture not built";
    // A clock that stands: the second job waits for the close-down.
    printer_clock_guard clock;
    temp_dir dir;
    const std::string file = dir.path + "/printed";
    std::string job;
    for (int i = 0; i < 100; i++) job += char(0x20 + i);
    job += '\x04';
    struct run {
        std::string command;
        std::string after_job;    // the file once the first job's command has ended
        std::string after_close;  // and after the close-down
        int messages;             // printer messages of the first job
    };
    const run runs[] = {
        // Appending: the second job's shell would truncate the file with ">" at a moment
        // of its own, after the first job's output is complete.
        {"cat >> '" + file + "'", job, job + "tail", 0},
        {"nosuchcmd-jov-" + std::to_string(getpid()), "", "", 1},
    };
    for (const run& r : runs) {
        harness_config config;
        config.rom = true;
        std::string error;
        ASSERT_TRUE(harness_setup(config, rom.c_str(), error)) << error;
        std::snprintf(printer_command, sizeof printer_command, "%s", r.command.c_str());
        unlink(file.c_str());
        testing::internal::CaptureStderr();
        const harness_outcome out = harness_run();
        ASSERT_EQ(out.end, harness_end::stopped) << out.message;
        for (int i = 0; i < 10000 && printer_busy(); i++) {
            printer_poll();
            usleep(2000);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count_of(err, "Printer:"), size_t(r.messages)) << r.command << ":\n" << err;
        EXPECT_EQ(read_file(file), r.after_job) << r.command;
        EXPECT_EQ(printer_waiting(), 4u) << "tail";
        testing::internal::CaptureStderr();
        printer_close();
        const std::string close_err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count_of(close_err, "Printer:"), size_t(r.messages)) << close_err;
        EXPECT_EQ(read_file(file), r.after_close) << r.command;
    }
}

// ---- Printing bounded: a program printing one-byte jobs as fast as it can -----------

// The program of cia_printer_jobs.s set up with its parameters; the printer's clock
// follows the emulated frames (20 ms each).
uint64_t frame_clock() { return harness_frames() * 20; }

bool printer_jobs_setup(uint32_t per_burst, uint32_t bursts, bool per_frame) {
    const std::string rom = JOV_BINARY_DIR "/fixtures/cia_printer_jobs.rom";
    harness_config config;
    config.rom = true;
    config.max_instructions = 200'000'000;
    std::string error;
    if (!harness_setup(config, rom.c_str(), error)) {
        ADD_FAILURE() << error;
        return false;
    }
    const uint32_t params[3] = {per_burst, bursts, per_frame ? 1u : 0u};
    for (int i = 0; i < 3; i++)
        for (int b = 0; b < 4; b++)
            chipmemory[0x8000 + 4 * i + b] = uint8_t(params[i] >> (24 - 8 * b));
    return true;
}

// Job n is its low byte and the end byte.
std::string job_stream(uint32_t jobs) {
    std::string s;
    for (uint32_t n = 0; n < jobs; n++) {
        s += char(n & 0xFF);
        s += '\x04';
    }
    return s;
}

size_t lines_of(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// 2,000 jobs over 250 frames (5 s of emulated time): a command for every job would be
// 2,000; within the bound one starts at the first job and then at most one every half
// second, and one more at the close-down: 12 at most, and every byte arrives in order.
TEST(CiaPrinterJobs, ALoopOfOneByteJobsStartsAFewCommandsAndLosesNothing) {
    if (access(JOV_BINARY_DIR "/fixtures/cia_printer_jobs.rom", R_OK) != 0)
        GTEST_SKIP() << "fixture not built";
    printer_clock_guard clock(frame_clock);
    temp_dir dir;
    write_file(dir / "count.sh", "echo started >> '" + (dir / "starts") + "'\nexec cat >> '" +
                                     (dir / "printed") + "'\n");
    std::snprintf(printer_command, sizeof printer_command, "sh '%s'", (dir / "count.sh").c_str());
    ASSERT_TRUE(printer_jobs_setup(8, 250, true));
    const uint64_t starts = printer_starts();
    testing::internal::CaptureStderr();
    const harness_outcome out = harness_run();
    printer_close();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(out.end, harness_end::stopped) << out.message;
    EXPECT_GE(harness_frames(), 250u);
    EXPECT_EQ(harness_read_long(0x800C), 2000u);
    EXPECT_EQ(err, "");
    const size_t started = lines_of(read_file(dir / "starts"));
    EXPECT_EQ(started, printer_starts() - starts);
    EXPECT_GE(started, 2u);
    EXPECT_LE(started, size_t(1 + harness_frames() * 20 / printer_start_interval_ms + 1));
    EXPECT_TRUE(read_file(dir / "printed") == job_stream(2000)) << "every byte, in order";
}

// The same with a command that is not there: each start gives the shell's complaint and
// one printer message, through the log, so the terminal gets a few lines.
TEST(CiaPrinterJobs, AMissingCommandGivesAFewLines) {
    if (access(JOV_BINARY_DIR "/fixtures/cia_printer_jobs.rom", R_OK) != 0)
        GTEST_SKIP() << "fixture not built";
    printer_clock_guard clock(frame_clock);
    std::snprintf(printer_command, sizeof printer_command, "nosuchcmd-jov-%d", int(getpid()));
    ASSERT_TRUE(printer_jobs_setup(8, 250, true));
    const uint64_t starts = printer_starts();
    testing::internal::CaptureStderr();
    const harness_outcome out = harness_run();
    printer_close();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(out.end, harness_end::stopped) << out.message;
    const uint64_t started = printer_starts() - starts;
    EXPECT_LE(started, 1 + harness_frames() * 20 / printer_start_interval_ms + 1);
    size_t complaints = 0, messages = 0, held = 0;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("(", 0) == 0) held++;
        else if (line.find(": not found") != std::string::npos) complaints++;
        else if (line.rfind("Printer: \"nosuchcmd-jov-", 0) == 0) messages++;
        else ADD_FAILURE() << line;
    }
    EXPECT_GE(complaints, 1u);
    EXPECT_LE(complaints, started);
    EXPECT_GE(messages, 1u);
    EXPECT_LE(messages, started);
    EXPECT_LT(err.size(), 4096u) << err;
}

// Output beyond the queue's 1 MB, while the command does not read: the first 1 MB after
// the first job waits and arrives in order, the rest is dropped with one message.
TEST(CiaPrinterJobs, OutputBeyondTheQueueIsDroppedWithOneMessage) {
    if (access(JOV_BINARY_DIR "/fixtures/cia_printer_jobs.rom", R_OK) != 0)
        GTEST_SKIP() << "fixture not built";
    printer_clock_guard clock(frame_clock);
    temp_dir dir;
    // Every command waits for the test's go before it reads.
    write_file(dir / "wait.sh", "while [ ! -e '" + (dir / "go") +
                                    "' ]; do sleep 0.01; done\nexec cat >> '" + (dir / "printed") +
                                    "'\n");
    std::snprintf(printer_command, sizeof printer_command, "sh '%s'", (dir / "wait.sh").c_str());
    constexpr uint32_t jobs = 600000;
    ASSERT_TRUE(printer_jobs_setup(jobs, 1, false));
    testing::internal::CaptureStderr();
    const harness_outcome out = harness_run();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(out.end, harness_end::stopped) << out.message;
    EXPECT_EQ(harness_read_long(0x800C), jobs);
    EXPECT_EQ(printer_waiting(), printer_queue_limit);
    EXPECT_EQ(err, "") << "reported once the queue has room again";
    write_file(dir / "go", "");
    const size_t kept = 2 + printer_queue_limit;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 10000; i++) {
        printer_poll();
        if (!printer_busy() && !printer_waiting() && read_file(dir / "printed").size() >= kept)
            break;
        usleep(2000);
    }
    printer_close();
    err = testing::internal::GetCapturedStderr();
    const std::string expected = job_stream(jobs).substr(0, kept);
    EXPECT_TRUE(read_file(dir / "printed") == expected) << "the first 1 MB, in order";
    EXPECT_EQ(err, "Printer: " + std::to_string(2 * jobs - kept) +
                       " bytes of print output were dropped while 1048576 bytes waited for \"" +
                       printer_command + "\".\n");
}

}  // namespace
