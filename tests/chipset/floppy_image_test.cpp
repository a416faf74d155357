// Floppy images: the layouts read from plain and extended images, the MFM tracks built
// from them and decoded back, the write-back's checks, hostile images, packed and
// read-only images, and the direct sector read of drive 0.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chipset/floppy.h"
#include "tests/support/floppy_images.h"
#include "chipset/entry_points.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "tests/support/temp_dir.h"
#include "tools/test_machine.h"

namespace {

using namespace floppy_fixture;

// In an MFM long the data bits sit at the even bit positions (0x5 is 0101) and the clock bits
// between them. Masking with M drops the clock bits, so two longs that differ only in those
// compare equal.
constexpr uint32_t M = 0x55555555;

// Joins two neighbouring words, high word first, as the 68000 orders a long. There is no bounds
// check: i + 1 must lie inside w.
uint32_t long_at(const std::vector<uint16_t>& w, size_t i) {
    return (uint32_t(w[i]) << 16) | w[i + 1];
}
// A long is stored as two halves, its odd bits shifted down by one and its even bits in place; odd
// and even are the word indices of the halves. For 0xFF00000B the halves hold the data bits
// 0x55000005 and 0x55000001; the first shifts up to 0xAA00000A, and the OR gives 0xFF00000B again.
uint32_t decode(const std::vector<uint16_t>& w, size_t odd, size_t even) {
    return ((long_at(w, odd) & M) << 1) | (long_at(w, even) & M);
}

// Fixture that begins with default settings and no disk named for drive 0, and gives each test its
// own directory for the images. Tests put images in by calling start_drives again, and several
// call it with an empty name before they read a file back, so that the drive has let go of it
// first.
class FloppyImage : public ::testing::Test {
protected:
    temp_dir dir;
    void SetUp() override {
        set_default_settings();
        // Both copies of the settings must agree at the start, because a difference between their
        // drive names is what a frame check takes as a request to change the disk.
        changed_settings = current_settings;
        start_drives("");
    }
    // Runs before dir is destroyed, so the drives have given up their images when the directory
    // goes.
    void TearDown() override { start_drives(""); }
    std::string make(const std::string& name, const std::string& bytes) {
        write_file(dir / name, bytes);
        return dir / name;
    }
    // Decodes the words w as a write DMA of track 100 on drive 0 in a child process whose
    // files may grow to limit bytes at most (so that the limit stays there); returns what
    // the write reported on stderr.
    std::string write_track_100_within(const std::vector<uint16_t>& w, rlim_t limit) {
        const std::string log = dir / "log.txt";
        // The child inherits the open image, so what it writes lands in the file the parent reads
        // afterwards. Its limit, its redirected stderr and its moved head exist only in its own
        // copy of the process.
        const pid_t pid = fork();
        if (pid == 0) {
            // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets
            // the write fail with EFBIG instead, which is the "File too large" the callers look
            // for.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit l = {limit, limit};
            setrlimit(RLIMIT_FSIZE, &l);
            // The log is a file too and falls under the same limit, so limit must leave room for
            // the messages. Exit code 2 makes the parent's status check fail if the log cannot be
            // opened.
            if (!std::freopen(log.c_str(), "w", stderr)) _exit(2);
            place_head(0, 100);
            floppy_decode_write(floppy_drives[0], w.data(), int(w.size()));
            // _exit runs no exit handlers and flushes no stdio buffers, which keeps the child from
            // repeating output buffered by the parent; the log therefore has to be flushed by
            // hand.
            std::fflush(stderr);
            _exit(0);
        }
        // The start value -1 does not count as a normal exit, so a failing waitpid cannot pass for
        // a child that ended with 0.
        int status = -1;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return read_file(log);
    }
};

// Builds every track of image A and decodes the words into image B, which starts blank.
TEST_F(FloppyImage, BuildingTheTracksAndDecodingThemBackGivesTheImageByteForByte) {
    for (size_t size : {dd_size, hd_size}) {
        const std::string a = plain_image(size, uint32_t(size));
        // The target is all zero bytes, so a sector that is never written back shows up as a
        // difference in the comparison at the end.
        start_drives(make("a.adf", a), make("b.adf", std::string(size, '\0')));
        ASSERT_EQ(floppy_drives[0].track_count, 160u);
        ASSERT_EQ(floppy_drives[1].track_count, 160u);
        for (int t = 0; t < 160; t++) {
            const std::vector<uint16_t> w = track_words(0, t);
            place_head(1, t);
            testing::internal::CaptureStderr();
            floppy_decode_write(floppy_drives[1], w.data(), int(w.size()));
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "track " << t;
        }
        start_drives("");
        EXPECT_TRUE(read_file(dir / "b.adf") == a) << size;
    }
}

// A track of 11 sectors takes 5632 bytes, and a remainder is dropped: 5631 bytes give 0 tracks, 3
// * 5632 + 10 give 3, and 1802239, one byte short of 320 such tracks, gives 319. The words of a
// track are 360 of gap plus 544 per sector: 360 + 11 * 544 = 6344 and 360 + 22 * 544 = 12328. Even
// an image with no whole track is inserted and delivers a track of full length.
TEST_F(FloppyImage, PlainImagesGetTheirSectorsAndTracksFromTheSize) {
    struct layout {
        size_t size;
        uint32_t tracks, sectors;
        int words;  // of track 0
    };
    const layout cases[] = {
        {dd_size, 160, 11, 6344},     {hd_size, 160, 22, 12328}, {5631, 0, 11, 6344},
        {5632, 1, 11, 6344},          {1802239, 319, 11, 6344},  {0, 0, 11, 6344},
        {3 * 5632 + 10, 3, 11, 6344},
    };
    for (const layout& c : cases) {
        start_drives(make("x.adf", plain_image(c.size)));
        const floppy_drive& d = floppy_drives[0];
        ASSERT_FALSE(floppy_is_empty(d)) << c.size;
        EXPECT_EQ(d.image_kind, 0) << c.size;
        EXPECT_EQ(d.track_count, c.tracks) << c.size;
        EXPECT_EQ(d.sectors_per_track, c.sectors) << c.size;
        EXPECT_EQ(d.write_protected, 0) << c.size;
        EXPECT_EQ(int(track_words(0, 0).size()), c.words) << c.size;
    }
}

TEST_F(FloppyImage, SectorsCarryTheirInfoLongAndChecksumsThatDecodersAccept) {
    start_drives(make("x.adf", plain_image(dd_size)));
    struct info {
        int track, sector;
        uint8_t bytes[4];
    };
    // The four bytes are 0xFF, the track, the sector and the number of sectors left up to the gap,
    // this one included: sector 0 has 11 - 0 = 0x0B, sector 5 has 6 and sector 10 has 1.
    const info cases[] = {
        {0, 0, {0xFF, 0x00, 0x00, 0x0B}},
        {159, 10, {0xFF, 0x9F, 0x0A, 0x01}},
        {1, 5, {0xFF, 0x01, 0x05, 0x06}},
    };
    for (const info& c : cases) {
        const std::vector<uint16_t> w = track_words(0, c.track);
        // First word of the sector, behind the 360 gap words: sector 5 starts at 360 + 5 * 544 =
        // 3080. From there the sync pair is at +2, the info long at +4, the label at +8, the
        // header checksum at +24, the data checksum at +28 and the data at +32.
        const size_t s = 360 + 544 * size_t(c.sector);
        EXPECT_EQ(w[s], 0xAAAA);
        EXPECT_EQ(w[s + 2], 0x4489);
        EXPECT_EQ(w[s + 3], 0x4489);
        const uint32_t v = decode(w, s + 4, s + 6);
        EXPECT_EQ(v >> 24, c.bytes[0]) << c.track << "/" << c.sector;
        EXPECT_EQ((v >> 16) & 0xFF, c.bytes[1]) << c.track << "/" << c.sector;
        EXPECT_EQ((v >> 8) & 0xFF, c.bytes[2]) << c.track << "/" << c.sector;
        EXPECT_EQ(v & 0xFF, c.bytes[3]) << c.track << "/" << c.sector;
        uint32_t header = 0, data = 0;
        // Ten longs from +4 to +23 cover the two info halves and the eight label longs. The data
        // sum below takes 256 longs, 512 words, from +32 to the sector's last word at +543. Clock
        // bits go into both sums and are masked off only when comparing.
        for (size_t k = 0; k < 10; k++) header ^= long_at(w, s + 4 + 2 * k);
        for (size_t k = 0; k < 256; k++) data ^= long_at(w, s + 32 + 2 * k);
        EXPECT_EQ(decode(w, s + 24, s + 26), header & M);
        EXPECT_EQ(decode(w, s + 28, s + 30), data & M);
        EXPECT_EQ(long_at(w, s + 24), header >> 1) << "the shifted copy is not masked";
    }
    const std::vector<uint16_t> t3 = track_words(0, 3);
    EXPECT_EQ(std::vector<uint16_t>(t3.begin(), t3.begin() + 360),
              std::vector<uint16_t>(360, 0xAAAA));
}

TEST_F(FloppyImage, ExtendedImagesHoldRawTracksBesideAmigaDosTracks) {
    // 12668 bytes are 6334 words; with the sync word in front the track comes to the 6335 words
    // expected below.
    std::string raw(12668, '\0');
    // The byte pattern takes 256 different values before it repeats, so swapped or shifted bytes
    // do not go unnoticed.
    for (size_t i = 0; i < raw.size(); i++) raw[i] = char(i * 7 + 1);
    const std::string sectors = plain_image(5632);
    // Only six entries are given, yet the image reports 160 tracks. A sync of 0 marks a track held
    // as AmigaDOS sectors; any other value here is the first word of a raw track, as entry 5
    // shows.
    std::vector<extended_track> tracks(6, {0, 0, ""});
    tracks[0] = {0, 5632, sectors};
    tracks[5] = {0x4489, 12668, raw};
    start_drives(make("e.adf", extended_image(tracks)));
    const floppy_drive& d = floppy_drives[0];
    EXPECT_EQ(d.image_kind, 1);
    EXPECT_EQ(d.track_count, 160u);
    EXPECT_EQ(d.sectors_per_track, 11u);
    EXPECT_EQ(d.write_protected, 1);
    const std::vector<uint16_t> w = track_words(0, 5);
    ASSERT_EQ(w.size(), 6335u);
    EXPECT_EQ(w[0], 0x4489);
    EXPECT_EQ(w[1], uint16_t((uint8_t(raw[0]) << 8) | uint8_t(raw[1])));
    EXPECT_EQ(w[6334], uint16_t((uint8_t(raw[12666]) << 8) | uint8_t(raw[12667])));
    // Track 0 is built from its sectors at offset 648.
    const std::vector<uint16_t> t0 = track_words(0, 0);
    ASSERT_EQ(t0.size(), 6344u);
    // The first data long of sector 0 has its odd half at +32 and its even half 256 words later,
    // at +288, because a sector stores all 128 odd halves before the even ones.
    EXPECT_EQ(decode(t0, 360 + 32, 360 + 288),
              uint32_t(uint8_t(sectors[0])) << 24 | uint32_t(uint8_t(sectors[1])) << 16 |
                  uint32_t(uint8_t(sectors[2])) << 8 | uint8_t(sectors[3]));
    // An extended image takes no writes.
    const std::string before = read_file(dir / "e.adf");
    floppy_decode_write(floppy_drives[0], t0.data(), int(t0.size()));
    EXPECT_EQ(read_file(dir / "e.adf"), before);
}

TEST_F(FloppyImage, AnEmptyDriveDeliversTenGapWords) {
    const std::vector<uint16_t> w = track_words(2, 0);
    EXPECT_EQ(w, std::vector<uint16_t>(10, 0xAAAA));
}

// Image A's track 2 with one word changed in the data of sector 4 (bad data checksum) and
// the others' data changed to new bytes.
TEST_F(FloppyImage, ABadSectorIsSkippedWithOneMessageAndTheOthersAreWritten) {
    const std::string a = plain_image(dd_size, 7), b = plain_image(dd_size, 8);
    start_drives(make("a.adf", a), make("b.adf", b));
    std::vector<uint16_t> w = track_words(1, 2);  // b's words, to write into a
    // Word 100 of sector 4 lies in its data, which spans words 32 to 543. The flipped bit is at an
    // even position and so is a data bit; a flipped clock bit would be masked out and the checksum
    // would still match.
    w[360 + 544 * 4 + 100] ^= 0x0100;
    place_head(0, 2);
    testing::internal::CaptureStderr();
    floppy_decode_write(floppy_drives[0], w.data(), int(w.size()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Disk write: data checksum error\n");
    start_drives("");
    std::string expected = a;
    // Sector s of track 2 starts at (2 * 11 + s) * 512 in the file, so sector 5 is at 27 * 512 =
    // 13824. Sector 4 is left out and keeps image a's bytes.
    for (int s = 0; s < 11; s++)
        if (s != 4)
            expected.replace(size_t(2 * 11 + s) * 512, 512, b, size_t(2 * 11 + s) * 512, 512);
    EXPECT_TRUE(read_file(dir / "a.adf") == expected);
}

// Each case damages or renumbers one sector of a track taken from drive 1, writes it to drive 0
// and compares both output streams exactly. The header checksum covers the label as well, so a
// changed label long gives two messages, the checksum error first. A sector number is judged
// against the image's own sector count, so 15 is refused with 11 sectors and accepted with 22.
TEST_F(FloppyImage, WriteBackChecksAndMessages) {
    struct write_case {
        const char* what;
        size_t size;
        int change_word;  // index of a word of sector 0 to change, or -1
        uint16_t change_xor;
        int sector_number;  // -1: keep
        const char* stderr_text;
        const char* stdout_text;
    };
    const write_case cases[] = {
        {"a good track", dd_size, -1, 0, -1, "", ""},
        {"bad header checksum", dd_size, 360 + 4 + 1, 0x0004, -1,
         "Disk write: checksum error on sector header\n", ""},
        {"a label long", dd_size, 360 + 8 + 1, 0x0001, -1,
         "Disk write: checksum error on sector header\nDisk write: sector labels ignored\n", ""},
        {"sector 15 of an 11-sector image", dd_size, -1, 0, 15, "",
         "Disk write: weird sector number 15\n"},
        {"sector 15 of a 22-sector image", hd_size, -1, 0, 15, "", ""},
    };
    for (const write_case& c : cases) {
        start_drives(make("a.adf", plain_image(c.size, 3)), make("b.adf", plain_image(c.size, 4)));
        std::vector<uint16_t> w = track_words(1, 0);
        if (c.change_word >= 0) w[size_t(c.change_word)] ^= c.change_xor;
        // Breaking this sync pair leaves the renumbered sector as the sole one numbered 15. With
        // both in the stream, the check of sector 15 at the end could not tell which one was
        // stored.
        if (c.sector_number >= 0 && c.size == hd_size)
            w[360 + 544 * 15 + 2] = 0xAAAA;  // the real sector 15 is not found
        if (c.sector_number >= 0) {
            // Sector 0 renumbered, with its header checksum made right again.
            const size_t s = 360 + 4;
            // For sector 15 this is 0xFF000F01: format byte, track 0, the sector number and 1
            // sector to the gap. The next four lines store its odd and even halves without clock
            // bits, which decoding masks off anyway.
            const uint32_t info = 0xFF000000u | uint32_t(c.sector_number) << 8 | 1u;
            w[s] = uint16_t(((info >> 1) & M) >> 16);
            w[s + 1] = uint16_t((info >> 1) & M);
            w[s + 2] = uint16_t((info & M) >> 16);
            w[s + 3] = uint16_t(info & M);
            // The sum is the XOR of the two info halves, as the label adds no data bits. For
            // 0xFF000F01 the halves are 0x55000500 and 0x55000501, so the sum is 1; it is stored
            // as 0 in the odd half and 1 in the even half, and decodes to 1.
            const uint32_t sum = ((info >> 1) & M) ^ (info & M);
            w[s + 20] = uint16_t((sum >> 1) >> 16);
            w[s + 21] = uint16_t(sum >> 1);
            w[s + 22] = uint16_t(sum >> 16);
            w[s + 23] = uint16_t(sum);
        }
        place_head(0, 0);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        floppy_decode_write(floppy_drives[0], w.data(), int(w.size()));
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.stdout_text) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderr_text) << c.what;
        // After the write-back the track is rebuilt from the file: sector 1 is b's.
        const std::vector<uint16_t> again = track_words(0, 0), theirs = track_words(1, 0);
        // Words 904 to 1447 are sector 1 (360 + 544 = 904), which no case alters, so it must have
        // been written whatever happened to sector 0.
        EXPECT_TRUE(std::equal(again.begin() + 904, again.begin() + 1448, theirs.begin() + 904))
            << c.what << ": rebuilt from the file";
        if (c.sector_number == 15 && c.size == hd_size) {
            start_drives("");
            const std::string got = read_file(dir / "a.adf");
            // The renumbered sector still carries the data of b's sector 0, so those bytes must
            // now stand at sector 15 of the file.
            EXPECT_TRUE(got.compare(15 * 512, 512, plain_image(c.size, 4), 0, 512) == 0);
        }
    }
}

TEST_F(FloppyImage, WordsWithoutASyncPairAreAnUnsupportedFormat) {
    start_drives(make("a.adf", plain_image(dd_size)));
    // A sync pair needs the 540 words that follow it in a sector, 542 in all, so 541 sync words
    // are one short. An empty write gets the same message as one with no sync at all.
    const std::vector<std::vector<uint16_t>> writes = {
        std::vector<uint16_t>(1000, 0xAAAA),
        {0x4489},
        {},
        std::vector<uint16_t>(541, 0x4489),  // a pair, but no whole sector behind any
    };
    for (const auto& w : writes) {
        testing::internal::CaptureStderr();
        floppy_decode_write(floppy_drives[0], w.data(), int(w.size()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Disk write in unsupported format\n")
            << w.size();
    }
    EXPECT_EQ(read_file(dir / "a.adf"), plain_image(dd_size));
}

// The cylinder at track_count / 2, which the head reaches, holds no tracks of the image.
TEST_F(FloppyImage, TracksBeyondTheImageReadAsGapAndTakeNoWrites) {
    for (size_t size : {dd_size, size_t(327 * 11264), size_t(328 * 11264), size_t(41 * 5632)}) {
        const std::string a = plain_image(size);
        write_file(dir / "a.orig", a);
        start_drives(make("a.adf", a), make("b.adf", plain_image(dd_size, 9)));
        floppy_drive& d = floppy_drives[0];
        // Tracks are numbered cylinder * 2 + side. With 160 tracks the head reaches cylinder 80,
        // tracks 160 and 161, both outside the image. With 41 it reaches cylinder 20, where side 0
        // is track 40, still in the image, and just side 1 is tested.
        const int last = int(d.track_count / 2);
        const std::vector<uint16_t> good = track_words(1, 1);
        for (int side = 0; side < 2; side++) {
            if (uint32_t(last * 2 + side) < d.track_count) continue;  // an odd count's last track
            const std::vector<uint16_t> w = track_words(0, last * 2 + side);
            EXPECT_EQ(w, std::vector<uint16_t>(d.sectors_per_track * 544 + 360, 0xAAAA))
                << size << " side " << side;
            testing::internal::CaptureStderr();
            // The words are a well-formed track, so the head's position is the one thing that can
            // stop this write.
            floppy_decode_write(d, good.data(), int(good.size()));
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_NE(err.find("not in the image"), std::string::npos) << err;
        }
        start_drives("");
        // cmp exits with 0 only when the files are identical, in length as well as content.
        EXPECT_EQ(run_program({"cmp", "-s", dir / "a.adf", dir / "a.orig"}), 0) << size;
    }
}

TEST_F(FloppyImage, AWriteAtCylinder80LeavesTheFileUnchanged) {
    const std::string a = plain_image(dd_size);
    write_file(dir / "orig.adf", a);
    start_drives(make("a.adf", a), make("b.adf", plain_image(dd_size, 2)));
    // Stepped there as the drive lines do it: in from cylinder 79.
    floppy_drives[0].cylinder = 79;
    // The three calls pass 0xF5, 0xF4 and 0xF5: bit 3 low selects drive 0, bit 1 low means inward,
    // and bit 0 makes the step pulse. The head moves on the falling edge, once, from 79 to 80.
    floppy_set_signals(0xF7 & ~0x02);  // df0, inward
    floppy_set_signals(0xF6 & ~0x02);
    floppy_set_signals(0xF7 & ~0x02);
    ASSERT_EQ(floppy_drives[0].cylinder, 80);
    disk_side = 0;
    const std::vector<uint16_t> w = track_words(1, 0);
    place_head(0, 160);
    testing::internal::CaptureStderr();
    floppy_decode_write(floppy_drives[0], w.data(), int(w.size()));
    testing::internal::GetCapturedStderr();
    start_drives("");
    EXPECT_EQ(run_program({"cmp", "-s", dir / "a.adf", dir / "orig.adf"}), 0);
}

// Hostile images go in or are refused with a message; either way every track reads and
// every write is handled inside the buffers.
TEST_F(FloppyImage, HostileImagesAreRefusedOrReadSafely) {
    std::vector<extended_track> long_raw(2, {0, 0, ""});
    // 40000 bytes and the sync word would need 20001 words; the track is cut to 16384. The second
    // track is there to show that the cut does not shift where the following data is read from.
    long_raw[0] = {0x4489, 40000, std::string(40000, '\x55')};
    long_raw[1] = {0x1234, 4, "\x01\x02\x03\x04"};
    // The table promises 65535 bytes for each of the 160 tracks while no data follows, so every
    // track lies past the end of the file.
    std::vector<extended_track> past_end(160, {0x4489, 65535, ""});
    std::vector<extended_track> odd(1, {0x4489, 7, "\x11\x22\x33\x44\x55\x66\x77"});
    // The data starts at byte 648, after 8 bytes of magic and 160 table entries of 4 bytes. A cut
    // at 300 therefore falls in the table and the image is refused; a cut at 1000 leaves 352 bytes
    // of track 0 and the image goes in.
    const std::string full_ext = extended_image({{0, 5632, plain_image(5632)}});
    struct hostile {
        const char* what;
        std::string bytes;  // empty with directory set: a directory
        bool directory;
        bool inserted;
        uint32_t tracks;
        const char* message;  // part of what stderr shows, or ""
    };
    const hostile cases[] = {
        {"raw track longer than the buffer", extended_image(long_raw), false, true, 160, ""},
        {"327 tracks", plain_image(327 * 11264), false, true, 327, ""},
        {"328 tracks", plain_image(328 * 11264), false, true, 328, ""},
        {"400 tracks of 22 sectors", plain_image(400 * 11264), false, true, 328,
         "Your diskfile is too big!"},
        {"truncated plain image", plain_image(100 * 5632 + 300), false, true, 100, ""},
        {"extended magic only", "JOV--ADF", false, false, 0, "track table is cut short"},
        {"extended table cut short", full_ext.substr(0, 300), false, false, 0,
         "track table is cut short"},
        {"extended data cut short", full_ext.substr(0, 1000), false, true, 160, ""},
        {"table past the end", extended_image(past_end), false, true, 160, ""},
        {"odd raw length", extended_image(odd), false, true, 160, ""},
        {"zero-length file", "", false, true, 0, ""},
        {"a directory", "", true, false, 0, "cannot be used"},
        {"a character device", "/dev/null", false, false, 0, "cannot be used"},
    };
    for (const hostile& c : cases) {
        std::string path = dir / "h.adf";
        // The case before may have left a directory of this name, which a plain remove could not
        // be counted on to clear.
        std::filesystem::remove_all(path);
        if (c.bytes.starts_with("/dev/")) path = c.bytes;
        else if (c.directory) std::filesystem::create_directory(path);
        else write_file(path, c.bytes);
        write_file(dir / "good.adf", plain_image(dd_size));
        testing::internal::CaptureStderr();
        start_drives(path, dir / "good.adf");
        const std::string err = testing::internal::GetCapturedStderr();
        floppy_drive& d = floppy_drives[0];
        EXPECT_EQ(!floppy_is_empty(d), c.inserted) << c.what;
        // An empty message is found in any string, so the cases without one accept whatever stderr
        // holds.
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        if (!c.inserted) {
            EXPECT_NE(err.find("No disk in drive 0."), std::string::npos) << c.what;
            continue;
        }
        EXPECT_EQ(d.track_count, c.tracks) << c.what;
        const std::vector<uint16_t> good = track_words(1, 0);
        testing::internal::CaptureStderr();
        // Runs through both sides of the innermost cylinder the head reaches, beyond the image's
        // tracks: up to 161 for 160 tracks, 327 for 327, and 1 for a file of no tracks.
        for (int t = 0; t <= int(d.track_count / 2) * 2 + 1; t++) {
            const std::vector<uint16_t> w = track_words(0, t);
            ASSERT_GE(w.size(), 2u) << c.what << " track " << t;
            ASSERT_LE(w.size(), size_t(mfm_buffer_words)) << c.what << " track " << t;
            floppy_decode_write(d, good.data(), int(good.size()));
        }
        testing::internal::GetCapturedStderr();
        if (std::string(c.what) == "raw track longer than the buffer") {
            EXPECT_EQ(track_words(0, 0).size(), 16384u);
            const std::vector<uint16_t> next = track_words(0, 1);
            ASSERT_EQ(next.size(), 3u);
            EXPECT_EQ(next[0], 0x1234);
            EXPECT_EQ(next[1], 0x0102) << "track 1 starts after track 0's whole 40,000 bytes";
        }
        if (std::string(c.what) == "odd raw length") {
            const std::vector<uint16_t> w = track_words(0, 0);
            // Seven bytes make three whole words after the sync; the last byte, 0x77, is dropped.
            EXPECT_EQ(w, (std::vector<uint16_t>{0x4489, 0x1122, 0x3344, 0x5566}));
        }
    }
}

TEST_F(FloppyImage, PackedAndReadOnlyImagesGoInWriteProtected) {
    const std::string a = plain_image(dd_size);
    write_file(dir / "p.adf", a);
    // gzip replaces p.adf by p.adf.gz, so the plain name no longer exists when the second case
    // asks for it. With -n neither name nor time is stored in the packed file.
    if (run_program({"gzip", "-n", dir / "p.adf"}) != 0) GTEST_SKIP() << "no gzip";
    const std::string packed = read_file(dir / "p.adf.gz");
    write_file(dir / "ro.adf", a);
    chmod((dir / "ro.adf").c_str(), 0444);
    write_file(dir / "rw.adf", a);
    struct image {
        std::string name;
        int write_protected;
    };
    const image cases[] = {
        {dir / "p.adf.gz", 1},
        {dir / "p.adf", 1},  // found as p.adf.gz
        {dir / "ro.adf", 1},
        {dir / "rw.adf", 0},
    };
    for (const image& c : cases) {
        start_drives(c.name);
        floppy_drive& d = floppy_drives[0];
        ASSERT_FALSE(floppy_is_empty(d)) << c.name;
        EXPECT_EQ(d.write_protected, c.write_protected) << c.name;
        EXPECT_EQ(d.track_count, 160u) << c.name;
        // The select lines are active low: 0x0E selects drive 0 and 0x0F none. The status bit 0x08
        // is low as well when the disk is protected, hence the 0 expected for a protected image.
        drive_select = 0x0E;
        EXPECT_EQ(floppy_get_status() & 0x08, c.write_protected ? 0 : 0x08) << c.name;
        drive_select = 0x0F;
    }
    // A write to the packed image is dropped: the packed file is unchanged.
    start_drives(dir / "p.adf.gz", dir / "rw.adf");
    const std::vector<uint16_t> w = track_words(1, 0);
    place_head(0, 0);
    floppy_decode_write(floppy_drives[0], w.data(), int(w.size()));
    start_drives("");
    EXPECT_TRUE(read_file(dir / "p.adf.gz") == packed);
}

// Written sectors reach the file at once, before the image is closed.
TEST_F(FloppyImage, AWriteBackIsFlushedAtOnce) {
    start_drives(make("a.adf", plain_image(dd_size, 1)), make("b.adf", plain_image(dd_size, 2)));
    const std::vector<uint16_t> w = track_words(1, 9);
    place_head(0, 9);
    floppy_decode_write(floppy_drives[0], w.data(), int(w.size()));
    const std::string now = read_file(dir / "a.adf");
    EXPECT_TRUE(now.compare(9 * 5632, 5632, plain_image(dd_size, 2), 9 * 5632, 5632) == 0);
}

// A file that refuses the write: a file-size limit below the track's offset (in a child
// process, so the limit stays there). The failure is reported, not passed over.
TEST_F(FloppyImage, AWriteTheFileRefusesIsReported) {
    start_drives(make("a.adf", plain_image(dd_size, 1)), make("b.adf", plain_image(dd_size, 2)));
    // Track 100 starts at 100 * 5632 = 563200, far above the limit of 4096, so not one byte of it
    // can be written. The limit still leaves room for the log.
    const std::string err = write_track_100_within(track_words(1, 100), 4096);
    EXPECT_NE(err.find("Disk write: "), std::string::npos) << err;
    EXPECT_NE(err.find("File too large"), std::string::npos) << err;
    // A refused write must not be mistaken for one in which no sector was found.
    EXPECT_EQ(err.find("unsupported"), std::string::npos) << err;
    start_drives("");
    EXPECT_TRUE(read_file(dir / "a.adf") == plain_image(dd_size, 1));
}

// A write the file takes only in part (a file-size limit inside the track, in a child
// process so that the limit stays there) is undone: the track stays whole old, and the
// failure is reported.
TEST_F(FloppyImage, AWriteTheFileTakesOnlyInPartLeavesTheOldTrackWhole) {
    const std::string old_image = plain_image(dd_size, 1);
    start_drives(make("a.adf", old_image), make("b.adf", plain_image(dd_size, 2)));
    const std::vector<uint16_t> w = track_words(1, 100);
    // The limit falls inside track 100, from a single byte that fits to a single byte that does
    // not, with 4096 and 4097 on either side of a block boundary. The bytes below the limit stay
    // writable, which is what lets the old ones be put back.
    for (uint32_t into : {1u, 1000u, 4096u, 4097u, 5631u}) {
        SCOPED_TRACE(into);
        EXPECT_EQ(write_track_100_within(w, 100 * 5632 + into),
                  "Disk write: track 100 could not be written (File too large), the old track is "
                  "kept\n");
        EXPECT_TRUE(read_file(dir / "a.adf") == old_image);
    }
}

// One write carries the sectors from the first good one to the last: the ones in between
// that the write did not carry keep their bytes.
TEST_F(FloppyImage, SectorsBetweenTheWrittenOnesKeepTheirBytes) {
    const std::string a = plain_image(dd_size, 1), b = plain_image(dd_size, 2);
    start_drives(make("a.adf", a), make("b.adf", b));
    const std::vector<uint16_t> all = track_words(1, 7);
    // Sectors 2 and 8 only.
    std::vector<uint16_t> w;
    // The stream is just two whole sectors, 1088 words with their sync pairs and no gap in front,
    // so it also shows that decoding finds sectors by their sync and not by their position.
    for (int s : {2, 8})
        w.insert(w.end(), all.begin() + 360 + 544 * s, all.begin() + 360 + 544 * (s + 1));
    place_head(0, 7);
    floppy_decode_write(floppy_drives[0], w.data(), int(w.size()));
    std::string want = a;
    // The sectors start at 7 * 5632 + 2 * 512 = 40448 and 7 * 5632 + 8 * 512 = 43520; the five
    // between them must still be image a's.
    for (size_t s : {2u, 8u}) want.replace(7 * 5632 + s * 512, 512, b, 7 * 5632 + s * 512, 512);
    EXPECT_TRUE(read_file(dir / "a.adf") == want);
}

// A termination signal during a stream of track writes ends the program between tracks,
// never inside one: a child writes tracks 0 to 9 over and over, each time from the next
// of three images, and is killed with SIGTERM at a random moment, many times; every track
// of the file is then whole, from one of the images.
TEST_F(FloppyImage, ATerminationSignalNeverTearsATrack) {
    constexpr int tracks = 10, images = 3;
    std::vector<std::string> image;
    std::vector<std::vector<uint16_t>> words[images];
    testing::internal::CaptureStderr();  // drive 0 is empty meanwhile
    for (int k = 0; k < images; k++) {
        image.push_back(plain_image(dd_size, uint32_t(10 + k)));
        start_drives("", make("src.adf", image.back()));
        // The words of all three images are built before any fork, so the child spends its time on
        // writing and the signal is likelier to arrive during a write.
        for (int t = 0; t < tracks; t++) words[k].push_back(track_words(1, t));
    }
    testing::internal::GetCapturedStderr();
    const std::string target = make("a.adf", image[0]);
    start_drives(target);
    // A fixed seed gives the same series of delays at each run, though where in a write the signal
    // lands still varies.
    std::srand(29);
    int torn = 0, killed = 0;
    for (int round = 0; round < 300; round++) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            std::signal(SIGTERM, SIG_DFL);
            if (!std::freopen("/dev/null", "w", stderr)) _exit(2);
            for (long i = 0;; i++) {
                // The byte goes out once, after the first full pass over the ten tracks. The
                // parent waits for it, so the kill comes while tracks are being rewritten and not
                // during the child's start.
                if (i == tracks) {
                    const char c = 1;
                    if (write(ready[1], &c, 1) != 1) _exit(3);
                }
                // The image changes after every ten tracks: 1, then 2, then 0. It begins with 1
                // because the file holds image 0 in the first round, so the first writes already
                // change bytes.
                const int t = int(i % tracks), k = int((i / tracks + 1) % images);
                place_head(0, t);
                floppy_decode_write(floppy_drives[0], words[k][size_t(t)].data(),
                                    int(words[k][size_t(t)].size()));
            }
        }
        // With the parent's write end closed, a child that dies early makes the read below return
        // 0 and the assertion fail, instead of leaving the parent blocked.
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        usleep(useconds_t(std::rand() % 2000));
        kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) killed++;
        const std::string now = read_file(target);
        ASSERT_EQ(now.size(), dd_size);
        for (int t = 0; t < tracks; t++) {
            bool whole = false;
            // Neighbouring tracks may come from different images, as the signal can fall between
            // two tracks, so each track is compared on its own with all three.
            for (int k = 0; k < images; k++)
                whole = whole || now.compare(size_t(t) * 5632, 5632, image[size_t(k)],
                                             size_t(t) * 5632, 5632) == 0;
            if (!whole) torn++;
        }
    }
    // The child's loop has no normal end, so a count below 300 means that some child left through
    // an error exit or another signal.
    EXPECT_EQ(killed, 300);
    EXPECT_EQ(torn, 0) << "tracks left half old, half new";
}

// Adds a machine with 512 KB of chip RAM to the image fixture, because the direct read stores into
// emulated memory.
class FloppySectorRead : public FloppyImage {
protected:
    void SetUp() override {
        FloppyImage::SetUp();
        test_machine_config config;
        config.chip_size = 0x80000;
        ASSERT_TRUE(test_machine_reset(config).ok);
    }
};

TEST_F(FloppySectorRead, StoresOnlyWholeSectorsOfTheImageIntoMemoryThatHoldsThem) {
    const std::string a = plain_image(dd_size);
    const std::string path = make("a.adf", a);
    struct read_case {
        const char* what;
        bool disk;
        int track, sector;
        uint32_t address;
        int result;
    };
    // The byte offset 0x7FFFFE00 is sector 4194303, which splits into track 381300 and sector 3.
    // The sector number is valid, so the track alone has to be refused.
    const uint32_t far_track = 0x7FFFFE00u / 512 / 11;
    // The two addresses at the end of chip RAM mark the boundary: 0x7FDFF puts the last byte at
    // 0x7FFFE and fits, while 0x7FE01 would put it at 0x80000, one past the end, and nothing is
    // stored. The address 0x2001 shows that an odd one is accepted.
    const read_case cases[] = {
        {"track 0 sector 0", true, 0, 0, 0x1000, 1},
        {"the last sector", true, 159, 10, 0x2001, 1},
        {"the end of chip RAM", true, 3, 3, 0x80000 - 512 - 1, 1},
        {"past the end of chip RAM", true, 3, 3, 0x80000 - 511, 0},
        {"empty drive", false, 0, 0, 0x1000, 0},
        {"track 160", true, 160, 0, 0x1000, 0},
        {"io_Offset 0x7FFFFE00", true, int(far_track), int(0x7FFFFE00u / 512 % 11), 0x1000, 0},
        {"negative track", true, -1, 0, 0x1000, 0},
        {"sector 11", true, 0, 11, 0x1000, 0},
        {"negative sector", true, 0, -1, 0x1000, 0},
        {"custom chips", true, 0, 0, 0xDFF000, 0},
        {"unmapped", true, 0, 0, 0x00900000, 0},
        {"ROM", true, 0, 0, 0xF80000, 0},
    };
    for (const read_case& c : cases) {
        start_drives(c.disk ? path : "");
        std::vector<uint8_t> before(0x80000);
        std::memcpy(before.data(), chipmemory, before.size());
        EXPECT_EQ(floppy_read_sector_df0(c.track, c.sector, c.address), c.result) << c.what;
        if (c.result) {
            // For track 159, sector 10 this is (159 * 11 + 10) * 512 = 900608, the last 512 bytes
            // of the image.
            const size_t off = (size_t(c.track) * 11 + size_t(c.sector)) * 512;
            EXPECT_EQ(std::memcmp(chipmemory + c.address, a.data() + off, 512), 0) << c.what;
            // Putting the old bytes back lets one comparison of the whole chip RAM serve both
            // outcomes: after a success it finds stray bytes around the sector, after a refusal
            // any byte at all.
            std::memcpy(chipmemory + c.address, before.data() + c.address, 512);
        }
        EXPECT_EQ(std::memcmp(chipmemory, before.data(), before.size()), 0)
            << c.what << ": nothing else changed";
    }
}

}  // namespace
