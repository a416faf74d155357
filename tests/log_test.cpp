/*
 * Checks through captured standard error that the log passes its text on literally and cuts it at
 * the buffer size, and in a death test that a failed checked allocation ends the program.
 */
#include <gtest/gtest.h>

#include <cstdio>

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
    // This is the largest signed size, more than an allocator can supply.
    EXPECT_DEATH(checked_malloc(~size_t(0) >> 1), "virtual memory exhausted");
}
