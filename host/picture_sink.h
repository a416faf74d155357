// The picture sink: the host picture buffer that the chipset draws into, and the record of
// functions that take its finished rows. The window (host/x11) and the headless picture
// (host/headless) each provide one; the one in use is picture_sink.
#pragma once
#include <cstdint>

// The host picture buffer that the chipset draws into.
struct display_buffer_info_record {
    uint8_t* buffer;       // row 0 of the picture, or none
    uint8_t* line_buffer;  // one row drawn before it is handed over, or none
    int row_bytes;         // from one row of buffer to the next
    int pixel_bytes;       // bytes per host pixel
    int width;             // picture width in host pixels
    int height;            // picture height in host rows
    int line_grouping;     // 0 or 100
};
extern display_buffer_info_record display_buffer_info;

// The headless card screen that stands for the X screen when no display is open: its size,
// bits per pixel and depth decide the graphics card's mode list and image format.
struct headless_card_screen_record {
    int width, height, bits_per_pixel, depth;
};
extern headless_card_screen_record headless_card_screen;

// The chipset's row hand-off calls put_line, put_rows and sync (see display_buffer_info's
// line_grouping): one finished row, rows first..last, and once per drawn frame; buffer_info
// is the picture buffer as the sink has it now.
// The graphics card's picture goes through the card_ and cell operations: the screen's size
// and pixel format; the card image (one at a time: rows of bytes_per_line bytes, data none
// when no image can be had; true when the window shows it, the card then puts its changed
// rows each frame through card_picture_refresh); rows first..first+count-1 of the image put
// width pixels wide; the window's new size; the chipset's colour cell i (0 none, 1 shared,
// 2 writable; *pixel its host pixel), all chipset colours back into their writable cells,
// and one writable cell set to 16-bit guns. The window's record falls back to the headless
// behaviour while no display is open or the connection is lost.
struct picture_sink_record {
    void (*put_line)(int y);
    void (*put_rows)(int first, int last);
    void (*sync)(int lowest, int highest);
    const display_buffer_info_record& (*buffer_info)();
    void (*card_screen_format)(int* width, int* height, int* bits_per_pixel, int* depth);
    bool (*card_image_open)(int width, int height, int bits_per_pixel, uint8_t** data,
                            int* bytes_per_line);
    void (*card_image_close)();
    void (*card_put_rows)(int first, int count, int width);
    void (*card_resize_window)(int width, int height);
    int (*chipset_cell)(int i, uint32_t* pixel);
    void (*restore_chipset_cells)();
    void (*store_cell)(uint32_t pixel, uint16_t red, uint16_t green, uint16_t blue);
};
extern const picture_sink_record x11_picture_sink;
extern const picture_sink_record headless_picture_sink;
// The sink in use: the window's from program start. The start-up's window step installs the
// window's; whoever sets up the headless picture installs the headless one
// (picture_sink = headless_picture_sink).
extern picture_sink_record picture_sink;

// The graphics card's hooks: its picture put once a frame by the window's event pump while
// the card's screen is shown (the whole picture when `redraw` is set, else the rows changed
// since the last frame; unset until the card's image is on the window), and the card
// closed with the window (set by the card from program start).
extern void (*card_picture_refresh)(bool redraw);
extern void (*card_picture_close)();
