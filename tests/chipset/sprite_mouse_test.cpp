// The pointer-sprite program of tests/asm/sprite_pointer.s run in-process with the host
// pointer moving between frames: the program reads JOY0DAT in every vertical blank and
// moves its sprite by the counters, so the sprite follows the host pointer.
#include <gtest/gtest.h>

#include <string>

#include "chipset/chipset.h"
#include "chipset/joyport.h"
#include "host/host.h"
#include "core/settings.h"
#include "tools/harness.h"

namespace {

int frames_seen;
void move_pointer() {
    frames_seen++;
    host_input_state.pointer_x += 3;
    host_input_state.pointer_y += 1;
}

TEST(SpriteMouse, ProgramsSpriteFollowsTheHostPointerInDontCareMode) {
    const std::string rom = JOV_BINARY_DIR "/fixtures/sprite_pointer.rom";
    current_settings.gfx_width = 800;
    current_settings.gfx_height = 300;
    current_settings.gfx_lores = 0;
    current_settings.gfx_xcenter = current_settings.gfx_ycenter = 0;
    changed_settings = current_settings;
    ASSERT_TRUE(headless_display_init(4));
    picture_sink = headless_picture_sink;
    harness_config config;
    config.rom = true;
    config.max_instructions = 400'000;
    std::string error;
    ASSERT_TRUE(harness_setup(config, rom.c_str(), error)) << error;
    EXPECT_EQ(mouse_mode, 1);
    // The pointer and the counters from 0, whatever ran in this process before.
    host_input_state = {};
    set_mouse_mode_dontcare();
    mouse_x_counter = mouse_y_counter = 0;
    frames_seen = 0;
    frame_end_hook = move_pointer;
    const harness_outcome out = harness_run();
    frame_end_hook = nullptr;
    EXPECT_EQ(int(out.end), int(harness_end::budget)) << out.message;
    ASSERT_GT(frames_seen, 10);
    // The program has passed on the counters of the last vertical blank it saw.
    const unsigned hstart_half = harness_read_byte(0x20001), vstart = harness_read_byte(0x20000);
    EXPECT_NEAR(int(hstart_half) - 0x40, 3 * frames_seen, 3);
    EXPECT_NEAR(int(vstart) - 0x2C, frames_seen, 1);
    // The last picture drawn shows the sprite where the vertical blank before it put it,
    // one step back: output x = 2 x HSTART - 56 at full resolution, 8 left of the picture.
    const int x = 2 * (2 * (int(hstart_half) - 3) - 56) - 8, row = int(vstart) - 1 - 21;
    EXPECT_EQ(headless_pixel_rgb(x - 1, row), 0u);
    EXPECT_EQ(headless_pixel_rgb(x, row), 0xFFFF00u);
    EXPECT_EQ(headless_pixel_rgb(x, row - 1), 0u);
    headless_display_close();
    picture_sink = x11_picture_sink;
    set_default_settings();
    changed_settings = current_settings;
}

}  // namespace
