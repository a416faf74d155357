// The emulated machine's picture in the window: a ROM program and the same program as a
// boot block show their bitmap pixel for pixel in a screenshot; run.sh in a directory
// with neither a Kickstart image nor a disk shows the demonstration disk, and boots the
// disk it is given instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/display_picture.h"
#include "tests/support/ppm_picture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace {

using namespace display_picture;

const std::string binary_dir = JOV_BINARY_DIR;
const std::string fixture_dir = binary_dir + "/fixtures/";

using expected_picture = std::function<uint32_t(int x, int y)>;

// Pixels of the screenshot that differ from the expected picture over rows 0..rows-1.
int differences(const screenshot& s, int width, int rows, const expected_picture& want) {
    if (s.width < width || s.height < rows) return width * rows;
    int bad = 0;
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < width; x++)
            if (s.at_rgb(x, y) != want(x, y)) bad++;
    return bad;
}

// Takes screenshots until one shows the expected picture (up to 60 s); the differences
// of the last one.
int wait_for_picture(const std::string& display, unsigned long window, int width, int rows,
                     const expected_picture& want) {
    int bad = width * rows;
    const int64_t deadline = monotonic_ms() + 60000;
    while (monotonic_ms() < deadline) {
        screenshot s;
        if (take_screenshot(display, window, &s)) {
            bad = differences(s, width, rows, want);
            if (bad == 0) break;
        }
        sleep_ms(100);
    }
    return bad;
}

struct x11_picture : ::testing::Test {
    xvfb_server server;
    temp_dir home;
    void SetUp() override {
        if (!have_program("Xvfb") || !have_program("xwd") || !have_program("xdotool"))
            GTEST_SKIP() << "Xvfb, xwd or xdotool is not installed";
        ASSERT_TRUE(server.start(800, 600, 24));
    }
    std::vector<std::string> env() const {
        return {"DISPLAY=" + server.display, "HOME=" + home.path};
    }
};

TEST_F(x11_picture, RomProgramAndBootBlockShowTheirBitmap) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"ROM program", {"-r", fixture_dir + "display_static.rom"}},
        {"boot block without a Kickstart image",
         {"-r", home.path + "/no-kick.rom", "-0", fixture_dir + "boot_picture.adf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {binary_dir + "/jov", "-O", "320:256:lxy"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        child_process jov;
        ASSERT_TRUE(jov.start(args, env()));
        const unsigned long window = find_jov_window_by_name(server.display, jov);
        ASSERT_NE(window, 0u) << jov.err();
        EXPECT_EQ(wait_for_picture(server.display, window, 320, 256, expected_rgb), 0);
    }
}

// run.sh builds build/release of the source tree and starts jov from there: only the
// build that is that directory runs it, so no other build's tree is touched.
struct run_script : x11_picture {
    const std::string source_dir = JOV_SOURCE_DIR;
    void SetUp() override {
        char a[4096], b[4096];
        if (!realpath((source_dir + "/build/release").c_str(), a) ||
            !realpath(binary_dir.c_str(), b) || std::string(a) != b)
            GTEST_SKIP() << "run.sh uses build/release, not this build";
        x11_picture::SetUp();
    }
    // run.sh started in the (empty) home directory with the arguments.
    bool start(child_process& p, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"sh", "-c",      "cd \"$1\" && shift && exec \"$@\"",
                                         "sh", home.path, source_dir + "/run.sh"};
        argv.insert(argv.end(), args.begin(), args.end());
        return p.start(argv, env());
    }
};

TEST_F(run_script, EmptyDirectoryShowsTheDemonstrationDisk) {
    // The reference: the disk headless at two moments; the rows where both agree are the
    // still part of the picture (the letters), which the window must show.
    const std::string disk = binary_dir + "/demo/demo.adf";
    ppm_picture early, late;
    for (auto [frames, picture] : {std::pair{"40", &early}, std::pair{"67", &late}}) {
        const std::string ppm = home.path + "/ref.ppm";
        child_process m;
        ASSERT_TRUE(m.start({binary_dir + "/machine-run", "--frames", frames, "--ppm", ppm, "-r",
                             home.path + "/no-kick.rom", "-0", disk},
                            {"HOME=" + home.path}));
        ASSERT_TRUE(m.wait(60000));
        ASSERT_TRUE(m.exited_with(0)) << m.err();
        ASSERT_TRUE(read_ppm(ppm, *picture));
        std::remove(ppm.c_str());
    }
    ASSERT_EQ(early.width, late.width);
    ASSERT_EQ(early.height, late.height);
    int still_rows = 0;
    for (int y = 0; y < early.height; y++) {
        bool same = true;
        for (int x = 0; x < early.width && same; x++) same = early.at(x, y) == late.at(x, y);
        if (!same) break;
        still_rows++;
    }
    ASSERT_GE(still_rows, 100) << "the letters lie above the moving bars";

    child_process p;
    ASSERT_TRUE(start(p, {}));
    const unsigned long window = find_jov_window_by_name(server.display, p);
    ASSERT_NE(window, 0u) << p.err();
    EXPECT_EQ(wait_for_picture(server.display, window, early.width, still_rows,
                               [&early](int x, int y) { return early.at(x, y); }),
              0);
}

// A disk image given without -0 is a word that is not an option: jov names it with the
// hint, and run.sh, which saw no -0, has put the demonstration disk in.
TEST_F(run_script, ADiskWithoutItsOptionIsNamedAndTheDemonstrationDiskStarts) {
    write_file(home.path + "/game.adf", read_file(fixture_dir + "boot_picture.adf"));
    child_process p;
    ASSERT_TRUE(start(p, {"game.adf"}));
    const unsigned long window = find_jov_window_by_name(server.display, p);
    ASSERT_NE(window, 0u) << p.err();
    EXPECT_NE(p.err().find("Word \"game.adf\" is not an option and is ignored; a floppy image "
                           "is given as -0 FILE\n"),
              std::string::npos)
        << p.err();
    EXPECT_EQ(p.err().find("Cannot start"), std::string::npos) << p.err();
}

// Only a -0 word of the configuration file gives drive 0: one in a comment line, or
// inside another word, leaves the demonstration disk to run.sh.
TEST_F(run_script, AConfigurationFileWithoutADriveZeroWordKeepsTheDemonstrationDisk) {
    write_file(home.path + "/.jovrc",
               "# no -0 here: the disk comes from run.sh\n-w 4 -1 x-0.adf\n");
    child_process p;
    ASSERT_TRUE(start(p, {}));
    const unsigned long window = find_jov_window_by_name(server.display, p);
    ASSERT_NE(window, 0u) << p.err();
    EXPECT_EQ(p.err().find("Cannot start"), std::string::npos) << p.err();
}

TEST_F(run_script, DiskGivenIsBootedInstead) {
    child_process p;
    ASSERT_TRUE(start(p, {"-O", "320:256:lxy", "-0", fixture_dir + "boot_picture.adf"}));
    const unsigned long window = find_jov_window_by_name(server.display, p);
    ASSERT_NE(window, 0u) << p.err();
    EXPECT_EQ(wait_for_picture(server.display, window, 320, 256, expected_rgb), 0);
}

}  // namespace
