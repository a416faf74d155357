// A machine with a graphics card as the board configuration leaves it: card memory
// allocated like the other blocks, mapped at its base, the headless card screen in place of
// the X screen, and helpers that call the driver operations with the registers set.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chipset/chipset.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "rtg/rtg.h"
#include "core/settings.h"
#include "tools/test_machine.h"

namespace rtg_test {

constexpr uint32_t card_base = 0x40000000;

inline void detach_card() {
    if (gfxcard_memory) {
        map_memory_banks(&unmapped_bank, int(gfxcard_base >> 16), int(gfxmem_size >> 16));
        unregister_host_block(gfxcard_memory);
        free_memory_block(gfxcard_memory);
    }
    gfxcard_memory = nullptr;
    gfxcard_base = gfxcard_mask = 0;
    gfxmem_size = 0;
}

// Chip RAM of 2 MB, a 68020 with 32-bit addresses, card memory of `size` bytes at `base`
// (no card when size is 0; base 0 leaves the board unconfigured), and the card's reset on an
// X-like screen of the given size and bits per pixel.
inline void setup_card(uint32_t size = 0x200000, uint32_t base = card_base, int screen_w = 1024,
                       int screen_h = 768, int bits = 8, int depth = 8) {
    detach_card();
    test_machine_config config;
    config.cpu_level = 2;
    config.address_space_24 = false;
    config.map = test_map::reuse;
    test_machine_status status = test_machine_reset(config);
    ASSERT_TRUE(status.ok) << status.error;
    if (size) {
        gfxmem_size = size;
        gfxcard_memory = allocate_memory_block(size);
        register_host_block(gfxcard_memory, size);
        gfxcard_mask = size - 1;
        gfxcard_base = base;
        if (base) map_memory_banks(&gfxcard_bank, int(base >> 16), int(size >> 16));
    }
    headless_card_screen = {screen_w, screen_h, bits, depth};
    picasso_forget_modes();
    rtg_screen_shown = rtg_screen_requested = 0;
    picasso_display_switch(0);
    picasso_reset();
}

struct regs {
    uint32_t d[8] = {};
    uint32_t a[8] = {};
};

struct call_result {
    uint32_t d0;
    std::string out;
};

// Calls driver operation `number` as the gate does, with the registers given.
inline call_result call(uint32_t number, const regs& r) {
    for (int i = 0; i < 8; i++) {
        m68k_dreg(i) = r.d[i];
        if (i < 7) m68k_areg(i) = r.a[i];
    }
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    const uint32_t d0 = picasso_dispatch(number);
    std::fflush(stdout);
    return {d0, testing::internal::GetCapturedStdout()};
}

inline void put_l(uint32_t a, uint32_t v) { put_long(a, v); }
inline void put_w(uint32_t a, uint32_t v) { put_word(a, v); }
inline void put_b(uint32_t a, uint32_t v) { put_byte(a, v); }

inline uint8_t* card(uint32_t offset = 0) { return gfxcard_memory + offset; }

// A RenderInfo record at `at` for a target at `memory`.
inline void render_info(uint32_t at, uint32_t memory, uint16_t bytes_per_row, uint32_t format) {
    put_l(at, memory);
    put_w(at + 4, bytes_per_row);
    put_l(at + 8, format);
}

// Shows a frame of the card: SetGC with a mode record of w x h, SetPanning at `start`, then
// the switch at the frame end.
inline void show_frame(uint32_t start, uint16_t w, uint16_t h, uint32_t format, uint32_t bpp) {
    const uint32_t mode = 0x3000;
    put_w(mode + 18, w);
    put_w(mode + 20, h);
    put_b(mode + 22, bpp * 8);
    put_b(mode + 23, 0);
    regs r;
    r.a[1] = mode;
    call(21, r);
    r = {};
    r.a[1] = start;
    r.d[0] = w;
    r.d[7] = format;
    call(22, r);
    rtg_screen_requested = 1;
    rtg_screen_shown = 1;
    picasso_display_switch(1);
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    picasso_show_screen(1);
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();
}

// Row y of the card image.
inline const uint8_t* image_row(int y) {
    return picasso_image_pointer() + size_t(y) * size_t(picasso_host_mode.bytes_per_row);
}

}  // namespace rtg_test
