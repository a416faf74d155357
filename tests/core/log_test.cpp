#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/log.h"

#ifdef __SANITIZE_ADDRESS__
// The failing-allocation test needs the allocator to return null rather than report.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

TEST(Log, PercentSignsPassUnchanged) {
    testing::internal::CaptureStderr();
    std::snprintf(log_buffer, sizeof log_buffer, "file %s\n", "a%sb%d");
    log_message(log_buffer);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "file a%sb%d\n");
}

TEST(Log, LongMessagesAreTruncatedToTheBuffer) {
    testing::internal::CaptureStderr();
    std::string big(1000, 'x');
    log_printf("%s", big.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(log_buffer_size - 1, 'x'));
}

TEST(LogDeathTest, CheckedMallocFailureAborts) {
    EXPECT_DEATH(checked_malloc(~size_t(0) >> 1), "virtual memory exhausted");
}

namespace {

uint64_t fake_now_ms = 0;
uint64_t fake_clock() { return fake_now_ms; }

// Runs with the fake clock, from a state without a last message.
class LogRepeats : public testing::Test {
protected:
    void SetUp() override {
        log_flush_repeats();
        fake_now_ms = 5000;
        log_set_clock(fake_clock);
        testing::internal::CaptureStderr();
    }
    void TearDown() override {
        log_flush_repeats();
        log_set_clock(nullptr);
        if (capturing) testing::internal::GetCapturedStderr();
    }
    std::string captured() {
        capturing = false;
        return testing::internal::GetCapturedStderr();
    }
    static std::string copies(const std::string& line, int n) {
        std::string out;
        for (int i = 0; i < n; i++) out += line;
        return out;
    }
    bool capturing = true;
};

TEST_F(LogRepeats, FirstCopiesAreWrittenThenCountedUntilTheMessageChanges) {
    for (int i = 0; i < log_repeat_limit + 250; i++) log_message("Illegal instruction\n");
    log_message("other\n");
    EXPECT_EQ(captured(), copies("Illegal instruction\n", log_repeat_limit) +
                              "(last message repeated 250 times)\nother\n");
}

TEST_F(LogRepeats, ExactlyTheLimitHoldsNothingBack) {
    for (int i = 0; i < log_repeat_limit; i++) log_message("x\n");
    log_message("y\n");
    log_flush_repeats();
    EXPECT_EQ(captured(), copies("x\n", log_repeat_limit) + "y\n");
}

// Copies spread over more than a second are all written.
TEST_F(LogRepeats, CountingRestartsAfterASecond) {
    for (int i = 0; i < 3 * log_repeat_limit; i++) {
        log_message("slow\n");
        fake_now_ms += 2 * log_repeat_window_ms / log_repeat_limit;
    }
    EXPECT_EQ(captured(), copies("slow\n", 3 * log_repeat_limit));
}

// After a second the count is written before the next copy, which starts a new round
// of written copies.
TEST_F(LogRepeats, CountIsWrittenWhenASecondHasPassed) {
    for (int i = 0; i < log_repeat_limit + 7; i++) log_message("loop\n");
    fake_now_ms += log_repeat_window_ms - 1;
    log_message("loop\n");  // still inside the first second: counted
    fake_now_ms += 1;
    for (int i = 0; i < log_repeat_limit + 2; i++) log_message("loop\n");
    log_flush_repeats();
    EXPECT_EQ(captured(), copies("loop\n", log_repeat_limit) + "(last message repeated 8 times)\n" +
                              copies("loop\n", log_repeat_limit) +
                              "(last message repeated 2 times)\n");
}

TEST_F(LogRepeats, PendingCountIsFlushedOnce) {
    for (int i = 0; i < log_repeat_limit + 1; i++) log_printf("pc %08x\n", 0x1234u);
    log_flush_repeats();
    log_flush_repeats();
    EXPECT_EQ(captured(),
              copies("pc 00001234\n", log_repeat_limit) + "(last message repeated 1 times)\n");
}

// Messages that differ only beyond the stored prefix, or in length, are different.
TEST_F(LogRepeats, LongMessagesAreComparedWhole) {
    std::string a(3000, 'a'), b = a;
    b[2500] = 'b';
    for (int i = 0; i < log_repeat_limit; i++) {
        log_message(a.c_str());
        log_message(b.c_str());
        log_message((a + "a").c_str());
    }
    EXPECT_EQ(captured().size(), size_t(log_repeat_limit) * (3 * a.size() + 1));
}

// A count still held back when the program ends is written by the exit handler.
TEST(LogRepeatsDeathTest, PendingCountIsWrittenAtExit) {
    EXPECT_EXIT(
        {
            log_flush_repeats();
            log_set_clock(fake_clock);
            for (int i = 0; i < log_repeat_limit + 3; i++) log_message("again\n");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "again\n\\(last message repeated 3 times\\)\n$");
}

}  // namespace
