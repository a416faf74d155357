// The mouse, pot and joystick registers read through the custom chips with the host
// pointer and buttons set in host_input_state: the counters of the three mouse modes,
// JOYTEST, POTGO/POTGOR and POT0DAT with the buttons, the pointer-position trap (on the
// chipset picture and on the card's panned frame) and its hold-off, F12's mode toggle, and
// the follow-sprite mode steering a program's pointer sprite onto the host pointer.
#include <string>
#include <vector>

#include "chipset/joyport.h"
#include "chipset/keybuf.h"
#include "cpu/cpu_regs.h"
#include "rtg/rtg.h"
#include "tests/support/display_setup.h"

using namespace display_test;

namespace {

uint16_t joy0dat() { return uint16_t(custom_wget(0xDFF00A)); }
uint16_t joy1dat() { return uint16_t(custom_wget(0xDFF00C)); }

class Mouse : public DisplayTest {
protected:
    void SetUp() override {
        start();
        host_input_state = {};
        current_settings.joystick_ports = changed_settings.joystick_ports = 0x0002;
    }
    void TearDown() override {
        host_input_state = {};
        port_buttons[0] = port_buttons[1] = 0;
        potgo_value = pot0_value = 0;
        DisplayTest::TearDown();
    }
    // Starts a mode with the host pointer at (x, y) and the counters at 0.
    static void mode(int m, int x = 100, int y = 100) {
        host_input_state.pointer_x = x;
        host_input_state.pointer_y = y;
        if (m == 1) set_mouse_mode_dontcare();
        mouse_mode = m;
        mouse_last_x = x;
        mouse_last_y = y;
        mouse_x_counter = mouse_y_counter = 0;
    }
};

TEST_F(Mouse, RelativeModeDeliversALargeMotionOverSeveralReads) {
    mode(0);
    host_input_state.pointer_x += 300;
    host_input_state.pointer_y -= 10;
    std::vector<int> steps;
    int last = 0;
    for (int i = 0; i < 4; i++) {
        const uint16_t v = joy0dat();
        steps.push_back(((v & 0xFF) - last + 256) % 256);
        last = v & 0xFF;
        EXPECT_EQ(v >> 8, 0xF6) << "read " << i;
    }
    EXPECT_EQ(steps, (std::vector<int>{127, 127, 46, 0}));
    // The motion that brought the pointer into the window is not passed on.
    host_input_state.pointer_entered = 1;
    host_input_state.pointer_x += 50;
    EXPECT_EQ(joy0dat() & 0xFF, last);
    host_input_state.pointer_entered = 0;
    EXPECT_EQ(joy0dat() & 0xFF, last);
}

TEST_F(Mouse, DontCareModePassesOneClampedStepAndDropsTheRest) {
    struct Case {
        const char* what;
        int scale, dx;
        int expected_step;
    };
    const Case cases[] = {
        {"300 to the right", 0x10000, 300, 127},
        {"40 to the left", 0x10000, -40, 256 - 40},
        // A large factor times a long way: the product needs more than 32 bits.
        {"large factor", 0x7FFFFFFF, 1000, 127},
        {"large factor, to the left", 0x7FFFFFFF, -1000, 256 - 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mode(1);
        mouse_scale_x = c.scale;
        host_input_state.pointer_x += c.dx;
        EXPECT_EQ(joy0dat(), c.expected_step);
        EXPECT_EQ(joy0dat(), c.expected_step) << "the rest is lost";
    }
}

TEST_F(Mouse, JoytestSetsTheCountersOnlyForAMouseOnPort0) {
    mode(1);
    custom_wput(0xDFF036, 0x1234);
    EXPECT_EQ(joy0dat(), 0x1034);
    current_settings.joystick_ports = 0x0203;  // port 0 a keyboard joystick, port 1 the mouse
    custom_wput(0xDFF036, 0xFFFF);
    EXPECT_EQ(joy1dat(), 0x1034);
}

TEST_F(Mouse, BothPortsSetToTheMouseReadTheSameCounters) {
    current_settings.joystick_ports = 0x0202;
    mode(0);
    host_input_state.pointer_x += 5;
    host_input_state.pointer_y += 3;
    const uint16_t a = joy0dat(), b = joy1dat();
    EXPECT_EQ(a, 0x0305);
    EXPECT_EQ(b, a);
}

TEST_F(Mouse, JoystickPortShowsItsDirectionWord) {
    current_settings.joystick_ports = 0x0300;
    port_direction[0] = 0x0201;
    EXPECT_EQ(joy0dat(), 0x0201);
}

TEST_F(Mouse, PotgorShowsThePinsWithTheSecondAndThirdButtons) {
    struct Case {
        const char* what;
        int ports;
        uint16_t potgo;
        int mouse_buttons, buttons0, buttons1;
        uint16_t expected;
    };
    const Case cases[] = {
        {"all pins out and high", 0x0002, 0xFF00, 0, 0, 0, 0xFF00},
        {"right mouse button", 0x0002, 0xFF00, mouse_button_right, 0, 0, 0xFB00},
        {"middle mouse button", 0x0002, 0xFF00, mouse_button_middle, 0, 0, 0xFE00},
        {"left mouse button: CIA-A, not here", 0x0002, 0xFF00, mouse_button_left, 0, 0, 0xFF00},
        {"only the data bits written", 0x0002, 0x5500, 0, 0, 0, 0xFF00},
        {"only the enable bits written", 0x0002, 0xAA00, 0, 0, 0, 0xFF00},
        {"port 0 pins left as inputs", 0x0002, 0xF000, 0, 0, 0, 0xF000},
        {"nothing written", 0x0002, 0x0000, mouse_button_right, 0, 0, 0x0000},
        {"host joystick on port 0", 0x0000, 0xFF00, 0, 6, 0, 0xFA00},
        {"host joystick on port 1", 0x0102, 0xFF00, 0, 0, 6, 0xAF00},
        {"mouse on port 1 adds nothing", 0x0203, 0xFF00, mouse_button_right, 0, 0, 0xFF00},
        {"keyboard joystick adds nothing", 0x0304, 0xFF00, 0, 6, 6, 0xFF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        current_settings.joystick_ports = c.ports;
        host_input_state.mouse_buttons = c.mouse_buttons;
        port_buttons[0] = uint16_t(c.buttons0);
        port_buttons[1] = uint16_t(c.buttons1);
        custom_wput(0xDFF034, c.potgo);
        EXPECT_EQ(custom_wget(0xDFF016), c.expected);
    }
}

TEST_F(Mouse, Pot0datCountsWhileTheRightAndMiddleButtonsAreHeld) {
    EXPECT_EQ(custom_wget(0xDFF012), 0);
    host_input_state.mouse_buttons = mouse_button_right;
    for (int i = 0; i < 256; i++) custom_wget(0xDFF012);
    EXPECT_EQ(custom_wget(0xDFF012), 0x0001) << "the low byte wraps within itself";
    host_input_state.mouse_buttons = mouse_button_middle;
    EXPECT_EQ(custom_wget(0xDFF012), 0x0101);
    pot0_value = 0xFF01;
    EXPECT_EQ(custom_wget(0xDFF012), 0x0001);
}

TEST_F(Mouse, PointerTrapHoldsTheCountersForTenFrames) {
    mode(1);
    next_frame();
    m68k_dreg(0) = 0;
    EXPECT_EQ(pointer_position_trap(), 1u);
    m68k_dreg(0) = 1;
    pointer_position_trap();
    for (int f = 0; f < 10; f++) {
        host_input_state.pointer_x += 3;
        EXPECT_EQ(joy0dat(), 0) << "frame " << f;
        m68k_dreg(0) = 0;
        EXPECT_EQ(pointer_position_trap(), 0xFFFFFFFFu) << "frame " << f;
        next_frame();
    }
    m68k_dreg(0) = 0;
    EXPECT_EQ(pointer_position_trap(), 1u);
    // The motion made meanwhile comes through at once.
    host_input_state.pointer_x += 3;
    EXPECT_EQ(joy0dat(), 33);
    m68k_dreg(0) = 7;
    EXPECT_EQ(pointer_position_trap(), 0u);
}

TEST_F(Mouse, PointerTrapGivesSpriteCoordinatesWithTheRowKeptInsideThePicture) {
    // Lores setting, picture from output pixel x_offset and line y_top: x = (pointer x +
    // x_offset) * 2 + 112 in sprite units, y = twice the line the row shows, the row
    // first brought inside the picture.
    next_frame();
    struct Case {
        int px, py, row_used;
    };
    for (const Case c : {Case{10, 20, 20}, Case{0, -40, 0}, Case{5, 100000, 255}}) {
        SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
        host_input_state.pointer_x = c.px;
        host_input_state.pointer_y = c.py;
        m68k_dreg(0) = 1;
        EXPECT_EQ(pointer_position_trap(), uint32_t((c.px + x_offset) * 2 + 112));
        m68k_dreg(0) = 2;
        EXPECT_EQ(pointer_position_trap(), uint32_t((c.row_used + y_top) * 2));
        EXPECT_EQ(host_input_state.pointer_y, c.row_used);
    }
}

TEST_F(Mouse, PointerTrapOnTheCardScreenAddsThePanningOffsets) {
    // The window shows the card's frame from (x_offset, y_offset) on: the trap reports
    // frame coordinates, whatever the chipset picture's placement.
    next_frame();
    const picasso_state_record saved = picasso_state;
    rtg_screen_shown = 1;
    struct Case {
        int px, py, x_offset, y_offset;
    };
    for (const Case c : {Case{10, 20, 0, 0}, Case{10, 20, 300, 7}, Case{0, 0, 1, 599}}) {
        SCOPED_TRACE(testing::Message()
                     << c.px << "," << c.py << " +" << c.x_offset << "," << c.y_offset);
        picasso_state.x_offset = c.x_offset;
        picasso_state.y_offset = c.y_offset;
        host_input_state.pointer_x = c.px;
        host_input_state.pointer_y = c.py;
        m68k_dreg(0) = 1;
        EXPECT_EQ(pointer_position_trap(), uint32_t(c.px + c.x_offset));
        m68k_dreg(0) = 2;
        EXPECT_EQ(pointer_position_trap(), uint32_t(c.py + c.y_offset));
    }
    rtg_screen_shown = 0;
    picasso_state = saved;
}

TEST_F(Mouse, F12SwapsDontCareAndFollowSprite) {
    struct Case {
        int from, to;
        const char* message;
    };
    for (const Case c : {Case{1, 2, "Follow sprite mode set\n"},
                         Case{2, 1, "Don't care mouse mode set\n"}, Case{0, 0, ""}}) {
        mouse_mode = c.from;
        testing::internal::CaptureStderr();
        toggle_mouse_mode();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(mouse_mode, c.to);
    }
}

TEST_F(Mouse, FollowSpriteModeSteersTheProgramsSpriteOntoTheHostPointer) {
    // As Intuition does: a mouse count moves the pointer by a hires pixel and by an
    // interlaced line, so the sprite's position is half the counted position. The sprite
    // is captured by its DMA, the counters move it toward the host pointer, and after some
    // frames its first pixel is under the pointer.
    screen(0x1200);
    line_pixels({});
    reg(0x180, 0x000);
    reg(0x1A2, 0xF00);
    reg(0x096, SETCLR | DMA_SPRITE);
    set_mouse_mode_follow_sprite();
    host_input_state.pointer_x = 200;
    host_input_state.pointer_y = 150;
    const uint32_t list = 0x30000;
    int x2 = 2 * 0x80, y2 = 2 * 0x38;  // the counted position
    uint16_t last = joy0dat();
    for (int f = 0; f < 40; f++) {
        const int x = x2 >> 1, y = y2 >> 1;
        chipmem_bank.wput(list, uint16_t((y & 0xFF) << 8 | ((x >> 1) & 0xFF)));
        chipmem_bank.wput(list + 2, uint16_t(((y + 4) & 0xFF) << 8 | ((y >> 8) & 1) << 2 |
                                             (((y + 4) >> 8) & 1) << 1 | (x & 1)));
        for (uint32_t a = list + 4; a < list + 20; a += 4) {
            chipmem_bank.wput(a, 0x8000);
            chipmem_bank.wput(a + 2, 0);
        }
        chipmem_bank.wput(list + 20, 0);
        chipmem_bank.wput(list + 22, 0);
        pointers();
        reg(0x120, uint16_t(list >> 16));
        reg(0x122, uint16_t(list));
        run_to(0x120, 0);
        // The counters' changes, as signed bytes, move the pointer.
        const uint16_t v = joy0dat();
        x2 += int8_t((v - last) & 0xFF);
        y2 += int8_t(((v >> 8) - (last >> 8)) & 0xFF);
        last = v;
        next_frame();
    }
    // Lores setting: output x = sprite x - 56, the host column that minus x_offset.
    const int column = (x2 >> 1) - 56 - x_offset, row = (y2 >> 1) - y_top;
    EXPECT_NEAR(column, 200, 1);
    EXPECT_NEAR(row, 150, 1);
    EXPECT_EQ(headless_pixel_rgb(column, row), 0xFF0000u);
    EXPECT_EQ(headless_pixel_rgb(column + 1, row), 0u);
}

}  // namespace
