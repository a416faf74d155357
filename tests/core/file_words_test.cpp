/*
 * Checks the helpers that put byte counts, file sizes and node kinds into words for messages.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "core/file_words.h"

namespace {

// Covers both sides of the first comma, 999 and 1000, and the largest 64-bit count, whose 20
// digits need six commas.
TEST(FileWords, ByteCountsHaveTheirThousandsSeparated) {
    const struct {
        uint64_t count;
        const char* words;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {262144, "262,144"},
        {1048576, "1,048,576"},
        {100000000, "100,000,000"},
        {UINT64_MAX, "18,446,744,073,709,551,615"},
    };
    for (const auto& c : cases) EXPECT_EQ(byte_count_words(c.count), c.words) << c.count;
}

// Zero and one have wordings of their own; larger sizes take the plural with separated thousands.
TEST(FileWords, SizesAndKinds) {
    EXPECT_EQ(file_size_words(0), "it is empty (0 bytes)");
    EXPECT_EQ(file_size_words(1), "it has 1 byte");
    EXPECT_EQ(file_size_words(1234), "it has 1,234 bytes");
    EXPECT_STREQ(node_kind_words(S_IFDIR), "a directory");
    EXPECT_STREQ(node_kind_words(S_IFIFO), "a FIFO");
    EXPECT_STREQ(node_kind_words(S_IFCHR), "a character device");
}

}  // namespace
