// The card's picture on the host: the modes it offers in the host's pixel format, the card
// image, the window switch between the chipset picture and the card picture, the palette on
// palette visuals and one change mark per image row, put once a frame by the event pump.
// The host side of each (the X screen or the headless card screen, the image's memory, the
// puts, the window and the colour cells) is the picture sink's.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/picture_sink.h"
#include "host/host.h"
#include "rtg/rtg.h"
#include "core/settings.h"

picasso_host_mode_record picasso_host_mode;
uint8_t picasso_pen_cells[256];
int picasso_pen_cells_identity = 1;

void picasso_card_close();

namespace {

struct card_picture {
    void (*close_image)();  // the close of the sink that opened the image, or none
    uint8_t* data;
    int width, height;
    int bytes_per_line;
    std::vector<uint8_t> row_marks;  // one per row plus one
    int shown;
    int window_width, window_height;  // the size last given to the window
};
card_picture card;

void resize_window(int width, int height) {
    if (width <= 0 || height <= 0) return;
    if (card.window_width == width && card.window_height == height) return;
    card.window_width = width;
    card.window_height = height;
    picture_sink.card_resize_window(width, height);
}

// The event pump's put of the card picture: all of it after an expose, else every run of
// marked rows once.
void put_rows(int first, int count) {
    const int width = std::min(picasso_host_mode.width, card.width);
    picture_sink.card_put_rows(first, count, width);
}

void refresh_card_picture(bool redraw) {
    // The stretch of CPU writes still pending goes into this frame's picture.
    picasso_flush_dirty_row();
    const int rows = std::min(picasso_host_mode.height, card.height);
    if (rows <= 0 || !card.data) return;
    if (redraw) {
        std::fill(card.row_marks.begin(), card.row_marks.end(), uint8_t(0));
        put_rows(0, rows);
        return;
    }
    int run = -1;
    for (int y = 0; y <= rows; y++) {
        const bool marked = y < rows && card.row_marks[size_t(y)];
        if (marked) {
            card.row_marks[size_t(y)] = 0;
            if (run < 0) run = y;
        } else if (run >= 0) {
            put_rows(run, y - run);
            run = -1;
        }
    }
}

void window_to_card() {
    // A mode larger than the card image (no offered mode is) shows only the image.
    resize_window(std::min(picasso_host_mode.width, card.width),
                  std::min(picasso_host_mode.height, card.height));
    picasso_store_palette(0, 256);
}

void window_to_chipset() {
    resize_window(current_settings.gfx_width, current_settings.gfx_height);
    if (picasso_host_mode.pixel_bytes != 1) return;
    picture_sink.restore_chipset_cells();
}

// The card closes with the window.
struct close_hook_installer {
    close_hook_installer() { card_picture_close = picasso_card_close; }
};
close_hook_installer install_close_hook;

}  // namespace

int picasso_fill_modes(uint16_t* formats) {
    static const uint32_t sizes[11][2] = {{320, 200},  {320, 240},  {320, 256},  {320, 400},
                                          {640, 350},  {640, 480},  {640, 512},  {800, 600},
                                          {1024, 768}, {1152, 864}, {1280, 1024}};
    int screen_w, screen_h, bits, depth;
    picture_sink.card_screen_format(&screen_w, &screen_h, &bits, &depth);
    *formats = bits == 8                   ? 0x0002
               : bits == 16 && depth == 15 ? 0x0020
               : bits == 16 && depth == 16 ? 0x0010
               : bits == 24                ? 0x0008
               : bits == 32                ? 0x0200
                                           : 0;
    int count = 0;
    uint32_t max_w = 0, max_h = 0;
    for (const auto& s : sizes) {
        if (s[0] > uint32_t(screen_w) || s[1] > uint32_t(screen_h) || count >= card_mode_max)
            continue;
        host_mode_list[count++] = {s[0], s[1], uint32_t(bits / 8), 75, ""};
        max_w = std::max(max_w, s[0]);
        max_h = std::max(max_h, s[1]);
    }
    picasso_card_close();
    if (count == 0) return 0;
    card.close_image = picture_sink.card_image_close;
    if (picture_sink.card_image_open(int(max_w), int(max_h), bits, &card.data,
                                     &card.bytes_per_line))
        card_picture_refresh = refresh_card_picture;
    if (card.data) {
        card.width = int(max_w);
        card.height = int(max_h);
        card.row_marks.assign(size_t(max_h) + 1, 0);
    }
    return count;
}

void picasso_card_close() {
    if (card.close_image) card.close_image();
    card.close_image = nullptr;
    card.data = nullptr;
    card.width = card.height = card.bytes_per_line = 0;
    card.row_marks.clear();
    card.shown = 0;
    card.window_width = card.window_height = 0;
    picasso_host_mode = {};
    picasso_pen_cells_identity = 1;
    for (int i = 0; i < 256; i++) picasso_pen_cells[i] = uint8_t(i);
}

void picasso_set_host_mode(int width, int height, int depth) {
    picasso_host_mode_record& m = picasso_host_mode;
    m.width = width;
    m.height = height;
    m.depth = depth;
    m.bytes_per_row = card.bytes_per_line;
    int screen_w, screen_h, bits, screen_depth;
    picture_sink.card_screen_format(&screen_w, &screen_h, &bits, &screen_depth);
    m.pixel_bytes = (bits + 7) / 8;
    m.can_render = 1;
    if (card.shown) window_to_card();
}

void picasso_display_switch(int on) {
    if (on == card.shown) return;
    card.shown = on;
    if (on) window_to_card();
    else window_to_chipset();
}

void picasso_store_palette(int first, int count) {
    if (!card.shown || picasso_host_mode.pixel_bytes != 1 || first < 0) return;
    const int end = std::min(first + count, 256);
    // The pens go into the cells the chipset colours allocated; the image shows pen n as
    // the cell that holds colour n.
    bool identity = true;
    for (int i = first; i < end; i++) {
        uint32_t pixel = 0;
        const int kind = picture_sink.chipset_cell(i, &pixel);
        picasso_pen_cells[i] = kind ? uint8_t(pixel) : uint8_t(i);
        if (kind == 2) {
            const picasso_pen& p = picasso_state.palette[i];
            picture_sink.store_cell(pixel, uint16_t(p.red * 257), uint16_t(p.green * 257),
                                    uint16_t(p.blue * 257));
        }
    }
    for (int i = 0; i < 256; i++) identity = identity && picasso_pen_cells[i] == i;
    picasso_pen_cells_identity = identity ? 1 : 0;
}

void picasso_mark_rows_dirty(int first, int last) {
    const int rows = int(card.row_marks.size());
    if (first < 0 || first >= rows) return;
    if (last < first) last = first;
    if (last >= rows) last = rows - 1;
    std::memset(card.row_marks.data() + first, 1, size_t(last - first + 1));
}

bool picasso_row_marked(int row) {
    return row >= 0 && size_t(row) < card.row_marks.size() && card.row_marks[size_t(row)];
}
void picasso_clear_row_marks() { std::fill(card.row_marks.begin(), card.row_marks.end(), 0); }

uint8_t* picasso_image_pointer() { return card.data; }
void picasso_image_done() {}
int picasso_bits_per_gun() { return 8; }
int picasso_image_width() { return card.width; }
int picasso_image_height() { return card.height; }
