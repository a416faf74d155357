// Picture output under Xvfb, frames per second: full 648 x 300 and 648 x 600 pictures handed
// over as the drawing code does (runs of up to 101 rows, then the frame's sync), with the
// plain image and with MIT-SHM, against a bare Xlib loop that puts the same picture whole
// and synchronises, in the same run on the same server. Every frame ends with a round trip
// in both, so the figures count pictures the server has taken.
#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/x11_colors.h"
#include "host/x11_display.h"
#include "host/host.h"
#include "core/settings.h"
#include "tests/support/xvfb.h"

namespace {

// One server for the whole run, ended at exit.
xvfb_server* server() {
    static xvfb_server s;
    static const bool up = [] {
        if (!s.start(1280, 1024, 24)) return false;
        setenv("DISPLAY", s.display.c_str(), 1);
        return true;
    }();
    return up ? &s : nullptr;
}

void fill_pattern(uint8_t* data, int width, int height, int row_bytes, int frame) {
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(row_bytes));
        for (int x = 0; x < width; ++x) row[x] = uint32_t((x + frame) * 0x010203 ^ y * 0x030201);
    }
}

// Runs f with stdout and stderr sent to /dev/null (the set-up's lines on the visual and the
// image buffer).
template <typename F> bool quietly(F f) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int out = dup(1), err = dup(2), null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    const bool result = f();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    close(null_fd);
    return result;
}

void BM_X11PictureOutput(benchmark::State& state) {
    if (!server()) {
        state.SkipWithError("Xvfb does not start");
        return;
    }
    const int height = int(state.range(0));
    set_default_settings();
    current_settings.gfx_width = 648;
    current_settings.gfx_height = height;
    current_settings.gfx_linedbl = height > 300;
    current_settings.use_mitshm = int(state.range(1));
    const bool ready = quietly([] { return x11_open_display() && x11_init_window(); });
    if (!ready || display_buffer_info.pixel_bytes != 4) {
        state.SkipWithError("no 32-bit window");
        x11_close_display();
        return;
    }
    const display_buffer_info_record& d = display_buffer_info;
    fill_pattern(d.buffer, d.width, d.height, d.row_bytes, 0);
    for (auto _ : state) {
        for (int first = 0; first < d.height; first += 101)
            x11_put_rows(first, std::min(d.height, first + 101) - 1);
        x11_sync(0, d.height - 1);  // with MIT-SHM the frame's round trip
        if (!current_settings.use_mitshm) XSync(x11_display.display, False);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()),
                                               benchmark::Counter::kIsRate);
    x11_close_display();
}

void BM_BareXlibPutAndSync(benchmark::State& state) {
    if (!server()) {
        state.SkipWithError("Xvfb does not start");
        return;
    }
    const int width = 648, height = int(state.range(0));
    const bool shm = state.range(1) != 0;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        state.SkipWithError("no display");
        return;
    }
    const int screen = DefaultScreen(d);
    Visual* visual = DefaultVisual(d, screen);
    const int depth = DefaultDepth(d, screen);
    const Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, width, height, 0, 0, 0);
    XMapWindow(d, w);
    const GC gc = XCreateGC(d, w, 0, nullptr);
    XShmSegmentInfo info = {};
    XImage* image;
    if (shm) {
        image = XShmCreateImage(d, visual, unsigned(depth), ZPixmap, nullptr, &info, width, height);
        info.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * height, IPC_CREAT | 0600);
        info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
        XShmAttach(d, &info);
        XSync(d, False);
        shmctl(info.shmid, IPC_RMID, nullptr);
    } else {
        image = XCreateImage(d, visual, unsigned(depth), ZPixmap, 0, nullptr, width, height, 32, 0);
        image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * height));
    }
    fill_pattern(reinterpret_cast<uint8_t*>(image->data), width, height, image->bytes_per_line, 0);
    for (auto _ : state) {
        if (shm) XShmPutImage(d, w, gc, image, 0, 0, 0, 0, width, height, False);
        else XPutImage(d, w, gc, image, 0, 0, 0, 0, width, height);
        XSync(d, False);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()),
                                               benchmark::Counter::kIsRate);
    if (shm) {
        XShmDetach(d, &info);
        XSync(d, False);
        shmdt(info.shmaddr);
        image->data = nullptr;
        image->obdata = nullptr;  // the segment record lives on the stack
    }
    XDestroyImage(image);
    XFreeGC(d, gc);
    XDestroyWindow(d, w);
    XCloseDisplay(d);
}

// Dithering a full 648 x 300 picture of colour numbers into 1-, 4- and 8-bit rows in host
// memory (no server): the per-frame cost that dithering mode adds to every row put.
int count_color(int, int, int, uint32_t* pixel) {
    static uint32_t next;
    *pixel = next++ & 0xFF;
    return 1;
}

void BM_DitherFrame(benchmark::State& state) {
    const int bits = int(state.range(0)), width = 648, height = 300;
    if (bits == 1) dither_setup_grey(1, count_color);
    else dither_setup_color(bits, count_color);
    std::vector<uint16_t> row(width);
    for (int x = 0; x < width; ++x) row[size_t(x)] = uint16_t(x * 7 & 0xFFF);
    std::vector<uint8_t> out(size_t(width) * size_t(height));
    for (auto _ : state) {
        for (int y = 0; y < height; ++y)
            dither_line(out.data() + size_t(y) * width, row.data(), 0, y, width, bits, false);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DitherFrame)->Arg(1)->Arg(4)->Arg(8)->ArgName("bits");

void picture_sizes(benchmark::internal::Benchmark* b) {
    for (int shm : {0, 1})
        for (int height : {300, 600}) b->Args({height, shm});
    b->ArgNames({"rows", "mitshm"});
}

BENCHMARK(BM_X11PictureOutput)->Apply(picture_sizes)->UseRealTime();
BENCHMARK(BM_BareXlibPutAndSync)->Apply(picture_sizes)->UseRealTime();

}  // namespace
