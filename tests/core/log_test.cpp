#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// A message cut to fit is still a line of its own: a file name of 255 characters in a
// message does not run into the next one.
TEST(Log, ACutLineKeepsItsLineFeed) {
    const std::string name(255, 'n');
    testing::internal::CaptureStderr();
    log_printf("Hardfile %s cannot be opened: %s\n", name.c_str(), "No such file or directory");
    log_printf("next\n");
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "Hardfile " + name.substr(0, log_buffer_size - 11) + "\nnext\n");
}

TEST(LogDeathTest, CheckedMallocFailureAborts) {
    EXPECT_DEATH(checked_malloc(~size_t(0) >> 1), "virtual memory exhausted");
}

namespace {

uint64_t fake_now_ms = 0;
int fake_clock_reads = 0;
uint64_t fake_clock() {
    fake_clock_reads++;
    return fake_now_ms;
}

// Runs with the fake clock, from a state without a window; captures both streams.
class LogLimits : public testing::Test {
protected:
    void SetUp() override {
        log_flush_repeats();
        fake_now_ms = 5000;
        clock_before = log_set_clock(fake_clock);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        log_flush_repeats();
        log_set_clock(clock_before);
        if (capturing) captured();
    }
    // stderr; stdout is kept in out.
    std::string captured() {
        capturing = false;
        out = testing::internal::GetCapturedStdout();
        return testing::internal::GetCapturedStderr();
    }
    static std::string copies(const std::string& line, int n) {
        std::string text;
        for (int i = 0; i < n; i++) text += line;
        return text;
    }
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> result;
        size_t start = 0;
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            result.push_back(text.substr(start, nl - start));
        return result;
    }
    static std::string count_line(const std::string& message, int n) {
        const std::string first_line = message.substr(0, message.find('\n'));
        char line[256];
        std::snprintf(line, sizeof line, "(%d more message%s like \"%s\" held back)\n", n,
                      n == 1 ? "" : "s", first_line.c_str());
        return line;
    }
    bool capturing = true;
    std::string out;
    log_clock_function clock_before = nullptr;
};

// Two messages taking turns, 100,000 of them over 2.5 seconds: each is written a few
// times a window, and a count line for each ends every window, the last one at the flush
// of the close-down. The numbers in the first message change every time.
TEST_F(LogLimits, AlternatingMessagesAreEachLimitedAndCountedOnceAWindow) {
    const std::string stupid = "Your Amiga program just did something terribly stupid";
    for (int i = 0; i < 100000; i++) {
        if (i % 2 == 0) log_printf("Illegal instruction: %04x at %08lx\n", 0x4AFCu, 0x1000ul + i);
        else log_message((stupid + "\n").c_str());
        if (i % 40 == 39) fake_now_ms++;
    }
    log_flush_repeats();
    const std::string err = captured();
    // Windows begin at 5000, 6000 and 7000 ms; the last ends with the flush.
    int illegal = 0, stupid_written = 0;
    uint64_t held = 0;
    std::vector<std::string> named;
    std::vector<size_t> count_at;
    const std::vector<std::string> got = lines(err);
    for (size_t i = 0; i < got.size(); i++) {
        const std::string& l = got[i];
        if (l.rfind("Illegal instruction: 4afc at ", 0) == 0) {
            illegal++;
        } else if (l == stupid) {
            stupid_written++;
        } else {
            unsigned long long n = 0;
            char like[128] = "";
            ASSERT_EQ(std::sscanf(l.c_str(), "(%llu more messages like \"%127[^\"]\" held back)",
                                  &n, like),
                      2)
                << l;
            held += n;
            named.push_back(like);
            count_at.push_back(i);
        }
    }
    EXPECT_EQ(illegal, 3 * log_kind_limit);
    EXPECT_EQ(stupid_written, 3 * log_kind_limit);
    ASSERT_EQ(named.size(), 6u) << "one count line per message and window:\n" << err;
    EXPECT_EQ(held + 6 * log_kind_limit, 100000u) << "every message written or counted";
    const size_t window_lines = 2 * log_kind_limit + 2;
    for (size_t w = 0; w < 3; w++) {
        EXPECT_EQ(count_at[2 * w], w * window_lines + 2 * log_kind_limit) << "window " << w;
        EXPECT_EQ(named[2 * w].rfind("Illegal instruction: 4afc at ", 0), 0u);
        EXPECT_EQ(named[2 * w + 1], stupid);
    }
    EXPECT_EQ(named[0], "Illegal instruction: 4afc at 0000100a") << "the first held back";
    EXPECT_LT(err.size(), 4096u);
    EXPECT_TRUE(out.empty());
}

// Number words (with a digit, or of hexadecimal digits only) make no difference to the
// kind; other words do. The count line names the first message held back.
TEST_F(LogLimits, KindsAreTheTextWithItsNumbersLeftOut) {
    struct pair_case {
        const char* first;
        const char* second;
        bool same_kind;
    };
    const pair_case cases[] = {
        {"Illegal lget at 00fc0000\n", "Illegal lget at 00fc0004\n", true},
        {"Illegal lget at 00000000\n", "Illegal lget at ffffffff\n", true},
        {"Disk write: weird sector number 11\n", "Disk write: weird sector number 200\n", true},
        {"SERPER: baudrate set to 9493 bit/sec\n", "SERPER: baudrate set to 300 bit/sec\n", true},
        {"warning: WRITE.L to address $e80048 : value $1\n",
         "warning: WRITE.L to address $e8004c : value $ffff\n", true},
        {"Error: Could not open Device /dev/ttyS0\n", "Error: Could not open Device /dev/ttyS1\n",
         true},
        {"DTR on.\n", "DTR off.\n", false},
        {"RTS set.\n", "RTS cleared.\n", false},
        {"Illegal lget at 00fc0000\n", "Illegal wget at 00fc0000\n", false},
        {"TRAP: GetLibrary\n", "TRAP: OpenLibrary\n", false},
        {"x 12\n", "x 12 \n", false},
    };
    std::string want;
    for (const pair_case& c : cases) {
        for (int i = 0; i < log_kind_limit; i++) log_message(c.first);
        log_message(c.second);
        log_flush_repeats();
        want += copies(c.first, log_kind_limit);
        want += c.same_kind ? count_line(c.second, 1) : std::string(c.second);
    }
    EXPECT_EQ(captured(), want);
}

// Copies spread over more than a second are all written.
TEST_F(LogLimits, MessagesAtAFewASecondAreAllWritten) {
    for (int i = 0; i < 30 * log_kind_limit; i++) {
        log_message("slow\n");
        fake_now_ms += log_repeat_window_ms / log_kind_limit;
    }
    EXPECT_EQ(captured(), copies("slow\n", 30 * log_kind_limit));
}

// The count comes once the window has passed: at the next message, or at the frame's
// tick when no message comes. The tick reads no clock while nothing is held back.
TEST_F(LogLimits, CountsComeAtTheNextMessageOrTickAfterTheWindow) {
    for (int i = 0; i < log_kind_limit + 7; i++) log_message("loop\n");
    fake_now_ms += log_repeat_window_ms - 1;
    log_message("loop\n");  // still inside the first window: counted
    log_tick();
    fake_now_ms += 1;
    for (int i = 0; i < log_kind_limit + 2; i++) log_message("loop\n");
    fake_now_ms += log_repeat_window_ms;
    log_tick();
    const int reads = fake_clock_reads;
    for (int i = 0; i < 100; i++) log_tick();
    EXPECT_EQ(fake_clock_reads, reads) << "nothing held back: no clock read";
    log_flush_repeats();
    EXPECT_EQ(captured(), copies("loop\n", log_kind_limit) + count_line("loop", 8) +
                              copies("loop\n", log_kind_limit) + count_line("loop", 2));
}

TEST_F(LogLimits, PendingCountIsFlushedOnce) {
    for (int i = 0; i < log_kind_limit + 1; i++) log_printf("pc %08x\n", 0x1234u);
    log_flush_repeats();
    log_flush_repeats();
    EXPECT_EQ(captured(), copies("pc 00001234\n", log_kind_limit) + count_line("pc 00001234", 1));
}

// The stdout messages are limited alike and their counts go to stdout.
TEST_F(LogLimits, StdoutMessagesAreLimitedOnStdout) {
    for (int i = 0; i < 1000; i++) {
        log_message_stdout("DTR on.\n");
        log_message_stdout("DTR off.\n");
        log_message("DTR on.\n");  // another kind: its own stream
    }
    log_flush_repeats();
    EXPECT_EQ(captured(), copies("DTR on.\n", log_kind_limit) + count_line("DTR on.", 995));
    EXPECT_EQ(out, copies("DTR on.\nDTR off.\n", log_kind_limit) + count_line("DTR on.", 995) +
                       count_line("DTR off.", 995));
}

// What the user asks for (the debugger's chip-state line) is written whatever the
// limits and leaves them as they were.
TEST_F(LogLimits, OutputAskedForIsNotLimited) {
    for (int i = 0; i < log_kind_limit + 10; i++) log_message("DMACON: 0\n");
    for (int i = 0; i < 100; i++) log_always("DMACON: %x\n", unsigned(i));
    log_flush_repeats();
    std::string want = copies("DMACON: 0\n", log_kind_limit);
    char line[32];
    for (int i = 0; i < 100; i++) {
        std::snprintf(line, sizeof line, "DMACON: %x\n", unsigned(i));
        want += line;
    }
    EXPECT_EQ(captured(), want + count_line("DMACON: 0", 10));
}

// Messages of many kinds share one limit; kinds beyond the tracked ones are counted
// together. The count line shows a message's first line, with control characters as "?".
TEST_F(LogLimits, ManyKindsShareOneLimit) {
    std::vector<std::string> texts;
    for (int i = 0; i < 2 * log_kind_slots; i++) {
        std::string word = "kind";
        for (int k = i; k > 0 || word.size() == 4; k /= 20) word += char('g' + k % 20);
        texts.push_back(word + "\x01\nsecond line\n");
    }
    for (int round = 0; round < 3; round++)
        for (const std::string& t : texts) log_message(t.c_str());
    log_flush_repeats();
    const std::string err = captured();
    size_t written = 0;
    for (const std::string& t : texts)
        for (size_t at = err.find(t); at != std::string::npos; at = err.find(t, at + 1)) written++;
    EXPECT_EQ(written, size_t(log_total_limit));
    EXPECT_NE(err.find(count_line(texts[log_total_limit].substr(0, 6) + "?", 3)), std::string::npos)
        << err;
    char others[96];
    std::snprintf(others, sizeof others, "(%d more messages of other kinds held back)\n",
                  3 * log_kind_slots);
    EXPECT_NE(err.find(others), std::string::npos) << err;
}

// Messages that differ anywhere, also far into a long text, are different kinds.
TEST_F(LogLimits, LongMessagesAreComparedWhole) {
    std::string a(3000, 'q'), b = a;
    b[2500] = 'r';
    for (int i = 0; i < log_kind_limit; i++) {
        log_message(a.c_str());
        log_message(b.c_str());
        log_message((a + "q").c_str());
    }
    EXPECT_EQ(captured().size(), size_t(log_kind_limit) * (3 * a.size() + 1));
}

// A count still held back when the program ends is written by the exit handler.
TEST(LogLimitsDeathTest, PendingCountIsWrittenAtExit) {
    EXPECT_EXIT(
        {
            log_flush_repeats();
            log_set_clock(fake_clock);
            for (int i = 0; i < log_kind_limit + 3; i++) log_message("again\n");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "again\n\\(3 more messages like \"again\" held back\\)\n$");
}

}  // namespace
