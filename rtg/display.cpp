// Display control: the screen switch, the mode, the frame and its pixel format, the colour
// table, and the refresh of the whole frame into the card image.
#include <cstdio>

#include "chipset/chipset.h"
#include "core/log.h"
#include "cpu/cpu_regs.h"
#include "rtg/rtg.h"

// Numbers without a case, 0 and those from 14 up, are logged and give 0. Fill, copy, invert,
// pattern and template test for that 0 and skip their pixel work, so a new format needs its case
// here before they can draw in it.
int GetBytesPerPixel(uint32_t rgb_format) {
    switch (rgb_format) {
    case 1: return 1;
    case 2:
    case 3: return 3;
    case 4:
    case 5:
    case 10:
    case 11:
    case 12:
    case 13: return 2;
    case 6:
    case 7:
    case 8:
    case 9: return 4;
    default:
        log_printf_stdout("ERROR - GetBytesPerPixel() was unsuccessful with 0x%x?!\n", rgb_format);
        return 0;
    }
}

// Only the low word of D0 counts, so 0x10000 asks for the amiga screen. The call just records the
// request; picasso_refresh() goes by rtg_screen_shown instead.
uint32_t SetSwitch() {
    const bool on = (m68k_dreg(0) & 0xFFFF) != 0;
    rtg_screen_requested = on ? 1 : 0;
    log_printf_stdout("SetSwitch() - trying to show %s screen\n", on ? "picasso96" : "amiga");
    return on ? 0 : 1;
}

void picasso_refresh() {
    if (!rtg_screen_shown) return;
    // A start of 0 means that no frame address is set; SetPanning() stores one. A frame outside
    // card memory is a separate case, left below without a log line.
    if (picasso_state.display_start == 0) {
        log_message_stdout("ERROR - picasso_refresh() can't refresh!\n");
        return;
    }
    if (!picasso_frame_valid) return;
    picasso_copy_frame_rect(0, 0, picasso_state.width, picasso_state.height);
    log_message_stdout("picasso_refresh() successful.\n");
}

// The whole-frame copy takes the place of a pending row, so that row is dropped rather than
// flushed. `shown` only picks the log text: rtg_screen_shown must already be set for the refresh
// to copy anything.
void picasso_show_screen(int shown) {
    picasso_forget_dirty_row();
    picasso_refresh();
    log_printf_stdout("SetSwitch() - showing %s screen\n", shown == 1 ? "picasso96" : "amiga");
}

void picasso_pointer_offsets(int* x, int* y) {
    *x = int(picasso_state.x_offset);
    *y = int(picasso_state.y_offset);
}

uint32_t picasso_set_colors() {
    const uint32_t board = m68k_areg(0);
    // Both are at most 65535, so their sum cannot overflow. With first 250 and count 10 the end is
    // cut to 256 and six pens are loaded; with first 300 the loop and the store are both skipped.
    const uint32_t first = m68k_dreg(0) & 0xFFFF, count = m68k_dreg(1) & 0xFFFF;
    // Pens from 256 up have no place in the palette.
    const uint32_t end = first + count > 256 ? 256 : first + count;
    for (uint32_t i = first; i < end; i++) {
        // The offset goes by pen number, not by position in the request: pen 2 is read from board
        // + 584 even when it is the first one asked for.
        const uint32_t a = board + 578 + 3 * i;
        picasso_state.palette[i] = {uint8_t(get_byte(a)), uint8_t(get_byte(a + 1)),
                                    uint8_t(get_byte(a + 2)), 0};
    }
    if (first < end) picasso_store_palette(int(first), int(end - first));
    return m68k_dreg(0);
}

uint32_t SetDAC() {
    log_message_stdout("SetDAC()\n");
    return m68k_dreg(0);
}

uint32_t SetGC() {
    const uint32_t mode = m68k_areg(1);
    picasso_state_record& s = picasso_state;
    s.width = s.virtual_width = uint16_t(get_word(mode + 18));
    s.height = s.virtual_height = uint16_t(get_word(mode + 20));
    s.depth = uint8_t(get_byte(mode + 22));
    s.mode_flags = uint8_t(get_byte(mode + 23));
    s.display_end = uint32_t(s.display_start + uint64_t(s.bytes_per_row) * s.height);
    log_printf_stdout("SetGC(%d,%d,%d)\n", s.width, s.height, s.depth);
    picasso_set_host_mode(s.width, s.height, s.depth);
    picasso_forget_dirty_row();
    // picasso_refresh() tests picasso_frame_valid, so the check has to come first.
    picasso_check_frame();
    picasso_refresh();
    return m68k_dreg(0);
}

uint32_t SetPanning() {
    picasso_state_record& s = picasso_state;
    const uint32_t d0 = m68k_dreg(0);
    s.display_start = m68k_areg(1);
    // Signed words: 0xFFF0 is an offset of -16.
    s.x_offset = int16_t(m68k_dreg(1) & 0xFFFF);
    s.y_offset = int16_t(m68k_dreg(2) & 0xFFFF);
    s.virtual_width = uint16_t(d0);
    s.rgb_format = m68k_dreg(7);
    s.bytes_per_pixel = uint8_t(GetBytesPerPixel(s.rgb_format));
    // Sixteen bits are kept: 640 pixels of 2 bytes give 1280. picasso_bytes_per_row() does the
    // same sum for the driver, so the two have to change together.
    s.bytes_per_row = uint16_t((d0 & 0xFFFF) * s.bytes_per_pixel);
    s.display_end = uint32_t(s.display_start + uint64_t(s.bytes_per_row) * s.height);
    log_printf_stdout("SetPanning(%d, %d, %d) Start 0x%x, BPR %d\n", int(d0 & 0xFFFF), s.x_offset,
                      s.y_offset, s.display_start, s.bytes_per_row);
    picasso_store_palette(0, 256);
    picasso_forget_dirty_row();
    picasso_check_frame();
    picasso_refresh();
    return d0;
}

uint32_t picasso_bytes_per_row() {
    return (m68k_dreg(0) * uint32_t(GetBytesPerPixel(m68k_dreg(7)))) & 0xFFFF;
}

uint32_t picasso_call_26() { return m68k_dreg(0) == 0 ? 1 : 0; }
uint32_t picasso_call_34() { return 1; }

uint32_t picasso_dispatch(uint32_t number) {
    switch (number) {
    case 16: return picasso_find_card();
    case 17: return picasso_fill_rect();
    case 18: return SetSwitch();
    case 19: return picasso_set_colors();
    case 20: return SetDAC();
    case 21: return SetGC();
    case 22: return SetPanning();
    case 23: return picasso_bytes_per_row();
    case 24: return BlitPlanar2Chunky();
    case 25: return picasso_blit_rect();
    case 26: return picasso_call_26();
    case 27: return BlitTemplate();
    case 28: return picasso_blit_rect_two();
    case 29: return picasso_init_card();
    case 30: return BlitPattern();
    case 31: return InvertRect();
    case 32: return BlitPlanar2Direct();
    case 34: return picasso_call_34();
    case 35: return gfxcard_size() != 0 ? 1 : 0;
    default: return 0;
    }
}
