// A ROM program with a sprite list and a copper list, run whole by machine-run: the
// picture shows the pointer sprite at the pixels its position, data and colours give.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace {

// Runs machine-run with HOME in a directory of its own; 0 when it exits with status 0.
int machine_run(const temp_dir& home, const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        setenv("HOME", home.path.c_str(), 1);
        if (chdir(home.path.c_str()) != 0) _exit(126);
        std::string tool = std::string(JOV_BINARY_DIR) + "/machine-run";
        std::vector<char*> argv{tool.data()};
        for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
    }
};

bool read_ppm(const std::string& path, picture& p) {
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(f >> magic >> p.width >> p.height >> maxval) || magic != "P6" || maxval != 255)
        return false;
    f.get();
    p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
    return bool(f.read(reinterpret_cast<char*>(p.rgb.data()), std::streamsize(p.rgb.size())));
}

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
        ASSERT_EQ(machine_run(home, {"--frames", "5", "--ppm", ppm, "-O", c.display, "-r",
                                     std::string(JOV_BINARY_DIR) + "/fixtures/sprite_pointer.rom"}),
                  0);
        picture p;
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
