// A machine with the chipset drawing into the headless picture, driven register by
// register at chosen beam positions: the display tests' fixture.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chipset/chipset.h"
#include "chipset/custom.h"
#include "chipset/display.h"
#include "host/host.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "tools/test_machine.h"

namespace display_test {

constexpr uint32_t plane_base = 0x20000;  // plane n at plane_base + n * plane_step
constexpr uint32_t plane_step = 0x2000;

inline void reg(uint32_t offset, uint16_t value) { custom_wput(0xDFF000 + offset, value); }

// Runs the clock to line v, cycle h (within the frame, forward only).
inline void run_to(int v, int h) {
    for (int guard = 0; guard < 200000; guard++) {
        if (beam_state.vpos == v && int(current_hpos()) == h) return;
        events_advance(1);
    }
    ADD_FAILURE() << "beam never reached " << v << "," << h;
}
// Runs to the start of the next frame.
inline void next_frame() {
    events_advance(1);
    run_to(0, 0);
}

struct picture_config {
    int width = 320, height = 256;
    const char* modifiers = "lxy";  // -O modifiers
    int pixel_bytes = 4;
};

class DisplayTest : public ::testing::Test {
protected:
    void start(const picture_config& p = {}) {
        test_machine_config config;
        config.chipset = true;
        config.map = test_map::reuse;
        config.clear_size = 0x40000;
        ASSERT_TRUE(test_machine_reset(config).ok);
        current_settings.gfx_width = p.width;
        current_settings.gfx_height = p.height;
        auto has = [&](char c) {
            for (const char* m = p.modifiers; *m; m++)
                if (*m == c) return true;
            return false;
        };
        current_settings.gfx_lores = has('l');
        current_settings.gfx_xcenter = has('x') ? 1 : has('X') ? 2 : 0;
        current_settings.gfx_ycenter = has('y') ? 1 : has('Y') ? 2 : 0;
        current_settings.gfx_linedbl = has('d');
        current_settings.gfx_correct_aspect = 0;
        changed_settings = current_settings;
        ASSERT_TRUE(headless_display_init(p.pixel_bytes));
        picture_sink = headless_picture_sink;
        invalidate_line_decisions();
        chipset_reset();
        started = true;
    }
    void TearDown() override {
        if (!started) return;
        current_settings.speed_test = 0;
        chipset_registers.dmacon = 0;
        chipset_registers.bplcon0 = chipset_registers.bplcon1 = chipset_registers.bplcon2 = 0;
        headless_display_close();
        picture_sink = x11_picture_sink;
        set_default_settings();
        changed_settings = current_settings;
        chipset_reset();
    }
    // A PAL lowres screen: window 0x2C81-0x2CC1, fetch 0x38-0xD0, BPLCON0 as given,
    // no scroll, playfield 1 in front, modulos -40 so that every line shows the first
    // line's data.
    static void screen(uint16_t bplcon0) {
        reg(0x08E, 0x2C81);
        reg(0x090, 0x2CC1);
        reg(0x092, 0x0038);
        reg(0x094, 0x00D0);
        reg(0x108, uint16_t(-40));
        reg(0x10A, uint16_t(-40));
        reg(0x100, bplcon0);
        reg(0x102, 0);
        reg(0x104, 0);
        reg(0x096, SETCLR | DMA_MASTER | DMA_BITPLANE);
    }
    static void pointers() {
        for (int n = 0; n < 6; n++) {
            const uint32_t a = plane_base + uint32_t(n) * plane_step;
            reg(0x0E0 + 4 * uint32_t(n), uint16_t(a >> 16));
            reg(0x0E2 + 4 * uint32_t(n), uint16_t(a));
        }
    }
    // Pixel values of one line (bit n - 1: plane n), into the six planes' first bytes.
    static void line_pixels(const std::vector<uint8_t>& pixels, int bytes = 40) {
        for (int n = 0; n < 6; n++)
            for (int b = 0; b < bytes; b++) {
                unsigned byte = 0;
                for (int k = 0; k < 8; k++) {
                    const size_t i = size_t(b * 8 + k);
                    const unsigned v = i < pixels.size() ? pixels[i] : 0;
                    byte |= ((v >> n) & 1) << (7 - k);
                }
                chipmem_bank.bput(plane_base + uint32_t(n) * plane_step + uint32_t(b), byte);
            }
    }
    static void colours(const std::vector<uint16_t>& c) {
        for (size_t i = 0; i < c.size() && i < 32; i++) reg(0x180 + 2 * uint32_t(i), c[i]);
    }
    // Runs frames, setting the plane pointers in each frame's vertical blank.
    static void frames(int n) {
        for (int i = 0; i < n; i++) {
            pointers();
            next_frame();
        }
    }
    static uint32_t rgb(uint16_t c) {
        return ((c >> 8) & 15) * 0x110000u + ((c >> 4) & 15) * 0x1100u + (c & 15) * 0x11u;
    }
    bool started = false;
};

}  // namespace display_test
