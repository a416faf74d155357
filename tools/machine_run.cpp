// machine-run: runs the whole machine, as jov does, on the headless picture buffer.
//
//   machine-run [--frames N] [--ppm FILE] [--every K] [--pixel-bytes 1|2|3|4] [jov options]
//
// The start-up is jov's own with the window replaced by a picture in host memory: the
// options (-r, -0..-3, -c, -C, -O, ...) and the configuration file are read as jov reads
// them, and the same chipset and CPU code runs. The machine runs --frames emulated frames
// (default 50; a frame that ends in a reset counts), as fast as it can (unpaced), and the
// last picture is written to --ppm FILE as a 24-bit PPM; with --every K every K-th frame is
// written as well, to FILE with the frame number before its extension ("pic.ppm" gives
// "pic-0005.ppm"). Prints "frames N" and "instructions N" (CPU instructions executed
// across every reset, the time waited in STOP or for the blitter left out). Exit status 0
// when the frames ran, 1 with a message when the machine could not start.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chipset/chipset.h"
#include "machine/startup.h"
#include "cpu/cpu.h"
#include "cpu/cpu_regs.h"
#include "host/host.h"
#include "core/settings.h"
#include "system/system.h"

namespace {

int64_t frames_wanted = 50;
int64_t every = 0;
int pixel_bytes = 4;
std::string ppm_path;
int64_t frames_run = 0;
uint64_t frame_cycles = 0;
uint32_t last_clock = 0;
bool picture_failed = false;

void usage() {
    std::fprintf(stderr, "usage: machine-run [--frames N] [--ppm FILE] [--every K] "
                         "[--pixel-bytes 1|2|3|4] [jov options]\n");
}

bool parse_count(const char* text, int64_t min, int64_t max, int64_t* out) {
    if (!text || *text < '0' || *text > '9') return false;
    char* end;
    const long long v = std::strtoll(text, &end, 10);
    if (*end || v < min || v > max) return false;
    *out = v;
    return true;
}

std::string numbered_path(int64_t frame) {
    char number[32];
    std::snprintf(number, sizeof number, "-%04" PRId64, frame);
    const size_t slash = ppm_path.rfind('/');
    const size_t dot = ppm_path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return ppm_path + number;
    return ppm_path.substr(0, dot) + number + ppm_path.substr(dot);
}

void save(const std::string& path) {
    if (!headless_write_ppm(path.c_str())) picture_failed = true;
}

// Every reset sets the chipset's clock back to 0 (the reset that starts the machine, a
// RESET instruction, one that a frame ends in): the count reads the clock that goes on
// across them, once a frame.
void take_clock() {
    frame_cycles += uint32_t(cycles_elapsed() - last_clock);
    last_clock = cycles_elapsed();
}

void after_frame() {
    frames_run += 1;
    take_clock();
    if (every > 0 && !ppm_path.empty() && frames_run % every == 0) save(numbered_path(frames_run));
    if (frames_run >= frames_wanted) {
        if (!ppm_path.empty()) save(ppm_path);
        quit_request = 1;
        set_special(CSF_BREAK);
    }
}

int open_no_display() { return 1; }

int open_headless_window() {
    if (!headless_display_init(pixel_bytes)) return 0;
    picture_sink = headless_picture_sink;
    frame_end_hook = after_frame;
    last_clock = cycles_elapsed();
    return 1;
}

void close_headless_window() {}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    rest.push_back(argv[0]);
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        int64_t n;
        if (!std::strcmp(a, "--frames")) {
            if (!parse_count(value, 1, INT64_C(1) << 40, &frames_wanted)) {
                std::fprintf(stderr, "machine-run: --frames needs a count of 1 or more\n");
                return 1;
            }
            i++;
        } else if (!std::strcmp(a, "--every")) {
            if (!parse_count(value, 1, INT64_C(1) << 40, &every)) {
                std::fprintf(stderr, "machine-run: --every needs a count of 1 or more\n");
                return 1;
            }
            i++;
        } else if (!std::strcmp(a, "--ppm")) {
            if (!value || !*value) {
                std::fprintf(stderr, "machine-run: --ppm needs a file name\n");
                return 1;
            }
            ppm_path = value;
            i++;
        } else if (!std::strcmp(a, "--pixel-bytes")) {
            if (!parse_count(value, 1, 4, &n)) {
                std::fprintf(stderr, "machine-run: --pixel-bytes takes 1, 2, 3 or 4\n");
                return 1;
            }
            pixel_bytes = int(n);
            i++;
        } else if (!std::strcmp(a, "--help")) {
            usage();
            return 0;
        } else {
            rest.push_back(argv[i]);
        }
    }
    rest.push_back(nullptr);

    startup_steps.x11_open_display = open_no_display;
    startup_steps.x11_init_window = open_headless_window;
    startup_steps.x11_shutdown = close_headless_window;
    startup_steps.pacing_start = [] {};  // as fast as it can
    const uint64_t stop_base = cpu_stop_cycles;
    // The real start-up; it runs the machine until the last frame asks it to stop.
    emulator_main(int(rest.size()) - 1, rest.data());
    if (frames_run < frames_wanted) {
        std::fprintf(stderr, "machine-run: the machine stopped after %" PRId64 " frames\n",
                     frames_run);
        return 1;
    }
    int speed = current_settings.cpu_speed;
    if (speed < 1) speed = 1;
    const uint64_t stopped = cpu_stop_cycles - stop_base;
    const uint64_t cycles = frame_cycles > stopped ? frame_cycles - stopped : 0;
    std::printf("frames %" PRId64 "\ninstructions %" PRIu64 "\n", frames_run,
                cycles / uint64_t(speed));
    return picture_failed ? 1 : 0;
}
