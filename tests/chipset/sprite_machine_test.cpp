// A ROM program with a sprite list and a copper list, run whole by machine-run: the
// picture shows the pointer sprite at the pixels its position, data and colours give.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/m68k_run_tool.h"
#include "tests/support/ppm_picture.h"
#include "tests/support/temp_dir.h"

namespace {

// tests/asm/sprite_pointer.s: line i of the sprite has DATA = 0xFFFF << i, DATB = 0xFF00;
// colours 17 0xF00, 18 0x0F0, 19 0xFF0, the background 0x000.
uint32_t sprite_rgb(int pixel, int line) {
    const int data = ((0xFFFF << line) >> (15 - pixel)) & 1;
    const int datb = pixel < 8 ? 1 : 0;
    switch (data | datb << 1) {
    case 1: return 0xFF0000;
    case 2: return 0x00FF00;
    case 3: return 0xFFFF00;
    default: return 0;
    }
}

TEST(SpriteMachine, PointerSpriteOfAProgramShowsAtItsPixels) {
    // POS 0x2C40: output x 144, 808 - 800 = 8 pixels left of the picture: column 136;
    // line 0x2C is row 0x2C - 21. Two output pixels per sprite pixel.
    struct Case {
        const char* what;
        const char* display;
        int column, row, per_pixel;
    };
    const Case cases[] = {
        {"full resolution", "800:300:", 136, 0x2C - 21, 2},
        {"lores setting, centred", "320:256:lx", 0, 0x2C - 21, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir home;
        const std::string ppm = home.path + "/pic.ppm";
        ASSERT_EQ(run_build_tool("machine-run",
                                 {"--frames", "5", "--ppm", ppm, "-O", c.display, "-r",
                                  std::string(JOV_BINARY_DIR) + "/fixtures/sprite_pointer.rom"},
                                 &home.path)
                      .status,
                  0);
        ppm_picture p;
        ASSERT_TRUE(read_ppm(ppm, p));
        int bad = 0;
        for (int y = 0; y < p.height; y++)
            for (int x = 0; x < p.width; x++) {
                const int dx = x - c.column, dy = y - c.row;
                uint32_t expected = 0;
                if (dx >= 0 && dx < 16 * c.per_pixel && dy >= 0 && dy < 14)
                    expected = sprite_rgb(dx / c.per_pixel, dy);
                if (p.at(x, y) != expected && bad++ == 0)
                    ADD_FAILURE() << "first difference at " << x << "," << y << ": " << std::hex
                                  << p.at(x, y) << " for " << expected;
            }
        EXPECT_EQ(bad, 0);
    }
}

}  // namespace
