// Fuzzes the debugger's command line: the input is the console's lines, read and run by
// the command loop (debugger_run) on a small machine (a 68000 with 512 KB of chip RAM and
// a few instructions at the PC). Commands that hand the machine back (g, t, z, f) return
// from the loop, which is entered again for the next lines without the CPU running; q
// ends the input. The output goes to a counting stream that, past 256 KB of listing,
// interrupts the listing as Ctrl-C would. '/' is replaced by '_' in the lines and the
// working directory is a private one, so that files saved with S stay inside it (they
// are removed after each input).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debugger/debugger.h"
#include "fuzz_dir.h"
#include "fuzz_input.h"
#include "cpu/cpu.h"
#include "cpu/cpu_regs.h"
#include "debugger/entry_points.h"
#include "core/settings.h"
#include "tools/harness.h"

namespace {

constexpr size_t output_limit = 256 * 1024;
size_t output_bytes;

ssize_t count_output(void*, const char*, size_t n) {
    output_bytes += n;
    if (output_bytes > output_limit) debugger_activate();  // as Ctrl-C during a listing
    return ssize_t(n);
}

// MOVEQ #1,D0; ADDQ.L #1,D0; BSR.S +2; NOP; DBRA D0,-4; JSR $F0FF60; RTS; STOP #$2700.
const uint8_t program[] = {0x70, 0x01, 0x52, 0x80, 0x61, 0x02, 0x4E, 0x71, 0x51, 0xC8, 0xFF, 0xFC,
                           0x4E, 0xB9, 0x00, 0xF0, 0xFF, 0x60, 0x4E, 0x75, 0x4E, 0x72, 0x27, 0x00};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string& dir = fuzz_dir();
    static bool moved = false;
    if (!moved) {
        moved = true;
        FUZZ_CHECK(chdir(dir.c_str()) == 0);
    }
    std::string script(reinterpret_cast<const char*>(data), size);
    for (char& c : script)
        if (c == '/') c = '_';

    harness_config config;
    config.chipmem_size = 0x80000;
    std::string error;
    FUZZ_CHECK(harness_setup_bytes(config, program, sizeof program, error));
    pc_history = {};
    debugger_skipping = 0;
    debug_break_flag = 0;
    quit_request = 0;
    output_bytes = 0;

    FILE* in = fmemopen(script.data(), script.size() ? script.size() : 1, "r");
    if (script.empty()) std::fgetc(in);  // an empty console
    cookie_io_functions_t counting = {nullptr, count_output, nullptr, nullptr};
    FILE* out = fopencookie(nullptr, "w", counting);
    FUZZ_CHECK(in && out);
    FILE* saved_in = debugger_input;
    FILE* saved_out = debugger_output;
    debugger_input = in;
    debugger_output = out;
    for (int entry = 0; entry < 1000 && !std::feof(in) && quit_request == 0; entry++) {
        debugger_active = 1;
        debugger_skipping = 0;  // a step target counts as reached
        debugger_run();
    }
    debugger_input = saved_in;
    debugger_output = saved_out;
    std::fclose(in);
    std::fclose(out);
    debugger_active = 0;
    debugger_skipping = 0;
    debugger_step_wait = 0;
    debug_break_flag = 0;
    quit_request = 0;
    fuzz_remove_files(dir);
    return 0;
}
