// The printer: the bytes of the parallel port go to the command of -p (printer_command),
// run through the shell, bounded in what emulated code can make the host do.
//
// A print job runs from its first byte to its 0x04 (or to the close-down). At most one
// command runs at a time, and a new one starts at most every printer_start_interval_ms
// (two a second). Output that comes while a command runs, or before the next may start,
// waits in memory, up to printer_queue_limit bytes, and the next command takes all of it
// together; beyond the limit bytes are dropped and counted, and one message gives the
// count once the queue has drained to half. The command is written to without ever
// waiting (a command that does not read holds up only the printing), its exit is
// collected once a frame, and each line of its standard error goes through the log, with
// the log's limits. A command that fails, or stops taking its input, loses what it was
// given with one message; the next output starts a command afresh.
#pragma once
#include <cstdint>

constexpr int printer_end_of_job = 0x04;
constexpr uint32_t printer_queue_limit = 1u << 20;
constexpr uint64_t printer_start_interval_ms = 500;
// How long the close-down waits for the last commands to take their output and end.
constexpr uint64_t printer_close_wait_ms = 2000;

// One byte written to the parallel port.
void printer_put(int byte);
// Once a frame: feeds the running command, passes on its error lines, collects its exit
// and starts the next command for the output that waits.
void printer_poll();
// Close-down: the job in progress ends, what waits goes to one more command (whatever
// the start interval), and the commands are waited for up to printer_close_wait_ms;
// output a command has not taken by then is reported as lost. Leaves the printer as at
// start-up (a later byte starts afresh).
void printer_close();

// The clock of the start interval, in milliseconds; null restores the monotonic clock.
// Answers the clock used before. The close-down's wait always uses the monotonic clock.
using printer_clock_function = uint64_t (*)();
printer_clock_function printer_set_clock(printer_clock_function clock);

// For tests: the commands started since the program started, whether one runs (until
// it is collected), and the bytes waiting.
uint64_t printer_starts();
bool printer_busy();
uint32_t printer_waiting();
