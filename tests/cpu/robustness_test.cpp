// Emulated code is untrusted: random instruction streams, random vectors and random
// register writes must never crash or hang the emulator, on any CPU table. The
// sanitizer build runs these too, so a stray host access shows up there.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/memory/memory.h"
#include "tools/harness.h"

namespace {

std::vector<uint8_t> random_bytes(uint32_t seed, size_t size) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes) b = uint8_t(rng());
    return bytes;
}

class RandomCode : public testing::TestWithParam<int> {};

// 64 KB of random words at address 0, so the vector table is random as well: every
// exception jumps somewhere arbitrary, often into unmapped space or the chip registers.
TEST_P(RandomCode, RunsWithoutHarm) {
    const int level = GetParam();
    for (uint32_t seed = 0; seed < 24; seed++) {
        SCOPED_TRACE(seed);
        harness_config config;
        config.cpu_level = level;
        config.load_address = 0;
        config.pc_given = true;
        config.pc = 0x400;
        config.max_instructions = 100'000;
        const std::vector<uint8_t> code = random_bytes(seed * 4 + uint32_t(level), 0x10000);
        std::string error;
        ASSERT_TRUE(harness_setup_bytes(config, code.data(), code.size(), error)) << error;
        const harness_outcome out = harness_run();
        // Any end is fine (a reset request from a wild jump included) as long as the run
        // ends and stays inside its memory.
        EXPECT_LE(out.instructions, config.max_instructions + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, RandomCode, testing::Values(0, 1, 2, 3));

// Every custom-chip register written with random words and bytes, then a few frames of
// emulated time in a STOP loop with every interrupt enabled.
TEST(RandomRegisters, CustomChipWritesAreHarmless) {
    // stop #$2000; bra.s *-4 (an endless STOP loop with interrupts open)
    const uint8_t code[] = {0x4E, 0x72, 0x20, 0x00, 0x60, 0xFA};
    for (uint32_t seed = 0; seed < 8; seed++) {
        SCOPED_TRACE(seed);
        harness_config config;
        config.max_instructions = 20'000;
        std::string error;
        ASSERT_TRUE(harness_setup_bytes(config, code, sizeof code, error)) << error;
        std::mt19937 rng(seed);
        for (uint32_t offset = 0; offset < 0x200; offset += 2) {
            put_word(0xDFF000 + offset, uint32_t(rng()) & 0xFFFF);
            put_byte(0xDFF000 + offset + (rng() & 1), uint32_t(rng()) & 0xFF);
            put_long(0xDFF000 + offset, uint32_t(rng()));
            (void)get_word(0xDFF000 + offset);
            (void)get_byte(0xDFF001 + offset);
        }
        // Keep the machine's own interrupt vectors sane: all of them back at the loop.
        for (uint32_t v = 0x60; v < 0x80; v += 4) put_long(v, 0x1000);
        put_word(0xDFF09A, 0xFFFF);
        // The machine is still running its loop when the budget ends: no quit or reset
        // request came out of the writes.
        const harness_outcome out = harness_run();
        EXPECT_EQ(int(out.end), int(harness_end::budget)) << out.message;
    }
}

}  // namespace
