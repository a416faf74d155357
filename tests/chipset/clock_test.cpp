// The battery-backed clock: the digits of an injected local time, the word and long
// reads, the control registers and a host that cannot give the local time.
#include <gtest/gtest.h>

#include "chipset/clock.h"
#include "cpu/cpu_regs.h"
#include "tools/harness.h"

namespace {

constexpr uint32_t clock_base = 0xDC0000;

// Monday, 2026-03-09 23:59:58.
bool monday_before_midnight(std::tm* t) {
    *t = std::tm{};
    t->tm_sec = 58;
    t->tm_min = 59;
    t->tm_hour = 23;
    t->tm_mday = 9;
    // std::tm counts months from 0 and years from 1900, so 2 is March and 126 is 2026; weekdays
    // count from Sunday as 0.
    t->tm_mon = 2;
    t->tm_year = 126;
    t->tm_wday = 1;
    return true;
}

bool no_local_time(std::tm*) { return false; }

// The time source and the three control registers are globals that outlive a test. SetUp injects
// the fixed time, and TearDown puts back the host's time source and the values 9, 0 and 4, which
// the digits table expects in the next test.
class Clock : public ::testing::Test {
protected:
    void SetUp() override { clock_local_time = monday_before_midnight; }
    void TearDown() override {
        clock_local_time = clock_host_local_time;
        clock_control_d = 9;
        clock_control_e = 0;
        clock_control_f = 4;
    }
    static uint32_t byte(uint32_t offset) { return clock_bank.bget(clock_base + offset); }
};

struct digit_case {
    uint32_t offset;
    uint32_t value;
    const char* what;
};

// Registers sit 4 bytes apart, each on the last byte of its long. The month is stored from 1, so
// tm_mon 2 reads as 3. The year 126 splits into 126 % 10 = 6 and 126 / 10 = 12. Rows above offset
// 51 are control registers, which other tests treat separately.
constexpr digit_case digits[] = {
    {3, 8, "seconds units"}, {7, 5, "seconds tens"}, {11, 9, "minutes units"},
    {15, 5, "minutes tens"}, {19, 3, "hours units"}, {23, 2, "hours tens"},
    {27, 9, "day units"},    {31, 0, "day tens"},    {35, 3, "month units"},
    {39, 0, "month tens"},   {43, 6, "year units"},  {47, 12, "year tens, not reduced"},
    {51, 1, "weekday"},      {55, 9, "control D"},   {59, 0, "control E"},
    {63, 4, "control F"},
};

TEST_F(Clock, EveryRegisterOfTheInjectedTime) {
    for (const digit_case& c : digits) {
        // 0x1240 is 73 * 64, so the same register is reached through a later repeat.
        EXPECT_EQ(byte(c.offset), c.value) << c.what;
        // The bank repeats every 64 bytes.
        EXPECT_EQ(clock_bank.bget(clock_base + 0x1240 + c.offset), c.value) << c.what;
    }
    // Every offset that is not the odd byte of a long reads 0.
    for (uint32_t offset = 0; offset < 64; offset++) {
        if ((offset & 3) == 3) continue;
        EXPECT_EQ(byte(offset), 0u) << "offset " << offset;
    }
}

TEST_F(Clock, WordAndLongReadsAnswerTheSecondsUnits) {
    EXPECT_EQ(clock_bank.wget(clock_base + 2), 8u);
    EXPECT_EQ(clock_bank.lget(clock_base), 8u);
    EXPECT_EQ(clock_bank.lget(clock_base + 4), 5u);
}

TEST_F(Clock, TimeRegistersIgnoreWrites) {
    for (const digit_case& c : digits) {
        // Control registers do accept byte writes, so only the time rows, up to the weekday at 51,
        // are tried.
        if (c.offset > 51) continue;
        clock_bank.bput(clock_base + c.offset, 0x77);
        // Stepping back 1 or 3 bytes aligns the access with the register in its low byte: offset 7
        // is written as word 6 and long 4.
        clock_bank.wput(clock_base + c.offset - 1, 0x77);
        clock_bank.lput(clock_base + c.offset - 3, 0x77);
        EXPECT_EQ(byte(c.offset), c.value) << c.what;
    }
}

TEST_F(Clock, ControlRegistersKeepByteWritesOnly) {
    clock_bank.wput(clock_base + 62, 1);
    clock_bank.lput(clock_base + 60, 1);
    EXPECT_EQ(byte(63), 4u) << "word and long writes are ignored";
    clock_bank.bput(clock_base + 63, 1);
    EXPECT_EQ(byte(63), 1u);
    clock_bank.bput(clock_base + 55, 3);
    clock_bank.bput(clock_base + 59, 2);
    EXPECT_EQ(byte(55), 3u);
    EXPECT_EQ(byte(59), 2u);
    EXPECT_EQ(byte(3), 8u) << "control writes leave the time alone";
}

TEST_F(Clock, NoLocalTimeReadsZeroDigits) {
    clock_local_time = no_local_time;
    // Control values do not come from the host's time, so they still read 9, 0 and 4.
    for (const digit_case& c : digits)
        EXPECT_EQ(byte(c.offset), c.offset > 51 ? c.value : 0u) << c.what;
}

// The real time is unknown, so only upper limits are checked: hour 23 gives tens of 2, month 12
// gives 1.
TEST_F(Clock, HostTimeIsAValidClock) {
    clock_local_time = clock_host_local_time;
    EXPECT_LE(byte(7), 5u);
    EXPECT_LE(byte(23), 2u);
    EXPECT_LE(byte(39), 1u);
    EXPECT_LE(byte(51), 6u);
}

// A program reads the clock through the memory map at 0xDC0000.
TEST_F(Clock, ReadByAProgram) {
    const uint8_t program[] = {
        0x10, 0x39, 0x00, 0xDC, 0x00, 0x2F,  // move.b $dc002f,d0   (year tens)
        0x32, 0x39, 0x00, 0xDC, 0x00, 0x02,  // move.w $dc0002,d1   (seconds units)
        0x24, 0x39, 0x00, 0xDC, 0x00, 0x30,  // move.l $dc0030,d2   (weekday)
        0x4E, 0x72, 0x27, 0x00,              // stop #$2700
    };
    harness_config config;
    std::string error;
    ASSERT_TRUE(harness_setup_bytes(config, program, sizeof program, error)) << error;
    harness_outcome out = harness_run();
    ASSERT_EQ(int(out.end), int(harness_end::stopped)) << out.message;
    // move.b and move.w replace only the low 8 and 16 bits of a data register, hence the masks;
    // move.l replaces all 32.
    EXPECT_EQ(m68k_dreg(0) & 0xFF, 12u);
    EXPECT_EQ(m68k_dreg(1) & 0xFFFF, 8u);
    EXPECT_EQ(m68k_dreg(2), 1u);
}

}  // namespace
