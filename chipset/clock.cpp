// The battery-backed clock. It has no time of its own: every read converts the host's
// time to local time and answers one digit of it. Every register sits at the odd byte
// of a long (offset 4n + 3); only the control registers remember writes.
#include "chipset/clock.h"

int clock_control_d = 9;
int clock_control_e = 0;
int clock_control_f = 4;

bool clock_host_local_time(std::tm* out) {
    const std::time_t now = std::time(nullptr);
    if (now == std::time_t(-1)) return false;
    return localtime_r(&now, out) != nullptr;
}

clock_local_time_func clock_local_time = clock_host_local_time;

namespace {

// The digit at a time offset (3 to 51) of a local time.
uint32_t time_digit(const std::tm& t, uint32_t offset) {
    const int month = t.tm_mon + 1;
    switch (offset) {
    case 3: return uint32_t(t.tm_sec % 10);
    case 7: return uint32_t(t.tm_sec / 10);
    case 11: return uint32_t(t.tm_min % 10);
    case 15: return uint32_t(t.tm_min / 10);
    case 19: return uint32_t(t.tm_hour % 10);
    case 23: return uint32_t(t.tm_hour / 10);
    case 27: return uint32_t(t.tm_mday % 10);
    case 31: return uint32_t(t.tm_mday / 10);
    case 35: return uint32_t(month % 10);
    case 39: return uint32_t(month / 10);
    case 43: return uint32_t(t.tm_year % 10);
    case 47: return uint32_t(t.tm_year / 10);  // not reduced: 2026 gives 12
    case 51: return uint32_t(t.tm_wday);
    default: return 0;
    }
}

uint32_t clock_bget(emu_addr addr) {
    const uint32_t offset = addr & 0x3F;
    switch (offset) {
    case 55: return uint32_t(clock_control_d);
    case 59: return uint32_t(clock_control_e);
    case 63: return uint32_t(clock_control_f);
    default: break;
    }
    if ((offset & 3) != 3 || offset > 51) return 0;
    std::tm t{};
    if (!clock_local_time || !clock_local_time(&t)) return 0;
    return time_digit(t, offset);
}

uint32_t clock_wget(emu_addr addr) { return clock_bget(addr + 1); }
uint32_t clock_lget(emu_addr addr) { return clock_bget(addr + 3); }

void clock_bput(emu_addr addr, uint32_t value) {
    switch (addr & 0x3F) {
    case 55: clock_control_d = int(value); break;
    case 59: clock_control_e = int(value); break;
    case 63: clock_control_f = int(value); break;
    default: break;
    }
}

void clock_wput(emu_addr, uint32_t) {}
void clock_lput(emu_addr, uint32_t) {}

}  // namespace

memory_bank clock_bank = {clock_lget, clock_wget, clock_bget,      clock_lput,
                          clock_wput, clock_bput, bank_xlate_none, bank_check_none};
