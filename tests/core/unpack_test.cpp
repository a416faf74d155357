/*
 * Tests opening packed disk and ROM images: which unpacker is chosen, what it is run with, and
 * when its result is refused. Tests pack real archives or put small shell scripts in front on
 * PATH, open the image through the library, and compare the data and the exact messages. The
 * unpacked copy has no name in the temporary directory while it is open, and the fixture checks
 * after each test that no file or descriptor is left. The last part starts jobs that are polled,
 * taken or cancelled, and checks that their processes end in time. Tests that change process-wide
 * state, such as signal handlers, limits or standard descriptors, mostly do so in a forked child.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>

#include <cstring>
#include <string>
#include <vector>

#include "chipset/floppy.h"
#include "core/memory/rom.h"
#include "core/unpack.h"
#include "core/settings.h"
#include "cpu/machine_calls.h"
#include "debugger/entry_points.h"
#include "tests/support/temp_dir.h"

namespace {

// A level-0 LHA archive with one stored (-lh0-) member: Debian's lha only extracts.
std::string make_lha(const std::string& member, const std::string& data) {
    // The CRC-16 that LHA uses: it starts at zero, takes the low bit first and has the reflected
    // polynomial 0xA001.
    auto crc16 = [](const std::string& d) {
        uint16_t crc = 0;
        for (unsigned char c : d) {
            crc ^= c;
            for (int i = 0; i < 8; i++) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        }
        return crc;
    };
    // Writes the low byte first whatever the host's byte order is: 0x5A210000 becomes 00 00 21 5A.
    auto le32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; i++) s += char(v >> (8 * i));
    };
    // Collects the header from the method name on. The two bytes that stand before it, its length
    // and its sum, are known only when it is complete.
    std::string h = "-lh0-";
    le32(h, uint32_t(data.size()));  // packed size
    le32(h, uint32_t(data.size()));  // original size
    le32(h, 0x5A210000);             // DOS time and date
    h += char(0x20);                 // attribute
    h += char(0);                    // header level
    h += char(member.size());
    h += member;
    // Covers the member's data; the header has the separate byte sum below.
    uint16_t crc = crc16(data);
    h += char(crc & 0xFF);
    h += char(crc >> 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::string out;
    // The length must fit one byte. The fixed fields take 22 bytes, so a member name may have up
    // to 233 characters; disk.adf gives a length of 30.
    out += char(h.size());
    out += char(sum & 0xFF);
    out += h;
    out += data;
    out += char(0);  // end of archive
    return out;
}

// Gives 40000 pseudo-random bytes, which hardly shrink when packed, so that half a packed file has
// really lost data. Different seeds start the generator at different places.
std::string image_data(int seed) {
    std::string d;
    uint32_t x = uint32_t(seed) * 2654435761u + 1;
    for (int i = 0; i < 40000; i++) {
        x = x * 1664525 + 1013904223;
        d += char(x >> 24);
    }
    return d;
}

// Each test runs with a private TMPDIR, a private directory for its images and a PATH
// whose first entry is a private directory for stand-in programs.
class Unpack : public testing::Test {
protected:
    temp_dir tmp;    // TMPDIR
    temp_dir files;  // the images
    temp_dir bin;    // stand-in programs
    env_guard tmp_env{"TMPDIR", tmp.path};
    env_guard path_env{"PATH", bin.path + ":" +
                                   (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
    // Taken after the members above are set up, so a descriptor that they might hold is part of
    // the baseline and not reported as a leak.
    std::set<int> fds_before = open_descriptors();

    // Closing what is still open comes first, so that the two checks see what the library itself
    // has left behind.
    void TearDown() override {
        unpack_close_all();
        EXPECT_TRUE(tmp.entries().empty()) << "temporary files left behind";
        EXPECT_EQ(open_descriptors(), fds_before) << "descriptors left open";
    }

    // Packs data into files/name with the given program's arguments (gzip, bzip2, zip).
    std::string pack(const std::string& name, const std::string& data, const std::string& program) {
        // The counter gives each call its own source file, so that packing twice in one test
        // cannot mix up the data.
        std::string plain = files / ("plain-" + std::to_string(counter++));
        write_file(plain, data);
        std::string target = files / name;
        if (program == "zip") {
            // Unlike the other packers, zip stores a member under its file name. The data
            // therefore goes into a file called disk.adf, and -j drops the directory from the
            // stored name.
            std::string member = files / "disk.adf";
            write_file(member, data);
            EXPECT_EQ(run_program({"zip", "-q", "-j", target, member}), 0);
            std::remove(member.c_str());
        } else {
            // Run as a filter between two descriptors, the packer never sees the target's name, so
            // any extension can be given to the result.
            pid_t pid = fork();
            if (pid == 0) {
                int in = open(plain.c_str(), O_RDONLY);
                int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                // 126 stands for a failed set-up and 127 for a program that could not be run; the
                // parent accepts neither.
                if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(126);
                execlp(program.c_str(), program.c_str(), "-c", static_cast<char*>(nullptr));
                _exit(127);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program;
        }
        // Removed so that the plain data is not left lying beside the packed image.
        std::remove(plain.c_str());
        return target;
    }

    // The script is written as an executable file with a shell line, so a search along PATH finds
    // and runs it like the real program.
    void stand_in(const std::string& name, const std::string& script) {
        std::string p = bin / name;
        write_file(p, "#!/bin/sh\n" + script);
        chmod(p.c_str(), 0755);
    }

    // Opens through the opener and returns the contents; "<none>" when it gives no file.
    std::string open_and_read(const std::string& name, std::string* err = nullptr) {
        testing::internal::CaptureStderr();
        FILE* f = unpack_fopen(name.c_str(), "rb");
        std::string e = testing::internal::GetCapturedStderr();
        if (err) *err = e;
        if (!f) return "<none>";
        // The directory entry is gone although the stream can still be read: an unlinked file
        // lives until its last descriptor is closed, so even a crash leaves nothing behind.
        EXPECT_TRUE(tmp.entries().empty())
            << "the temporary name must be gone while the file is open";
        std::string data = read_stream(f);
        EXPECT_EQ(unpack_fclose(f), 0);
        return data;
    }

    int counter = 0;
};

TEST_F(Unpack, PlainFileOpensAsItIs) {
    write_file(files / "df0.adf", "plain data");
    EXPECT_EQ(open_and_read(files / "df0.adf"), "plain data");
}

TEST_F(Unpack, EmptyNameProbesNothing) {
    // If an empty name were probed, adding .gz to it would find this file in the current
    // directory.
    pack(".gz", "hidden", "gzip");
    cwd_guard cwd(files.path);
    EXPECT_EQ(open_and_read(""), "<none>");
}

TEST_F(Unpack, MissingFileGivesNone) {
    EXPECT_EQ(open_and_read(files / "df0.adf"), "<none>");
    // With -1 as the descriptor the call only tells whether an unpacker would be used, 1 or 0, and
    // runs nothing.
    EXPECT_EQ(unpack_by_name((files / "df0.adf").c_str(), -1), 0);
}

// Used by two suites: in the first, file_name is the whole name; in the second, it is a suffix put
// behind disk.adf.
struct packed_case {
    const char* file_name;  // as stored
    const char* packer;     // gzip, bzip2, zip, lha
};

class UnpackByExtension : public Unpack, public testing::WithParamInterface<packed_case> {};

TEST_P(UnpackByExtension, OpensTheUnpackedImage) {
    const packed_case& c = GetParam();
    std::string data = image_data(7);
    std::string name;
    if (std::string(c.packer) == "lha") {
        name = files / c.file_name;
        write_file(name, make_lha("disk.adf", data));
    } else {
        name = pack(c.file_name, data, c.packer);
    }
    EXPECT_EQ(unpack_by_name(name.c_str(), -1), 1);
    std::string err;
    EXPECT_TRUE(open_and_read(name, &err) == data) << err;
    // A successful unpacking must print nothing, not even what the unpacker itself may say.
    EXPECT_EQ(err, "");
}

// Upper and mixed case are included because a name's own extension is compared without regard to
// case.
INSTANTIATE_TEST_SUITE_P(
    Table, UnpackByExtension,
    testing::Values(packed_case{"disk.gz", "gzip"}, packed_case{"disk.adz", "gzip"},
                    packed_case{"DISK.ADZ", "gzip"}, packed_case{"kick.roz", "gzip"},
                    packed_case{"disk.z", "gzip"}, packed_case{"disk.Gz", "gzip"},
                    packed_case{"disk.bz2", "bzip2"}, packed_case{"disk.zip", "zip"},
                    packed_case{"disk.ZIP", "zip"}, packed_case{"disk.lha", "lha"},
                    packed_case{"disk.LZH", "lha"}),
    [](const testing::TestParamInfo<packed_case>& i) {
        std::string n = i.param.file_name;
        // A test name may not contain a dot, so disk.gz becomes disk_gz.
        for (char& ch : n)
            if (ch == '.') ch = '_';
        return n;
    });

// Skips the dot and marks capitals: .gz becomes gz and .GZ becomes gz_upper, so the two get
// clearly different test names.
std::string suffix_test_name(const testing::TestParamInfo<packed_case>& i) {
    std::string n = i.param.file_name + 1;
    bool upper = false;
    for (char& ch : n)
        if (ch >= 'A' && ch <= 'Z') {
            ch = char(ch + 32);
            upper = true;
        }
    return upper ? n + "_upper" : n;
}

class UnpackByProbe : public Unpack, public testing::WithParamInterface<packed_case> {};

// disk.adf does not exist; disk.adf plus the suffix does.
TEST_P(UnpackByProbe, FindsThePackedVariant) {
    const packed_case& c = GetParam();
    std::string data = image_data(3);
    std::string packed = std::string("disk.adf") + c.file_name;
    if (std::string(c.packer) == "lha") write_file(files / packed, make_lha("disk.adf", data));
    else pack(packed, data, c.packer);
    std::string err;
    EXPECT_TRUE(open_and_read(files / "disk.adf", &err) == data) << err;
}

// The probed suffixes come all in small letters or all in capitals; a mixed one is not found, as
// the UnpackChoice row with d.adf.Gz shows.
INSTANTIATE_TEST_SUITE_P(Table, UnpackByProbe,
                         testing::Values(packed_case{".z", "gzip"}, packed_case{".Z", "gzip"},
                                         packed_case{".gz", "gzip"}, packed_case{".GZ", "gzip"},
                                         packed_case{".adz", "gzip"}, packed_case{".roz", "gzip"},
                                         packed_case{".bz2", "bzip2"}, packed_case{".BZ2", "bzip2"},
                                         packed_case{".lha", "lha"}, packed_case{".LHA", "lha"},
                                         packed_case{".lzh", "lha"}, packed_case{".LZH", "lha"},
                                         packed_case{".zip", "zip"}, packed_case{".ZIP", "zip"}),
                         suffix_test_name);

struct choice_case {
    std::vector<std::string> files;  // made in the image directory; "name/" a directory
    const char* name;                // looked up there
    const char* program;             // the unpacker chosen, or null
    const char* packed;              // the file it runs on
};

class UnpackChoice : public Unpack, public testing::WithParamInterface<choice_case> {};

TEST_P(UnpackChoice, NamesTheProgramAndTheFile) {
    const choice_case& c = GetParam();
    for (const std::string& f : c.files) {
        // The trailing slash is cut off before mkdir; without a slash the entry becomes a small
        // file. Its contents do not matter, as nothing is unpacked here.
        if (f.back() == '/') ASSERT_EQ(mkdir((files / f.substr(0, f.size() - 1)).c_str(), 0700), 0);
        else write_file(files / f, "x");
    }
    // Starts with a value that no result has, so the comparison below also proves that the string
    // is emptied when no unpacker is chosen.
    std::string packed = "unset";
    const char* program = unpack_choose((files / c.name).c_str(), packed);
    EXPECT_STREQ(program, c.program);
    EXPECT_EQ(packed, c.program ? files / c.packed : "");
    // The call that only tells must agree with the choice made above.
    EXPECT_EQ(unpack_by_name((files / c.name).c_str(), -1), c.program ? 1 : 0);
}

// Besides plain choices, the rows fix the precedence: the name's own extension comes before a
// probe, .LHA is probed before .zip, and a directory never counts as a packed file, whether it has
// the name itself or a probed one.
INSTANTIATE_TEST_SUITE_P(
    Table, UnpackChoice,
    testing::Values(choice_case{{"d.gz"}, "d.gz", "gzip", "d.gz"},
                    choice_case{{"D.ADZ"}, "D.ADZ", "gzip", "D.ADZ"},
                    choice_case{{"k.roz"}, "k.roz", "gzip", "k.roz"},
                    choice_case{{"d.bz"}, "d.bz", "bzip", "d.bz"},
                    choice_case{{"d.Bz2"}, "d.Bz2", "bzip2", "d.Bz2"},
                    choice_case{{"d.lzh"}, "d.lzh", "lha", "d.lzh"},
                    choice_case{{"d.zIp"}, "d.zIp", "unzip", "d.zIp"},
                    choice_case{{"d.adf"}, "d.adf", nullptr, ""},
                    choice_case{{"d.adf", "d.adf.Z"}, "d.adf", "gzip", "d.adf.Z"},
                    choice_case{{"d.adf.zip", "d.adf.LHA"}, "d.adf", "lha", "d.adf.LHA"},
                    choice_case{{"d.adf.Gz"}, "d.adf", nullptr, ""},
                    // A packed name that does not exist is probed like any other.
                    choice_case{{"d.gz.bz2"}, "d.gz", "bzip2", "d.gz.bz2"},
                    // The name's own extension wins over a probe.
                    choice_case{{"d.gz", "d.gz.zip"}, "d.gz", "gzip", "d.gz"},
                    choice_case{{"dir.gz/", "dir.gz.lzh"}, "dir.gz", "lha", "dir.gz.lzh"},
                    choice_case{{"dir.adf.gz/"}, "dir.adf", nullptr, ""},
                    choice_case{{"noext.zip"}, "noext", "unzip", "noext.zip"}),
    [](const testing::TestParamInfo<choice_case>& i) { return "Case" + std::to_string(i.index); });

TEST_F(Unpack, PackedImageBesidePlainOneIsTheOneOpened) {
    write_file(files / "df0.adf", "the plain one");
    // The probe comes before the plain file, so a packed file beside a plain one hides it.
    pack("df0.adf.gz", "the packed one", "gzip");
    EXPECT_EQ(open_and_read(files / "df0.adf"), "the packed one");
}

TEST_F(Unpack, ProbeOrderPrefersGzipOverBzip2AndZip) {
    // The files are made in the reverse of the expected order, so the result cannot follow from
    // their age.
    pack("d.adf.zip", "zip", "zip");
    pack("d.adf.bz2", "bzip2", "bzip2");
    pack("d.adf.gz", "gzip", "gzip");
    EXPECT_EQ(open_and_read(files / "d.adf"), "gzip");
}

TEST_F(Unpack, UnknownExtensionIsProbed) {
    write_file(files / "image.rom", "plain");
    pack("image.rom.bz2", "packed", "bzip2");
    EXPECT_EQ(open_and_read(files / "image.rom"), "packed");
}

// Debian has no bzip; a stand-in on PATH takes its arguments.
TEST_F(Unpack, BzipRunsThroughTheSearchPath) {
    // The script exits with 9 unless it gets -c, -d and then the file. This pins the argument
    // order before the work is passed on to bzip2.
    stand_in("bzip", "[ \"$1\" = -c ] && [ \"$2\" = -d ] || exit 9\nexec bzip2 -c -d \"$3\"\n");
    pack("disk.bz", "bzip data", "bzip2");
    EXPECT_EQ(open_and_read(files / "disk.bz"), "bzip data");
    // Renaming turns the direct case into a probed one, with the suffix in capitals.
    std::rename((files / "disk.bz").c_str(), (files / "other.adf.BZ").c_str());
    EXPECT_EQ(open_and_read(files / "other.adf"), "bzip data");
}

TEST_F(Unpack, ZipWithoutAdfMemberGivesNone) {
    std::string member = files / "readme.txt";
    write_file(member, "not a disk");
    // The archive itself is sound. It is refused because it holds no disk image member, which
    // unzip reports through its exit status.
    ASSERT_EQ(run_program({"zip", "-q", "-j", files / "d.zip", member}), 0);
    std::string err;
    EXPECT_EQ(open_and_read(files / "d.zip", &err), "<none>");
    EXPECT_NE(err.find("unzip failed to unpack " + files / "d.zip" + " (exit status"),
              std::string::npos)
        << err;
}

TEST_F(Unpack, CorruptPackedFileGivesNoneAndIsReported) {
    write_file(files / "bad.adz", "this is not gzip data");
    std::string err;
    EXPECT_EQ(open_and_read(files / "bad.adz", &err), "<none>");
    EXPECT_NE(err.find("gzip failed to unpack " + files / "bad.adz" + " (exit status 1)\n"),
              std::string::npos)
        << err;
}

// An image that unpacks to more than its kind may hold is stopped at the bound and
// refused with a message: a ROM of 1 MB, a floppy of 64 MB of zeros, and an unpacker that
// never stops (it must not fill the temporary directory). Exactly the bound still opens.
TEST_F(Unpack, AnImageLargerThanItsKindMayHoldIsStoppedAndRefused) {
    // Writes zeros without end, so the test finishes only if the reader stops it at the bound.
    stand_in("bzip", "exec cat /dev/zero\n");
    write_file(files / "endless.bz", "x");
    // The rows lie on both sides of the bounds: 512 KB opens and 512 KB plus one byte is refused.
    // An empty data field means that no file has to be packed.
    struct row {
        std::string name;
        uint64_t limit;
        std::string data;  // packed with gzip into name; empty: name is there already
        bool refused = true;
    };
    const row rows[] = {
        {"kick.rom.gz", 512 * 1024, std::string(1024 * 1024, 'k')},
        {"kick2.rom.gz", 512 * 1024, std::string(512 * 1024 + 1, 'k')},
        {"kick3.rom.gz", 512 * 1024, std::string(512 * 1024, 'k'), false},
        {"big.adz", floppy_largest_image, std::string(64 << 20, '\0')},
        {"fits.adz", floppy_largest_image, std::string(floppy_largest_image, 'f'), false},
        {"endless.bz", floppy_largest_image, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        if (!r.data.empty()) pack(r.name, r.data, "gzip");
        testing::internal::CaptureStderr();
        FILE* f = unpack_fopen_limited((files / r.name).c_str(), "rb", r.limit);
        const std::string err = testing::internal::GetCapturedStderr();
        // Holds for refused images as well: the partial copy must not stay in the temporary
        // directory.
        EXPECT_TRUE(tmp.entries().empty());
        if (!r.refused) {
            ASSERT_NE(f, nullptr) << err;
            EXPECT_TRUE(read_stream(f) == r.data);
            EXPECT_EQ(unpack_fclose(f), 0);
            continue;
        }
        EXPECT_EQ(f, nullptr);
        // Reached with a stream only when the check above has failed; closing it keeps that
        // failure from causing more in TearDown.
        if (f) unpack_fclose(f);
        EXPECT_EQ(err, files / r.name + " unpacks to more than " + std::to_string(r.limit) +
                           " bytes, more than the image may hold or the temporary directory can "
                           "spare: not used\n");
    }
    // The ROM loader and the floppy drives open packed images with their bounds.
    std::snprintf(rom_file_name, sizeof rom_file_name, "%s", (files / "kick.rom.gz").c_str());
    std::vector<uint8_t> block(kickstart_size);
    testing::internal::CaptureStderr();
    // Both refusals are captured together, the ROM first and the floppy second, and compared below
    // as one text.
    EXPECT_EQ(load_rom_image_into(block.data()), 0);
    int write_protected = 0;
    EXPECT_EQ(floppy_open_file((files / "big.adz").c_str(), 1, &write_protected), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string bound = " bytes, more than the image may hold or the temporary directory "
                              "can spare: not used\n";
    EXPECT_EQ(err, files / "kick.rom.gz" + " unpacks to more than 524288" + bound +
                       "No Kickstart ROM found.\n" + files / "big.adz" + " unpacks to more than " +
                       std::to_string(floppy_largest_image) + bound);
    std::snprintf(rom_file_name, sizeof rom_file_name, "%s", (files / "kick3.rom.gz").c_str());
    testing::internal::CaptureStderr();  // its checksum is wrong
    // Exactly 512 KB is within the bound. The checksum warning is captured and dropped, as only
    // the result matters here.
    EXPECT_EQ(load_rom_image_into(block.data()), 1);
    testing::internal::GetCapturedStderr();
}

// A packed image cut short, and output the temporary file cannot take whole (a file-size
// limit, in a child process, stands for a full temporary directory: unzip still exits
// with status 0 then), give no file and a message; the whole archives still open.
TEST_F(Unpack, ACutShortArchiveOrAFullTemporaryDirectoryIsRefused) {
    // Makes 120000 bytes, three times the file-size limit set below, so the copy cannot fit under
    // it.
    const std::string data = image_data(9) + image_data(10) + image_data(11);
    for (const char* program : {"gzip", "bzip2", "zip"}) {
        SCOPED_TRACE(program);
        const std::string name = std::string("disk-") + program +
                                 (std::string(program) == "zip" ? ".zip" : ".gz");
        // The packed names are disk-gzip.gz, disk.bz2 and disk-zip.zip. The generated
        // disk-bzip2.gz is replaced, since its extension would choose the wrong unpacker.
        const std::string packed = pack(name == "disk-bzip2.gz" ? "disk.bz2" : name, data, program);
        EXPECT_TRUE(open_and_read(packed) == data);
        const std::string whole = read_file(packed);
        // Keeps the extension of the whole file, so the cut copy goes to the same unpacker.
        const std::string cut = files / ("cut-" + std::to_string(counter++) +
                                         packed.substr(packed.rfind('.')));
        write_file(cut, whole.substr(0, whole.size() / 2));
        std::string err;
        EXPECT_EQ(open_and_read(cut, &err), "<none>");
        EXPECT_NE(err.find(cut), std::string::npos) << err;

        const std::string log = files / "log.txt";
        // The lowered limit would also hold for the rest of the test run, so it is set in a child.
        const pid_t pid = fork();
        if (pid == 0) {
            // Without this the process would be killed by the signal. Ignored, a write past the
            // limit fails with the error File too large, which the message has to name.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {40000, 40000};
            setrlimit(RLIMIT_FSIZE, &limit);
            // The child's messages go to a file, which the parent reads after the child has ended.
            if (!std::freopen(log.c_str(), "w", stderr)) _exit(2);
            FILE* f = unpack_fopen(packed.c_str(), "rb");
            std::fflush(stderr);
            // Status 0 means that no stream was given, which is the expected outcome; 1 means the
            // short image was accepted.
            _exit(f ? 1 : 0);
        }
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the short image was used";
        EXPECT_EQ(read_file(log), packed +
                                      " could not be unpacked whole (File too large after 40000 "
                                      "bytes): not used\n");
        std::remove(log.c_str());
    }
}

// One way of damaging an archive; make gets the image data and returns the bytes of the damaged
// file.
struct damaged_lha_case {
    const char* name;
    std::string (*make)(const std::string& data);
};

std::string flipped_data_byte(const std::string& data) {
    std::string a = make_lha("disk.adf", data);
    // The last byte is the end mark and the data lies just before it. With 40000 bytes this index
    // hits data byte 20000.
    a[a.size() - 1 - data.size() / 2] ^= 0x10;  // a data byte: the stored CRC no longer fits
    return a;
}
std::string truncated_data(const std::string& data) {
    std::string a = make_lha("disk.adf", data);
    // Takes 20000 bytes off the end: the end mark and the last 19999 data bytes. The header still
    // promises 40000.
    return a.substr(0, a.size() - data.size() / 2);
}
std::string bad_header_checksum(const std::string& data) {
    std::string a = make_lha("disk.adf", data);
    // Byte 1 holds the header's sum; byte 0, its length, stays right.
    a[1] = char(a[1] + 1);
    return a;
}
// The first member is whole and only the second is damaged, so a check that stopped after the
// first would let the archive through.
std::string second_member_damaged(const std::string& data) {
    std::string a = make_lha("disk.adf", data);
    a.pop_back();  // the end mark
    return a + flipped_data_byte(data);
}
std::string not_an_archive(const std::string&) { return "this is not an lha archive"; }

class UnpackDamagedLha : public Unpack, public testing::WithParamInterface<damaged_lha_case> {};

// Debian's lha prints a damaged member with a CRC error, exiting with status 0: the
// archive test keeps such an image from being used.
TEST_P(UnpackDamagedLha, GivesNoneAndIsReported) {
    std::string name = files / "disk.lha";
    write_file(name, GetParam().make(image_data(11)));
    std::string err;
    EXPECT_EQ(open_and_read(name, &err), "<none>");
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message. The text in brackets depends on the damage.
    EXPECT_EQ(err.rfind("lha failed to unpack " + name + " (", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    // Found by probing the same way.
    std::rename(name.c_str(), (files / "df0.adf.lzh").c_str());
    // The file is now df0.adf.lzh, and the plain name asked for does not exist.
    EXPECT_EQ(open_and_read(files / "df0.adf", &err), "<none>");
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnpackDamagedLha,
    testing::Values(damaged_lha_case{"FlippedDataByte", flipped_data_byte},
                    damaged_lha_case{"TruncatedData", truncated_data},
                    damaged_lha_case{"BadHeaderChecksum", bad_header_checksum},
                    damaged_lha_case{"SecondMemberDamaged", second_member_damaged},
                    damaged_lha_case{"NotAnArchive", not_an_archive}),
    [](const testing::TestParamInfo<damaged_lha_case>& i) { return i.param.name; });

// Words of the test report that are part of a member's name do not count.
TEST_F(Unpack, LhaMemberNamedLikeAnErrorOpens) {
    // The name holds the separator and the error words of the test report, so a simple search for
    // these words would refuse a good archive.
    std::string data = image_data(12);
    write_file(files / "disk.lha", make_lha("broken - CRC error.adf", data));
    std::string err;
    EXPECT_TRUE(open_and_read(files / "disk.lha", &err) == data) << err;
    EXPECT_EQ(err, "");
}

struct lha_report_case {
    const char* name;
    const char* report;  // what a stand-in lha prints for "t", exiting with status 0
    const char* damage;  // the reason reported, or null when the image opens
};

class UnpackLhaReport : public Unpack, public testing::WithParamInterface<lha_report_case> {};

TEST_P(UnpackLhaReport, DecidesByTheTestReport) {
    const lha_report_case& c = GetParam();
    stand_in("lha", std::string("case \"$1\" in\nt) printf '") + c.report +
                        "'; exit 0 ;;\npq) printf 'unpacked'; exit 0 ;;\nesac\nexit 9\n");
    std::string name = files / "disk.lha";
    write_file(name, "anything");
    std::string err;
    std::string got = open_and_read(name, &err);
    if (c.damage) {
        EXPECT_EQ(got, "<none>");
        EXPECT_EQ(err, "lha failed to unpack " + name + " (" + c.damage + ")\n");
    } else {
        EXPECT_EQ(got, "unpacked");
        EXPECT_EQ(err, "");
    }
}

// The rows with carriage returns imitate a progress line that is written over in place. Testing
// alone proves nothing, a Tested for some member is needed, and one error outweighs an earlier
// success.
INSTANTIATE_TEST_SUITE_P(
    Table, UnpackLhaReport,
    testing::Values(lha_report_case{"Tested",
                                    "\\rdisk.adf\\t- Testing  :  o\\rdisk.adf\\t- Tested  \\n",
                                    nullptr},
                    lha_report_case{"TwoTested", "a.adf - Tested\\nb.adf - Tested\\n", nullptr},
                    lha_report_case{"CrcError",
                                    "\\rdisk.adf\\t- Testing  :  o\\rdisk.adf\\t- CRC error  \\n",
                                    "CRC error"},
                    lha_report_case{"CrcErrorAfterTested", "a.adf - Tested\\nb.adf - CRC error\\n",
                                    "CRC error"},
                    lha_report_case{"Broken", "disk.adf - Broken archive\\n", "broken archive"},
                    lha_report_case{"Silent", "", "no member passed the archive test"},
                    lha_report_case{"OnlyTesting", "disk.adf - Testing  :  ooo",
                                    "no member passed the archive test"}),
    [](const testing::TestParamInfo<lha_report_case>& i) { return i.param.name; });

TEST_F(Unpack, FailingLhaTestIsReportedWithItsStatus) {
    // Only the archive test fails; the unpacking itself would work. The image must still be
    // refused.
    stand_in("lha", "[ \"$1\" = t ] && exit 2\nprintf 'unpacked'\n");
    write_file(files / "disk.lha", "anything");
    std::string err;
    EXPECT_EQ(open_and_read(files / "disk.lha", &err), "<none>");
    EXPECT_EQ(err, "lha failed to unpack " + files / "disk.lha" + " (exit status 2)\n");
}

TEST_F(Unpack, MissingUnpackerGivesNoneAndIsReported) {
    pack("disk.gz", "x", "gzip");
    // Set after packing, which needs the real gzip. From here on PATH holds the private directory
    // alone, and that has no gzip.
    env_guard only_bin("PATH", bin.path);
    std::string err;
    EXPECT_EQ(open_and_read(files / "disk.gz", &err), "<none>");
    EXPECT_EQ(err,
              "Can't run gzip to unpack " + files / "disk.gz" + ": No such file or directory\n");
}

TEST_F(Unpack, KilledUnpackerGivesNoneAndIsReported) {
    // Some output is written before the script kills itself, so this also shows that partial
    // output is not used.
    stand_in("bzip", "echo partial\nkill -9 $$\n");
    write_file(files / "disk.bz", "anything");
    std::string err;
    EXPECT_EQ(open_and_read(files / "disk.bz", &err), "<none>");
    EXPECT_EQ(err, "bzip was killed by signal 9 while unpacking " + files / "disk.bz" + "\n");
}

TEST_F(Unpack, FailingStandInGivesNone) {
    // The output looks usable, but the exit status decides.
    stand_in("bzip", "echo some output\nexit 3\n");
    write_file(files / "disk.bz", "anything");
    std::string err;
    EXPECT_EQ(open_and_read(files / "disk.bz", &err), "<none>");
    EXPECT_EQ(err, "bzip failed to unpack " + files / "disk.bz" + " (exit status 3)\n");
}

// The unpacker reads /dev/null and sees none of the program's other descriptors.
TEST_F(Unpack, ChildGetsNullInputAndNoOtherDescriptors) {
    // cat copies whatever standard input holds in front of the marker, and ls then lists the
    // descriptors it has itself.
    stand_in("bzip", "cat\necho end-of-input\nexec ls /proc/self/fd\n");
    write_file(files / "disk.bz", "anything");
    int leaked = open("/dev/null", O_RDONLY);  // not close-on-exec
    ASSERT_GE(leaked, 3);
    // The program's own standard input holds data that the unpacker must not see.
    int saved_stdin = dup(0);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "parent input\n", 13), 13);
    // With the writing end closed, a child that did read this pipe would come to its end and print
    // the text instead of hanging.
    close(p[1]);
    dup2(p[0], 0);
    close(p[0]);
    std::string listing = open_and_read(files / "disk.bz");
    // Put back before the assertions, so that a failure does not leave the test program with a
    // wrong standard input.
    dup2(saved_stdin, 0);
    close(saved_stdin);
    close(leaked);
    // Nothing may stand before the marker; with the parent's input passed on, its text would come
    // first.
    ASSERT_EQ(listing.rfind("end-of-input\n", 0), 0u) << listing;
    std::vector<int> fds;
    // The marker and its line end have 13 characters, so the descriptor numbers start at 13, one
    // to a line.
    for (size_t p = 13; p < listing.size();) {
        size_t e = listing.find('\n', p);
        fds.push_back(std::stoi(listing.substr(p, e - p)));
        p = e + 1;
    }
    // Numbers 0 to 2 are the standard ones and 3 is the directory that ls opens to list them. If
    // the leaked descriptor 3 had come through, the directory would get 4 and fail the check.
    for (int fd : fds) EXPECT_LE(fd, 3) << "descriptor " << fd << " reached the unpacker";
}

// With one of the standard descriptors closed, the private copy gets that number; the
// unpacker's output must still reach it.
TEST_F(Unpack, CopyOnAStandardDescriptorNumberStillGetsTheOutput) {
    std::string data = image_data(9);
    pack("disk.adf.gz", data, "gzip");
    std::string name = files / "disk.adf";
    for (int closed : {0, 1, 2}) {
        // The standard descriptors are closed in a child, because the test program needs its own
        // for its report.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A new descriptor gets the lowest free number, so closing one of these makes it the
            // next to be given out.
            close(closed);
            FILE* f = unpack_fopen(name.c_str(), "rb");
            if (!f) _exit(2);
            bool same = read_stream(f) == data;
            unpack_fclose(f);
            // Nothing can be reported reliably with a standard descriptor closed, so the result
            // goes back as a status: 2 for no file and 3 for wrong data.
            _exit(same ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "descriptor " << closed << " closed: status " << status;
    }
}

TEST_F(Unpack, SpecialCharactersInNamesReachTheUnpackerUnchanged) {
    // Put into a shell command, this name would be split, expanded and partly run. The files that
    // touch would make are looked for below.
    std::string odd = "a b'\"$(touch pwned);`touch pwned2`&|*?.adf";
    pack(odd + ".gz", "odd", "gzip");
    EXPECT_EQ(open_and_read(files / odd), "odd");
    EXPECT_EQ(access((files / "pwned").c_str(), F_OK), -1);
    // A command run by a shell would work in the current directory, so that is checked as well as
    // the image directory.
    EXPECT_EQ(access("pwned", F_OK), -1);
}

// A name starting with '-' is passed so that it cannot be taken for an option.
TEST_F(Unpack, LeadingDashNameIsNotAnOption) {
    std::string data = image_data(5);
    pack("-v.adf.gz", data, "gzip");
    write_file(files / "-t.lha", make_lha("disk.adf", "lha data"));
    pack("-l.zip", "zip data", "zip");
    // The names begin with a dash only when given relative to their directory; with a full path
    // they would start with a slash.
    cwd_guard cwd(files.path);
    EXPECT_TRUE(open_and_read("-v.adf") == data);
    EXPECT_EQ(open_and_read("-t.lha"), "lha data");
    EXPECT_EQ(open_and_read("-l.zip"), "zip data");
}

TEST_F(Unpack, WritesToAPackedImageGoToThePrivateCopy) {
    std::string packed = pack("hard.hdf.gz", std::string(4096, 'a'), "gzip");
    std::string before = read_file(packed);
    FILE* f = unpack_fopen((files / "hard.hdf").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite("BBBB", 1, 4, f), 4u);
    // C requires a seek or a flush between writing to an update stream and reading from it.
    ASSERT_EQ(std::fseek(f, 0, SEEK_SET), 0);
    // Five characters are read into six zeroed ones, so the text always has its terminator. The
    // fifth is an a of the old contents, which shows that only four bytes were replaced.
    char buf[6] = {};
    ASSERT_EQ(std::fread(buf, 1, 5, f), 5u);
    EXPECT_STREQ(buf, "BBBBa");
    EXPECT_EQ(unpack_fclose(f), 0);
    EXPECT_EQ(read_file(packed), before);
}

TEST_F(Unpack, CloseAllClosesEveryUnpackedImage) {
    pack("a.adf.gz", "a", "gzip");
    pack("b.adf.bz2", "b", "bzip2");
    write_file(files / "c.adf", "c");
    FILE* a = unpack_fopen((files / "a.adf").c_str(), "rb");
    FILE* b = unpack_fopen((files / "b.adf").c_str(), "rb");
    FILE* c = unpack_fopen((files / "c.adf").c_str(), "rb");
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(tmp.entries().empty());
    // A plain file goes through the same closing function, so callers need not know which kind
    // they hold.
    EXPECT_EQ(unpack_fclose(c), 0);  // plain files close normally
    // Closes a and b, which must not be used after this. The test checks the descriptors at once
    // and does not leave it to the fixture, which calls this function too.
    unpack_close_all();
    EXPECT_EQ(open_descriptors(), fds_before);
}

TEST_F(Unpack, FifoIsRefusedWithoutWaiting) {
    // It has no writer, so an opener that waits would never return.
    ASSERT_EQ(mkfifo((files / "df0.adf").c_str(), 0600), 0);
    EXPECT_EQ(open_and_read(files / "df0.adf"), "<none>");
    // A FIFO with a packed name is not handed to an unpacker either.
    ASSERT_EQ(mkfifo((files / "df1.adf.gz").c_str(), 0600), 0);
    EXPECT_EQ(unpack_by_name((files / "df1.adf").c_str(), -1), 0);
    EXPECT_EQ(open_and_read(files / "df1.adf.gz"), "<none>");
}

TEST_F(Unpack, DirectoryIsRefused) {
    ASSERT_EQ(mkdir((files / "dir.adf").c_str(), 0700), 0);
    // The extension alone would choose gzip; being a directory, it is refused all the same.
    ASSERT_EQ(mkdir((files / "dir.gz").c_str(), 0700), 0);
    EXPECT_EQ(open_and_read(files / "dir.adf"), "<none>");
    EXPECT_EQ(open_and_read(files / "dir.gz"), "<none>");
}

TEST_F(Unpack, UnusableTmpdirGivesNone) {
    pack("disk.gz", "x", "gzip");
    // The image and the unpacker are fine here; only the place for the copy is missing.
    env_guard bad_tmp("TMPDIR", files / "no-such-dir");
    std::string err;
    EXPECT_EQ(open_and_read(files / "disk.gz", &err), "<none>");
    EXPECT_EQ(err.rfind("Can't create a temporary file to unpack ", 0), 0u) << err;
}

TEST_F(Unpack, NameTooLongForProbesGivesNone) {
    // At 4100 characters the name is over the 4096 that Linux allows for a path, even before a
    // suffix is added.
    std::string name = files / std::string(4100, 'n');
    EXPECT_EQ(open_and_read(name), "<none>");
}

TEST_F(Unpack, OnlyTellingRunsNothing) {
    // The third argument is the packed file, so if the script ran, it would leave a mark beside
    // it.
    stand_in("bzip", "touch \"$3.ran\"\nexit 0\n");
    write_file(files / "x.bz", "x");
    EXPECT_EQ(unpack_by_name((files / "x.bz").c_str(), -1), 1);
    // The function that runs a given unpacker honours -1 in the same way: it returns 1 and starts
    // nothing.
    EXPECT_EQ(unpack_run_decompressor("bzip", (files / "x.bz").c_str(), -1), 1);
    EXPECT_EQ(access((files / "x.bz.ran").c_str(), F_OK), -1);
}

}  // namespace

// ---- Unpacking bounded in time, and beside the machine ---------------------------------

namespace {

// A process that has ended but is not yet reaped has state Z and counts as not alive. A stat file
// that cannot be read means that the process is gone.
bool process_alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The line looks like 123 (sleep) S 1. The name in brackets may hold brackets itself, so the
    // last one is searched for, and the state letter stands two places after it.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// No child of this process is left, running or waiting to be reaped.
bool no_children() {
    int status;
    // waitpid gives 0 while a child still runs and a process id when it has just reaped one. Only
    // -1 with ECHILD means that there is none.
    return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

// Polls the job as the frames would, until it is no longer running (or a minute passed).
unpack_state poll_until_ended(unpack_job& job) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Each poll returns without waiting, so the short sleep keeps the loop from using a whole
    // processor.
    while (unpack_poll(job) == unpack_running && std::chrono::steady_clock::now() < until)
        usleep(2000);
    // After a timeout this is still unpack_running, which then fails the caller's comparison.
    return job.state;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

// An unpacker (lha's test run too) still running past its seconds is killed, reaped and
// the image refused with one reason; starting it waited for nothing.
struct slow_case {
    const char* file;
    const char* program;
};

class UnpackTimeBound : public Unpack, public testing::WithParamInterface<slow_case> {};

TEST_P(UnpackTimeBound, IsKilledAndTheImageRefused) {
    const slow_case& c = GetParam();
    // With exec the shell is replaced by sleep, so there is one process to kill and no grandchild
    // that could live on.
    stand_in(c.program, "exec sleep 60\n");
    const std::string name = files / c.file;
    write_file(name, "x");
    unpack_job job;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(unpack_start(job, name.c_str(), unpack_no_limit, 2));
    EXPECT_LT(seconds_since(started), 1.0) << "the start waits for the unpacker";
    EXPECT_EQ(unpack_poll(job), unpack_running);
    EXPECT_EQ(unpack_jobs(), 1);
    EXPECT_EQ(poll_until_ended(job), unpack_failed);
    // The time bound must not strike early either, so the failure may come only after the two
    // seconds are over.
    EXPECT_GE(seconds_since(started), 2.0);
    EXPECT_LT(seconds_since(started), 30.0) << "no hang";
    EXPECT_EQ(job.why, "it takes more than 2 seconds to unpack");
    EXPECT_EQ(job.message, name + " takes more than 2 seconds to unpack: not used\n");
    // A failed job has no image to give, and taking it returns null.
    EXPECT_EQ(unpack_take(job, "rb"), nullptr);
    // Ends the job's life after a failure: it goes back to idle and is no longer counted.
    unpack_cancel(job);
    EXPECT_EQ(job.state, unpack_idle);
    EXPECT_EQ(unpack_jobs(), 0);
    EXPECT_TRUE(no_children()) << "the unpacker was reaped";
}

INSTANTIATE_TEST_SUITE_P(Table, UnpackTimeBound,
                         testing::Values(slow_case{"slow.adf.gz", "gzip"},
                                         slow_case{"slow.lha", "lha"},
                                         slow_case{"slow.zip", "unzip"}),
                         [](const testing::TestParamInfo<slow_case>& i) {
                             return std::string(i.param.program);
                         });

// Polled without waiting, a job brings in an image larger than the pipe holds, whole.
TEST_F(Unpack, APolledJobBringsInTheWholeImage) {
    std::string data;
    // Adds pieces of 40000 bytes until 2 MB is reached: 53 pieces, or 2,120,000 bytes. That is far
    // more than a pipe usually holds, so a job that did not read during its polls would get stuck.
    for (int seed = 0; data.size() < 2 * 1024 * 1024; seed++) data += image_data(seed);
    const std::string name = pack("big.adf.gz", data, "gzip");
    unpack_job job;
    ASSERT_TRUE(unpack_start(job, name.c_str(), floppy_largest_image, unpack_request_seconds));
    ASSERT_EQ(poll_until_ended(job), unpack_done) << job.message;
    EXPECT_EQ(unpack_jobs(), 1) << "a done job holds its image until it is taken";
    // Hands the image over to the caller, who must close it; the job is idle again and can be used
    // anew.
    FILE* f = unpack_take(job, "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(job.state, unpack_idle);
    EXPECT_EQ(unpack_jobs(), 0);
    EXPECT_TRUE(read_stream(f) == data);
    EXPECT_EQ(unpack_fclose(f), 0);
    EXPECT_TRUE(no_children());
}

// Ending a job, or all of them, kills and reaps the unpacker at once and leaves no
// descriptor and no temporary file (the fixture checks both).
TEST_F(Unpack, EndingRunningJobsLeavesNothing) {
    stand_in("gzip", "exec sleep 60\n");
    write_file(files / "a.gz", "x");
    write_file(files / "b.gz", "x");
    unpack_job a, b;
    ASSERT_TRUE(unpack_start(a, (files / "a.gz").c_str(), unpack_no_limit, 60));
    ASSERT_TRUE(unpack_start(b, (files / "b.gz").c_str(), unpack_no_limit, 60));
    EXPECT_EQ(unpack_jobs(), 2);
    const auto started = std::chrono::steady_clock::now();
    unpack_cancel(a);
    EXPECT_EQ(a.state, unpack_idle);
    // Reaches job b although nothing is passed in: running jobs are ended too, not just open
    // images closed.
    unpack_close_all();
    EXPECT_EQ(b.state, unpack_idle);
    EXPECT_LT(seconds_since(started), 5.0);
    EXPECT_EQ(unpack_jobs(), 0);
    EXPECT_TRUE(no_children());
    unpack_cancel(b);  // an idle job again: nothing happens
}

// The unpacker never outlives the program, however the program ends.
TEST_F(Unpack, TheUnpackerEndsWithTheProgram) {
    const std::string pid_file = files / "pid";
    // exec keeps the process id, so the number written here is also that of the sleep that
    // follows.
    stand_in("gzip", "echo $$ > '" + pid_file + "'\nexec sleep 60\n");
    write_file(files / "a.gz", "x");
    const pid_t child = fork();
    if (child == 0) {
        unpack_job job;
        if (!unpack_start(job, (files / "a.gz").c_str(), unpack_no_limit, 60)) _exit(1);
        // Waits up to 5 seconds for the process id to be written. Leaving sooner could end the
        // unpacker before it had recorded anything.
        for (int i = 0; i < 500 && read_file(pid_file).empty(); i++) usleep(10000);
        // Skips destructors and exit handlers, so nothing in this process gets a chance to cancel
        // the job.
        _exit(0);  // no clean-up
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // An empty or unreadable number gives 0, which the next line catches.
    const pid_t unpacker = pid_t(std::atoi(read_file(pid_file).c_str()));
    ASSERT_GT(unpacker, 0);
    // The unpacker's end follows that of the program without being tied to it exactly, so it gets
    // up to 5 seconds.
    for (int i = 0; i < 500 && process_alive(unpacker); i++) usleep(10000);
    EXPECT_FALSE(process_alive(unpacker));
}

// Ctrl-C while the program waits for an unpacker: the wait ends at once, the image is
// refused and the debugger is asked for.
TEST_F(Unpack, AnInterruptEndsAWaitingUnpack) {
    stand_in("gzip", "exec sleep 60\n");
    const std::string name = files / "a.gz";
    write_file(name, "x");
    // The signal handler and the debugger flag belong to the whole process, so they are tried out
    // in a child.
    const pid_t child = fork();
    if (child == 0) {
        install_sigint_handler();
        // Taken before the second fork, so that the helper signals this process and not itself.
        const pid_t parent = getpid();
        if (fork() == 0) {
            // Gives the unpacker time to start, so that the signal arrives while unpack_fopen is
            // waiting for it.
            usleep(200000);
            kill(parent, SIGINT);
            _exit(0);
        }
        const auto started = std::chrono::steady_clock::now();
        testing::internal::CaptureStderr();
        FILE* f = unpack_fopen(name.c_str(), "rb");
        const std::string err = testing::internal::GetCapturedStderr();
        const double took = seconds_since(started);
        int ok = f == nullptr && err == "Unpacking " + name + " was interrupted: not used\n" &&
                 debug_break_flag == 1 && took < 5.0;
        if (!ok) std::fprintf(stderr, "%s after %.2f s\n", err.c_str(), took);
        // Reaps the helper that sent the signal, along with any other child that is left.
        while (wait(nullptr) > 0) {
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
