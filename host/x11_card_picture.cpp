// The graphics card's picture on the window: the X screen's size and pixel format, the card
// image as an X image, its rows put on the window, the window's size and the colour cells
// on palette visuals. Without an open display each falls back to the headless card picture.
#include "host/headless.h"
#include "host/x11_display.h"

void (*card_picture_refresh)(bool redraw);
void (*card_picture_close)();

namespace {

XImage* card_image;

bool x_open() { return x11_display.display && !x11_display.lost; }

}  // namespace

void x11_card_screen_format(int* width, int* height, int* bits_per_pixel, int* depth) {
    if (!x_open()) {
        headless_card_screen_format(width, height, bits_per_pixel, depth);
        return;
    }
    *width = DisplayWidth(x11_display.display, x11_display.screen);
    *height = DisplayHeight(x11_display.display, x11_display.screen);
    *bits_per_pixel = x11_display.bits_per_pixel;
    *depth = x11_display.visual_info.depth;
}

bool x11_card_image_open(int width, int height, int bits_per_pixel, uint8_t** data,
                         int* bytes_per_line) {
    if (!x_open())
        return headless_card_image_open(width, height, bits_per_pixel, data, bytes_per_line);
    card_image = x11_create_image(width, height);
    *data = nullptr;
    if (card_image) {
        *data = reinterpret_cast<uint8_t*>(card_image->data);
        *bytes_per_line = card_image->bytes_per_line;
    }
    return true;
}

void x11_card_image_close() {
    if (card_image) x11_destroy_image(card_image);
    card_image = nullptr;
    headless_card_image_close();
}

void x11_card_put_rows(int first, int count, int width) {
    if (card_image && count > 0 && width > 0) x11_put_image(card_image, 0, first, width, count);
}

void x11_card_resize_window(int width, int height) { x11_resize_window(width, height); }

int x11_card_chipset_cell(int i, uint32_t* pixel) {
    XColor c = {};
    const int kind = x_open() ? x11_chipset_cell(i, &c) : 0;
    *pixel = uint32_t(c.pixel);
    return kind;
}

void x11_card_restore_chipset_cells() {
    if (!x_open()) return;
    for (int i = 0; i < 256; i++) {
        XColor c;
        if (x11_chipset_cell(i, &c) == 2)
            XStoreColor(x11_display.display, x11_display.colormap, &c);
    }
}

void x11_card_store_cell(uint32_t pixel, uint16_t red, uint16_t green, uint16_t blue) {
    if (!x_open()) return;
    XColor c = {};
    c.pixel = pixel;
    c.red = red;
    c.green = green;
    c.blue = blue;
    c.flags = DoRed | DoGreen | DoBlue;
    XStoreColor(x11_display.display, x11_display.colormap, &c);
}
