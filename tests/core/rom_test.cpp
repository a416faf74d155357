/*
 * Tests the Kickstart ROM loader by writing image files into a private directory, putting their
 * path into the global rom_file_name and loading into a buffer that has guard bytes behind it. The
 * images are pseudo-random bytes, with the checksum put right where a silent load is expected. The
 * fixture captures stderr, so that a test can compare the return value, the loaded bytes and the
 * exact messages of one load. After each test it checks that no temporary file and no open
 * descriptor is left. The last test takes the checksum routine by itself.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/rom.h"
#include "core/unpack.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "tests/support/temp_dir.h"
#include "tools/rom_image.h"

namespace {

// A linear congruential generator. The top byte of each state is used because the low bits of such
// a generator repeat after short periods. The same seed gives the same bytes on each run, so a
// failure can be repeated.
std::string pseudo_random(size_t size, uint32_t seed) {
    std::string d(size, 0);
    for (size_t i = 0; i < size; i++) {
        seed = seed * 1664525 + 1013904223;
        d[i] = char(seed >> 24);
    }
    return d;
}

// A 512 KB image whose checksum is right.
std::string valid_512k(uint32_t seed) {
    std::string d = pseudo_random(rom_image_size, seed);
    rom_fix_checksum(reinterpret_cast<uint8_t*>(d.data()));
    return d;
}

// A 256 KB image that is valid on its own, and so also when stored twice.
std::string valid_256k(uint32_t seed) {
    std::string d = pseudo_random(0x40000, seed);
    uint8_t* p = reinterpret_cast<uint8_t*>(d.data());
    // The long that balances the sum lies 24 bytes before the end of the 256 KB, on a four-byte
    // boundary as the checksum adds whole longs.
    uint8_t* fix = p + 0x3FFE8;
    // Cleared first, so that the sum taken next covers the other longs alone.
    std::memset(fix, 0, 4);
    // With the rest adding up to S, storing ~S makes the total 0xFFFFFFFF. Stored twice,
    // 0xFFFFFFFF + 0xFFFFFFFF is 0xFFFFFFFE with a carry, and the carry added back gives
    // 0xFFFFFFFF again, so the doubled image passes too.
    do_put_mem_long(fix, ~rom_checksum(p, 0x40000));
    return d;
}

class RomLoader : public testing::Test {
protected:
    temp_dir tmp;
    temp_dir files;
    // Members are initialised in the order they are declared, so tmp must stand above this line
    // for its path to exist here.
    env_guard tmp_env{"TMPDIR", tmp.path};
    std::set<int> fds_before = open_descriptors();
    // The guard area behind the ROM holds 0xEE, so that a write past the ROM's end can be seen.
    std::vector<uint8_t> block = std::vector<uint8_t>(kickstart_size + memory_guard_size, 0xEE);

    void SetUp() override { reset_memory_size_globals(); }
    // Unpacked images that are still open are closed first; otherwise their descriptors would
    // count as leaks in the comparison below.
    void TearDown() override {
        unpack_close_all();
        EXPECT_TRUE(tmp.entries().empty());
        EXPECT_EQ(open_descriptors(), fds_before);
        reset_memory_size_globals();
    }

    // The length must be strictly smaller than the array, which leaves room for the terminator. A
    // failed ASSERT returns from this helper alone: the test is marked as failed but goes on.
    void use_rom(const std::string& path) {
        ASSERT_LT(path.size(), size_t(settings_name_size));
        std::strcpy(rom_file_name, path.c_str());
    }
    // Gives the loader's own result, 1 when an image is in use and 0 when there is none, and puts
    // what it printed into err.
    int load(std::string* err) {
        testing::internal::CaptureStderr();
        int r = load_rom_image_into(block.data());
        *err = testing::internal::GetCapturedStderr();
        return r;
    }
    std::string loaded(size_t offset, size_t size) const {
        return std::string(reinterpret_cast<const char*>(block.data()) + offset, size);
    }
};

const std::string checksum_warning =
    "Kickstart checksum incorrect. You probably have a corrupted ROM image.\n";

TEST_F(RomLoader, FullImageWithRightChecksumLoadsSilently) {
    std::string image = valid_512k(1);
    write_file(files / "kick.rom", image);
    use_rom(files / "kick.rom");
    std::string err;
    EXPECT_EQ(load(&err), 1);
    EXPECT_EQ(err, "");
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both 512 KB strings on a failure.
    EXPECT_TRUE(loaded(0, kickstart_size) == image);
    EXPECT_EQ(block[kickstart_size], 0xEE) << "nothing is written past the ROM block";
}

TEST_F(RomLoader, HalfSizeImageIsMirrored) {
    std::string image = valid_256k(2);
    write_file(files / "kick.rom", image);
    use_rom(files / "kick.rom");
    std::string err;
    EXPECT_EQ(load(&err), 1);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(loaded(0, 0x40000) == image);
    EXPECT_TRUE(loaded(0x40000, 0x40000) == image);
}

TEST_F(RomLoader, OneWordChangedWarnsAndIsStillUsed) {
    std::string image = valid_512k(3);
    // Changing one byte shifts the sum by at most 0xFF000000, which is less than 0xFFFFFFFF, so
    // the end-around sum cannot come out the same by wrapping.
    image[0x1001] = char(image[0x1001] + 1);
    write_file(files / "kick.rom", image);
    use_rom(files / "kick.rom");
    std::string err;
    EXPECT_EQ(load(&err), 1);
    EXPECT_EQ(err, checksum_warning);
    EXPECT_TRUE(loaded(0, kickstart_size) == image);
}

TEST_F(RomLoader, LongerFileUsesTheFirst512K) {
    std::string image = valid_512k(4);
    // Adds 600000 - 524288 = 75712 bytes that differ from the image. If they were counted in the
    // checksum or loaded, one of the checks below would fail.
    write_file(files / "kick.rom", image + pseudo_random(600000 - kickstart_size, 9));
    use_rom(files / "kick.rom");
    std::string err;
    EXPECT_EQ(load(&err), 1);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(loaded(0, kickstart_size) == image);
}

struct bad_size_case {
    const char* name;
    size_t size;
    const char* what;  // how the message gives the size
};

class RomBadSize : public RomLoader, public testing::WithParamInterface<bad_size_case> {};

// One line names the image, its size and the sizes a Kickstart image may have.
TEST_P(RomBadSize, IsRefused) {
    write_file(files / "kick.rom", pseudo_random(GetParam().size, 5));
    use_rom(files / "kick.rom");
    std::string err;
    EXPECT_EQ(load(&err), 0);
    EXPECT_EQ(err, "Kickstart image " + (files / "kick.rom") + " cannot be used: " +
                       GetParam().what + "; a Kickstart image has 262,144 or 524,288 bytes\n");
}

// Takes sizes one byte off the two allowed ones, but not 524,289, because a longer file is
// accepted and cut. The wording changes for 0 and 1 bytes, and larger numbers have thousands
// separators.
INSTANTIATE_TEST_SUITE_P(Table, RomBadSize,
                         testing::Values(bad_size_case{"empty", 0, "it is empty (0 bytes)"},
                                         bad_size_case{"b1", 1, "it has 1 byte"},
                                         bad_size_case{"b100", 100, "it has 100 bytes"},
                                         bad_size_case{"b102400", 102400, "it has 102,400 bytes"},
                                         bad_size_case{"b262143", 0x3FFFF, "it has 262,143 bytes"},
                                         bad_size_case{"b262145", 0x40001, "it has 262,145 bytes"},
                                         bad_size_case{"b300000", 300000, "it has 300,000 bytes"},
                                         bad_size_case{"b524287", 0x7FFFF, "it has 524,287 bytes"}),
                         [](const testing::TestParamInfo<bad_size_case>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(RomLoader, MissingFile) {
    use_rom(files / "kick.rom");
    std::string err;
    EXPECT_EQ(load(&err), 0);
    // An image that cannot be opened gives two lines, the reason and then the general one; a wrong
    // size gives the reason alone.
    EXPECT_EQ(err, "Kickstart image " + files / "kick.rom" +
                       " cannot be opened: No such file or directory\n"
                       "No Kickstart ROM found.\n");
}

TEST_F(RomLoader, DirectoryIsNoRom) {
    ASSERT_EQ(mkdir((files / "kick.rom").c_str(), 0700), 0);
    use_rom(files / "kick.rom");
    std::string err;
    EXPECT_EQ(load(&err), 0);
    EXPECT_EQ(err, "Kickstart image " + files / "kick.rom" +
                       " cannot be opened: it is a directory\n"
                       "No Kickstart ROM found.\n");
}

TEST_F(RomLoader, FifoIsNoRomAndDoesNotBlock) {
    // Nobody opens this FIFO for writing, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(mkfifo((files / "kick.rom").c_str(), 0600), 0);
    use_rom(files / "kick.rom");
    std::string err;
    EXPECT_EQ(load(&err), 0);
    EXPECT_EQ(err, "Kickstart image " + files / "kick.rom" +
                       " cannot be opened: it is not a regular file\n"
                       "No Kickstart ROM found.\n");
}

TEST_F(RomLoader, UnreadableFileIsNoRom) {
    write_file(files / "kick.rom", valid_512k(6));
    ASSERT_EQ(chmod((files / "kick.rom").c_str(), 0), 0);
    use_rom(files / "kick.rom");
    // Placed beside tmp and not in it, because TearDown expects tmp to be empty. The process id
    // keeps parallel runs apart.
    std::string out = tmp.path + "/../jov-rom-err-" + std::to_string(getpid());
    // Root can read a file of mode 0, so the load runs in a child that can give up its rights
    // without changing the test process.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, 2) < 0) _exit(3);
        // The group has to go first: once the user id is dropped, the process may no longer change
        // its group. The output file is already open by then.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(5);
        // The loader's 0 or 1 becomes the exit status; 3 and 5 mark a failed set-up.
        _exit(load_rom_image_into(block.data()));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::string err = read_file(out);
    // Removed before the next assertion, which could leave the test early.
    std::remove(out.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(err, "Kickstart image " + files / "kick.rom" +
                       " cannot be opened: Permission denied\n"
                       "No Kickstart ROM found.\n");
}

TEST_F(RomLoader, OnlyPackedVariantPresentIsUnpackedAndLoaded) {
    std::string image = valid_512k(7);
    write_file(files / "plain", image);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open((files / "plain").c_str(), O_RDONLY);
        int out = open((files / "kick.rom.gz").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(126);
        // Run without a file name, gzip packs its standard input to its standard output. The
        // variadic list has to end in a real null pointer, hence the cast.
        execlp("gzip", "gzip", "-c", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::remove((files / "plain").c_str());
    use_rom(files / "kick.rom");
    std::string err;
    EXPECT_EQ(load(&err), 1);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(loaded(0, kickstart_size) == image);
}

TEST_F(RomLoader, CorruptPackedImageIsNoRom) {
    write_file(files / "kick.rom.gz", "not gzip at all");
    use_rom(files / "kick.rom");
    std::string err;
    EXPECT_EQ(load(&err), 0);
    EXPECT_NE(err.find("gzip failed to unpack"), std::string::npos) << err;
    // The sentence with its line end has 24 characters, so this compares the tail of the output.
    EXPECT_EQ(err.substr(err.size() - 24), "No Kickstart ROM found.\n");
}

// A ROM built from an assembled 680x0 program, with its checksum fixed up by mkrom.
TEST_F(RomLoader, AssembledRomFixtureLoadsSilently) {
    std::string path = JOV_BINARY_DIR "/fixtures/rom_vblank.rom";
    if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "fixture not built";
    use_rom(path);
    std::string err;
    EXPECT_EQ(load(&err), 1);
    EXPECT_EQ(err, "");
    // Reset vectors: supervisor stack, then an initial PC inside the ROM.
    EXPECT_EQ(do_get_mem_long(block.data() + 4) & 0xFFF80000, 0x00F80000u);
}

TEST_F(RomLoader, GlobalVersionLoadsIntoKickmemory) {
    std::string image = valid_256k(8);
    write_file(files / "kick.rom", image);
    use_rom(files / "kick.rom");
    uint8_t* saved = kickmemory;
    kickmemory = block.data();
    testing::internal::CaptureStderr();
    int r = load_rom_image();
    std::string err = testing::internal::GetCapturedStderr();
    // Put back before the test ends, since block is freed with the fixture and kickmemory would
    // point into freed memory.
    kickmemory = saved;
    EXPECT_EQ(r, 1);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(loaded(0x40000, 0x40000) == image);
}

TEST(KickstartChecksum, AddsTheCarryBackIn) {
    std::vector<uint8_t> b(kickstart_size, 0);
    do_put_mem_long(b.data(), 0xFFFFFFFF);
    do_put_mem_long(b.data() + 4, 0x00000002);  // wraps: 0x00000001 plus the carry
    EXPECT_EQ(kickstart_checksum(b.data()), 0x00000002u);
    // Random data checks the loader's checksum against the one from the image tools, with which
    // the test images are made.
    std::string r = pseudo_random(kickstart_size, 11);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(r.data());
    EXPECT_EQ(kickstart_checksum(p), rom_checksum(p, kickstart_size));
}

}  // namespace
