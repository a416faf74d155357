// The pointer-sprite program of tests/asm/sprite_pointer.s in the window: it moves its
// sprite by the mouse counters in every vertical blank, so pointer motion that xdotool
// sends into the window moves the sprite on the screen (in the don't-care mouse mode the
// counters take the host pointer's steps); F12 switches to the follow-sprite mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace {

const std::string binary_dir = JOV_BINARY_DIR;

struct point {
    int x = -1, y = -1;
    bool operator==(const point&) const = default;
};

// The top-left pixel of the sprite's colour 19 (0xFFFF00): its first line's left half.
point sprite_corner(const screenshot& s) {
    for (int y = 0; y < s.height; y++)
        for (int x = 0; x < s.width; x++)
            if (s.at_rgb(x, y) == 0xFFFF00) return {x, y};
    return {};
}

// Waits until the sprite's corner stands at `want` (up to 20 s); the last position seen.
point wait_for_sprite(const std::string& display, unsigned long window, point want) {
    point seen;
    const int64_t deadline = monotonic_ms() + 20000;
    while (monotonic_ms() < deadline) {
        screenshot s;
        if (take_screenshot(display, window, &s)) {
            seen = sprite_corner(s);
            if (seen == want) break;
        }
        sleep_ms(50);
    }
    return seen;
}

// Waits until the sprite shows at the same place in two screenshots a quarter of a second
// apart (up to 20 s).
point wait_for_still_sprite(const std::string& display, unsigned long window) {
    point last;
    const int64_t deadline = monotonic_ms() + 20000;
    while (monotonic_ms() < deadline) {
        screenshot s;
        if (take_screenshot(display, window, &s)) {
            const point now = sprite_corner(s);
            if (now.x != -1 && now == last) return now;
            last = now;
        }
        sleep_ms(250);
    }
    return {};
}

bool move_pointer(const std::string& display, unsigned long window, int x, int y) {
    child_process p;
    return p.start({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x),
                    std::to_string(y)},
                   {"DISPLAY=" + display}) &&
           p.wait(20000) && p.exited_with(0);
}

TEST(X11Sprite, PointerMotionInTheWindowMovesTheProgramsSprite) {
    if (!have_program("Xvfb") || !have_program("xwd") || !have_program("xdotool"))
        GTEST_SKIP() << "Xvfb, xwd or xdotool is not installed";
    xvfb_server server;
    ASSERT_TRUE(server.start(800, 600, 24));
    temp_dir home;
    child_process jov;
    ASSERT_TRUE(jov.start({binary_dir + "/jov", "-r", binary_dir + "/fixtures/sprite_pointer.rom"},
                          {"DISPLAY=" + server.display, "HOME=" + home.path}));
    const unsigned long window = find_jov_window_by_name(server.display, jov);
    ASSERT_NE(window, 0u) << jov.err();

    // Where the pointer enters decides nothing: only the steps after it count. A step of
    // one host pixel is one count: 4 pixels of this full-resolution picture across (the
    // program adds the count to HSTART / 2) and one line down.
    ASSERT_TRUE(move_pointer(server.display, window, 100, 100));
    const point at = wait_for_still_sprite(server.display, window);
    ASSERT_NE(at.x, -1) << "the sprite shows";
    struct step {
        int px, py;  // the pointer in the window
        int dx, dy;  // the sprite's move from where it stood at (100, 100)
    };
    const step steps[] = {{120, 115, 80, 15}, {100, 100, 0, 0}, {90, 95, -40, -5}};
    for (const step& st : steps) {
        SCOPED_TRACE(std::to_string(st.px) + "," + std::to_string(st.py));
        ASSERT_TRUE(move_pointer(server.display, window, st.px, st.py));
        const point want = {at.x + st.dx, at.y + st.dy};
        const point seen = wait_for_sprite(server.display, window, want);
        EXPECT_EQ(seen.x, want.x);
        EXPECT_EQ(seen.y, want.y);
    }

    // F12 switches to the follow-sprite mode, with its message.
    child_process key;
    ASSERT_TRUE(key.start({"xdotool", "key", "--window", std::to_string(window), "F12"},
                          {"DISPLAY=" + server.display}));
    ASSERT_TRUE(key.wait(20000));
    const int64_t deadline = monotonic_ms() + 20000;
    while (monotonic_ms() < deadline &&
           jov.err().find("Follow sprite mode set") == std::string::npos)
        sleep_ms(50);
    EXPECT_NE(jov.err().find("Follow sprite mode set"), std::string::npos) << jov.err();
}

}  // namespace
