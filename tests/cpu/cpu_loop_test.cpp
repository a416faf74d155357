// The CPU main loop with synthetic instruction handlers and synthetic events.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chipset/chipset.h"
#include "chipset/custom.h"
#include "cpu/dispatch.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "tools/test_machine.h"

namespace {

// Synthetic opcodes, each with its own handler while a test runs.
constexpr uint16_t OP_STEP = 0x7001;    // advances the PC by 2 and counts
constexpr uint16_t OP_BREAK = 0x7002;   // requests a break (m68k_run returns after it)
constexpr uint16_t OP_INTENA = 0x7003;  // enables VERTB with the master bit
constexpr uint16_t OP_STOP = 0x7004;    // STOP #imm: imm in the next word
constexpr uint16_t OP_MARK = 0x7005;    // interrupt handler entry: counts, breaks
constexpr uint16_t OP_QUIT = 0x7006;    // request_quit
constexpr uint16_t OP_RAISE = 0x7007;   // writes raise_value to INTREQ through the bank
uint16_t raise_value;

int steps, marks;
std::vector<uint32_t> executed;  // PC of every executed synthetic instruction
uint32_t pc_at_mark_step;        // steps counted when OP_MARK ran

void note() { executed.push_back(m68k_getpc()); }

void op_step(uint32_t) {
    note();
    steps++;
    cpu_regs.pc_host += 2;
}
void op_break(uint32_t) {
    note();
    cpu_regs.pc_host += 2;
    set_special(CSF_BREAK);
}
void op_intena(uint32_t) {
    note();
    cpu_regs.pc_host += 2;
    custom_wput(0xDFF09A, 0xC020);
}
void op_stop(uint32_t) {
    note();
    const uint16_t imm = uint16_t(do_get_mem_word(cpu_regs.pc_host + 2));
    cpu_regs.pc_host += 4;
    cpu_regs.sr = imm;
    flags_from_sr();
    cpu_regs.stopped = 1;
    set_special(CSF_STOP);
}
void op_mark(uint32_t) {
    note();
    marks++;
    pc_at_mark_step = uint32_t(steps);
    cpu_regs.pc_host += 2;
    set_special(CSF_BREAK);
}
void op_quit(uint32_t) {
    note();
    cpu_regs.pc_host += 2;
    request_quit();
}
void op_raise(uint32_t) {
    note();
    cpu_regs.pc_host += 2;
    put_word(0xDFF09C, raise_value);
}

constexpr uint32_t code_base = 0x1000;
constexpr uint32_t vblank_code = 0x3000;

class CpuLoop : public ::testing::Test {
protected:
    cpu_op_func saved[8];

    void SetUp() override { reset_machine(); }
    void TearDown() override {
        for (int i = 0; i < 8; i++) cpu_function_table[0x7000 + i] = saved[i];
        unset_special(~0u);
        quit_request = 0;
    }
    // The machine, synthetic handlers, clock, interrupts and CPU state afresh (a table
    // test calls it for every case); the handlers that the synthetic ones replace are
    // kept from the table just built, for TearDown.
    void reset_machine() {
        test_machine_config config;
        config.chip_size = 0x80000;
        config.cpu_speed = 4;
        ASSERT_TRUE(test_machine_reset(config).ok);
        for (int i = 0; i < 8; i++) saved[i] = cpu_function_table[0x7000 + i];
        cpu_function_table[OP_STEP] = op_step;
        cpu_function_table[OP_BREAK] = op_break;
        cpu_function_table[OP_INTENA] = op_intena;
        cpu_function_table[OP_STOP] = op_stop;
        cpu_function_table[OP_MARK] = op_mark;
        cpu_function_table[OP_QUIT] = op_quit;
        cpu_function_table[OP_RAISE] = op_raise;
        for (event_slot& s : event_table) s = event_slot{};
        cycle_counter = 5000;
        events_reschedule();
        steps = marks = 0;
        pc_at_mark_step = 0;
        executed.clear();
        chipset_registers.intena = 0;
        chipset_registers.intreq = 0;
        cpu_regs.sr = 0x2200;
        flags_from_sr();
        m68k_areg(7) = 0x8000;
        put_long(0x6C, vblank_code);  // level 3 autovector
        put_word(vblank_code, OP_MARK);
        put_word(vblank_code + 2, OP_BREAK);
    }
    // A chipset reset puts the ROM overlay back; these tests run from chip RAM.
    static void reset_chipset() {
        chipset_reset();
        map_memory_banks(&chipmem_bank, 0, 0x20);
        unset_special(~0u);
    }
    static void program(std::initializer_list<uint16_t> words) {
        uint32_t a = code_base;
        for (uint16_t w : words) {
            put_word(a, w);
            a += 2;
        }
        set_pc(code_base);
    }
};

std::vector<uint32_t> slot_runs;
void slot_record() {
    slot_runs.push_back(cycle_counter);
    event_table[2].active = 0;
}

TEST_F(CpuLoop, EventFourCyclesAheadIsChargedCycleByCycle) {
    slot_runs.clear();
    event_table[2] = {1, cycle_counter + 4, cycle_counter, slot_record};
    events_reschedule();
    program({OP_BREAK});
    m68k_run();
    ASSERT_EQ(slot_runs.size(), 1u);
    EXPECT_EQ(slot_runs[0], 5004u);
    EXPECT_EQ(cycle_counter, 5004u);
}

TEST_F(CpuLoop, EventFiveCyclesAheadIsNotReached) {
    slot_runs.clear();
    event_table[2] = {1, cycle_counter + 5, cycle_counter, slot_record};
    events_reschedule();
    program({OP_BREAK});
    m68k_run();
    EXPECT_TRUE(slot_runs.empty());
    EXPECT_EQ(cycle_counter, 5004u);
}

TEST_F(CpuLoop, SpeedSettingIsReadForEveryInstruction) {
    program({OP_STEP, OP_STEP, OP_BREAK});
    current_settings.cpu_speed = 7;
    m68k_run();
    EXPECT_EQ(cycle_counter, 5000u + 3 * 7);
}

std::vector<int> order;
void slot_a() {
    order.push_back(1);
    event_table[1].active = 0;
}
void slot_b() {
    order.push_back(6);
    event_table[6].active = 0;
}
void arm_low_now() {
    order.push_back(8);
    event_table[8].active = 0;
    event_table[1] = {1, cycle_counter, cycle_counter, slot_a};
    events_reschedule();
}

TEST_F(CpuLoop, TwoSlotsDueInOneCycleRunInSlotOrder) {
    order.clear();
    event_table[6] = {1, 5002, 0, slot_b};
    event_table[1] = {1, 5002, 0, slot_a};
    events_reschedule();
    program({OP_BREAK});
    m68k_run();
    EXPECT_EQ(order, (std::vector<int>{1, 6}));
}

TEST_F(CpuLoop, SlotArmedForTheCurrentCycleStillRuns) {
    order.clear();
    event_table[8] = {1, 5003, 0, arm_low_now};
    events_reschedule();
    program({OP_BREAK});
    m68k_run();
    EXPECT_EQ(order, (std::vector<int>{8, 1}));
    EXPECT_NE(next_event_time, cycle_counter);
}

TEST_F(CpuLoop, InterruptIsTakenOneInstructionAfterTheIntenaWrite) {
    chipset_registers.intreq = INT_VERTB;  // pending, not yet enabled
    program({OP_INTENA, OP_STEP, OP_STEP, OP_STEP, OP_BREAK});
    m68k_run();  // runs to the break in the interrupt handler
    ASSERT_EQ(marks, 1);
    EXPECT_EQ(pc_at_mark_step, 1u) << "exactly one instruction between the write and the interrupt";
    EXPECT_EQ(cpu_regs.intmask, 3);
}

TEST_F(CpuLoop, EachRequestBitReachesTheCpuAtItsLevel) {
    const int level_of_bit[14] = {1, 1, 1, 2, 3, 3, 3, 4, 4, 4, 4, 5, 5, 6};
    for (int bit = 0; bit < 14; bit++) {
        const int level = level_of_bit[bit];
        for (int mask : {level - 1, level}) {
            reset_machine();
            put_long(4 * uint32_t(24 + level), vblank_code);
            chipset_registers.intena = uint16_t(0x4000 | (1u << bit));
            cpu_regs.sr = uint16_t(0x2000 | (mask << 8));
            flags_from_sr();
            unset_special(~0u);
            raise_value = uint16_t(0x8000 | (1u << bit));
            program({OP_RAISE, OP_STEP, OP_STEP, OP_BREAK});
            m68k_run();
            if (mask < level) {
                EXPECT_EQ(marks, 1) << "bit " << bit;
                EXPECT_EQ(pc_at_mark_step, 1u) << "bit " << bit;
                EXPECT_EQ(cpu_regs.intmask, level) << "bit " << bit;
            } else {
                EXPECT_EQ(marks, 0) << "bit " << bit << " masked";
                EXPECT_EQ(steps, 2);
            }
        }
    }
}

TEST_F(CpuLoop, StopIsWokenByAHigherLevelRequest) {
    // INTENA enabled, mask 2, the vertical blank comes from the line clock.
    reset_chipset();
    set_pc(code_base);
    cpu_regs.sr = 0x2200;
    flags_from_sr();
    unset_special(~0u);
    put_word(code_base, OP_STOP);
    put_word(code_base + 2, 0x2200);
    put_word(code_base + 4, OP_BREAK);
    chipset_registers.intena = 0x4020;
    m68k_run();
    ASSERT_EQ(marks, 1) << "the vertical blank woke the CPU";
    EXPECT_EQ(cpu_regs.stopped, 0);
    EXPECT_FALSE(special_flags() & CSF_STOP);
    EXPECT_EQ(cpu_regs.intmask, 3);
    EXPECT_EQ(beam_state.vpos, 0) << "woken at the frame end";
    EXPECT_LT(cycle_counter, 312u * 227 + 8);
}

TEST_F(CpuLoop, StopUnderFullMaskStillLetsAQuitThrough) {
    reset_chipset();
    quit_request = -1;
    program({OP_STOP, 0x2700, OP_STEP});
    chipset_registers.intena = 0x4020;
    m68k_run();  // would never return if the wait ignored the break
    EXPECT_EQ(quit_request, 1);
    EXPECT_EQ(steps, 0) << "still stopped";
    EXPECT_TRUE(special_flags() & CSF_STOP);
    EXPECT_EQ(cpu_regs.stopped, 1);
    // Resuming waits again instead of running the next instruction.
    const uint32_t before = cycle_counter;
    quit_request = -1;
    m68k_run();
    EXPECT_EQ(steps, 0);
    EXPECT_GT(cycle_counter, before);
}

TEST_F(CpuLoop, StopFollowedByAQuitRequestReturnsFromTheRun) {
    reset_chipset();
    program({OP_QUIT, OP_STOP, 0x2700});
    m68k_run();
    EXPECT_EQ(quit_request, 1);
}

TEST_F(CpuLoop, BlitterStallEndsOnABreakToo) {
    reset_chipset();
    program({OP_STEP, OP_STEP});
    quit_request = -1;
    set_special(CSF_BLIT_STALL);
    m68k_run();
    EXPECT_EQ(quit_request, 1);
    EXPECT_EQ(steps, 0) << "no instruction while stalled";
    unset_special(CSF_BLIT_STALL);
}

TEST_F(CpuLoop, TraceT1RaisesExceptionNineWithTheTracedAddress) {
    current_settings.cpu_level = 2;  // format-2 frame holds the traced address
    put_long(9 * 4, vblank_code);
    // The first instruction stands for the one that set T1; the second is traced.
    program({OP_STEP, OP_STEP, OP_STEP});
    cpu_regs.sr = 0xA700;  // T1, supervisor, mask 7
    flags_from_sr();
    m68k_run();
    ASSERT_EQ(marks, 1);
    EXPECT_EQ(steps, 2);
    // Format-2 frame: SR, PC (next instruction), format word, instruction address.
    const uint32_t sp = m68k_areg(7);
    EXPECT_EQ(get_word(sp + 6), 0x2024u);
    EXPECT_EQ(get_long(sp + 8), code_base + 2) << "the traced instruction's address";
    EXPECT_EQ(get_long(sp + 2), code_base + 4);
}

TEST_F(CpuLoop, GoCarriesOutAResetAndReturnsOnQuit) {
    // A ROM that runs OP_QUIT forever from its reset vector.
    for (uint32_t a = 0; a < 0x40000; a += 2)
        kickmemory[0x10 + a] = 0x70, kickmemory[0x11 + a] = 0x06;
    do_put_mem_long(kickmemory, 0x00080000);
    do_put_mem_long(kickmemory + 4, 0x00F80010);
    quit_request = 2;
    m68k_go(1);
    EXPECT_EQ(quit_request, 1);
    EXPECT_GE(m68k_getpc(), 0xF80010u);
}

TEST_F(CpuLoop, GoReturnsAtOnceOnAPendingQuit) {
    quit_request = 1;
    program({OP_STEP});
    m68k_go(1);
    EXPECT_EQ(quit_request, 1);
    EXPECT_EQ(steps, 0);
}

TEST(CpuLoopDeath, GoWithFlagZeroAborts) {
    EXPECT_DEATH(m68k_go(0), "Bug! m68k_go is not reentrant.");
}

}  // namespace
