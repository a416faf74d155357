// The X11 display state shared by the set-up, the colours, the picture output and the event
// pump.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/time.h>

#include <cstdint>

#include "host/picture_sink.h"
#include "host/x11_keys.h"

struct x11_display_record {
    Display* display;
    int screen;
    Window root;
    XVisualInfo visual_info;
    int bits_per_pixel;
    Window window;
    int window_width, window_height;
    Colormap colormap;
    GC gc;
    XImage* chipset_image;  // the chipset's picture (its own data, plain or shared)
    XColor black, white;    // the cursor's colours
    Cursor blank_cursor, crosshair_cursor;
    int dithering;
    int low_bandwidth;  // rows handed over one by one and compared (fixed at set-up)
    int byte_swap;      // the server's image byte order is not the host's
    bool lost;          // the connection is gone (or unusable after a fatal error)
    Atom wm_protocols, wm_delete_window;  // the window manager's delete protocol
    // Event pump.
    int key_down[rawkey_codes];
    int pointer_in_window;
    int cursor_visible;
    int autorepeat_off;
    int redraw_pending;
    timeval last_motion_time;
    // Per X button 1..3: changes that wait for a later frame (a button changes once a
    // frame, so that the emulated system sees a short click), and whether it changed in the
    // frame's poll.
    int button_changes_waiting[4];
    int button_changed[4];
};
extern x11_display_record x11_display;

// A ZPixmap image of the visual: in shared memory with MIT-SHM (when the server takes the
// segment), else in host memory. Each image owns its data (image->data); a shared image keeps
// its segment record in image->obdata. Null when no image can be had.
XImage* x11_create_image(int width, int height);
void x11_destroy_image(XImage* image);
// Puts the image's rectangle at the same place of the window (shared put without a
// completion event for a shared image).
void x11_put_image(XImage* image, int x, int y, int width, int height);
// The colour set-up for the chosen visual; 1 on success.
int x11_init_colors();
// The colour callback: allocates colour cell `index` of the set-up.
int x11_alloc_color(int r, int g, int b, uint32_t* pixel);
// Switches the server's key auto-repeat (and tells the watcher that restores it).
void x11_set_autorepeat_off(bool off);
// Gives the window the size, as its size and as the window manager's minimum and maximum.
void x11_resize_window(int width, int height);
// Defines the blank or the crosshair cursor on the window.
void x11_show_cursor(bool crosshair);
// The low-bandwidth one-row buffer or the dithering line buffer, zeroed.
extern uint8_t* x11_row_buffer;
// Where the event pump sends key events (the key buffer; a test may watch them here).
extern void (*x11_key_sink)(int event);
// The window's picture buffer (x11_picture_sink.buffer_info): without a window yet, the
// size it will have and no buffer.
const display_buffer_info_record& x11_display_buffer_info();
// The window's card picture operations (x11_picture_sink's card_ and cell operations).
void x11_card_screen_format(int* width, int* height, int* bits_per_pixel, int* depth);
bool x11_card_image_open(int width, int height, int bits_per_pixel, uint8_t** data,
                         int* bytes_per_line);
void x11_card_image_close();
void x11_card_put_rows(int first, int count, int width);
void x11_card_resize_window(int width, int height);
int x11_card_chipset_cell(int i, uint32_t* pixel);
void x11_card_restore_chipset_cells();
void x11_card_store_cell(uint32_t pixel, uint16_t red, uint16_t green, uint16_t blue);
// Chipset colour cell i as allocated: 0 none, 1 shared (read-only), 2 a writable cell.
int x11_chipset_cell(int i, XColor* cell);
// The code of a key event under the keyboard-language setting.
int x11_key_event_to_rawkey(XKeyEvent* event);
