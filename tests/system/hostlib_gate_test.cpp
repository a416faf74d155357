// The host-service gate at 0xF0FF60, called as emulated software calls it: a program in
// chip RAM pushes two arguments and the function number, JSRs to the gate and stops; D0,
// the settings, the requests and emulated memory are checked after.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "chipset/floppy.h"
#include "tests/support/floppy_images.h"
#include "tests/support/temp_dir.h"
#include "cpu/cpu_regs.h"
#include "debugger/entry_points.h"
#include "host/host.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "core/unpack.h"
#include "system/system.h"
#include "tools/harness.h"

namespace {

constexpr uint32_t block_address = 0x6000;

// n frame checks; a packed image that emulated software named is unpacked beside the
// machine, so each check waits (polling as the frames would) until no unpacker runs.
void frame_checks(int n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; i < n; i++) {
        floppy_frame_check();
        while (unpack_jobs() > 0 && std::chrono::steady_clock::now() < until) {
            usleep(1000);
            floppy_poll_unpacking();
        }
    }
}
constexpr uint32_t name_address = 0x5000;

void put_program_long(std::vector<uint8_t>& p, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) p.push_back(uint8_t(v >> s));
}
void put_program_word(std::vector<uint8_t>& p, uint32_t v) {
    p.push_back(uint8_t(v >> 8));
    p.push_back(uint8_t(v));
}

// MOVE.L #second,-(A7); MOVE.L #first,-(A7); MOVE.L #number,-(A7); JSR $F0FF60;
// LEA 12(A7),A7; STOP #$2700.
std::vector<uint8_t> gate_program(uint32_t number, uint32_t first, uint32_t second) {
    std::vector<uint8_t> p;
    for (uint32_t v : {second, first, number}) {
        put_program_word(p, 0x2F3C);
        put_program_long(p, v);
    }
    put_program_word(p, 0x4EB9);
    put_program_long(p, 0xF0FF60);
    for (uint32_t w : {0x4FEFu, 0x000Cu, 0x4E72u, 0x2700u}) put_program_word(p, w);
    return p;
}

class HostGate : public ::testing::Test {
protected:
    // Sets up the machine with the program; before() runs once it is set up.
    void load(uint32_t number, uint32_t first, uint32_t second) {
        const std::vector<uint8_t> program = gate_program(number, first, second);
        harness_config config;
        config.cpu_level = 2;
        std::string error;
        ASSERT_TRUE(harness_setup_bytes(config, program.data(), program.size(), error)) << error;
        hostlib_install();
        hostlib_pending_chipmem = hostlib_pending_bogomem = hostlib_pending_fastmem = 0;
    }
    // Runs the loaded program; D0 after the call, with stderr in err.
    uint32_t run() {
        m68k_dreg(0) = 0xDEADBEEF;
        m68k_dreg(1) = 0x11111111;
        m68k_areg(0) = 0x22222222;
        testing::internal::CaptureStderr();
        const harness_outcome out = harness_run();
        err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.end, harness_end::stopped) << out.message;
        EXPECT_EQ(m68k_dreg(1), 0x11111111u) << "other registers are left alone";
        EXPECT_EQ(m68k_areg(0), 0x22222222u);
        EXPECT_EQ(m68k_areg(7), chipmem_size) << "the stack is balanced";
        return m68k_dreg(0);
    }
    uint32_t call(uint32_t number, uint32_t first = 0, uint32_t second = 0) {
        load(number, first, second);
        return run();
    }
    void put_name(const std::string& name) {
        for (size_t i = 0; i <= name.size(); i++)
            put_byte(name_address + uint32_t(i), i < name.size() ? uint8_t(name[i]) : 0);
    }
    std::string err;
};

TEST_F(HostGate, PlainAnswers) {
    struct row {
        uint32_t number, first, second, d0;
    };
    const row rows[] = {
        {0, 0, 0, 69},         {0, 0xFFFFFFFF, 7, 69}, {2, 0x1234, 0, 1}, {33, 0, 0, 0},
        {34, 0, 0, 1},         {35, 0, 0, 0},          {36, 0, 0, 0},     {0x10000, 0, 0, 0},
        {0xFFFFFFFF, 0, 0, 0}, {0x80000010, 0, 0, 0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(call(r.number, r.first, r.second), r.d0) << r.number;
        EXPECT_EQ(quit_request, 0) << r.number;
    }
    // The card's operations answer 0 and do nothing without its memory.
    for (uint32_t n = 16; n <= 32; n++) EXPECT_EQ(call(n, 1, 2), 0u) << n;
}

// Call 35 tells whether the card's memory exists; a card whose memory could not be had
// counts as absent.
TEST_F(HostGate, CardPresence) {
    struct row {
        uint64_t limit;
        uint32_t d0;
    };
    for (const row& r : {row{0, 1}, row{0xFFFFF, 0}}) {
        load(35, 0, 0);
        memory_alloc_limit = r.limit;
        gfxmem_size = 0x100000;
        testing::internal::CaptureStderr();
        autoconfig_alloc_memory();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(run(), r.d0) << r.limit;
        EXPECT_EQ(call(34), 1u);
    }
    memory_alloc_limit = 0;
    gfxmem_size = 0;
    autoconfig_alloc_memory();
}

TEST_F(HostGate, SettingsBlockByteForByte) {
    load(1, block_address, 0);
    chipmem_size = 0x200000;  // as allocated by the set-up
    bogomem_size = 0x80000;
    fastmem_size = 0x400000;
    current_settings.framerate = 3;
    current_settings.sound_enable = 2;
    current_settings.joystick_ports = 0x0102;
    current_settings.keyboard_lang = 4;
    for (int d = 0; d < 4; d++) {
        std::memset(current_settings.df[d], 0x5A, settings_name_size);
        std::snprintf(current_settings.df[d], settings_name_size, "disk%d.adf", d);
    }
    for (uint32_t i = 0; i < 1100; i++) put_byte(block_address + i, 0xEE);
    EXPECT_EQ(run(), 1u);
    std::vector<uint8_t> expected;
    for (uint32_t v : {69u, 0x200000u, 0x80000u, 0x400000u, 3u, 2u, 0x0102u, 4u})
        put_program_long(expected, v);
    for (int d = 0; d < 4; d++) expected.push_back(floppy_drives[d].file ? 1 : 0);
    for (int d = 0; d < 4; d++)
        for (int i = 0; i < settings_name_size; i++)
            expected.push_back(uint8_t(current_settings.df[d][i]));
    expected.insert(expected.end(), 40, 0xEE);  // nothing past the block
    for (uint32_t i = 0; i < expected.size(); i++)
        ASSERT_EQ(get_byte(block_address + i), expected[i]) << "offset " << i;
    bogomem_size = fastmem_size = 0;
}

TEST_F(HostGate, InsertingAndNamingDisks) {
    struct row {
        size_t length;
        uint32_t drive, d0;
    };
    const row rows[] = {
        {0, 1, 1},   {10, 3, 1}, {254, 2, 1},         {255, 2, 0},
        {300, 0, 0}, {10, 4, 0}, {10, 0xFFFFFFFF, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.length << " " << r.drive);
        load(5, name_address, r.drive);
        std::string name(r.length, 'n');
        for (size_t i = 0; i < r.length; i++) name[i] = char('a' + i % 26);
        put_name(name);
        settings_record before = changed_settings;
        EXPECT_EQ(run(), r.d0);
        if (r.d0) {
            EXPECT_EQ(std::string(changed_settings.df[r.drive]), name);
            before = changed_settings;  // the only change
        }
        EXPECT_EQ(std::memcmp(&before, &changed_settings, sizeof before), 0);
    }
    // Call 14 copies the 256 bytes of the drive's name, and nothing for a drive above 3.
    for (uint32_t drive : {0u, 3u, 4u, 0xFFFFFFFFu}) {
        load(14, drive, block_address);
        for (int d = 0; d < 4; d++) {
            std::memset(current_settings.df[d], 0x40 + d, settings_name_size);
            current_settings.df[d][20] = 0;
        }
        for (uint32_t i = 0; i < 260; i++) put_byte(block_address + i, 0xEE);
        EXPECT_EQ(run(), drive <= 3 ? 1u : 0u) << drive;
        for (uint32_t i = 0; i < 260; i++) {
            const uint32_t want = drive > 3 || i >= 256 ? 0xEE
                                                        : uint8_t(current_settings.df[drive][i]);
            ASSERT_EQ(get_byte(block_address + i), want) << drive << " " << i;
        }
    }
}

// A name from the emulated system goes into a drive only when it is a regular file (a link
// to one counts) holding an image of a known kind: the program names host files of every
// sort, and each refused one leaves the image of the command line in the drive, the names
// as they were and every host file as it was.
TEST_F(HostGate, DiskNamesFromTheEmulatedSystemAreOnlyImageFiles) {
    using namespace floppy_fixture;
    temp_dir dir;
    const std::string old_image = plain_image(dd_size, 3), new_image = plain_image(dd_size, 7);
    std::string text;
    while (text.size() < 3 * 5632)
        text += "A host text file the emulated system was never given.\n";
    const std::string extended = extended_image({{0, 5632, plain_image(5632, 9)}});
    write_file(dir / "old.adf", old_image);
    write_file(dir / "new.adf", new_image);
    write_file(dir / "text.txt", text);
    write_file(dir / "track.bin", text.substr(0, 11 * 5632));  // eleven whole tracks
    write_file(dir / "ext.adf", extended);
    write_file(dir / "short.ext", extended.substr(0, 300));
    write_file(dir / "packed-text", text);
    ASSERT_EQ(run_program({"gzip", "-n", dir / "packed-text"}), 0);
    write_file(dir / "packed.adf", new_image);
    ASSERT_EQ(run_program({"gzip", "-n", dir / "packed.adf"}), 0);  // packed.adf.gz
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0666), 0);
    ASSERT_EQ(mkdir((dir / "dir").c_str(), 0777), 0);
    ASSERT_EQ(symlink((dir / "new.adf").c_str(), (dir / "link.adf").c_str()), 0);
    ASSERT_EQ(symlink((dir / "text.txt").c_str(), (dir / "link.txt").c_str()), 0);
    ASSERT_EQ(symlink((dir / "fifo").c_str(), (dir / "link.fifo").c_str()), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (dir / "sock").c_str());
    const bool have_socket = sock >= 0 &&
                             bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // A block device node needs the privilege to make one; it is never opened.
    const bool have_block = mknod((dir / "block").c_str(), S_IFBLK | 0666, makedev(7, 200)) == 0;

    struct row {
        std::string name;
        const char* why;  // the refusal's reason, or null when the image goes in
        bool present = true;
    };
    const std::vector<row> rows = {
        {dir / "text.txt", "not a disk image of a known size"},
        {dir / "track.bin", "not a disk image of a known size"},
        {dir / "link.txt", "not a disk image of a known size"},
        {dir / "packed-text.gz", "not a disk image of a known size"},
        {dir / "short.ext", "an extended image of a size no extended image has"},
        {dir / "fifo", "a FIFO"},
        {dir / "link.fifo", "a FIFO"},
        {dir / "dir", "a directory"},
        {"/dev/null", "a character device"},
        {dir / "sock", "a socket", have_socket},
        {dir / "block", "a block device", have_block},
        {dir / "missing.adf", "there is no such file"},
        {dir / "link.adf", nullptr},
        {dir / "new.adf", nullptr},
        {dir / "packed.adf", nullptr},  // found as packed.adf.gz
        {dir / "ext.adf", nullptr},
    };
    auto host_files = [&] {
        std::vector<std::string> contents;
        for (const char* f : {"old.adf", "new.adf", "text.txt", "track.bin", "ext.adf", "short.ext",
                              "packed-text.gz", "packed.adf.gz"})
            contents.push_back(read_file(dir / f));
        return contents;
    };
    const std::vector<std::string> files_before = host_files();
    auto same_file = [](FILE* f, const std::string& name) {
        struct stat a, b;
        return f && fstat(fileno(f), &a) == 0 && stat(name.c_str(), &b) == 0 &&
               a.st_ino == b.st_ino && a.st_dev == b.st_dev;
    };
    int tried = 0;
    for (const row& r : rows) {
        if (!r.present) continue;
        SCOPED_TRACE(r.name);
        tried++;
        load(5, name_address, 0);
        start_drives(dir / "old.adf");
        ASSERT_TRUE(same_file(floppy_drives[0].file, dir / "old.adf"));
        put_name(r.name);
        EXPECT_EQ(run(), 1u);
        EXPECT_EQ(std::string(changed_settings.df[0]), r.name);
        testing::internal::CaptureStderr();
        frame_checks(30);
        const std::string said = testing::internal::GetCapturedStderr();
        floppy_drive& d = floppy_drives[0];
        if (r.why) {
            EXPECT_EQ(said, "Disk image " + r.name +
                                " asked for by the emulated system is not used in drive 0: " +
                                r.why + "\n");
            EXPECT_TRUE(same_file(d.file, dir / "old.adf")) << "the old image stays in";
            EXPECT_EQ(std::string(current_settings.df[0]), dir / "old.adf");
            EXPECT_EQ(std::string(changed_settings.df[0]), dir / "old.adf");
            EXPECT_EQ(d.disk_change_state, 0);
            continue;
        }
        EXPECT_EQ(said, "");
        ASSERT_NE(d.file, nullptr);
        EXPECT_EQ(std::string(current_settings.df[0]), r.name);
        EXPECT_EQ(std::string(changed_settings.df[0]), r.name);
        // Disk DMA reads the new image: sector 0 of track 0 after the first sync word.
        place_head(0, 0);
        drive_select = 0x0E;
        ASSERT_GT(floppy_dma_read_start(600, mfm_sync_word, 1), 0u);
        const std::string& image = r.name == dir / "ext.adf" ? extended.substr(648) : new_image;
        std::vector<uint16_t> words(disk_read_buffer, disk_read_buffer + 600);
        // The buffer starts at the second sync word: the data longs' odd halves are at
        // words 29 + 2k, their even halves at 285 + 2k.
        for (int k = 0; k < 128; k++) {
            const uint32_t odd = (uint32_t(words[size_t(29 + 2 * k)]) << 16) |
                                 words[size_t(30 + 2 * k)];
            const uint32_t even = (uint32_t(words[size_t(285 + 2 * k)]) << 16) |
                                  words[size_t(286 + 2 * k)];
            const uint32_t got = ((odd & 0x55555555) << 1) | (even & 0x55555555);
            const uint32_t want = uint32_t(uint8_t(image[size_t(4 * k)])) << 24 |
                                  uint32_t(uint8_t(image[size_t(4 * k + 1)])) << 16 |
                                  uint32_t(uint8_t(image[size_t(4 * k + 2)])) << 8 |
                                  uint8_t(image[size_t(4 * k + 3)]);
            ASSERT_EQ(got, want) << k;
        }
        drive_select = 0x0F;
    }
    EXPECT_EQ(host_files(), files_before) << "a host file changed";
    EXPECT_GE(tried, 14);

    // However often the emulated system asks, the drives hold one image each.
    load(5, name_address, 0);
    start_drives(dir / "old.adf");
    const std::set<int> fds = open_descriptors();
    for (int i = 0; i < 40; i++) {
        load(5, name_address, uint32_t(i % 4));
        put_name(dir / (i % 3 == 0 ? "packed.adf" : i % 3 == 1 ? "new.adf" : "link.adf"));
        EXPECT_EQ(run(), 1u);
        testing::internal::CaptureStderr();
        frame_checks(1 + i % 25);
        testing::internal::GetCapturedStderr();
        EXPECT_LE(open_descriptors().size(), fds.size() + 3) << i;
    }
    start_drives("");
    if (sock >= 0) close(sock);
}

// A hostile program names a host file of 52 MB of empty gzip members (which gzip takes
// tens of seconds to get through, giving nothing) every ten frames. The machine runs its
// 30 frames on while one unpacker (the same name again keeps it) works on the file; past
// its bound it is killed and the name refused with one message, the old image still in.
// A newer name for the drive ends the unpacker of the older one.
TEST_F(HostGate, ASlowPackedImageNeverHoldsUpTheMachine) {
    using namespace floppy_fixture;
    temp_dir dir;
    write_file(dir / "old.adf", plain_image(dd_size, 3));
    write_file(dir / "new.adf", plain_image(dd_size, 7));
    ASSERT_EQ(run_program({"gzip", "-n", dir / "new.adf"}), 0);  // new.adf.gz
    const std::string empty_member = {'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 0, 3,
                                      3,      0,      0, 0, 0, 0, 0, 0, 0, 0};
    std::string storm;
    storm.reserve(52u << 20);
    while (storm.size() < (52u << 20)) storm += empty_member;
    write_file(dir / "storm.adf.gz", storm);
    storm.clear();
    const std::string name = dir / "storm.adf.gz";

    harness_config config;
    config.cpu_level = 2;
    std::string error;
    ASSERT_TRUE(harness_setup(config, JOV_BINARY_DIR "/fixtures/gate_disk_storm.bin", error))
        << error;
    hostlib_install();
    const std::set<int> no_drives = open_descriptors();
    start_drives(dir / "old.adf");
    const std::set<int> fds = open_descriptors();
    put_name(name);
    testing::internal::CaptureStderr();
    const auto started = std::chrono::steady_clock::now();
    const harness_outcome out = harness_run();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing decided within 30 frames";
    ASSERT_EQ(out.end, harness_end::stopped) << out.message;
    EXPECT_EQ(harness_read_long(0x8000), 30u);
    EXPECT_LT(took, 60.0) << "no hang";
    EXPECT_EQ(unpack_jobs(), 1) << "one unpacker for the drive";
    EXPECT_EQ(std::string(current_settings.df[0]), dir / "old.adf");

    // Past the bound: one message, the old image stays in, nothing is left running.
    testing::internal::CaptureStderr();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (unpack_jobs() > 0 && std::chrono::steady_clock::now() < until) {
        usleep(5000);
        floppy_poll_unpacking();
    }
    frame_checks(30);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Disk image " + name +
                  " asked for by the emulated system is not used in drive 0: it takes more than " +
                  std::to_string(unpack_request_seconds) + " seconds to unpack\n");
    EXPECT_EQ(std::string(current_settings.df[0]), dir / "old.adf");
    EXPECT_EQ(std::string(changed_settings.df[0]), dir / "old.adf");
    EXPECT_NE(floppy_drives[0].file, nullptr);
    int status;
    EXPECT_TRUE(waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD) << "the unpacker was reaped";
    EXPECT_EQ(open_descriptors(), fds);

    // A newer name ends the older unpacker; its image goes in.
    floppy_request_image(0, name.c_str());
    floppy_frame_check();
    EXPECT_EQ(unpack_jobs(), 1);
    floppy_request_image(0, (dir / "new.adf").c_str());
    testing::internal::CaptureStderr();
    frame_checks(30);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(std::string(current_settings.df[0]), dir / "new.adf");
    EXPECT_EQ(floppy_drives[0].write_protected, 1);
    EXPECT_TRUE(waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD);

    // No name (the disk taken out) ends it too, and the drive is emptied.
    floppy_request_image(0, name.c_str());
    floppy_frame_check();
    EXPECT_EQ(unpack_jobs(), 1);
    floppy_request_image(0, "");
    floppy_frame_check();
    EXPECT_EQ(unpack_jobs(), 0);
    frame_checks(30);
    EXPECT_EQ(floppy_drives[0].file, nullptr);
    EXPECT_EQ(current_settings.df[0][0], 0);
    EXPECT_TRUE(waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD);

    // Ending the program while an unpacker works ends it as well (the close-down closes
    // the unpacked images too: the drive gives its image up first here).
    floppy_eject_drive(0);
    floppy_request_image(1, name.c_str());
    floppy_frame_check();
    EXPECT_EQ(unpack_jobs(), 1);
    unpack_close_all();
    EXPECT_EQ(unpack_jobs(), 0);
    EXPECT_TRUE(waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD);
    start_drives("");
    EXPECT_EQ(open_descriptors(), no_drives);
}

TEST_F(HostGate, ChangingSettings) {
    struct row {
        uint32_t number, value, d0;
        int32_t settings_record::*field;
        bool current;  // current_settings, else changed_settings
        int32_t before, after;
    };
    const row rows[] = {
        {8, 0, 0, &settings_record::framerate, false, 5, 5},
        {8, 1, 1, &settings_record::framerate, false, 5, 1},
        {8, 20, 1, &settings_record::framerate, false, 5, 20},
        {8, 21, 0, &settings_record::framerate, false, 5, 5},
        {8, 0xFFFFFFFF, 0, &settings_record::framerate, false, 5, 5},
        {7, 0x0203, 1, &settings_record::joystick_ports, false, 0, 0x0203},
        {12, 5, 1, &settings_record::keyboard_lang, true, 0, 5},
        {12, 6, 0, &settings_record::keyboard_lang, true, 2, 2},
        {12, 0xFFFFFFFF, 0, &settings_record::keyboard_lang, true, 2, 2},
        // No sound device was found: the mode stays.
        {6, 1, 0, &settings_record::sound_enable, true, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.number << " " << r.value);
        load(r.number, r.value, 0);
        settings_record& s = r.current ? current_settings : changed_settings;
        s.*r.field = r.before;
        EXPECT_EQ(run(), r.d0);
        EXPECT_EQ(s.*r.field, r.after);
    }
    // With a sound device: modes 0 to 3, unless the mode is 2.
    const int saved = sound_available;
    sound_available = 1;
    struct sound_row {
        int32_t mode_before;
        uint32_t value, d0;
        int32_t mode_after;
    };
    for (const sound_row& r : {sound_row{0, 3, 1, 3}, sound_row{3, 0, 1, 0}, sound_row{1, 4, 0, 1},
                               sound_row{1, 0xFFFFFFFF, 0, 1}, sound_row{2, 1, 0, 2}}) {
        load(6, r.value, 0);
        current_settings.sound_enable = r.mode_before;
        EXPECT_EQ(run(), r.d0) << r.mode_before << " " << r.value;
        EXPECT_EQ(current_settings.sound_enable, r.mode_after);
    }
    sound_available = saved;
}

TEST_F(HostGate, ResetQuitAndDebugger) {
    for (uint32_t n : {3u, 4u}) {
        EXPECT_EQ(call(n), 0u);
        EXPECT_EQ(quit_request, -2) << n;
    }
    EXPECT_EQ(call(13), 1u);
    EXPECT_EQ(quit_request, -1);
    load(15, 0, 0);
    debug_break_flag = 0;
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(debug_break_flag, 1);
    debug_break_flag = 0;
}

// The sizes are checked, with the options' messages, and held for the next start: the
// memory of this run, its banks and masks stay as they were allocated.
TEST_F(HostGate, MemorySizesWaitForTheNextStart) {
    struct row {
        uint32_t number, size, d0;
        uint32_t* pending;
        uint32_t held;
        const char* message;
    };
    const row rows[] = {
        {9, 0x80000, 1, &hostlib_pending_chipmem, 0x80000, nullptr},
        {9, 0x200000, 1, &hostlib_pending_chipmem, 0x200000, nullptr},
        {9, 0x180000, 1, &hostlib_pending_chipmem, 0x200000, "Unsupported chipmem size!\n"},
        {9, 0x800000, 1, &hostlib_pending_chipmem, 0x200000, "Unsupported chipmem size!\n"},
        {10, 0x100000, 1, &hostlib_pending_bogomem, 0x100000, nullptr},
        {10, 0x180000, 1, &hostlib_pending_bogomem, 0, "Unsupported bogomem size!\n"},
        {10, 0x1C0000, 1, &hostlib_pending_bogomem, 0, "Unsupported bogomem size!\n"},
        {10, 0x12345, 1, &hostlib_pending_bogomem, 0, "Unsupported bogomem size!\n"},
        {11, 0x800000, 0, &hostlib_pending_fastmem, 0x800000, nullptr},
        {11, 0x300000, 0, &hostlib_pending_fastmem, 0, "Unsupported fastmem size!\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.number << " " << std::hex << r.size);
        load(r.number, r.size, 0);
        const uint32_t chip = chipmem_size, slow = bogomem_size, fast = fastmem_size;
        const uint32_t mask = chip_mask;
        EXPECT_EQ(run(), r.d0);
        EXPECT_EQ(*r.pending, r.held);
        EXPECT_EQ(quit_request, -2);
        if (r.message) {
            EXPECT_NE(err.find(r.message), std::string::npos) << err;
        }
        EXPECT_NE(err.find("Memory sizes change at the next start of the emulator.\n"),
                  std::string::npos)
            << err;
        // The reset that was asked for runs on the memory as allocated.
        quit_request = 0;
        m68k_reset();
        EXPECT_EQ(chipmem_size, chip);
        EXPECT_EQ(bogomem_size, slow);
        EXPECT_EQ(fastmem_size, fast);
        EXPECT_EQ(chip_mask, mask);
        EXPECT_EQ(fastmem_memory, nullptr);
        for (uint32_t a = 0; a < chip; a += 0x10000) put_long(a + 0xFFFC, a);
        for (uint32_t a = 0; a < chip; a += 0x10000) ASSERT_EQ(get_long(a + 0xFFFC), a);
    }
}

// Wherever A7 points (odd, unmapped, at the top of the address space) the gate reads its
// arguments through the banks and answers.
TEST_F(HostGate, AnyStackPointerIsHarmless) {
    load(0, 0, 0);
    for (uint32_t sp : {0x00000001u, 0x009FFFF9u, 0xFFFFFFFEu, 0xFFFFFFFFu, 0x00F0FFFDu}) {
        m68k_areg(7) = sp;
        const uint32_t d0 = hostlib_dispatch();
        EXPECT_LE(d0, 69u) << std::hex << sp;
    }
    EXPECT_EQ(quit_request == 0 || quit_request == -2, true);
    quit_request = 0;
}

}  // namespace
