// The host front end as the start-up, the close-down and the frame end use it: the X11
// window and the host picture here; the sound device, the joysticks and the GUI hooks in
// their own headers, included with it.
#pragma once
#include <cstdint>

#include "host/gui.h"
#include "host/joystick.h"
#include "host/picture_sink.h"
#include "host/sound.h"

// X11 display and window.
// 1 on success; 0 after one line, "Can't connect to X server NAME: ..." or, without a
// display name, "Can't connect to X server: DISPLAY is not set".
int x11_open_display();
int x11_init_window();   // non-zero when the window is ready; 0 after a message
void x11_poll_events();  // drains the X event queue (once a frame)
void x11_shutdown();     // restores key auto-repeat, flushes and syncs the connection
extern int x11_window_open;
// Closes the window, its images and the connection, so that x11_open_display and
// x11_init_window can start afresh (tests and benchmarks).
void x11_close_display();

// install_sigint_handler: debugger/entry_points.h.

// The host picture buffer and the picture sink: host/picture_sink.h. The picture buffer
// as the sink in use has it now (picture_sink.buffer_info).
const display_buffer_info_record& host_display_buffer_info();
// The window size clamps, applied to the picture size of current_settings in place.
void x11_clamp_window_size();

// The window's picture sink (x11_picture_sink): one finished row, rows first..last, and
// once per drawn frame.
void x11_put_line(int y);
void x11_put_rows(int first, int last);
void x11_sync(int lowest, int highest);
// Host pixel value by 12-bit colour (red bits 11-8, green 7-4, blue 3-0).
extern uint32_t host_color_table[4096];
// 1 when the picture's images store a multi-byte pixel most significant byte first: the
// 3-byte pixel writer stores the table value's bytes in that order (0: low byte first).
extern int host_image_msb_first;

// The headless picture buffer: a picture in host memory in place of the window, with the
// same display_buffer_info contract. The rows handed over are recorded.
struct headless_record {
    int64_t put_line_calls;
    int64_t put_rows_calls;
    int64_t rows_put;  // rows handed over by both calls
    int64_t sync_calls;
    int run_count;  // runs recorded since the last clear (at most headless_max_runs)
    int runs[4096][2];
    int64_t pixels_put;  // pixels of the spans put (low bandwidth) or of whole rows
    int last_put_x;      // the last put's span
    int last_put_width;
};
constexpr int headless_max_runs = 4096;
extern headless_record headless_output;
// Sets up display_buffer_info (size from current_settings, clamped as the window) and
// host_color_table for host pixels of pixel_bytes 1 (3-3-2 palette index), 2 (5-6-5),
// 3 (packed, low byte first) or 4 (0x00RRGGBB). 1 on success.
int headless_display_init(int pixel_bytes);
void headless_display_close();
void headless_clear_record();
// The window's other two modes on the headless picture. Dithering: pixel_bytes 2, the drawing
// code writes 12-bit colour numbers into line_buffer and every row handed over is dithered
// into pixels of `bits` bits (1: black and white, 4: 12 colours, 8: 252 colours), packed
// from the top bit. Low bandwidth: pixel_bytes 1 to 4, buffer and line_buffer are one row,
// and only the span that differs from the picture's row is copied. 1 on success.
int headless_display_init_dither(int bits);
int headless_display_init_low_bandwidth(int pixel_bytes);
// The pixel at x, y as 0xRRGGBB.
uint32_t headless_pixel_rgb(int x, int y);
// The whole picture as a binary 24-bit PPM; 1 on success.
int headless_write_ppm(const char* path);
// 1: the host pointer position is an absolute window position.
int mouse_pointer_absolute();

// GUI hooks without a GUI, and the host's other answers.
void gui_set_led(int led, int on);
void gui_set_disk_name(int drive, const char* name);
void gui_poll();
void power_led_hook(int on);
// Compares the ranges (as memcmp), then copies source to destination; the comparison.
int compare_and_copy(void* destination, const void* source, int length);
