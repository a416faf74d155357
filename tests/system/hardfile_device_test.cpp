// The hardfile device without exec: I/O requests in chip RAM, a program
// (tests/asm/hardfile_calls.s) that JSRs to the device's functions through its function
// table as exec would, and a minimal ExecBase of its own whose ReplyMsg counts the
// replies. The host file and the emulated memory are compared after each script.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/memory/memory.h"
#include "system/mount.h"
#include "system/system.h"
#include "core/settings.h"
#include "system/filesys.h"
#include "tests/support/temp_dir.h"
#include "tools/harness.h"

namespace {

// The 68k program that harness_setup loads. JOV_BINARY_DIR comes from the build, so the fixture
// must have been built before these tests run.
const std::string calls_fixture = std::string(JOV_BINARY_DIR) + "/fixtures/hardfile_calls.bin";

// Fixed chip RAM addresses that the test and the 68k program share. Script entries take 16 bytes
// each from 0x3000, so 256 of them fit before the requests at 0x4000. REPLIES holds the number of
// replies and REPLIED the address of a replied request, and both are read back after a run.
constexpr uint32_t DEVICE = 0x2000, INIT_TABLE = 0x2FF0, REPLIES = 0x2FF4, REPLIED = 0x2FF8,
                   SCRIPT = 0x3000, REQUESTS = 0x4000;
// The areas lie 1 MB apart, so the largest transfer, 0x100000 bytes, fills AREA_A right up to
// AREA_B without touching it. The same length from AREA_B ends at 0x300000, still inside the 4 MB
// of chip RAM that start() configures.
constexpr uint32_t AREA_A = 0x100000, AREA_B = 0x200000;
constexpr uint32_t hardfile_size = 0x200000;

// Request fields.
constexpr uint32_t LN_TYPE = 8, IO_DEVICE = 0x14, IO_UNIT = 0x18, IO_COMMAND = 0x1C,
                   IO_FLAGS = 0x1E, IO_ERROR = 0x1F, IO_ACTUAL = 0x20, IO_LENGTH = 0x24,
                   IO_DATA = 0x28, IO_OFFSET = 0x2C;
// Indexes into the device's function table, stored as the first long of a script entry. Slot 3 is
// the reserved vector of an exec device and is not called here.
enum function { f_open = 0, f_close = 1, f_expunge = 2, f_beginio = 4, f_abortio = 5 };

// Exec's error codes are small negative numbers, written here as the unsigned byte found in the
// request: 0xFF is -1, 0xFD is -3. The TDERR codes are positive.
constexpr uint8_t IOERR_OPENFAIL = 0xFF, IOERR_NOCMD = 0xFD, IOERR_BADLENGTH = 0xFC,
                  IOERR_BADADDRESS = 0xFB, TDERR_NotSpecified = 20, TDERR_WriteProt = 28,
                  TDERR_BadUnitNum = 32;

// The low byte of i * 7 repeats every 256 bytes, so by itself it would make all 512-byte blocks
// alike. The i >> 9 term changes from block to block: byte 0 gives 0 and byte 512 gives 1. A
// transfer that lands one block off therefore shows up.
uint8_t file_pattern(uint64_t i) { return uint8_t((i * 7) ^ (i >> 9)); }
// A different formula from file_pattern, so that bytes from memory can be told from bytes of the
// image: index 0 gives 0xA5 here and 0 there. The i >> 11 term changes every 2048 bytes.
uint8_t memory_pattern(uint32_t i) { return uint8_t(0xA5 ^ (i * 13) ^ (i >> 11)); }

// Runs a program from PATH with the arguments; true when it exits with status 0.
bool run_program(std::vector<std::string> args) {
    std::vector<char*> argv;
    // posix_spawnp wants writable char pointers, which is why args is taken by value. The pointers
    // lead into its strings, so args must stay unchanged until the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawnp returns the error number itself and does not report through -1, so any nonzero
    // value means that no child was started.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    // A child ended by a signal has no exit status and counts as a failure too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The fields are filled by position in the tests, as {unit, command, flags, data, offset, length};
// reordering them would silently change those requests. put_request stores command as a word and
// flags as a byte, so higher bits do not reach the request.
struct io_request {
    uint32_t unit = 0, command = 0, flags = 0, data = 0, offset = 0, length = 0;
};

class HardfileDevice : public ::testing::Test {
protected:
    // The mount table outlives a single test, so it is emptied first to make the hardfile unit 0.
    // The directory mounted after it becomes unit 1, a unit that exists but has no hardfile, which
    // the tests expect the device to refuse.
    void SetUp() override {
        mount_remove_all();
        path = dir / "disk.hdf";
        write_image(path, hardfile_size);
        ASSERT_EQ(mount_add_unit(nullptr, path.c_str(), 0, 32, 1, 2), nullptr);
        ASSERT_EQ(mount_add_unit("Work", dir.path.c_str(), 0, 0, 0, 0), nullptr);
    }
    void TearDown() override { mount_remove_all(); }

    static void write_image(const std::string& name, uint64_t size) {
        FILE* f = std::fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (uint64_t i = 0; i < size; i++) std::fputc(file_pattern(i), f);
        std::fclose(f);
    }
    // Reads through a stream of its own, so it sees what has reached the host file and not what a
    // mount may still buffer. A file that cannot be opened gives an empty vector, which then fails
    // the comparison with the expected contents.
    std::vector<uint8_t> file_bytes() const {
        std::vector<uint8_t> out;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return out;
        // An int, because EOF must stay distinct from the byte 0xFF.
        int c;
        while ((c = std::fgetc(f)) != EOF) out.push_back(uint8_t(c));
        std::fclose(f);
        return out;
    }

    // The machine with the device installed; the script and requests come after.
    void start() {
        harness_config config;
        // 4 MB of chip RAM ends at 0x400000; TransfersTouchOnlyMemory relies on this when it uses
        // 0x500000 as unmapped space.
        config.chipmem_size = 0x400000;
        std::string error;
        ASSERT_TRUE(harness_setup(config, calls_fixture.c_str(), error)) << error;
        hardfile_install();
        // Leaves the table's address where the 68k program can pick it up. This has to follow
        // harness_setup, which provides the memory being written.
        put_long(INIT_TABLE, hardfile_init_table_address());
        // Lets a test call start() once per row, with each script beginning again at entry 0.
        script_entries = 0;
    }
    uint32_t request(int n) const { return REQUESTS + 0x40 * uint32_t(n); }
    // Clears the whole 64-byte slot, then presets the error with 0x77 and the actual count with
    // 0xAAAAAAAA. Neither is an answer the tests expect from a completed command, so a field that
    // the device left alone can be recognised; CommandTable checks for exactly that.
    void put_request(int n, const io_request& r) {
        const uint32_t a = request(n);
        for (uint32_t i = 0; i < 0x40; i += 4) put_long(a + i, 0);
        put_long(a + IO_UNIT, r.unit);
        put_word(a + IO_COMMAND, r.command);
        put_byte(a + IO_FLAGS, r.flags);
        put_byte(a + IO_ERROR, 0x77);
        put_long(a + IO_ACTUAL, 0xAAAAAAAA);
        put_long(a + IO_DATA, r.data);
        put_long(a + IO_OFFSET, r.offset);
        put_long(a + IO_LENGTH, r.length);
    }
    // An entry is four longs: function, D0, A1 and the result, which is preset to 0xEEEEEEEE. The
    // 0xFFFFFFFF after it ends the script and is overwritten by the next call's function number.
    // The first entry lies at 0x3000 with its end mark at 0x3010, where the second entry goes.
    void add_call(function fn, uint32_t d0, uint32_t a1) {
        const uint32_t e = SCRIPT + 16 * uint32_t(script_entries++);
        put_long(e, uint32_t(fn));
        put_long(e + 4, d0);
        put_long(e + 8, a1);
        put_long(e + 12, 0xEEEEEEEE);
        put_long(e + 16, 0xFFFFFFFF);
    }
    // A failed ASSERT leaves only this helper, so the calling test carries on with its own checks
    // and clean-up.
    void run() {
        const harness_outcome out = harness_run();
        ASSERT_EQ(out.end, harness_end::stopped) << out.message;
    }
    uint32_t result(int n) const { return get_long(SCRIPT + 16 * uint32_t(n) + 12); }
    // A6 counts as kept when the entry's first long still holds a function number, 0 to 5, after
    // the run.
    bool kept_a6(int n) const { return get_long(SCRIPT + 16 * uint32_t(n)) < 6; }
    uint8_t error(int n) const { return uint8_t(get_byte(request(n) + IO_ERROR)); }
    uint32_t actual(int n) const { return get_long(request(n) + IO_ACTUAL); }

    void fill(uint32_t base, uint32_t length) {
        for (uint32_t i = 0; i < length; i++) put_byte(base + i, memory_pattern(i));
    }

    temp_dir dir;
    std::string path;
    int script_entries = 0;
};

TEST_F(HardfileDevice, OpenCloseExpungeAbort) {
    start();
    struct row {
        uint32_t unit;
        uint32_t d0;
    };
    // Unit 0 is opened twice, first and last, so the refused opens in between must neither disturb
    // the device nor add to its open count.
    const row rows[] = {
        {0, 0},           {1, 0xFFFFFFFF},          {2, 0xFFFFFFFF}, {19, 0xFFFFFFFF},
        {20, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}, {0, 0}};
    for (int i = 0; i < 7; i++) {
        put_request(i, {});
        // A marker to show whether open touched the node type: a successful open sets it to 7,
        // exec's NT_REPLYMSG, and a refused one must leave 0x55.
        put_byte(request(i) + LN_TYPE, 0x55);
        add_call(f_open, rows[i].unit, request(i));
    }
    // These three calls become entries 7, 8 and 9, after the seven opens; the result() indexes
    // below depend on that order.
    add_call(f_close, 0, 0);
    add_call(f_expunge, 0, 0);
    add_call(f_abortio, 0, request(0));
    run();
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(rows[i].unit);
        EXPECT_EQ(result(i), rows[i].d0);
        if (rows[i].d0 == 0) {
            EXPECT_EQ(get_long(request(i) + IO_UNIT), rows[i].unit);
            EXPECT_EQ(error(i), 0);
            EXPECT_EQ(get_byte(request(i) + LN_TYPE), 7u);
        } else {
            // put_request cleared this field, so the -1 was stored by the refused open.
            EXPECT_EQ(get_long(request(i) + IO_DEVICE), 0xFFFFFFFFu);
            EXPECT_EQ(error(i), IOERR_OPENFAIL);
            EXPECT_EQ(get_byte(request(i) + LN_TYPE), 0x55u);
        }
    }
    // Offset 0x20 is the open count in exec's library header.
    EXPECT_EQ(get_word(DEVICE + 0x20), 1u) << "two opens, one close";
    EXPECT_EQ(result(7), 0u);
    EXPECT_EQ(result(8), 0u);
    // The abort call answers -3 as a full long, the same number as IOERR_NOCMD.
    EXPECT_EQ(result(9), 0xFFFFFFFDu);
}

// With the expansion devices turned off (-a) the device has no units, also for a program
// that calls its functions itself.
TEST_F(HardfileDevice, NoUnitWithoutExpansionDevices) {
    start();
    current_settings.expansion_devices = 0;
    put_request(0, {});
    add_call(f_open, 0, request(0));
    run();
    // The setting is global, so it is put back before the results are checked. This line is
    // reached even if run() fails, since its ASSERT returns only from the helper.
    current_settings.expansion_devices = 1;
    EXPECT_EQ(result(0), 0xFFFFFFFFu);
    EXPECT_EQ(error(0), IOERR_OPENFAIL);
}

TEST_F(HardfileDevice, RoundTripsLoseNoByte) {
    struct row {
        uint32_t offset, length;
    };
    // The first block, two blocks next to it, 1 MB in the middle and the very last block. The
    // third row ends at 0x180000, inside the 2 MB image.
    for (const row& r :
         {row{0, 512}, row{512, 1024}, row{0x80000, 0x100000}, row{hardfile_size - 512, 512}}) {
        SCOPED_TRACE(testing::Message() << std::hex << r.offset << " " << r.length);
        start();
        fill(AREA_A, r.length);
        // Command 3 writes AREA_A to the file and command 2 reads the same range back into AREA_B.
        // Using a second area proves that the bytes came from the unit and were not just left over
        // from the fill.
        put_request(0, {0, 3, 0, AREA_A, r.offset, r.length});
        put_request(1, {0, 2, 0, AREA_B, r.offset, r.length});
        add_call(f_beginio, 0x1234, request(0));
        add_call(f_beginio, 0x5678, request(1));
        run();
        for (int n = 0; n < 2; n++) {
            EXPECT_EQ(error(n), 0);
            EXPECT_EQ(actual(n), r.length);
            // BeginIO marks the node with 5, exec's NT_MESSAGE, where open uses 7.
            EXPECT_EQ(get_byte(request(n) + LN_TYPE), 5u);
        }
        EXPECT_EQ(result(0), 0x1234u) << "D0 is kept";
        EXPECT_EQ(result(1), 0x5678u);
        const std::vector<uint8_t> file = file_bytes();
        ASSERT_EQ(file.size(), hardfile_size);
        // Goes through the whole image, so a write that spills over either edge of the range is
        // found as well as a wrong byte inside it.
        for (uint64_t i = 0; i < hardfile_size; i++) {
            const bool inside = i >= r.offset && i < uint64_t(r.offset) + r.length;
            const uint8_t want = inside ? memory_pattern(uint32_t(i - r.offset)) : file_pattern(i);
            ASSERT_EQ(file[i], want) << "file byte " << i;
        }
        for (uint32_t i = 0; i < r.length; i++)
            ASSERT_EQ(get_byte(AREA_B + i), memory_pattern(i)) << "memory byte " << i;
        // Depends on start() giving cleared RAM: the last row moves 512 bytes to where the row
        // before it stored 1 MB.
        EXPECT_EQ(get_byte(AREA_B + r.length), 0u) << "nothing past the transfer";
        // The next row expects file_pattern outside its own range, so the bytes written by this
        // one have to go.
        write_image(path, hardfile_size);
        // The mount's stream may hold the old bytes: mount afresh for the next row.
        mount_remove_all();
        ASSERT_EQ(mount_add_unit(nullptr, path.c_str(), 0, 32, 1, 2), nullptr);
    }
}

// Transfers that may not be carried out move nothing, in memory or in the file.
TEST_F(HardfileDevice, RefusedTransfersMoveNothing) {
    struct row {
        const char* what;
        uint32_t data, offset, length;
        uint8_t error;
        uint32_t actual;
    };
    // In the wrapping row, 0xFFFFFE00 + 0x400 is 0x200 in 32 bits, which would look like a valid
    // end, so the range check must not be done on a wrapped sum. Offsets and lengths of 100 fail
    // because they are not multiples of 512. Length 0 succeeds and moves nothing.
    const row rows[] = {
        {"ends exactly at the end", AREA_A, hardfile_size - 1024, 1024, 0, 1024},
        {"ends 512 beyond", AREA_A, hardfile_size - 512, 1024, IOERR_BADLENGTH, 0},
        {"wraps at 4 GB", AREA_A, 0xFFFFFE00, 0x400, IOERR_BADLENGTH, 0},
        {"starts beyond", AREA_A, hardfile_size, 512, IOERR_BADLENGTH, 0},
        {"odd data", AREA_A + 1, 512, 512, IOERR_BADADDRESS, 0},
        {"offset 100", AREA_A, 100, 512, IOERR_BADLENGTH, 0},
        {"length 100", AREA_A, 512, 100, IOERR_BADLENGTH, 0},
        {"length 0", AREA_A, 512, 0, 0, 0},
        {"length 4 GB - 512", AREA_A, 0, 0xFFFFFE00, IOERR_BADLENGTH, 0},
    };
    const std::vector<uint8_t> original = file_bytes();
    // Read, write and format (11) must apply the same limits and give the same error and count for
    // each row.
    for (uint32_t command : {2u, 3u, 11u}) {
        for (const row& r : rows) {
            SCOPED_TRACE(testing::Message() << command << " " << r.what);
            start();
            // For the odd address the fill starts one byte lower, so the byte before the requested
            // area is checked too.
            const uint32_t area = r.data & ~1u;
            fill(area, 2048);
            put_request(0, {0, command, 0, r.data, r.offset, r.length});
            add_call(f_beginio, 0, request(0));
            run();
            EXPECT_EQ(error(0), r.error);
            EXPECT_EQ(actual(0), r.actual);
            const bool moved = r.actual != 0;
            // Only a read that succeeded may change the area; writes and refused reads must leave
            // the pattern as it was.
            if (command != 2 || !moved) {
                for (uint32_t i = 0; i < 2048; i++)
                    ASSERT_EQ(get_byte(area + i), memory_pattern(i)) << i;
            }
            if (command != 2 && !moved) {
                ASSERT_EQ(file_bytes(), original);
            }
            // A write that succeeded has changed the image, and the rows after it compare against
            // the original, so the file is rebuilt and mounted again.
            if (command != 2 && moved) {
                write_image(path, hardfile_size);
                mount_remove_all();
                ASSERT_EQ(mount_add_unit(nullptr, path.c_str(), 0, 32, 1, 2), nullptr);
            }
        }
    }
}

// Blocks are read only into writable RAM: a data area in the ROM, the trap area, the chips'
// registers, the CIAs or unmapped space is refused with IOERR_BADADDRESS before anything
// moves. Writes take their blocks from RAM or the ROM only.
TEST_F(HardfileDevice, TransfersTouchOnlyMemory) {
    struct row {
        uint32_t command, data;
        uint8_t error;
    };
    // The last row is the one accepted: ROM may be the source of a write though it may not be the
    // target of a read.
    const row rows[] = {
        {2, 0xF80000, IOERR_BADADDRESS},
        {2, 0xFC0000, IOERR_BADADDRESS},
        {2, 0xF00000, IOERR_BADADDRESS},
        {2, 0xDFF000, IOERR_BADADDRESS},
        {2, 0xBFE000, IOERR_BADADDRESS},
        {2, 0x500000, IOERR_BADADDRESS},
        {2, 0xE80000, IOERR_BADADDRESS},
        {3, 0xDFF000, IOERR_BADADDRESS},
        {3, 0x500000, IOERR_BADADDRESS},
        {11, 0xBFE000, IOERR_BADADDRESS},
        {3, 0xF80000, 0},
    };
    const std::vector<uint8_t> original = file_bytes();
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.command << " " << std::hex << r.data);
        start();
        // A copy taken before the run, so that a read aimed at the ROM is caught by the comparison
        // even if the error code is right.
        const std::vector<uint8_t> rom(kickmemory, kickmemory + 0x80000);
        put_request(0, {0, r.command, 0, r.data, 1024, 1024});
        add_call(f_beginio, 0, request(0));
        run();
        EXPECT_EQ(error(0), r.error);
        EXPECT_EQ(actual(0), r.error ? 0u : 1024u);
        EXPECT_TRUE(std::equal(rom.begin(), rom.end(), kickmemory));
        const std::vector<uint8_t> now = file_bytes();
        if (r.error) {
            EXPECT_EQ(now, original);
        } else {
            ASSERT_EQ(now.size(), original.size());
            // The data address 0xF80000 is the start of the ROM, so its first 1024 bytes must now
            // stand at file offset 1024.
            EXPECT_TRUE(std::equal(rom.begin(), rom.begin() + 1024, now.begin() + 1024));
            write_image(path, hardfile_size);
            mount_remove_all();
            ASSERT_EQ(mount_add_unit(nullptr, path.c_str(), 0, 32, 1, 2), nullptr);
        }
    }
}

TEST_F(HardfileDevice, CommandTable) {
    struct row {
        uint32_t command;
        uint8_t error;
        uint32_t actual;
        bool d0_kept;
        const char* out;
    };
    // Commands 2, 3 and 11 move data and have tests of their own. Where actual is 0xAAAAAAAA the
    // command is unknown and the device must leave the count as put_request preset it. Commands 18
    // and 19 also print a message and keep the caller's D0.
    const row rows[] = {
        {0, IOERR_NOCMD, 0xAAAAAAAA, false, ""},
        {1, IOERR_NOCMD, 0xAAAAAAAA, false, ""},
        {4, 0, 0, false, ""},
        {5, 0, 0, false, ""},
        {6, IOERR_NOCMD, 0xAAAAAAAA, false, ""},
        {7, IOERR_NOCMD, 0xAAAAAAAA, false, ""},
        {8, IOERR_NOCMD, 0xAAAAAAAA, false, ""},
        {9, 0, 0, false, ""},
        {10, 0, 0, false, ""},
        {12, 0, 0, false, ""},
        {13, 0, 0, false, ""},
        {14, 0, 0, false, ""},
        {15, 0, 0, false, ""},
        {16, IOERR_NOCMD, 0xAAAAAAAA, false, ""},
        {17, IOERR_NOCMD, 0xAAAAAAAA, false, ""},
        {18, 0, 1, true, "Shouldn't happen\n"},
        {19, 0, 0, true, "Shouldn't happen 2\n"},
        {20, 0, 0, false, ""},
        {21, 0, 0, false, ""},
        {22, IOERR_NOCMD, 0xAAAAAAAA, false, ""},
        {0xFFFF, IOERR_NOCMD, 0xAAAAAAAA, false, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.command);
        start();
        // Flag 1 is IOF_QUICK, so no reply is involved and D0 shows what the device call itself
        // left there.
        put_request(0, {0, r.command, 1, AREA_A, 0, 512});
        add_call(f_beginio, 0x4242, request(0));
        testing::internal::CaptureStdout();
        run();
        // Pushes out text still held in stdio's buffer before the capture is read.
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.out);
        EXPECT_EQ(error(0), r.error);
        EXPECT_EQ(actual(0), r.actual);
        // The call enters with 0x4242 in D0, so a kept D0 cannot be mistaken for an answer of 0.
        EXPECT_EQ(result(0), r.d0_kept ? 0x4242u : 0u);
    }
}

TEST_F(HardfileDevice, QuickRequestsAreNotReplied) {
    start();
    put_request(0, {0, 9, 1, 0, 0, 0});  // IOF_QUICK
    put_request(1, {0, 9, 0, 0, 0, 0});
    add_call(f_beginio, 0x1111, request(0));
    add_call(f_beginio, 0x2222, request(1));
    run();
    // Two requests ran and one reply was counted; REPLIED then shows that it belonged to the
    // request without the quick flag.
    EXPECT_EQ(get_long(REPLIES), 1u);
    EXPECT_EQ(get_long(REPLIED), request(1));
    EXPECT_TRUE(kept_a6(0));
    EXPECT_TRUE(kept_a6(1)) << "A6 is kept around the reply";
    EXPECT_EQ(result(1), 0u) << "D0 as the trap answered, not as ReplyMsg left it";
}

// A unit with no hardfile behind it, and a host read that comes up short.
TEST_F(HardfileDevice, MissingUnitsAndHostErrors) {
    start();
    for (uint32_t unit : {1u, 7u, 0xFFFFFFFFu}) {
        put_request(0, {unit, 2, 0, AREA_A, 0, 512});
        put_request(1, {unit, 3, 0, AREA_A, 0, 512});
    }
    // Known bytes, so that a refused read that still stored something would be noticed.
    fill(AREA_A, 1024);
    add_call(f_beginio, 0, request(0));
    add_call(f_beginio, 0, request(1));
    run();
    for (int n = 0; n < 2; n++) {
        EXPECT_EQ(error(n), TDERR_BadUnitNum);
        EXPECT_EQ(actual(n), 0u);
    }
    for (uint32_t i = 0; i < 1024; i++) ASSERT_EQ(get_byte(AREA_A + i), memory_pattern(i));

    // The file shrinks under the mount: the read ends at its end with the bytes there.
    ASSERT_EQ(truncate(path.c_str(), hardfile_size - 1024 + 100), 0);
    start();
    fill(AREA_A, 2048);
    // The request ends exactly at the size the file had when it was mounted, so it passes the
    // range check and the shortage appears only during the host read. From this offset the
    // shortened file has 2048 - 1024 + 100 = 1124 bytes left.
    put_request(0, {0, 2, 0, AREA_A, hardfile_size - 2048, 2048});
    add_call(f_beginio, 0, request(0));
    run();
    EXPECT_EQ(error(0), TDERR_NotSpecified);
    EXPECT_EQ(actual(0), 1024u + 100u);
    for (uint32_t i = 0; i < 2048; i++) {
        // The first 1124 bytes come from the file; the rest must still be the fill, which shows
        // that the missing part was not stored as zeros or old buffer contents.
        const uint8_t want = i < 1124 ? file_pattern(hardfile_size - 2048 + i) : memory_pattern(i);
        ASSERT_EQ(get_byte(AREA_A + i), want) << "no stale bytes stored at " << i;
    }
}

// Once CMD_WRITE has returned another reader of the host file sees the bytes.
TEST_F(HardfileDevice, WrittenBytesReachTheHostFile) {
    start();
    fill(AREA_A, 512);
    put_request(0, {0, 3, 0, AREA_A, 4096, 512});
    add_call(f_beginio, 0, request(0));
    run();
    ASSERT_EQ(error(0), 0);
    // Opened while the unit is still mounted, so bytes waiting in the mount's own buffer would be
    // missing here.
    FILE* reader = std::fopen(path.c_str(), "rb");
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(std::fseek(reader, 4096, SEEK_SET), 0);
    for (uint32_t i = 0; i < 512; i++) ASSERT_EQ(std::fgetc(reader), memory_pattern(i)) << i;
    std::fclose(reader);
}

// A read-only unit (a file the user may not write, or a packed image whose writes would
// vanish) refuses writes and says it is protected.
TEST_F(HardfileDevice, ReadOnlyUnitsRefuseWrites) {
    struct variant {
        const char* what;
        std::string name;
    };
    const std::string plain = dir / "ro.hdf", packed = dir / "packed.hdf.gz";
    write_image(plain, 0x10000);
    ASSERT_EQ(chmod(plain.c_str(), 0444), 0);
    const std::string raw = dir / "packed.hdf";
    write_image(raw, 0x10000);
    // On success gzip replaces packed.hdf by packed.hdf.gz. Without a working gzip the packed
    // variant is skipped and the 0444 one is still tested.
    const bool have_gzip = run_program({"gzip", "-q", raw});
    for (const variant& v : {variant{"0444", plain}, variant{"packed", packed}}) {
        SCOPED_TRACE(v.what);
        if (v.name == packed && !have_gzip) continue;
        mount_remove_all();
        // Keeps what the mount prints to stderr out of the test's output; the text is dropped.
        testing::internal::CaptureStderr();
        ASSERT_EQ(mount_add_unit(nullptr, v.name.c_str(), 0, 32, 1, 2), nullptr);
        testing::internal::GetCapturedStderr();
        // A file without write permission is read-only for root too.
        struct stat before;
        ASSERT_EQ(stat(v.name.c_str(), &before), 0);
        std::vector<uint8_t> bytes_before;
        {
            FILE* f = std::fopen(v.name.c_str(), "rb");
            int c;
            while ((c = std::fgetc(f)) != EOF) bytes_before.push_back(uint8_t(c));
            std::fclose(f);
        }
        start();
        fill(AREA_A, 1024);
        put_request(0, {0, 3, 0, AREA_A, 0, 512});
        put_request(1, {0, 11, 0, AREA_A, 512, 512});
        put_request(2, {0, 15, 0, 0, 0, 0});
        put_request(3, {0, 2, 0, AREA_B, 0, 512});
        // All four requests run in one script with the read last, so it also shows that the unit
        // still works after refusing two writes.
        for (int n = 0; n < 4; n++) add_call(f_beginio, 0, request(n));
        run();
        EXPECT_EQ(error(0), TDERR_WriteProt);
        EXPECT_EQ(error(1), TDERR_WriteProt);
        EXPECT_EQ(actual(0), 0u);
        EXPECT_NE(actual(2), 0u) << "TD_PROTSTATUS";
        EXPECT_EQ(error(3), 0) << "reads go on";
        // Byte 1 is used because file_pattern(1) is 7; byte 0 of the image is 0, the same as
        // cleared RAM.
        EXPECT_EQ(get_byte(AREA_B + 1), file_pattern(1));
        std::vector<uint8_t> bytes_after;
        FILE* f = std::fopen(v.name.c_str(), "rb");
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes_after.push_back(uint8_t(c));
        std::fclose(f);
        // Compares the file as it lies on disk, which for the packed variant means the compressed
        // bytes.
        EXPECT_EQ(bytes_after, bytes_before);
    }
    // A writable unit says it is not protected.
    mount_remove_all();
    ASSERT_EQ(mount_add_unit(nullptr, path.c_str(), 0, 32, 1, 2), nullptr);
    start();
    put_request(0, {0, 15, 0, 0, 0, 0});
    add_call(f_beginio, 0, request(0));
    run();
    EXPECT_EQ(actual(0), 0u);
}

// The device's tables in the trap area as exec's MakeLibrary and InitStruct read them.
TEST_F(HardfileDevice, InitTableAndNames) {
    start();
    const uint32_t init = hardfile_init_table_address();
    // The first long is the size that MakeLibrary allocates for the device's base; the function
    // table, data table and init routine follow it.
    EXPECT_EQ(get_long(init), 0x100u);
    const uint32_t functions = get_long(init + 4), data = get_long(init + 8);
    for (int i = 0; i < 6; i++) {
        const uint32_t stub = get_long(functions + 4 * uint32_t(i));
        // Each entry must point into the 64 KB at 0xF00000, where its first word is an A-line
        // opcode, 0xAxxx, that traps into the emulator.
        EXPECT_EQ(stub >> 16, 0xF0u) << i;
        EXPECT_EQ(get_word(stub) & 0xF000, 0xA000u) << "a trap call at entry " << i;
    }
    // MakeLibrary reads absolute function addresses until it meets -1, so the mark must directly
    // follow the sixth entry at 6 * 4 = 24.
    EXPECT_EQ(get_long(functions + 24), 0xFFFFFFFFu);
    EXPECT_EQ(get_long(init + 12), fs_init_routine_address());
    // Reads a C string from emulated memory and stops at 64 characters, so a wrong address cannot
    // make it run on.
    auto text = [](uint32_t a) {
        std::string s;
        for (uint32_t c; (c = get_byte(a)) != 0 && s.size() < 64; a++) s.push_back(char(c));
        return s;
    };
    EXPECT_EQ(text(hardfile_device_name_address()), "jovhf.device");
    EXPECT_EQ(text(hardfile_id_string_address()), "JOV hardfile.device 0.2");
    // InitStruct commands: 0xE000 stores a byte at the offset that follows, here 3 (NT_DEVICE) at
    // offset 8, the node type. 0xC000 stores a long, here at offset 10, the node name, whose value
    // is checked next at data + 10.
    const uint32_t expected[] = {0xE000, 0x0008, 0x0300, 0xC000, 0x000A};
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(get_word(data + 2 * i), expected[i]) << i;
    EXPECT_EQ(get_long(data + 10), hardfile_device_name_address());
    EXPECT_EQ(get_long(data + 36), hardfile_id_string_address());
    // A zero command word ends the table; without it InitStruct would go on into whatever follows.
    EXPECT_EQ(get_word(data + 40), 0u);
}

}  // namespace
