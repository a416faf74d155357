// Emulated programs using mounted host directories: tests/asm/fs_volume.s mounts a unit
// through the filesystem's entry points and writes, lists and reads with no operating
// system, in-process and through m68k-run's -m; the Amiga-side code in the trap area is
// the assembled filesys_handler.s.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "system/mount.h"
#include "core/settings.h"
#include "system/system.h"
#include "tests/support/m68k_run_tool.h"
#include "system/filesys.h"
#include "tests/support/temp_dir.h"
#include "tools/harness.h"

namespace {

// results, names and buf are the places in emulated memory where fs_volume leaves its longs, its
// 32-byte name slots and the bytes it read. The dumps in ThroughM68kRun use the same addresses, so
// the two have to change together.
constexpr uint32_t results = 0x8000, names = 0x24000, buf = 0x25000, node = 0x23300;
const std::string host_text = "From the host side\n";

// TearDown frees the units while root still exists: the temporary directory is a member and goes
// away after TearDown, so the units do not outlive the tree they are mounted on.
struct volume_program : testing::Test {
    temp_dir root;
    void SetUp() override { write_file(root / "host.txt", host_text); }
    void TearDown() override { fs_free_units(); }

    // The results: Res1 and Res2 of every packet after the set-up's four longs.
    void check(const std::function<uint32_t(uint32_t)>& long_at,
               const std::function<std::string(uint32_t, uint32_t)>& bytes_at) {
        // The two readers hide where the memory lives, so one set of expectations serves both the
        // in-process run and the dumps of m68k-run. The first four longs are the program's set-up;
        // packet results begin 16 bytes in.
        EXPECT_EQ(long_at(results + 0), node);  // the startup value's node
        EXPECT_EQ(long_at(results + 4), 0u);    // a directory
        EXPECT_EQ(long_at(results + 8), 0u);    // mounted
        EXPECT_EQ(long_at(results + 12), DOS_TRUE);
        // any_res1 marks the packets that answer with a lock, whose value depends on where its
        // block lies, so it is just required to be nonzero.
        const struct {
            const char* what;
            uint32_t res1;
            bool any_res1;
        } packets[] = {
            {"findoutput hello.txt", DOS_TRUE, false},
            {"write 13", 13, false},
            {"end", DOS_TRUE, false},
            {"create Dir", 0, true},
            {"findoutput Dir/inner", DOS_TRUE, false},
            {"write 6", 6, false},
            {"end", DOS_TRUE, false},
            {"free the Dir lock", DOS_TRUE, false},
            {"locate the root", 0, true},
            {"examine the root", DOS_TRUE, false},
        };
        // A packet leaves Res1 and Res2, 8 bytes. The ten packets run from 0x8010 to 0x8060, the
        // three listed entries to 0x8078, where Res1 is 0 and Res2 is 232.
        uint32_t at = results + 16;
        for (const auto& p : packets) {
            const uint32_t r1 = long_at(at), r2 = long_at(at + 4);
            if (p.any_res1) EXPECT_NE(r1, 0u) << p.what;
            else EXPECT_EQ(r1, p.res1) << p.what;
            EXPECT_EQ(r2, 0u) << p.what;
            at += 8;
        }
        // Three entries, then no more.
        for (int i = 0; i < 3; i++, at += 8) EXPECT_EQ(long_at(at), DOS_TRUE);
        EXPECT_EQ(long_at(at), 0u);
        EXPECT_EQ(long_at(at + 4), 232u);
        at += 8;
        // The third of these is the read of host.txt, whose Res1 is the byte count, 19. They lie
        // at 0x8080 to 0x80A0, followed by the count of listed names, so the 256 bytes dumped by
        // ThroughM68kRun reach far enough.
        const uint32_t tail[][2] = {
            {DOS_TRUE, 0}, {DOS_TRUE, 0}, {uint32_t(host_text.size()), 0}, {DOS_TRUE, 0}};
        for (const auto& t : tail) {
            EXPECT_EQ(long_at(at), t[0]);
            EXPECT_EQ(long_at(at + 4), t[1]);
            at += 8;
        }
        EXPECT_EQ(long_at(at), 3u);
        std::vector<std::string> listed;
        for (uint32_t i = 0; i < 3; i++) {
            // A slot is a length byte and then the characters: 3, 'D', 'i', 'r' gives Dir. The
            // cast to uint8_t keeps a length above 127 from turning negative where char is signed,
            // and substr stops at the end of the slot.
            const std::string slot = bytes_at(names + 32 * i, 32);
            listed.push_back(slot.substr(1, size_t(uint8_t(slot[0]))));
        }
        // The host hands out directory entries in no fixed order, so the names are compared
        // sorted.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<std::string>{"Dir", "hello.txt", "host.txt"}));
        EXPECT_EQ(bytes_at(buf, uint32_t(host_text.size())), host_text);
        // And on the host.
        EXPECT_EQ(read_file(root / "hello.txt"), "Hello, Amiga!");
        EXPECT_EQ(read_file(root / "Dir/inner"), "Amiga!");
    }
};

TEST_F(volume_program, MountsWritesListsAndReads) {
    harness_config config;
    config.machine_options = {"-m", "Work:" + root.path};
    std::string error;
    // Taken before the set-up, so that the descriptors the mount holds count as a difference and
    // their closing can be seen after the reset.
    const std::set<int> fds_before = open_descriptors();
    ASSERT_TRUE(harness_setup(config, JOV_BINARY_DIR "/fixtures/fs_volume.bin", error)) << error;
    EXPECT_STREQ(mount_table[0].device_name, "JOV0");
    const harness_outcome out = harness_run();
    ASSERT_EQ(out.end, harness_end::stopped) << out.message;
    check(harness_read_long, [](uint32_t a, uint32_t n) {
        std::string s(n, 0);
        for (uint32_t i = 0; i < n; i++) s[i] = char(harness_read_byte(a + i));
        return s;
    });
    // The volume heads the DOS list.
    EXPECT_EQ(harness_read_long(0x20200 + 4), (0x21000u + 32) >> 2);
    // The volume node starts 32 bytes into the block at 0x21000 and this field 32 bytes into the
    // node; the long spells DOS followed by a byte of 1.
    EXPECT_EQ(harness_read_long(0x21000 + 32 + 32), 0x444F5301u);
    // A reset drops the unit and closes its descriptors.
    ASSERT_NE(fs_units, nullptr);
    // Shows that something is open before the reset; without it the equality below would hold even
    // if the mount had held no descriptor.
    EXPECT_NE(open_descriptors(), fds_before);
    m68k_reset();
    EXPECT_EQ(fs_units, nullptr);
    EXPECT_EQ(mount_table[0].unit, nullptr);
    EXPECT_EQ(open_descriptors(), fds_before);
}

TEST_F(volume_program, ThroughM68kRun) {
    const tool_result r = run_m68k_run({"-m", "Work:" + root.path, "--dump", "0x8000:256", "--dump",
                                        "0x24000:96", "--dump", "0x25000:32",
                                        JOV_BINARY_DIR "/fixtures/fs_volume.bin"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<uint8_t> mem_results = parse_dump(r.out, results, 256);
    const std::vector<uint8_t> mem_names = parse_dump(r.out, names, 96);
    const std::vector<uint8_t> mem_buf = parse_dump(r.out, buf, 32);
    auto bytes_at = [&](uint32_t a, uint32_t n) {
        // The dump is chosen by the highest base not above a, which works because results < names
        // < buf: 0x24020 falls to names with offset 32. A range has to lie within one dump.
        const std::vector<uint8_t>& v = a >= buf ? mem_buf : a >= names ? mem_names : mem_results;
        const uint32_t base = a >= buf ? buf : a >= names ? names : results;
        return std::string(v.begin() + (a - base), v.begin() + (a - base + n));
    };
    check(
        [&](uint32_t a) {
            // The 68k stores longs high byte first. The chars go through uint8_t so that a byte
            // such as 0xFF does not spread its sign over the other three.
            const std::string s = bytes_at(a, 4);
            return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
                   uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
        },
        bytes_at);
}

TEST_F(volume_program, ReadOnlyThroughM68kRun) {
    // -M mounts read-only. 32 bytes of results suffice: the four set-up longs, then Res1 and Res2
    // of the first two packets.
    const tool_result r = run_m68k_run({"-M", "Work:" + root.path, "--dump", "0x8000:32",
                                        JOV_BINARY_DIR "/fixtures/fs_volume.bin"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<uint8_t> m = parse_dump(r.out, results, 32);
    EXPECT_EQ(be_long(m, 12), DOS_TRUE);  // mounted
    EXPECT_EQ(be_long(m, 16), 0u);        // FINDOUTPUT hello.txt
    // Res2 of the first packet: 214, the disk is write-protected. The checks on the host that
    // follow catch a write that was made in spite of the error.
    EXPECT_EQ(be_long(m, 20), 214u);
    EXPECT_FALSE(std::filesystem::exists(root / "hello.txt"));
    EXPECT_FALSE(std::filesystem::exists(root / "Dir"));
}

// With the expansion devices turned off (-a) the host filesystem is not there, also for a
// program that calls its startup entry itself: the volume is not mounted and nothing is
// written.
TEST_F(volume_program, NotMountedWithoutExpansionDevices) {
    const tool_result r = run_m68k_run({"-m", "Work:" + root.path, "-a", "--dump", "0x8000:32",
                                        JOV_BINARY_DIR "/fixtures/fs_volume.bin"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<uint8_t> m = parse_dump(r.out, results, 32);
    EXPECT_EQ(be_long(m, 12), DOS_FALSE);  // not mounted
    EXPECT_FALSE(std::filesystem::exists(root / "hello.txt"));
}

TEST(HarnessOptions, MemorySizesAndExpansionDevices) {
    harness_config config;
    config.machine_options = {"-F", "2", "-Z", "4", "-U", "1", "-a"};
    std::string error;
    // STOP #$2700 in machine code: the program halts at once, so the test sees the options' effect
    // and a stopped outcome with nothing else run.
    const uint8_t stop[] = {0x4E, 0x72, 0x27, 0x00};
    ASSERT_TRUE(harness_setup_bytes(config, stop, sizeof stop, error)) << error;
    EXPECT_EQ(fastmem_size, 2u << 20);
    EXPECT_EQ(z3fastmem_size, 4u << 20);
    EXPECT_EQ(gfxmem_size, 1u << 20);
    EXPECT_EQ(current_settings.expansion_devices, 0);
    EXPECT_EQ(mount_count, 0);
    EXPECT_EQ(harness_run().end, harness_end::stopped);
}

TEST(FilesysCode, TheTrapAreaHoldsTheAssembledHandler) {
    harness_config config;
    config.installers = true;
    std::string error;
    const uint8_t stop[] = {0x4E, 0x72, 0x27, 0x00};
    ASSERT_TRUE(harness_setup_bytes(config, stop, sizeof stop, error)) << error;
    const std::string assembled = read_file(JOV_BINARY_DIR "/fixtures/fs_handler.bin");
    ASSERT_EQ(assembled.size(), fs_handler_code_size);
    // The handler's code begins 4 bytes into the trap area. Sizes are compared first, so a handler
    // of another length fails there and not as a long mismatch of bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(trap_area) + 4, fs_handler_code_size),
              assembled);
    EXPECT_EQ(fs_boot_routine_address(), 0xF00020u);
    EXPECT_EQ(fs_init_routine_address(), 0xF00078u);
    // The planted entries: a trap word and an RTS each.
    for (uint32_t a : {0xF0FF20u, 0xF0FF28u, 0xF0FF30u, 0xF0FF40u, 0xF0FF50u, 0xF0FF70u}) {
        // An opcode whose top four bits are 1010 is a line-A instruction; the low twelve bits are
        // masked off, so the test does not depend on the trap's number.
        EXPECT_EQ(harness_read_word(a) & 0xF000, 0xA000u) << std::hex << a;
        EXPECT_EQ(harness_read_word(a + 2), 0x4E75u) << std::hex << a;
    }
    EXPECT_EQ(harness_read_word(fs_diag_stub_address()) & 0xF000, 0xA000u);
}

}  // namespace

namespace {

// tests/asm/fs_tiny_os.s: where the test puts its inputs and finds what the stand-in
// system saw.
constexpr uint32_t in = 0x8000, seen = 0x9000, rom_area = 0x16000, config_dev = 0x15100;
constexpr uint32_t process_port = 0x13000 + 0x5C, dos_info = 0x12200;
constexpr uint32_t msgs = 0x50000, pkts = 0x51000, empty_name = 0x52000, reply_port = 0x52100;

// Collects characters up to the first zero byte. There is no length limit, so a has to point at a
// terminated string.
std::string emulated_string(uint32_t a) {
    std::string s;
    while (char c = char(harness_read_byte(a++))) s += c;
    return s;
}

struct tiny_case {
    uint32_t expansion_version, chip_size;
    std::vector<int> boot_nodes;  // mount entries, in boot order
    uint32_t added_chip;          // AddMemList size, 0 for none
};

class TinySystem : public testing::TestWithParam<tiny_case> {};

TEST_P(TinySystem, InitBootsMountsAndServes) {
    const tiny_case& c = GetParam();
    temp_dir one, two, files;
    write_file(files / "hd.hdf", std::string(32 * 512 * 4, 0));
    harness_config config;
    config.chipmem_size = c.chip_size;
    // The order of the options gives the entry numbers that boot_nodes uses: One is 0, the
    // hardfile 1, Two 2.
    config.machine_options = {"-m", "One:" + one.path, "-W", "32:1:0:" + (files / "hd.hdf"),
                              "-m", "Two:" + two.path};
    std::string error;
    ASSERT_TRUE(harness_setup(config, JOV_BINARY_DIR "/fixtures/fs_tiny_os.bin", error)) << error;
    do_put_mem_long(trap_area + 0xFFFC, rom_area);
    put_long(in + 0, fs_diag_stub_address());
    put_long(in + 4, fs_init_routine_address());
    put_long(in + 8, fs_boot_routine_address());
    put_long(in + 12, 0xF00034);
    put_long(in + 16, c.expansion_version);
    // The startup message, a burst of locks taken and freed, a packet, the dummy message.
    std::vector<std::pair<uint32_t, uint32_t>> packets = {{0, 0}};
    for (int i = 0; i < 10; i++) packets.push_back({8, 0});
    for (int i = 0; i < 10; i++) packets.push_back({15, 0});
    packets.push_back({7, 0});
    put_byte(empty_name, 0);
    uint32_t n = 0;
    for (const auto& p : packets) {
        const uint32_t m = msgs + 32 * n, pk = pkts + 48 * n;
        // A message and its packet point at each other: the long at offset 10 of the message, the
        // name field of its node, leads to the packet, and dp_Link leads back.
        put_long(m + 10, pk);
        put_long(pk + dp_Link, m);
        put_long(pk + dp_Port, reply_port);
        put_long(pk + dp_Type, p.first);
        if (n == 0) put_long(pk + dp_Arg2, 0x100);  // node 0's dn_Startup
        // Arg3 of -2 asks for a shared lock, and the name is an empty BSTR, passed as its address
        // divided by 4, so each of these locates the root.
        if (p.first == 8) put_long(pk + dp_Arg2, empty_name >> 2), put_long(pk + dp_Arg3, -2);
        put_long(in + 24 + 4 * n++, m);
    }
    put_long(msgs + 32 * n + 10, 0);  // the dummy message
    put_long(in + 24 + 4 * n, msgs + 32 * n);
    // The dummy message counts too, which makes 23: the startup, ten locks, ten frees, one more
    // packet and the dummy. It gets no reply, hence the 22 expected below.
    n++;
    put_long(in + 20, n);

    testing::internal::CaptureStderr();
    const harness_outcome out = harness_run();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(out.end, harness_end::stopped) << out.message;

    EXPECT_EQ(harness_read_long(seen + 0), 1u);  // dos.library's Resident ran
    EXPECT_EQ(harness_read_long(seen + 4), 13u);
    const uint32_t server = harness_read_long(seen + 8);
    EXPECT_EQ(emulated_string(harness_read_long(server + 10)), "JOV filesystem");
    EXPECT_EQ(harness_read_long(server + 18), 0xF00034u);
    // Chip memory above 2 MB is expected to be added: with 0x400000 in all, 0x200000 bytes from
    // 0x200000 at priority -10; with 0x200000 there is nothing to add.
    EXPECT_EQ(harness_read_long(seen + 12), c.added_chip);
    if (c.added_chip) {
        EXPECT_EQ(harness_read_long(seen + 16), 3u);  // MEMF_CHIP | MEMF_PUBLIC
        EXPECT_EQ(harness_read_long(seen + 20), uint32_t(-10));
        EXPECT_EQ(harness_read_long(seen + 24), 0x200000u);
    }
    EXPECT_EQ(harness_read_long(seen + 76), 0u);  // the server: nothing to do
    // The diag trap's longs in the board's ROM area.
    EXPECT_EQ(emulated_string(harness_read_long(rom_area + 0x100)), "expansion.library");
    EXPECT_EQ(harness_read_long(rom_area + 0x104), config_dev);
    EXPECT_EQ(emulated_string(harness_read_long(rom_area + 0x108)), "dos.library");
    EXPECT_EQ(harness_read_long(rom_area + 0x10C), 3u);
    // The hardfile device's Resident in the DiagArea copy.
    constexpr uint32_t tag = 0x15000 + 16;
    EXPECT_EQ(harness_read_word(tag), 0x4AFCu);
    // A Resident is valid where its second field holds its own address, so the copy must have been
    // relocated. The end, 0x15000 + 42, is the start at 16 plus the 26 bytes of the structure.
    EXPECT_EQ(harness_read_long(tag + 2), tag);
    EXPECT_EQ(harness_read_long(tag + 6), 0x15000u + 42);
    EXPECT_EQ(harness_read_byte(tag + 10), 0x81u);
    EXPECT_EQ(harness_read_byte(tag + 11), 1u);
    EXPECT_EQ(harness_read_byte(tag + 12), 3u);
    EXPECT_EQ(harness_read_byte(tag + 13), 5u);

    ASSERT_EQ(harness_read_long(seen + 28), c.boot_nodes.size());
    for (size_t i = 0; i < c.boot_nodes.size(); i++) {
        const int entry = c.boot_nodes[i];
        SCOPED_TRACE(entry);
        const uint32_t bn = harness_read_long(seen + 32 + 4 * uint32_t(i));
        EXPECT_EQ(harness_read_byte(bn + 8), 0x10u);
        // Boot priorities fall with the entry number, -1, -2, -3, so the unit mounted first is
        // preferred.
        EXPECT_EQ(int8_t(harness_read_byte(bn + 9)), -1 - entry);
        EXPECT_EQ(harness_read_long(bn + 10), config_dev);
        const uint32_t dn = harness_read_long(bn + 16);
        EXPECT_EQ(emulated_string(harness_read_long(dn + 40)), "JOV" + std::to_string(entry));
        EXPECT_EQ(harness_read_long(dn + 16), 0u);
        // Entry 1 is the hardfile, which has no segment list here; the directories point theirs at
        // the handler in the trap area, as a BPTR.
        const bool dir = entry != 1;
        EXPECT_EQ(harness_read_long(dn + 32), dir ? 0xF00008u >> 2 : 0u);
        if (dir) {
            EXPECT_EQ(harness_read_long(dn + 20), 4000u);
            EXPECT_EQ(harness_read_long(dn + 36), 0xFFFFFFFFu);
        }
        // Startup values count boot nodes, not entries: with nodes {0, 2}, entry 2 gets 0x101.
        EXPECT_EQ(mount_table[entry].startup_value, 0x100u + uint32_t(i));
    }
    // The handler of JOV0 mounted its volume and answered every packet.
    fs_unit* u = fs_find_unit(process_port);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->volume_name, "One");
    EXPECT_EQ(harness_read_long(dos_info + 4), u->volume_node >> 2);
    EXPECT_EQ(harness_read_long(seen + 64), 22u);  // replies
    for (uint32_t i = 1; i <= 21; i++) {
        EXPECT_NE(harness_read_long(pkts + 48 * i + dp_Res1), 0u) << i;
        EXPECT_EQ(harness_read_long(pkts + 48 * i + dp_Res2), 0u) << i;
    }
    EXPECT_TRUE(u->locks.empty());
    int spare = 0;
    // Free lock blocks are chained through their first long. The limit of 100 ends the walk if the
    // chain loops; after the burst of ten locks, one to six blocks are to be left.
    for (uint32_t b = harness_read_long(u->state_block); b && spare < 100; b = harness_read_long(b))
        spare++;
    EXPECT_GE(spare, 1);
    EXPECT_LE(spare, 6);
}

// Version 37 boots the hardfile and has memory to add; with 33 the hardfile gets no boot node and
// the chip memory ends at 2 MB.
INSTANTIATE_TEST_SUITE_P(Versions, TinySystem,
                         testing::Values(tiny_case{37, 0x400000, {0, 1, 2}, 0x200000},
                                         tiny_case{33, 0x200000, {0, 2}, 0}));

}  // namespace
