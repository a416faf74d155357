/*
 * Mounts host directories and hardfiles (files used as disk images) through mount_add_unit and
 * checks the resulting table entries, the geometry limits and the wording of refusals. A null
 * return means the unit was added, otherwise the returned text is the reason and mount_count must
 * not grow. In these calls a volume name gives a directory entry and a null name gives a hardfile,
 * whose cylinders follow from the file size and the geometry passed in. The table is global state,
 * so the fixture empties it around a test and then looks for leftover temporary files and
 * descriptors.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/unpack.h"
#include "system/mount.h"
#include "system/system.h"
#include "tests/support/temp_dir.h"

namespace {

class MountTable : public testing::Test {
protected:
    // Members are initialised in this order, and it matters: TMPDIR can point at tmp only once tmp
    // exists, and the descriptor snapshot comes last so that it includes whatever the earlier
    // members opened. Test images go into files, which leaves tmp to the unpacker and lets
    // TearDown expect it to be empty.
    temp_dir tmp;
    temp_dir files;
    env_guard tmp_env{"TMPDIR", tmp.path};
    std::set<int> fds_before = open_descriptors();

    void SetUp() override { mount_remove_all(); }
    // Both clean-ups must run before the checks: an open hardfile or a kept unpacked copy would
    // otherwise count as a leak. A refused mount that left its file open would also show up here.
    void TearDown() override {
        mount_remove_all();
        unpack_close_all();
        EXPECT_TRUE(tmp.entries().empty());
        EXPECT_EQ(open_descriptors(), fds_before);
    }
    // Makes a file of exactly size bytes, filled with a dummy letter, and returns its path; size 0
    // gives an empty file.
    std::string hardfile(const std::string& name, size_t size) {
        std::string p = files / name;
        write_file(p, std::string(size, 'h'));
        return p;
    }
};

TEST_F(MountTable, DirectoryEntry) {
    EXPECT_EQ(mount_add_unit("Work", files.path.c_str(), 1, 0, 0, 0), nullptr);
    ASSERT_EQ(mount_count, 1);
    EXPECT_EQ(mount_table[0].is_hardfile, 0);
    EXPECT_STREQ(mount_table[0].volume_name, "Work");
    EXPECT_EQ(mount_table[0].path, files.path);
    EXPECT_EQ(mount_table[0].read_only, 1);
    EXPECT_EQ(mount_table[0].hardfile, nullptr);
}

TEST_F(MountTable, HardfileGeometryAndCylinders) {
    // One cylinder is 32 * 4 * 512 = 65,536 bytes, so the file holds ten and 700 bytes over. The
    // remainder stays in hardfile_size but adds no cylinder.
    std::string p = hardfile("hd.hdf", 32 * 4 * 512 * 10 + 700);
    EXPECT_EQ(mount_add_unit(nullptr, p.c_str(), 0, 32, 4, 2), nullptr);
    ASSERT_EQ(mount_count, 1);
    const mount_unit& u = mount_table[0];
    EXPECT_EQ(u.is_hardfile, 1);
    EXPECT_EQ(u.read_only, 0);
    EXPECT_NE(u.hardfile, nullptr);
    EXPECT_EQ(u.hardfile_size, uint64_t(32 * 4 * 512 * 10 + 700));
    EXPECT_EQ(u.cylinders, 10u);
    EXPECT_EQ(u.sectors, 32);
    EXPECT_EQ(u.surfaces, 4);
    EXPECT_EQ(u.reserved, 2);
}

TEST_F(MountTable, ReadOnlyHardfileOpensReadOnly) {
    std::string p = hardfile("ro.hdf", 512 * 64);
    ASSERT_EQ(chmod(p.c_str(), 0444), 0);
    // The child may run under another user id, which needs search permission on the directory to
    // reach the file.
    ASSERT_EQ(chmod(files.path.c_str(), 0755), 0);
    // Root may write any file: try as an unprivileged user in a child then.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first, since setgid would be refused once root is given up. The exit
        // codes 5, 6 and 7 tell the parent which step failed, and _exit keeps the child from
        // running the fixture's teardown and destructors. The child's mount changes only its own
        // copy of the table.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(5);
        if (mount_add_unit(nullptr, p.c_str(), 0, 32, 1, 0) != nullptr) _exit(6);
        _exit(mount_table[0].read_only == 1 ? 0 : 7);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(MountTable, PackedHardfileIsUnpackedAndMountedReadOnly) {
    std::string p = hardfile("hd.hdf", 512 * 32 * 2 * 3);
    // gzip replaces hd.hdf with hd.hdf.gz, so the mount below is given a name that no longer
    // exists and has to find the packed file. The unpacked 98,304 bytes make three cylinders of
    // 32,768.
    ASSERT_EQ(run_program({"gzip", p}), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(mount_add_unit(nullptr, p.c_str(), 0, 32, 2, 0), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(mount_count, 1);
    EXPECT_EQ(mount_table[0].cylinders, 3u);
    EXPECT_EQ(mount_table[0].read_only, 1) << "its writes would reach only the private copy";
    EXPECT_NE(err.find("is packed: it is mounted read-only"), std::string::npos) << err;
}

// The device's 32-bit offsets: the disk ends within 4 GB (a sparse 5 GB file).
TEST_F(MountTable, HardfileCylindersEndWithinFourGigabytes) {
    const std::string p = files / "big.hdf";
    FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), off_t(5) << 30), 0);
    std::fclose(f);
    EXPECT_EQ(mount_add_unit(nullptr, p.c_str(), 0, 32, 1, 2), nullptr);
    ASSERT_EQ(mount_count, 1);
    // 4 GB / 16,384 bytes gives 262,144 cylinders; the whole 5 GB would give 327,680.
    EXPECT_EQ(mount_table[0].cylinders, (uint64_t(1) << 32) / (32 * 512));
    EXPECT_LE(uint64_t(mount_table[0].cylinders) * 32 * 512, uint64_t(1) << 32);
}

struct geometry_case {
    const char* name;
    int sectors, surfaces, reserved;
    bool good;
    int blocks = 100;           // the file's size in 512-byte blocks
    const char* why = nullptr;  // a refusal's reason; null: the geometry out of range
};

// Inherits the fixture, so a geometry case also starts with an empty table and gets the leak
// checks.
class MountGeometry : public MountTable, public testing::WithParamInterface<geometry_case> {};

// A refusal is one message that names the file and the reason.
TEST_P(MountGeometry, Limits) {
    const geometry_case& c = GetParam();
    // At least one cylinder of the largest geometry that fits within 4 GB; smaller
    // files than one cylinder hold no disk.
    std::string p = hardfile("g.hdf", size_t(c.blocks) * 512);
    const char* r = mount_add_unit(nullptr, p.c_str(), 0, c.sectors, c.surfaces, c.reserved);
    if (c.good) {
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(mount_count, 1);
    } else {
        // Fatal on null, because a std::string is built from r below.
        ASSERT_NE(r, nullptr);
        const std::string why =
            c.why ? c.why
                  : "its geometry " + std::to_string(c.sectors) + ":" + std::to_string(c.surfaces) +
                        ":" + std::to_string(c.reserved) +
                        " is out of range (sectors per track 1..32767, surfaces 1..1023, "
                        "reserved blocks 0..1023)";
        EXPECT_EQ(std::string(r), "Hardfile " + p + " cannot be mounted: " + why);
        EXPECT_EQ(mount_count, 0);
    }
}

// The cases sit on both sides of the limits: 127 blocks are 65,024 bytes, just short of a
// 65,536-byte cylinder, and 128 fill it. They also fix the order of the checks. With 32768 sectors
// the 51,200-byte file is too small as well, yet the range is reported; with the largest geometry
// the 4 GB reason wins over the file being too small. The names become test name suffixes, so they
// must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, MountGeometry,
    testing::Values(geometry_case{"smallest", 1, 1, 0, true},
                    geometry_case{"mostSectors", 32767, 1, 1023, true, 32767},
                    geometry_case{"mostSurfaces", 1, 1023, 1023, true, 1023},
                    geometry_case{"lessThanOneCylinder", 32, 4, 0, false, 127,
                                  "it has 65,024 bytes, less than one cylinder (65,536 bytes: 32 "
                                  "sectors of 512 bytes on 4 surfaces)"},
                    geometry_case{"emptyFile", 32, 1, 2, false, 0,
                                  "it is empty (0 bytes), less than one cylinder (16,384 bytes: "
                                  "32 sectors of 512 bytes on 1 surface)"},
                    geometry_case{"exactlyOneCylinder", 32, 4, 0, true, 128},
                    geometry_case{"largestCylinderIsBeyondFourGigabytes", 32767, 1023, 1023, false,
                                  100,
                                  "one cylinder (17,162,568,192 bytes: 32767 sectors of 512 bytes "
                                  "on 1023 surfaces) is more than the 4 GB the device can reach"},
                    geometry_case{"noSectors", 0, 1, 0, false},
                    geometry_case{"tooManySectors", 32768, 1, 0, false},
                    geometry_case{"noSurfaces", 32, 0, 0, false},
                    geometry_case{"tooManySurfaces", 32, 1024, 0, false},
                    geometry_case{"negativeReserved", 32, 1, -1, false},
                    geometry_case{"tooManyReserved", 32, 1, 1024, false},
                    geometry_case{"negativeSectors", -32, 1, 0, false}),
    [](const testing::TestParamInfo<geometry_case>& i) { return std::string(i.param.name); });

// A hardfile that cannot be opened is named once, with the reason.
TEST_F(MountTable, MissingHardfile) {
    EXPECT_EQ(std::string(mount_add_unit(nullptr, (files / "none.hdf").c_str(), 0, 32, 1, 0)),
              "Hardfile " + (files / "none.hdf") + " cannot be opened: No such file or directory");
    EXPECT_EQ(mount_count, 0);
}

TEST_F(MountTable, DirectoryAndFifoAreNoHardfiles) {
    EXPECT_EQ(std::string(mount_add_unit(nullptr, files.path.c_str(), 0, 32, 1, 0)),
              "Hardfile " + files.path + " cannot be opened: it is a directory");
    const std::string fifo = files / "fifo.hdf";
    // A plain blocking open of a FIFO for reading waits for a writer, so a mount that tried one
    // could hang here instead of returning a reason.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(std::string(mount_add_unit(nullptr, fifo.c_str(), 0, 32, 1, 0)),
              "Hardfile " + fifo + " cannot be opened: it is a FIFO");
    EXPECT_EQ(mount_count, 0);
}

TEST_F(MountTable, AtMostTwentyUnits) {
    for (int i = 0; i < max_mount_units; i++) {
        char volume[8];
        std::snprintf(volume, sizeof volume, "V%d", i);
        ASSERT_EQ(mount_add_unit(volume, "/tmp", 0, 0, 0, 0), nullptr);
    }
    // 512 bytes are exactly one cylinder of geometry 1:1, so only the full table can be the reason
    // for refusing this hardfile. The repeated "/tmp" above shows that one path may be mounted
    // under several names.
    std::string p = hardfile("extra.hdf", 512);
    EXPECT_STREQ(mount_add_unit("Extra", "/tmp", 0, 0, 0, 0),
                 "Maximum number of file systems mounted");
    EXPECT_STREQ(mount_add_unit(nullptr, p.c_str(), 0, 1, 1, 0),
                 "Maximum number of file systems mounted");
    EXPECT_EQ(mount_count, max_mount_units);
}

TEST_F(MountTable, OverlongNamesAreRefusedNotCut) {
    std::string long_path(mount_name_size, 'p');
    EXPECT_STREQ(mount_add_unit("V", long_path.c_str(), 0, 0, 0, 0), "Mount path too long");
    EXPECT_STREQ(mount_add_unit(long_path.c_str(), "/tmp", 0, 0, 0, 0), "Volume name too long");
    // No such file exists, so this message also shows that the length is checked before the file
    // is opened.
    EXPECT_STREQ(mount_add_unit(nullptr, long_path.c_str(), 0, 1, 1, 0), "Mount path too long");
    EXPECT_EQ(mount_count, 0);
}

TEST_F(MountTable, VolumeNamesFitTheHandlersRoom) {
    const std::string longest(max_volume_name_length, 'v');
    EXPECT_EQ(mount_add_unit(longest.c_str(), "/tmp", 0, 0, 0, 0), nullptr);
    // One character over the limit is refused, and the entry already added stays.
    EXPECT_STREQ(mount_add_unit((longest + "v").c_str(), "/tmp", 1, 0, 0, 0),
                 "Volume name too long");
    EXPECT_EQ(mount_count, 1);
}

TEST_F(MountTable, HardfileFieldsByIndex) {
    std::string p = hardfile("hd.hdf", 10'000'000);
    ASSERT_EQ(mount_add_unit("Dir", files.path.c_str(), 0, 0, 0, 0), nullptr);
    ASSERT_EQ(mount_add_unit(nullptr, p.c_str(), 0, 32, 4, 2), nullptr);
    mount_hardfile_info info{};
    EXPECT_FALSE(mount_get_hardfile(0, &info));  // a directory
    // Index 2 is the first past the two entries; the others are negative or far outside the table.
    for (int n : {-1, 2, 20, 1 << 30}) EXPECT_FALSE(mount_get_hardfile(n, &info)) << n;
    ASSERT_TRUE(mount_get_hardfile(1, &info));
    // The size is the full file size, including the part beyond the last whole cylinder: 152 *
    // 65,536 = 9,961,472 bytes.
    EXPECT_EQ(info.size, 10'000'000u);
    EXPECT_EQ(info.cylinders, 152u);  // 19531 blocks / 128
    EXPECT_EQ(info.sectors, 32);
    EXPECT_EQ(info.surfaces, 4);
    EXPECT_EQ(info.reserved, 2);
    // The caller gets the table's own open file, not a second one.
    EXPECT_EQ(info.file, mount_table[1].hardfile);
    // Any nonzero state would do: the call must clear it for directories and hardfiles alike.
    mount_table[0].mount_state = mount_table[1].mount_state = 5;
    fs_clear_mount_flags();
    EXPECT_EQ(mount_table[0].mount_state, 0);
    EXPECT_EQ(mount_table[1].mount_state, 0);
}

}  // namespace
