// The battery-backed clock at 0xDC0000: one decimal digit of the host's local time per
// register, and three control registers that keep what is written.
#pragma once
#include <ctime>

#include "core/memory/banks.h"

// Fills the local time of the moment; false when the host cannot give it (the time
// digits then read 0). The default takes time() through localtime_r; tests put their own.
using clock_local_time_func = bool (*)(std::tm* out);
extern clock_local_time_func clock_local_time;
bool clock_host_local_time(std::tm* out);

// Control registers D, E and F (offsets 55, 59 and 63), initially 9, 0 and 4.
extern int clock_control_d;
extern int clock_control_e;
extern int clock_control_f;
