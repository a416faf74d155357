// The places a disk name from the emulated system may lead to: tests/asm/disk_name_loader.s
// asks for a name through the host-service gate (after opening a file of a mounted
// directory through the host filesystem, for the names of /proc/self/fd), waits for the
// drive to take it, then reads track 80 and writes its sector 3, as a hostile program
// would. Only a file inside the current directory, the directories of the disks given
// or the mounted directories goes in; one inside a read-only mount goes in
// write-protected; every other host file stays as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "chipset/disk_places.h"
#include "chipset/floppy.h"
#include "chipset/machine_calls.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "system/filesys.h"
#include "system/mount.h"
#include "tests/support/floppy_images.h"
#include "tests/support/m68k_run_tool.h"
#include "tests/support/temp_dir.h"
#include "tools/harness.h"

namespace {

using namespace floppy_fixture;

constexpr uint32_t name_address = 0x7000, fs_file_address = 0x7400, prelude = 0x8040;
constexpr uint32_t decoded = 0x20000;
constexpr size_t track80 = 80 * 11 * 512, sector3 = track80 + 3 * 512;
const char* const outside = "it lies outside the current directory, the directories of the "
                            "disks given and the mounted directories";

std::string real_path(const std::string& name) {
    char buf[PATH_MAX];
    return realpath(name.c_str(), buf) ? std::string(buf) : std::string();
}

// The n-th (from 0) descriptor number not in use.
int free_descriptor(int n) {
    for (int fd = 0;; fd++)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && n-- == 0) return fd;
}

// The image with sector 3 of track 80 as the program writes it.
std::string written(std::string image) {
    for (uint32_t k = 0; k < 128; k++)
        do_put_mem_long(reinterpret_cast<uint8_t*>(image.data()) + sector3 + 4 * k, 0xC0DE0000 + k);
    return image;
}

enum class outcome { refused, taken, taken_protected };

struct row {
    const char* what;
    std::string name;    // asked for; empty: /proc/self/fd of the file opened
    std::string opened;  // a file of unit 0 the program opens first, or ""
    bool no_expansion;   // -a
    std::string file;    // the host file behind the name
    outcome expect;      // a refusal says the file lies outside the places
};

TEST(DiskPlaces, NamesFromTheEmulatedSystemStayInThePlacesTheUserGave) {
    const std::string bin = JOV_BINARY_DIR "/fixtures/disk_name_loader.bin";
    if (access(bin.c_str(), R_OK) != 0) GTEST_SKIP() << "fixture not built";
    temp_dir here, disks, elsewhere, ro, rw;
    std::string text;
    while (text.size() < dd_size) text += "A host file that nobody gave the emulated system.\n";
    text.resize(dd_size);
    const std::string old_image = plain_image(dd_size, 1), image = plain_image(dd_size, 2);
    const std::string elsewhere_name = elsewhere.path.substr(elsewhere.path.rfind('/') + 1);

    struct host_file {
        std::string path, bytes;
        mode_t mode = 0644;
    };
    const std::vector<host_file> files = {
        {elsewhere / "text", text},   {elsewhere / "image.adf", image},
        {ro / "ro.adf", image},       {rw / "rw.adf", image},
        {disks / "other.adf", image}, {disks / "locked.adf", image, 0444},
        {here / "here.adf", image},
    };
    auto make_files = [&] {
        write_file(disks / "old.adf", old_image);
        for (const host_file& f : files) {
            chmod(f.path.c_str(), 0644);
            write_file(f.path, f.bytes);
            chmod(f.path.c_str(), f.mode);
        }
        unlink((elsewhere / "packed.adf.gz").c_str());
        write_file(elsewhere / "packed.adf", image);
        return run_program({"gzip", "-n", elsewhere / "packed.adf"}) == 0;
    };
    ASSERT_TRUE(make_files());
    ASSERT_EQ(symlink((elsewhere / "text").c_str(), (disks / "link.adf").c_str()), 0);
    const int held = open((elsewhere / "image.adf").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);

    using o = outcome;
    const std::vector<row> rows = {
        {"a text file of an image's size elsewhere", elsewhere / "text", "", false,
         elsewhere / "text", o::refused},
        {"a link beside the disks given to it", disks / "link.adf", "", false, elsewhere / "text",
         o::refused},
        {"a name leading out of the disks' directory", disks / ("../" + elsewhere_name + "/text"),
         "", false, elsewhere / "text", o::refused},
        {"a packed image elsewhere", elsewhere / "packed.adf", "", false,
         elsewhere / "packed.adf.gz", o::refused},
        {"/proc/self/fd of a file elsewhere held open read-only",
         "/proc/self/fd/" + std::to_string(held), "", false, elsewhere / "image.adf", o::refused},
        {"an image in the read-only mount by its host path", ro / "ro.adf", "", false,
         ro / "ro.adf", o::taken_protected},
        {"the same with -a", ro / "ro.adf", "", true, ro / "ro.adf", o::refused},
        {"/proc/self/fd of the read-only mount's image opened by the program", "", "ro.adf", false,
         ro / "ro.adf", o::taken_protected},
        {"the same with -a", "", "ro.adf", true, ro / "ro.adf", o::refused},
        {"an image beside the disks given", disks / "other.adf", "", false, disks / "other.adf",
         o::taken},
        {"a read-only image beside them", disks / "locked.adf", "", false, disks / "locked.adf",
         o::taken_protected},
        {"an image in the writable mount", rw / "rw.adf", "", false, rw / "rw.adf", o::taken},
        {"an image in the current directory by a relative name", "here.adf", "", false,
         here / "here.adf", o::taken},
    };

    const cwd_guard in_here(here.path);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(make_files());
        const std::string original = read_file(r.file);
        harness_config config;
        config.machine_options = {"-M", "Ro:" + ro.path, "-m", "Rw:" + rw.path};
        if (r.no_expansion) config.machine_options.push_back("-a");
        std::string error;
        ASSERT_TRUE(harness_setup(config, bin.c_str(), error)) << error;
        start_drives(disks / "old.adf");
        testing::internal::CaptureStderr();
        std::string name = r.name;
        if (!r.opened.empty()) {
            // The mount's root is opened first, then the file.
            name = "/proc/self/fd/" + std::to_string(free_descriptor(1));
            put_byte(fs_file_address, uint8_t(r.opened.size()));
            for (size_t i = 0; i < r.opened.size(); i++)
                put_byte(fs_file_address + 1 + uint32_t(i), uint8_t(r.opened[i]));
        }
        for (size_t i = 0; i <= name.size(); i++)
            put_byte(name_address + uint32_t(i), i < name.size() ? uint8_t(name[i]) : 0);
        const harness_outcome out = harness_run();
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_EQ(out.end, harness_end::stopped) << out.message;
        EXPECT_EQ(harness_read_long(prelude), 1u) << "the gate took the name";
        if (!r.opened.empty() && r.no_expansion) {
            // With -a the host filesystem is not there: nothing is opened, and the name of
            // a descriptor not open is refused as well.
            EXPECT_NE(harness_read_long(prelude + 8), uint32_t(DOS_TRUE)) << "FINDINPUT";
            EXPECT_NE(said.find(" asked for by the emulated system is not used in drive 0: "),
                      std::string::npos)
                << said;
            EXPECT_TRUE(read_file(r.file) == original) << "the host file changed";
            EXPECT_EQ(std::string(current_settings.df[0]), disks / "old.adf");
            start_drives("");
            fs_free_units();
            continue;
        }
        if (!r.opened.empty()) {
            EXPECT_EQ(harness_read_long(prelude + 8), uint32_t(DOS_TRUE)) << "FINDINPUT";
            ASSERT_EQ(real_path(name), real_path(r.file)) << "the descriptor opened";
        }
        const std::string old_now = read_file(disks / "old.adf"), file_now = read_file(r.file);
        const bool protected_seen = (harness_read_byte(0x800C) & 0x08) == 0;
        if (r.expect == o::refused) {
            EXPECT_EQ(said, "Disk image " + name +
                                " asked for by the emulated system is not used in drive 0: " +
                                outside + "\n");
            EXPECT_EQ(std::string(current_settings.df[0]), disks / "old.adf");
            EXPECT_EQ(std::string(changed_settings.df[0]), disks / "old.adf");
            EXPECT_TRUE(file_now == original) << "the host file changed";
            EXPECT_TRUE(old_now == written(old_image)) << "the old disk stayed in and was written";
            EXPECT_FALSE(protected_seen);
        } else {
            EXPECT_EQ(said, "");
            EXPECT_EQ(std::string(current_settings.df[0]), name);
            EXPECT_TRUE(old_now == old_image) << "the old disk went out unwritten";
            for (uint32_t i = 0; i < 11 * 512; i += 4)
                ASSERT_EQ(
                    harness_read_long(decoded + i),
                    do_get_mem_long(reinterpret_cast<const uint8_t*>(image.data()) + track80 + i))
                    << "track 80 of the new disk, byte " << i;
            const bool protect = r.expect == o::taken_protected;
            EXPECT_EQ(protected_seen, protect);
            EXPECT_TRUE(file_now == (protect ? original : written(original)))
                << (protect ? "a write-protected disk was written" : "the write was lost");
        }
        start_drives("");
        fs_free_units();
    }
    close(held);
}

// The check of the file opened: a name that passed while it named a file inside the
// places but leads elsewhere when it is opened (replaced by a link in between) is
// refused by what was opened; a file of no name has no place. A read-only mount marks
// its images write-protected also when -a leaves it unmounted.
TEST(DiskPlaces, TheFileOpenedIsTheOneChecked) {
    temp_dir disks, elsewhere;
    write_file(disks / "a.adf", "a");
    write_file(disks / "gone.adf", "g");
    write_file(elsewhere / "b.adf", "b");
    mount_remove_all();
    ASSERT_EQ(mount_add_unit("Ro", disks.path.c_str(), 1, 0, 0, 0), nullptr);
    set_default_settings();
    current_settings.expansion_devices = 0;
    std::snprintf(current_settings.df[0], settings_name_size, "%s", (disks / "a.adf").c_str());
    disk_places_capture();
    mount_remove_all();

    int wp = 0;
    EXPECT_EQ(disk_places_refuse_name((disks / "a.adf").c_str(), &wp), nullptr);
    EXPECT_EQ(wp, 1) << "inside a read-only mount";
    const int a = open((disks / "a.adf").c_str(), O_RDONLY | O_CLOEXEC);
    wp = 0;
    EXPECT_EQ(disk_places_refuse_opened(a, (disks / "a.adf").c_str(), &wp), nullptr);
    EXPECT_EQ(wp, 1);

    const std::string swapped = disks / "swapped.adf";
    write_file(swapped, "s");
    wp = 0;
    ASSERT_EQ(disk_places_refuse_name(swapped.c_str(), &wp), nullptr);
    ASSERT_EQ(unlink(swapped.c_str()), 0);
    ASSERT_EQ(symlink((elsewhere / "b.adf").c_str(), swapped.c_str()), 0);
    const int b = open(swapped.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_STREQ(disk_places_refuse_opened(b, swapped.c_str(), &wp), outside);

    const int gone = open((disks / "gone.adf").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(unlink((disks / "gone.adf").c_str()), 0);
    const std::string by_fd = "/proc/self/fd/" + std::to_string(gone);
    EXPECT_STREQ(disk_places_refuse_name(by_fd.c_str(), &wp),
                 "its place on the host cannot be found");
    EXPECT_STREQ(disk_places_refuse_opened(gone, by_fd.c_str(), &wp),
                 "its place on the host cannot be found");
    for (int fd : {a, b, gone}) close(fd);
}

// The whole program (machine-run, jov's own start-up) with tests/asm/disk_name_rom.s as
// its Kickstart: it asks for "../target/disk.adf" from the working directory home/work.
// The places come from the command line and from .jovrc, as the start-up reads them.
TEST(DiskPlaces, TheStartUpTakesThePlacesFromTheOptionsAndTheConfigurationFile) {
    const std::string rom = JOV_BINARY_DIR "/fixtures/disk_name_rom.rom";
    if (access(rom.c_str(), R_OK) != 0) GTEST_SKIP() << "fixture not built";
    std::string text;
    while (text.size() < dd_size) text += "A host file that nobody gave the emulated system.\n";
    text.resize(dd_size);
    const std::string old_image = plain_image(dd_size, 1), image = plain_image(dd_size, 2);
    struct row {
        const char* what;
        std::vector<std::string> options;
        std::string jovrc;
        bool text;  // target/disk.adf holds the text, else an image
        outcome expect;
    };
    using o = outcome;
    const std::vector<row> rows = {
        {"a text file of an image's size outside",
         {"-0", "../disks/old.adf"},
         "",
         true,
         o::refused},
        {"an image in a read-only mount by its host path",
         {"-0", "../disks/old.adf", "-M", "Ro:../target"},
         "",
         false,
         o::taken_protected},
        {"the same with -a",
         {"-0", "../disks/old.adf", "-M", "Ro:../target", "-a"},
         "",
         false,
         o::refused},
        {"an image beside the disk that .jovrc gives",
         {},
         "-0 ../target/first.adf\n",
         false,
         o::taken},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        temp_dir home;
        for (const char* d : {"work", "disks", "target"}) mkdir((home / d).c_str(), 0755);
        const std::string old_disk = r.jovrc.empty() ? home / "disks/old.adf"
                                                     : home / "target/first.adf";
        write_file(old_disk, old_image);
        const std::string target = home / "target/disk.adf", original = r.text ? text : image;
        write_file(target, original);
        if (!r.jovrc.empty()) write_file(home / ".jovrc", r.jovrc);
        std::vector<std::string> args = {"--frames", "260", "-r", rom};
        args.insert(args.end(), r.options.begin(), r.options.end());
        const std::string errors = home / "errors", work = home / "work";
        const tool_result run = run_build_tool("machine-run", args, &home.path, 120, &errors,
                                               &work);
        ASSERT_EQ(run.status, 0) << read_file(errors);
        const std::string said = read_file(errors);
        const std::string refusal = "Disk image ../target/disk.adf asked for by the emulated "
                                    "system is not used in drive 0: " +
                                    std::string(outside) + "\n";
        const bool refused = said.find(refusal) != std::string::npos;
        EXPECT_EQ(refused, r.expect == o::refused) << said;
        if (refused) {
            EXPECT_EQ(said.find(refusal), said.rfind(refusal)) << "one message";
        }
        const std::string now = read_file(target);
        if (r.expect == o::taken) EXPECT_TRUE(now == written(original)) << "the write was lost";
        else EXPECT_TRUE(now == original) << "the host file changed";
        EXPECT_TRUE(read_file(old_disk) ==
                    (r.expect == o::refused ? written(old_image) : old_image))
            << "the old disk";
    }
}

}  // namespace
