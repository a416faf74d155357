// The event pump under Xvfb, driven by xdotool: keys in the six layouts, the special keys,
// buttons and motion, the idle pointer and the reset chord.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chipset/chipset.h"
#include "chipset/joyport.h"
#include "chipset/keybuf.h"
#include "host/x11_display.h"
#include "host/host.h"
#include "core/settings.h"
#include "tests/support/xvfb.h"

namespace {

// Filled by record_key, which gets no context argument, so the list lives outside the fixture. It
// keeps the codes in the order the pump sent them, and a test that checks twice without clearing
// sees the earlier codes again.
std::vector<int> key_events;
void record_key(int event) { key_events.push_back(event); }

// The test process is the X client itself: the pump runs here against a server of the test's own,
// while xdotool runs as a child and makes the input. The pump's results land in globals, which is
// why SetUp and TearDown reset them.
struct x11_pump : ::testing::Test {
    xvfb_server server;
    settings_record saved;
    void SetUp() override {
        // Saved before the skip, because googletest runs TearDown even after a skipped SetUp, and
        // TearDown writes this copy back.
        saved = current_settings;
        if (!have_program("Xvfb") || !have_program("xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        set_default_settings();
        ASSERT_TRUE(server.start(800, 600, 24));
        setenv("DISPLAY", server.display.c_str(), 1);
        ASSERT_TRUE(x11_open_display());
        ASSERT_TRUE(x11_init_window());
        x11_key_sink = record_key;
        // The window's requests must have reached the server before another client, xdotool, names
        // the window.
        XSync(x11_display.display, False);
        run({"xdotool", "windowfocus", "--sync", window_id()});
        // Takes the focus change and whatever else start-up queued, so the lines below can wipe it
        // and each test starts from empty records.
        poll();
        key_events.clear();
        host_input_state = {};
    }
    void TearDown() override {
        x11_key_sink = key_buffer_put;
        x11_close_display();
        current_settings = saved;
        host_input_state = {};
        quit_request = 0;
    }
    std::string window_id() const { return std::to_string(x11_display.window); }
    void run(const std::vector<std::string>& args) {
        run_output(args, {"DISPLAY=" + server.display});
    }
    // xdotool's events, taken by one pump.
    void xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> a = {"xdotool"};
        a.insert(a.end(), args.begin(), args.end());
        run(a);
        poll();
    }
    void poll() {
        // The round trip brings the events the server has already sent into Xlib's queue before
        // the pump looks. False keeps them there; True would throw them away.
        XSync(x11_display.display, False);
        x11_poll_events();
    }
};

// Gives the keysym a keycode of its own when the server's map has none (as F14 on Xvfb), so
// that xdotool need not remap a key while the pump reads the map.
void map_keysym(Display* d, KeySym sym) {
    if (XKeysymToKeycode(d, sym)) return;
    int min_code, max_code, per;
    XDisplayKeycodes(d, &min_code, &max_code);
    KeySym* map = XGetKeyboardMapping(d, KeyCode(min_code), max_code - min_code + 1, &per);
    // Searches from the top keycode down for one whose entries are all NoSymbol. The map holds per
    // keysyms for each keycode: with min_code 8 and per 7, keycode 10 has entries 14 to 20. With
    // no free keycode the map stays as it is.
    for (int k = max_code; k >= min_code; --k) {
        bool empty = true;
        for (int i = 0; i < per; ++i) empty = empty && map[(k - min_code) * per + i] == NoSymbol;
        if (empty) {
            XChangeKeyboardMapping(d, k, 1, &sym, 1);
            break;
        }
    }
    XFree(map);
    XSync(d, False);
}

// A key event through the XTEST extension: xdotool adds Control_L to a press of Control_R.
bool fake_key(Display* d, KeySym sym, bool press) {
    using fake_key_event = int (*)(Display*, unsigned, int, unsigned long);
    // Loaded at run time and once per process, so the tests need no libXtst to link or start; a
    // false return lets the caller skip.
    static void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!xtst) return false;
    auto fake = reinterpret_cast<fake_key_event>(dlsym(xtst, "XTestFakeKeyEvent"));
    if (!fake) return false;
    fake(d, XKeysymToKeycode(d, sym), press, 0);
    XSync(d, False);
    return true;
}

bool autorepeat_on(Display* d) {
    XKeyboardState k;
    // Reads the server's own setting, which holds for every client of the display, not a copy kept
    // by the pump.
    XGetKeyboardControl(d, &k);
    return k.global_auto_repeat == AutoRepeatModeOn;
}

TEST_F(x11_pump, FocusSwitchesTheServersAutoRepeat) {
    EXPECT_EQ(x11_display.autorepeat_off, 1) << "the window has the focus";
    EXPECT_FALSE(autorepeat_on(x11_display.display));
    run({"xdotool", "windowfocus", "--sync", std::to_string(x11_display.root)});
    poll();
    EXPECT_EQ(x11_display.autorepeat_off, 0);
    EXPECT_TRUE(autorepeat_on(x11_display.display));
    run({"xdotool", "windowfocus", "--sync", window_id()});
    poll();
    // Called while the window has the focus, so the repeat comes back through the close-down and
    // not through a focus change.
    x11_shutdown();
    EXPECT_TRUE(autorepeat_on(x11_display.display)) << "the close-down switches it on";
}

TEST_F(x11_pump, KeysInEveryLayout) {
    if (!have_program("setxkbmap")) GTEST_SKIP() << "setxkbmap is not installed";
    struct layout_case {
        int lang;
        const char* layout;
        const char* keysym;
        int code;
    };
    // The codes follow the key's position, not its letter: z is 0x31 under us and 0x15 under de,
    // where y and z change places, and a under fr has the 0x10 of another key than under us.
    const layout_case cases[] = {
        {0, "us", "z", 0x31},      {0, "us", "y", 0x15},      {0, "us", "a", 0x20},
        {1, "de", "z", 0x15},      {1, "de", "y", 0x31},      {1, "de", "adiaeresis", 0x2A},
        {2, "se", "aring", 0x1A},  {2, "se", "z", 0x31},      {3, "fr", "a", 0x10},
        {3, "fr", "q", 0x20},      {4, "it", "egrave", 0x1A}, {4, "it", "w", 0x11},
        {5, "es", "ntilde", 0x29}, {5, "es", "m", 0x37},      {0, "us", "Prior", 0x67},
        {0, "us", "KP_Add", 0x5E}, {0, "us", "F1", 0x50},
    };
    for (const layout_case& c : cases) {
        run({"setxkbmap", c.layout});
        // Has to match the layout just given to the server, since the expected code depends on
        // both.
        current_settings.keyboard_lang = c.lang;
        key_events.clear();
        xdotool({"key", c.keysym});
        // An event is the code shifted left by one, with bit 0 set for a release: 0x31 gives 0x62,
        // then 0x63.
        EXPECT_EQ(key_events, (std::vector<int>{c.code << 1, c.code << 1 | 1}))
            << c.layout << " " << c.keysym;
    }
    run({"setxkbmap", "us"});
}

TEST_F(x11_pump, APressHeldOrRepeatedGoesOutOnce) {
    xdotool({"keydown", "a", "keydown", "a", "keydown", "a"});
    EXPECT_EQ(key_events, std::vector<int>{0x20 << 1});
    xdotool({"keyup", "a"});
    EXPECT_EQ(key_events, (std::vector<int>{0x20 << 1, 0x20 << 1 | 1}));
}

TEST_F(x11_pump, AKeyPressedBeforeTheFocusCameSendsOnlyItsRelease) {
    // With the focus on the root window the press of b never reaches the pump; its release arrives
    // after the focus is back and goes out alone as 0x6B.
    run({"xdotool", "windowfocus", "--sync", std::to_string(x11_display.root)});
    xdotool({"keydown", "b"});
    run({"xdotool", "windowfocus", "--sync", window_id()});
    xdotool({"keyup", "b"});
    EXPECT_EQ(key_events, std::vector<int>{0x35 << 1 | 1});
}

TEST_F(x11_pump, RightControlKeepsItsOwnCode) {
    Display* d = x11_display.display;
    if (!fake_key(d, XK_Control_R, true)) GTEST_SKIP() << "no libXtst";
    fake_key(d, XK_Control_R, true);
    fake_key(d, XK_Control_R, false);
    poll();
    // 0x206 and 0x207 are press and release of code 0x103, which does not fit in a byte.
    EXPECT_EQ(key_events, (std::vector<int>{0x206, 0x207})) << "the second press is suppressed";
}

TEST_F(x11_pump, SpecialKeysSendNothingToTheKeyboard) {
    map_keysym(x11_display.display, XK_F14);
    // The pump takes the notice of the changed key map before any F14 arrives.
    poll();
    mouse_mode = 1;
    testing::internal::CaptureStderr();
    xdotool({"key", "F12"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(mouse_mode, 2);
    EXPECT_NE(err.find("Follow sprite mode set"), std::string::npos) << err;
    struct inhibit_case {
        const char* what;
        int before;
        int presses;
        uint32_t after;
    };
    // Each expected value is the start with every bit but bit 0 flipped per press: 4 becomes
    // 0xFFFFFFFA, and a second press gives 4 again. The last row must leave 0xFFFFFFFE, from which
    // Scroll_Lock then returns to 0.
    const inhibit_case cases[] = {
        {"twice: as it was", 0, 2, 0},
        {"twice with the card shown", 4, 2, 4},
        {"once with the card shown", 4, 1, 0xFFFFFFFA},
        {"once from 0", 0, 1, 0xFFFFFFFE},
    };
    for (const inhibit_case& c : cases) {
        host_input_state.frame_inhibit = c.before;
        for (int i = 0; i < c.presses; ++i) xdotool({"key", "F14"});
        EXPECT_EQ(uint32_t(host_input_state.frame_inhibit), c.after) << c.what;
    }
    xdotool({"key", "Scroll_Lock"});
    EXPECT_EQ(host_input_state.frame_inhibit, 0) << "Scroll_Lock toggles it back";
    EXPECT_TRUE(key_events.empty());
    // TearDown does not reset this one.
    mouse_mode = 0;
}

TEST_F(x11_pump, ButtonsAndMotionInsideTheWindow) {
    xdotool({"mousemove", "--window", window_id(), "30", "40"});
    EXPECT_EQ(host_input_state.pointer_x, 30);
    EXPECT_EQ(host_input_state.pointer_y, 40);
    EXPECT_EQ(host_input_state.pointer_entered, 1);
    struct button_case {
        const char* action;
        const char* button;
        int buttons;
    };
    // Button 1 is bit 0, button 2 bit 1 and button 3 bit 2. The rows build on each other: 1, then
    // 1+4=5, then 7, then 6 without button 1. Buttons 4 and 5 leave the mask alone.
    const button_case cases[] = {
        {"mousedown", "1", 1}, {"mousedown", "3", 5}, {"mousedown", "2", 7}, {"mouseup", "1", 6},
        {"click", "4", 6},     {"click", "5", 6},     {"mouseup", "3", 2},   {"mouseup", "2", 0},
    };
    for (const button_case& c : cases) {
        xdotool({c.action, c.button});
        EXPECT_EQ(host_input_state.mouse_buttons, c.buttons) << c.action << " " << c.button;
    }
    EXPECT_EQ(host_input_state.pointer_entered, 0) << "only in the poll of the entry";
    xdotool({"mousemove", "--window", window_id(), "100", "120"});
    EXPECT_EQ(host_input_state.pointer_x, 100);
    EXPECT_EQ(host_input_state.pointer_y, 120);
    // Outside the window nothing moves.
    xdotool({"mousemove", "700", "500"});
    EXPECT_EQ(host_input_state.pointer_x, 100);
    EXPECT_TRUE(key_events.empty());
}

// A press and its release in one frame's events: the button reads held for that frame and
// the release comes at the next; each later change waits for a frame of its own, up to a
// bound past which clicks are dropped in pairs with the last state kept.
TEST_F(x11_pump, EveryClickIsHeldForAFrame) {
    xdotool({"mousemove", "--window", window_id(), "30", "40"});
    struct click_case {
        const char* what;
        std::vector<std::string> args;
        std::vector<int> buttons;  // after each poll
    };
    // The rows run in order on one state: the press after a click stays held until the next row
    // releases it. Ten clicks make 20 changes, of which four clicks come through, one change per
    // poll, and six are dropped.
    const click_case cases[] = {
        {"left click", {"click", "1"}, {1, 0, 0}},
        {"right click", {"click", "3"}, {4, 0, 0}},
        {"middle click", {"click", "2"}, {2, 0, 0}},
        {"left and right together",
         {"mousedown", "1", "mousedown", "3", "mouseup", "1", "mouseup", "3"},
         {5, 0, 0}},
        {"double click", {"click", "--repeat", "2", "--delay", "0", "1"}, {1, 0, 1, 0, 0}},
        {"a press after a click", {"click", "1", "mousedown", "1"}, {1, 0, 1, 1}},
        {"its release", {"mouseup", "1"}, {0, 0}},
        {"ten clicks",
         {"click", "--repeat", "10", "--delay", "0", "1"},
         {1, 0, 1, 0, 1, 0, 1, 0, 0}},
    };
    for (const click_case& c : cases) {
        std::vector<std::string> a = {"xdotool"};
        a.insert(a.end(), c.args.begin(), c.args.end());
        // Not the xdotool helper, which would poll once itself and swallow the first value.
        run(a);
        std::vector<int> seen;
        for (size_t i = 0; i < c.buttons.size(); ++i) {
            poll();
            seen.push_back(host_input_state.mouse_buttons);
        }
        EXPECT_EQ(seen, c.buttons) << c.what;
    }
}

TEST_F(x11_pump, TheCrosshairHidesAfterASecondWithoutMotion) {
    EXPECT_EQ(x11_display.cursor_visible, 0) << "no motion since start-up";
    xdotool({"mousemove", "--window", window_id(), "10", "10"});
    // The second move surely starts inside the window, whatever the first one counted as.
    xdotool({"mousemove", "--window", window_id(), "12", "10"});
    EXPECT_EQ(x11_display.cursor_visible, 1) << "motion shows it";
    poll();
    EXPECT_EQ(x11_display.cursor_visible, 1);
    sleep_ms(1100);
    // The hiding is done by a poll, so one is needed after the wait.
    poll();
    EXPECT_EQ(x11_display.cursor_visible, 0);
}

TEST_F(x11_pump, TheResetChordResetsInEveryFrameItIsHeld) {
    xdotool({"keydown", "Control_L", "keydown", "Next"});
    EXPECT_EQ(quit_request, 0) << "Ctrl and one Amiga key";
    xdotool({"keydown", "Prior"});
    EXPECT_EQ(quit_request, -2);
    // Cleared by hand so that the next -2 can only come from the new poll, which has no new key
    // event.
    quit_request = 0;
    poll();
    EXPECT_EQ(quit_request, -2) << "still held";
    quit_request = 0;
    xdotool({"keyup", "Prior", "keyup", "Next", "keyup", "Control_L"});
    EXPECT_EQ(quit_request, 0);
    // The chord does not swallow its keys: all six events still go out, in the order they were
    // made.
    EXPECT_EQ(key_events, (std::vector<int>{0x63 << 1, 0x66 << 1, 0x67 << 1, 0x67 << 1 | 1,
                                            0x66 << 1 | 1, 0x63 << 1 | 1}));
}

}  // namespace
