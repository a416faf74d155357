// machine-run: the whole machine started as jov starts it, on the headless picture. ROM
// programs set up a copper list and a 5-plane lowres bitmap; the pictures written must
// show exactly the pixels the program's planes and colours give, also after storms of
// colour and BPLCON1 writes that overfill the frame's change lists.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/display_picture.h"
#include "tests/support/m68k_run_tool.h"
#include "tests/support/ppm_picture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace display_picture;

// machine-run with HOME and the working directory in a directory of its own.
tool_result machine_run(const temp_dir& home, const std::vector<std::string>& args) {
    return run_build_tool("machine-run", args, &home.path);
}

std::string fixture(const char* name) { return std::string(JOV_BINARY_DIR) + "/fixtures/" + name; }

// Counts the pixels that differ from the bitmap, scaled by sx (1 lores, 2 full
// resolution); reports the first.
int bitmap_differences(const ppm_picture& p, int sx) {
    int bad = 0;
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 320 * sx; x++)
            if (p.at(x, y) != expected_rgb(x / sx, y) && bad++ == 0)
                ADD_FAILURE() << "first difference at " << x << "," << y << ": " << std::hex
                              << p.at(x, y) << " for " << expected_rgb(x / sx, y);
    return bad;
}

class MachineRun : public ::testing::Test {
protected:
    temp_dir home;
    std::string ppm() const { return home.path + "/pic.ppm"; }
};

TEST_F(MachineRun, FivePlanePictureIsExactAtBothResolutions) {
    struct Case {
        const char* what;
        const char* display;
        const char* pixel_bytes;
        int sx;
        const char* frames = "5";
        const char* frame_rate = "1";
    };
    const Case cases[] = {
        {"lores setting, 32-bit pixels", "320:256:lxy", "4", 1},
        {"full resolution, 32-bit pixels", "640:256:xy", "4", 2},
        {"lores setting, packed 24-bit pixels", "320:256:lxy", "3", 1},
        {"every third frame drawn", "320:256:lxy", "4", 1, "8", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tool_result r = machine_run(
            home, {"--frames", c.frames, "--ppm", ppm(), "--pixel-bytes", c.pixel_bytes, "-f",
                   c.frame_rate, "-O", c.display, "-r", fixture("display_static.rom")});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(std::string("frames ") + c.frames + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("instructions "), std::string::npos) << r.out;
        ppm_picture p;
        ASSERT_TRUE(read_ppm(ppm(), p));
        ASSERT_EQ(p.width, 320 * c.sx);
        ASSERT_EQ(p.height, 256);
        EXPECT_EQ(bitmap_differences(p, c.sx), 0);
    }
}

TEST_F(MachineRun, BootBlockPictureFromTheFloppyIsExact) {
    // The same program as a boot block: no Kickstart image, so the replacement boots
    // drive 0.
    const tool_result r = machine_run(home, {"--frames", "50", "--ppm", ppm(), "-O", "320:256:lxy",
                                             "-r", home.path + "/no-kick.rom", "-0",
                                             fixture("boot_picture.adf")});
    ASSERT_EQ(r.status, 0) << r.out;
    ppm_picture p;
    ASSERT_TRUE(read_ppm(ppm(), p));
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 256);
    EXPECT_EQ(bitmap_differences(p, 1), 0);
}

TEST_F(MachineRun, BootBlockUsingExecServicesShowsItsBitplane) {
    // The boot block loads sectors through DoIO, calls the memory functions, then shows
    // one plane of 4-pixel stripes on 200 lines over a background that the copper turns
    // from black to blue at line 0x80 (picture row 84).
    const tool_result r = machine_run(home, {"--frames", "50", "--ppm", ppm(), "-O", "320:256:lxy",
                                             "-r", home.path + "/no-kick.rom", "-0",
                                             fixture("boot_services.adf")});
    ASSERT_EQ(r.status, 0) << r.out;
    ppm_picture p;
    ASSERT_TRUE(read_ppm(ppm(), p));
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 256);
    int bad = 0;
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 320; x++) {
            const uint32_t background = y < 84 ? 0 : rgb_of(0x00F);
            const uint32_t want = y < 200 && x % 8 < 4 ? rgb_of(0xFFF) : background;
            if (p.at(x, y) != want && bad++ == 0)
                ADD_FAILURE() << "first difference at " << x << "," << y;
        }
    EXPECT_EQ(bad, 0);
}

// The blitter's cookie cut of tests/asm/blit_picture.s, shown: the shape's pixels where
// its mask is set, the background elsewhere (both written out here from the program's
// formulas).
TEST_F(MachineRun, BlitterCookieCutShowsTheShapeOverTheBackground) {
    const tool_result r = machine_run(home, {"--frames", "20", "--ppm", ppm(), "-O", "320:256:lxy",
                                             "-r", fixture("blit_picture.rom")});
    ASSERT_EQ(r.status, 0) << r.out;
    ppm_picture p;
    ASSERT_TRUE(read_ppm(ppm(), p));
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 256);
    constexpr uint16_t shape_pattern[3] = {0xF0F0, 0x3C3C, 0x0FF0};
    constexpr uint16_t palette[8] = {0x000, 0xF00, 0x0F0, 0xFF0, 0x00F, 0xF0F, 0x0FF, 0xFFF};
    const auto bit = [](uint16_t word, int x) { return (word >> (15 - x % 16)) & 1; };
    const auto background = [](int plane, int y, int w) {
        return uint16_t(((y << 8) | (w << 3) | plane) ^ 0x5A5A);
    };
    const auto shape = [&](int plane, int y, int w) {
        return uint16_t(shape_pattern[plane] ^ (y * 0x1111) ^ (w ? 0x00FF : 0));
    };
    int bad = 0;
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 320; x++) {
            const int sx = x - 13, sy = y - 9;
            const bool in_shape = sx >= 0 && sx < 32 && sy >= 0 && sy < 16;
            uint16_t mask = 0;
            if (in_shape)
                for (int n = 0; n < 3; n++) mask |= shape(n, sy, sx / 16);
            int colour = 0;
            for (int n = 0; n < 3; n++) {
                const int b = in_shape && bit(mask, sx) ? bit(shape(n, sy, sx / 16), sx)
                                                        : bit(background(n, y, x / 16), x);
                colour |= b << n;
            }
            if (p.at(x, y) != rgb_of(palette[colour]) && bad++ == 0)
                ADD_FAILURE() << "first difference at " << x << "," << y;
        }
    EXPECT_EQ(bad, 0);
}

TEST_F(MachineRun, PictureAfterRegisterStormsIsExact) {
    // Three frames of MOVEM.L colour writes (far more than a frame's list holds), then
    // three of BPLCON1 writes at one cycle an instruction, then the copper alone.
    const tool_result r = machine_run(home, {"--frames", "10", "--ppm", ppm(), "-w", "1", "-O",
                                             "320:256:lxy", "-r", fixture("display_storm.rom")});
    ASSERT_EQ(r.status, 0) << r.out;
    ppm_picture p;
    ASSERT_TRUE(read_ppm(ppm(), p));
    EXPECT_EQ(bitmap_differences(p, 1), 0);
}

TEST_F(MachineRun, HiresInterlacedPictureShowsBothFieldsOnAlternateRows) {
    // 640 x 512, 4 hires planes: the long field's lines on the even rows, the short
    // field's on the odd ones, each row one row of the bitmap.
    const uint16_t lace_colours[16] = {0x000, 0xFFF, 0x800, 0x080, 0x008, 0x880, 0x808, 0x088,
                                       0x444, 0xF00, 0x0F0, 0x00F, 0xFF0, 0xF0F, 0x0FF, 0xAAA};
    const tool_result r = machine_run(home, {"--frames", "12", "--ppm", ppm(), "-O", "640:512:xyd",
                                             "-r", fixture("display_lace.rom")});
    ASSERT_EQ(r.status, 0) << r.out;
    ppm_picture p;
    ASSERT_TRUE(read_ppm(ppm(), p));
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 512);
    int bad = 0;
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 640; x++) {
            int c = 0;
            for (int n = 0; n < 4; n++) {
                const uint32_t l = uint32_t(x / 32) * 0x9E3779B9u + uint32_t(y) * 0x7F4A7C15u +
                                   uint32_t(n) * 0x5851F42Du;
                c |= int((l >> (31 - x % 32)) & 1) << n;
            }
            if (p.at(x, y) != rgb_of(lace_colours[c]) && bad++ == 0)
                ADD_FAILURE() << "first difference at " << x << "," << y;
        }
    EXPECT_EQ(bad, 0);
}

// Line doubling with an interlaced picture whose fields were once drawn alone: a row shown
// black beside a lone field is drawn again with its next line, so from the field after each
// lone one every row of both fields shows (320 x 512, 6 lores planes in extra half-brite).
TEST_F(MachineRun, InterlacedRowsShownBlackBesideALoneFieldAreDrawnAgain) {
    const auto expected = [](int x, int y) {
        int c = 0;
        for (int n = 0; n < 6; n++) {
            const uint32_t l = uint32_t(x / 32) * 0x9E3779B9u + uint32_t(y) * 0x7F4A7C15u +
                               uint32_t(n) * 0x5851F42Du;
            c |= int((l >> (31 - x % 32)) & 1) << n;
        }
        return rgb_of(c < 32 ? colours[c] : uint16_t(colours[c - 32] >> 1 & 0x777));
    };
    const tool_result r = machine_run(home,
                                      {"--frames", "44", "--every", "1", "--ppm", ppm(), "-O",
                                       "320:512:lxyd", "-r", fixture("display_lace_ehb.rom")});
    ASSERT_EQ(r.status, 0) << r.out;
    // The lone fields come at frames 13 to 15 and 25 to 26 (the planes are drawn first).
    const int whole_frames[] = {18, 20, 22, 24, 30, 34, 38, 41, 42, 43, 44};
    for (const int frame : whole_frames) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        char name[32];
        std::snprintf(name, sizeof name, "/pic-%04d.ppm", frame);
        ppm_picture p;
        ASSERT_TRUE(read_ppm(home.path + name, p));
        ASSERT_EQ(p.width, 320);
        ASSERT_EQ(p.height, 512);
        int bad = 0;
        for (int y = 0; y < 512; y++)
            for (int x = 0; x < 320; x++)
                if (p.at(x, y) != expected(x, y) && bad++ == 0)
                    ADD_FAILURE() << "first difference at " << x << "," << y << ": " << std::hex
                                  << p.at(x, y) << " for " << expected(x, y);
        EXPECT_EQ(bad, 0);
    }
}

TEST_F(MachineRun, EveryKthFrameIsWrittenNumbered) {
    const tool_result r = machine_run(home, {"--frames", "6", "--every", "3", "--ppm", ppm(), "-O",
                                             "320:256:lxy", "-r", fixture("display_static.rom")});
    ASSERT_EQ(r.status, 0) << r.out;
    ppm_picture p3, p6, last;
    ASSERT_TRUE(read_ppm(home.path + "/pic-0003.ppm", p3));
    ASSERT_TRUE(read_ppm(home.path + "/pic-0006.ppm", p6));
    ASSERT_TRUE(read_ppm(ppm(), last));
    EXPECT_EQ(p6.rgb, last.rgb);
    EXPECT_FALSE(std::ifstream(home.path + "/pic-0004.ppm").good());
}

TEST_F(MachineRun, BadArgumentsEndWithStatusOne) {
    const std::vector<std::vector<std::string>> cases = {
        {"--frames", "0"}, {"--frames"}, {"--every", "x"}, {"--pixel-bytes", "5"}, {"--ppm"},
    };
    for (const auto& args : cases) {
        const tool_result r = machine_run(home, args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
    }
}

// Blitter size writes that always meet the blit started before (by the CPU, BLTSIZV and
// BLTSIZH or BLTSIZE alone, or by the copper): the blits go on in emulated time with the
// writer waiting, so the frames go by at the usual host cost.
TEST_F(MachineRun, BlitterSizeWritesDuringBlitsLetTheFramesRun) {
    const char* roms[] = {"blit_size_hv_loop.rom", "blit_size_loop.rom", "blit_copper_size.rom"};
    for (const char* rom : roms) {
        SCOPED_TRACE(rom);
        const auto t0 = std::chrono::steady_clock::now();
        const tool_result r = run_build_tool("machine-run", {"--frames", "50", "-r", fixture(rom)},
                                             &home.path, 60);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("frames 50\n"), std::string::npos) << r.out;
        EXPECT_LT(seconds, 20.0);
    }
}

// The instruction count holds across every reset, each of which sets the clock back to 0:
// a RESET instruction, and a reset that a frame ends in, asked for once after more than
// five frames or at the end of every frame, by a jump into unmapped memory or by call 3 of
// the host-service gate (tests/asm/reset_requests.i gives the counts: 13 + 2 * 50,000 for
// the request through a jump, one more through the gate, and 208 after it; 2,013 and
// 2,014 a frame in the loops). A frame that ends in a reset is a frame: the loops end
// after the frames asked for.
TEST_F(MachineRun, InstructionAndFrameCountsHoldAcrossEveryKindOfReset) {
    struct Case {
        const char* rom;
        const char* frames;
        const char* instructions;
    };
    const Case cases[] = {
        {"reset_count.rom", "5", "60205"},       {"reset_once_unmapped.rom", "10", "100221"},
        {"reset_once_gate.rom", "10", "100222"}, {"reset_loop_unmapped.rom", "10", "20130"},
        {"reset_loop_gate.rom", "10", "20140"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rom);
        const tool_result r = run_build_tool(
            "machine-run", {"--frames", c.frames, "-r", fixture(c.rom)}, &home.path, 20);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(std::string("frames ") + c.frames + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string("instructions ") + c.instructions + "\n"),
                  std::string::npos)
            << r.out;
    }
}

// RESET instructions in a loop restart the frame before it ends; each frame's time still
// counts as a frame, so the run ends after the frames asked for.
TEST_F(MachineRun, ALoopOfResetInstructionsStillCountsFrames) {
    const tool_result r = run_build_tool(
        "machine-run", {"--frames", "10", "-r", fixture("reset_instruction_loop.rom")}, &home.path,
        20);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("frames 10\n"), std::string::npos) << r.out;
}

}  // namespace
