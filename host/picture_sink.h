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

// The chipset's row hand-off calls these (see display_buffer_info's line_grouping): one
// finished row, rows first..last, and once per drawn frame; buffer_info is the picture
// buffer as the sink has it now.
struct picture_sink_record {
    void (*put_line)(int y);
    void (*put_rows)(int first, int last);
    void (*sync)(int lowest, int highest);
    const display_buffer_info_record& (*buffer_info)();
};
extern const picture_sink_record x11_picture_sink;
extern const picture_sink_record headless_picture_sink;
// The sink in use: the window's from program start. The start-up's window step installs the
// window's; whoever sets up the headless picture installs the headless one
// (picture_sink = headless_picture_sink).
extern picture_sink_record picture_sink;
