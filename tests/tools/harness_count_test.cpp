// How the harness counts instructions: from the emulated clock, with the budget as an
// event. Time spent waiting in STOP uses the budget like instructions of the speed
// setting but is not counted as instructions, a RESET
// instruction (which sets the clock back to 0) loses no count, and the count is the same
// at every speed setting.
#include <gtest/gtest.h>

#include <vector>

#include "cpu/cpu_regs.h"
#include "core/events.h"
#include "tools/harness.h"

namespace {

struct count_case {
    const char* what;
    std::vector<uint8_t> program;
    uint64_t budget;
    harness_end end;
    uint64_t instructions;
};

const std::vector<uint8_t> reset_loop = {
    0x70, 0x09,              // moveq #9,d0
    0x4E, 0x70,              // loop: reset
    0x51, 0xC8, 0xFF, 0xFC,  // dbra d0,loop
    0x4E, 0x72, 0x27, 0x00,  // stop #$2700
};
const std::vector<uint8_t> endless_reset = {
    0x4E, 0x70,  // loop: reset
    0x60, 0xFC,  // bra loop
};
const std::vector<uint8_t> waits_forever = {
    0x70, 0x01,              // moveq #1,d0
    0x4E, 0x72, 0x20, 0x00,  // stop #$2000: no interrupt is enabled
};
const std::vector<uint8_t> long_loop = {
    0x22, 0x3C, 0x00, 0x10, 0x00, 0x00,  // move.l #$100000,d1
    0x53, 0x81,                          // loop: subq.l #1,d1
    0x66, 0xFC,                          // bne loop
    0x4E, 0x72, 0x27, 0x00,              // stop #$2700
};

const count_case cases[] = {
    {"RESET in a loop", reset_loop, 1000, harness_end::stopped, 1 + 10 * 2 + 1},
    {"the budget across resets", endless_reset, 1001, harness_end::budget, 1001},
    {"waiting in STOP", waits_forever, 100'000, harness_end::budget, 2},
    {"a budget beyond the program", long_loop, 10'000'000, harness_end::stopped,
     1 + 2 * 0x100000 + 1},
    {"a budget that ends a loop", long_loop, 12'345, harness_end::budget, 12'345},
    {"a budget of one", long_loop, 1, harness_end::budget, 1},
};

TEST(HarnessCount, ClockBasedCount) {
    for (int speed : {1, 4, 7}) {
        for (const count_case& c : cases) {
            harness_config config;
            config.cpu_speed = speed;
            config.max_instructions = c.budget;
            std::string error;
            ASSERT_TRUE(harness_setup_bytes(config, c.program.data(), c.program.size(), error))
                << error;
            const harness_outcome out = harness_run();
            EXPECT_EQ(int(out.end), int(c.end)) << c.what << " at speed " << speed;
            EXPECT_EQ(out.instructions, c.instructions) << c.what << " at speed " << speed;
        }
    }
}

// The budget's slot is given back after a run: only the line end is armed again.
TEST(HarnessCount, FreesTheBudgetSlot) {
    harness_config config;
    config.max_instructions = 50;
    std::string error;
    ASSERT_TRUE(harness_setup_bytes(config, endless_reset.data(), endless_reset.size(), error));
    EXPECT_EQ(event_table[ev_sample].active, 1);
    (void)harness_run();
    EXPECT_EQ(event_table[ev_sample].active, 0);
    EXPECT_EQ(next_event_time, event_table[ev_line_end].due_time);
}

}  // namespace
