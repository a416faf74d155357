// The unit tests run many cases in one process, most within a second, and look at the
// messages of each case: for them the log's clock moves on a whole window with every
// message, so nothing is held back. The tests of the limits set a clock of their own,
// and the tools' tests run them as separate processes on the real clock.
#include "core/log.h"

namespace {

uint64_t ticks;
uint64_t a_window_a_message() { return ticks += log_repeat_window_ms; }
[[maybe_unused]] const bool installed = (log_set_clock(a_window_a_message), true);

}  // namespace
