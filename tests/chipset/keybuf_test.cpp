// The key buffer: order, capacity and overrun; the keyboard joysticks of the three
// layouts and their JOYxDAT encoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chipset/keybuf.h"
#include "machine/options.h"
#include "chipset/entry_points.h"
#include "core/settings.h"

namespace {

// An event is the key code shifted left by one, with bit 0 set for a release: code 0x4E gives 0x9C
// when pressed and 0x9D when released.
constexpr int press(int code) { return code << 1; }
constexpr int release(int code) { return (code << 1) | 1; }

class KeyBuffer : public ::testing::Test {
protected:
    void SetUp() override { use_ports(0x0002); }
    // The low byte of `ports` configures port 0 and the high byte port 1, so 0x0402 puts the mouse
    // on port 0 and the cursor keys on port 1. Tests call this again to change layout; the
    // joystick state is cleared as well, so no key stays held from the previous layout.
    static void use_ports(int ports) {
        set_default_settings();
        current_settings.joystick_ports = ports;
        changed_settings = current_settings;
        keyboard_joystick[0] = keyboard_joystick[1] = {};
        key_buffer_init();
    }
    // Reading consumes the events, so a second call returns an empty vector unless something was
    // put in between.
    static std::vector<int> drain() {
        std::vector<int> out;
        while (key_buffer_nonempty()) out.push_back(get_next_key());
        return out;
    }
};

// Three rounds of 200 make 600 events, more than the 255 the buffer holds, so storage has to be
// reused. Each round is drained before the next because 400 events would not fit.
TEST_F(KeyBuffer, HoldsEventsInOrderAcrossTheWrap) {
    for (int round = 0; round < 3; round++) {
        std::vector<int> in;
        for (int i = 0; i < 200; i++) {
            // The mask keeps codes below 128, so an event with its release bit still fits in eight
            // bits.
            in.push_back((i & 1) ? release(i & 0x7F) : press(i & 0x7F));
            key_buffer_put(in.back());
        }
        EXPECT_EQ(drain(), in) << round;
    }
}

TEST_F(KeyBuffer, Holds255EventsAndDropsTheNextWithTheOverrunMessage) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < 255; i++) key_buffer_put(press(i & 0x7F));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    key_buffer_put(press(0x40));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Keyboard buffer overrun. Congratulations.\n");
    const std::vector<int> held = drain();
    ASSERT_EQ(held.size(), 255u);
    // The event dropped is the newest, not the oldest: the last one held is number 254, code 126,
    // and not the 0x40 put after it.
    EXPECT_EQ(held.back(), press(254 & 0x7F));
    key_buffer_put(press(0x40));
    EXPECT_EQ(drain(), std::vector<int>{press(0x40)}) << "room again once read";
}

TEST_F(KeyBuffer, RightControlBecomesTheAmigaCtrlKeyUnlessItFiresAJoystick) {
    key_buffer_put(press(key_right_control));
    key_buffer_put(release(key_right_control));
    EXPECT_EQ(drain(), (std::vector<int>{press(key_ctrl), release(key_ctrl)}));
    // The cursor layout uses right Ctrl as its fire key, so the same press now sets `fire` and no
    // key event is queued.
    use_ports(0x0004);  // cursor keys on port 0
    key_buffer_put(press(key_right_control));
    EXPECT_EQ(key_buffer_nonempty(), 0);
    EXPECT_EQ(keyboard_joystick[0].fire, 1);
}

struct stick_case {
    const char* what;
    int ports;  // the -J setting
    int port;   // the port the layout drives
    int code;   // the key held
    // JOYxDAT form: bit 1 is right and bit 9 is left; bit 0 is down XOR right and bit 8 is up XOR
    // left. Right alone therefore reads 0x0003, and down alone 0x0001.
    uint16_t direction;
    uint16_t buttons;
};

// KeyBuffer already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class KeyboardJoystick : public KeyBuffer, public ::testing::WithParamInterface<stick_case> {};

TEST_P(KeyboardJoystick, HeldKeyGivesTheEncodingAndNeverReachesTheBuffer) {
    const stick_case& c = GetParam();
    use_ports(c.ports);
    key_buffer_put(press(c.code));
    EXPECT_EQ(key_buffer_nonempty(), 0);
    // Starting from 0xFFFF shows that a zero result was really written by the read.
    uint16_t dir = 0xFFFF, buttons = 0xFFFF;
    read_joystick_port(c.port, &dir, &buttons);
    EXPECT_EQ(dir, c.direction);
    EXPECT_EQ(buttons, c.buttons);
    // The other port is not moved by it.
    uint16_t other_dir = 0xFFFF, other_buttons = 0xFFFF;
    read_joystick_port(1 - c.port, &other_dir, &other_buttons);
    EXPECT_EQ(other_dir, 0);
    EXPECT_EQ(other_buttons, 0);
    // The release must be swallowed like the press, or the emulated machine would get a key-up
    // without its key-down.
    key_buffer_put(release(c.code));
    EXPECT_EQ(key_buffer_nonempty(), 0);
    read_joystick_port(c.port, &dir, &buttons);
    EXPECT_EQ(dir, 0);
    EXPECT_EQ(buttons, 0);
}

// The port is read once a frame: a key pressed and released between two reads reads as
// held in the first, and released in the next.
TEST_P(KeyboardJoystick, ATapBetweenTwoReadsIsReadOnce) {
    const stick_case& c = GetParam();
    use_ports(c.ports);
    uint16_t dir = 0xFFFF, buttons = 0xFFFF;
    // This first read sets the starting point, so the tap falls between two reads.
    read_joystick_port(c.port, &dir, &buttons);
    key_buffer_put(press(c.code));
    key_buffer_put(release(c.code));
    read_joystick_port(c.port, &dir, &buttons);
    EXPECT_EQ(dir, c.direction);
    EXPECT_EQ(buttons, c.buttons);
    read_joystick_port(c.port, &dir, &buttons);
    EXPECT_EQ(dir, 0);
    EXPECT_EQ(buttons, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, KeyboardJoystick,
    ::testing::Values(stick_case{"cursor right on port 1", 0x0402, 1, 0x4E, 0x0003, 0},
                      stick_case{"cursor left on port 1", 0x0402, 1, 0x4F, 0x0300, 0},
                      stick_case{"cursor up on port 1", 0x0402, 1, 0x4C, 0x0100, 0},
                      stick_case{"cursor down on port 1", 0x0402, 1, 0x4D, 0x0001, 0},
                      stick_case{"keypad 6 on port 0", 0x0203, 0, 0x2F, 0x0003, 0},
                      stick_case{"keypad 8 on port 0", 0x0203, 0, 0x3E, 0x0100, 0},
                      stick_case{"keypad 0 fires", 0x0203, 0, 0x0F, 0, 1},
                      stick_case{"keypad 5 fires", 0x0203, 0, 0x2E, 0, 1},
                      stick_case{"B on port 1", 0x0503, 1, 0x35, 0x0001, 0},
                      stick_case{"F on port 1", 0x0503, 1, 0x23, 0x0300, 0},
                      stick_case{"left Alt on port 0", 0x0305, 0, 0x64, 0, 1}),
    [](const testing::TestParamInfo<stick_case>& info) {
        // Test names may hold only letters, digits and underscores, so "keypad 0 fires" becomes
        // "keypad_0_fires". The descriptions must stay distinct after this replacement.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(KeyBuffer, DiagonalsCombineAndKeysOfAnUnusedLayoutAreTyped) {
    use_ports(0x0402);
    key_buffer_put(press(0x4E));  // right
    key_buffer_put(press(0x4C));  // up
    uint16_t dir = 0, buttons = 0;
    read_joystick_port(1, &dir, &buttons);
    // Up and right together: 0x0100 from up, 0x0003 from right.
    EXPECT_EQ(dir, 0x0103);
    key_buffer_put(press(0x3E));  // keypad 8: no keypad joystick, a key
    key_buffer_put(press(0x14));  // T
    EXPECT_EQ(drain(), (std::vector<int>{press(0x3E), press(0x14)}));
    // The mouse port reports nothing here.
    read_joystick_port(0, &dir, &buttons);
    EXPECT_EQ(dir, 0);
    EXPECT_EQ(buttons, 0);
}

TEST_F(KeyBuffer, OptionLettersNameTheLayouts) {
    struct option_case {
        const char* letters;
        int port;
        int right_key;
    };
    // The first letter sets port 0 and the second port 1. Each `right_key` belongs to the layout
    // its lower-case letter selects, so a wrong layout would queue the key instead of moving the
    // stick.
    const option_case cases[] = {{"Ma", 1, 0x2F}, {"Mb", 1, 0x4E}, {"cM", 0, 0x25}};
    for (const option_case& c : cases) {
        use_ports(parse_joystick_spec(c.letters));
        key_buffer_put(press(c.right_key));
        uint16_t dir = 0, buttons = 0;
        read_joystick_port(c.port, &dir, &buttons);
        EXPECT_EQ(dir, 0x0003) << c.letters;
        EXPECT_EQ(key_buffer_nonempty(), 0) << c.letters;
    }
}

// The room check comes before the joystick handling: with 255 events waiting, even a key that
// would not be queued is dropped, and the stick does not move.
TEST_F(KeyBuffer, FullBufferDropsJoystickKeysToo) {
    use_ports(0x0402);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 255; i++) key_buffer_put(press(0x20));
    key_buffer_put(press(0x4E));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Keyboard buffer overrun. Congratulations.\n");
    EXPECT_EQ(keyboard_joystick[1].right, 0);
    drain();
}

}  // namespace
