// The host filesystem through its packet trap: mounting, the DOS list, locks, examining
// and listing, open files, changes of the tree, a read-only mount, and hostile names
// that try to leave the mounted directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <map>
#include <random>

#include "core/log.h"
#include "core/settings.h"
#include "tests/support/filesys_rig.h"
#include "tests/support/temp_dir.h"

using namespace fsrig;
namespace fsys = std::filesystem;

namespace {

// Everything of a host tree that a leak would change: names, bytes, modes and times.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> out;
    // The iterator does not descend into directory links, and lstat records a link as itself, so
    // the snapshot describes this tree and not what its links lead to.
    for (const auto& e : fsys::recursive_directory_iterator(dir)) {
        struct stat st;
        lstat(e.path().c_str(), &st);
        std::string v = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_size);
        // Contents are taken from regular files alone; opening a fifo, for one, would wait for a
        // writer.
        if (S_ISREG(st.st_mode)) {
            v += ' ';
            v += read_file(e.path());
        }
        // Keyed by the path below dir, such as /x, so two snapshots can be compared by ==.
        out[e.path().string().substr(dir.size())] = v;
    }
    return out;
}

// A test starts with an empty host directory and a rig. Mounting is left to the test, so that it
// can fill the tree first. TearDown compares the open descriptors again, so a leak on a path
// exercised here shows up.
class Filesys : public testing::Test {
protected:
    temp_dir tmp;
    std::string root = tmp / "root";
    rig r;
    std::set<int> fds_before;

    void SetUp() override {
        fsys::create_directory(root);
        r.setup();
        // Taken after r.setup(), so what the rig itself opens is not counted against the
        // filesystem.
        fds_before = open_descriptors();
    }
    void TearDown() override {
        r.teardown();
        EXPECT_EQ(open_descriptors(), fds_before);
    }
    // ASSERT_EQ returns from this helper alone; after a failed mount the test goes on, marked as
    // failed.
    void mount(int read_only = 0) { ASSERT_EQ(r.mount("Work", root, read_only), 0u); }
    std::string host(const std::string& rel) { return root + "/" + rel; }
    // A lock on name, or 0.
    uint32_t lock(const std::string& name, uint32_t mode = 0xFFFFFFFE) {
        // 0xFFFFFFFE, -2, asks for a shared lock and 0xFFFFFFFF, -1, for an exclusive one.
        return r.locate(name, 0, mode).res1;
    }
};

// ---- Mounting ----------------------------------------------------------------------------

TEST_F(Filesys, MountHeadsTheDosListWithTheVolume) {
    put_long(dos_info + 4, 0x1234);  // an older entry
    mount();
    // The volume node lies 32 bytes into the state block and its name at 76, right behind the 44
    // bytes of the node. The links to both are BPTRs, addresses divided by 4. The older entry must
    // stay reachable through the node's first long.
    const uint32_t vol = state_block + 32;
    EXPECT_EQ(get_long(dos_info + 4), vol >> 2);
    EXPECT_EQ(get_long(vol + 0), 0x1234u);
    EXPECT_EQ(get_long(vol + 4), 2u);
    EXPECT_EQ(get_long(vol + 8), port);
    EXPECT_EQ(get_long(vol + 16), 3800u);
    EXPECT_EQ(get_long(vol + 32), 0x444F5301u);
    EXPECT_EQ(get_long(vol + 40), (state_block + 76) >> 2);
    EXPECT_EQ(r.get_bytes(state_block + 76, 5), std::string("\x04Work"));
    // The handler's port goes into the device node, so that DOS sends further packets there
    // instead of starting another handler.
    EXPECT_EQ(get_long(device_node + 8), port);
    EXPECT_EQ(get_long(packet + dp_Res1), DOS_TRUE);
    EXPECT_EQ(r.send(CURRENT_VOLUME).res1, vol >> 2);
    EXPECT_EQ(r.unit()->id, 0);
}

TEST_F(Filesys, StartupValueSelectsTheEntry) {
    temp_dir other;
    ASSERT_EQ(mount_add_unit("One", root.c_str(), 0, 0, 0, 0), nullptr);
    ASSERT_EQ(mount_add_unit("Two", other.path.c_str(), 0, 0, 0, 0), nullptr);
    fs_install();
    // Entry 0 holds another value than the 0x222 that entry 1 is started with, so taking the first
    // entry regardless would mount One and fail here.
    mount_table[0].startup_value = 0x111;
    EXPECT_EQ(r.startup(1, 0x222), 0u);
    EXPECT_EQ(r.unit()->volume_name, "Two");
    EXPECT_EQ(r.unit()->host_dir, other.path);
    EXPECT_EQ(mount_table[1].unit, r.unit());
    EXPECT_EQ(mount_table[0].unit, nullptr);
}

TEST_F(Filesys, FailedMountAnswers218) {
    const struct {
        const char* what;
        std::string path;
    } cases[] = {{"missing", tmp / "none"}, {"a file", tmp / "file"}};
    write_file(tmp / "file", "x");
    for (const auto& c : cases) {
        // Clears the table so that each case is entry 0 again, which is the entry started below.
        mount_remove_all();
        ASSERT_EQ(mount_add_unit("V", c.path.c_str(), 0, 0, 0, 0), nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(r.startup(0, 7), 1u) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed attempt to mount device\n");
        EXPECT_EQ(get_long(packet + dp_Res1), 0u);
        EXPECT_EQ(get_long(packet + dp_Res2), 218u);
        EXPECT_EQ(fs_units, nullptr);
    }
    // No entry with that startup value.
    EXPECT_EQ(r.startup(0, 7) | 0, 1u);
    mount_table[0].startup_value = 8;
}

TEST_F(Filesys, PacketsWithoutAUnitOrAnActionAnswer209) {
    mount();
    testing::internal::CaptureStderr();
    // The trap takes its port in A5, the packet in D3 and the message in A4. port + 4 belongs to
    // no unit, so the packet is answered without one.
    m68k_areg(5) = port + 4;
    put_long(packet + dp_Type, LOCATE);
    m68k_dreg(3) = packet;
    m68k_areg(4) = message;
    fs_packet_trap();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Filesystem was not initialized.\n");
    EXPECT_EQ(get_long(packet + dp_Res2), 209u);
    EXPECT_EQ(get_long(message + 4), 0xFFFFFFFFu);
    // An action number the handler does not serve gets the same 209 from a mounted unit.
    const result x = r.send(30);
    EXPECT_EQ(x.res1, 0u);
    EXPECT_EQ(x.res2, 209u);
    // A packet outside host memory is left alone.
    testing::internal::CaptureStderr();
    // 0xDFF000 is in the custom chip registers, so there is no memory to store an answer in, and
    // the message on stderr is what the test looks for.
    m68k_dreg(3) = 0xDFF000;
    fs_packet_trap();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad address passed for packet.\n");
}

TEST_F(Filesys, ResetDropsUnitsAndClosesTheirDescriptors) {
    mount();
    write_file(host("f"), "data");
    fsys::create_directory(host("d"));
    ASSERT_EQ(r.open(FINDINPUT, "f").res1, DOS_TRUE);
    ASSERT_NE(lock("d"), 0u);
    // All ones in the first long of the block start a scan, as Examine leaves it for the root. The
    // first ExNext replaces it by the scan's id, and the host directory stays open for the next
    // call.
    put_long(fib, 0xFFFFFFFF);
    ASSERT_EQ(r.exnext(0).res1, DOS_TRUE);  // a scan with its stream open
    EXPECT_GT(open_descriptors().size(), fds_before.size());
    fs_free_units();
    EXPECT_EQ(open_descriptors(), fds_before);
    EXPECT_EQ(fs_units, nullptr);
    EXPECT_EQ(mount_table[0].unit, nullptr);
    EXPECT_EQ(r.startup(0, 0x1001), 0u);
    EXPECT_EQ(r.unit()->id, 0);
}

// A handler started again and again for one entry: each start takes the place of the unit
// before it, whose descriptors (the mounted directory, open files, scans) are given back.
TEST_F(Filesys, RepeatedStartupsHoldOneUnit) {
    write_file(host("f"), "x");
    mount();
    const size_t mounted = open_descriptors().size();
    // A round leaves a file and a scan open. A start that kept the old unit would add at least
    // those two descriptors a round and pile up thousands by the end.
    for (int i = 0; i < 3000; i++) {
        ASSERT_EQ(r.startup(0, 0x1001), 0u) << i;
        r.next_lock_block = 0;  // the new handler's spare blocks
        ASSERT_EQ(r.open(FINDINPUT, "f").res1, DOS_TRUE) << i;
        put_long(fib, 0xFFFFFFFF);
        ASSERT_EQ(r.exnext(0).res1, DOS_TRUE) << i;  // a scan with its stream open
    }
    // Two more than after the first mount: the open file and the scan of the last round.
    EXPECT_LE(open_descriptors().size(), mounted + 2);
    EXPECT_EQ(fs_units->next, nullptr);
    EXPECT_EQ(mount_table[0].unit, fs_units);
    EXPECT_EQ(fs_open_files, 1);
    EXPECT_EQ(fs_open_scans, 1);
    const result l = r.locate("f");
    EXPECT_NE(l.res1, 0u) << l.res2;
}

// Locks of a unit are capped: the one over answers 103 and the cap is reported once; a
// freed lock makes room again.
TEST_F(Filesys, LocksAreCapped) {
    write_file(host("f"), "x");
    mount();
    // The handler has a spare block for every lock asked for.
    for (uint32_t i = 0; i < max_unit_locks + 8; i++) {
        // Pushes a 24-byte block onto the free chain: its first long takes the old head, and the
        // block becomes the head. There are 8 more than max_unit_locks, so the 103 below comes
        // from the cap and not from a lack of blocks.
        const uint32_t blk = 0x100000 + 24 * i;
        put_long(blk, get_long(state_block));
        put_long(state_block, blk);
    }
    uint32_t first = 0;
    testing::internal::CaptureStderr();
    for (size_t i = 0; i < max_unit_locks; i++) {
        const uint32_t l = lock("f");
        ASSERT_NE(l, 0u) << i;
        if (!first) first = l;
    }
    for (int i = 0; i < 3; i++) {
        const result over = r.locate("f");
        EXPECT_EQ(over.res1, 0u);
        EXPECT_EQ(over.res2, 103u);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(r.free_lock(first).res1, DOS_TRUE);
    EXPECT_NE(lock("f"), 0u);
}

TEST_F(Filesys, InstallerTrapsTakeOnlyEntriesInRange) {
    mount();
    const uint32_t filled = 0x8000;
    // 1 is just past the single entry; the last two are negative when read as signed, so a check
    // of the upper bound alone on a signed index would let them through.
    for (uint32_t d6 : {1u, 20u, 0x80000000u, 0xFFFFFFFFu}) {
        // The fill makes a store visible: an untouched block still reads 0xAAAAAAAA.
        std::memset(chipmemory + filled, 0xAA, 88);
        m68k_dreg(6) = d6;
        m68k_areg(0) = filled;
        m68k_areg(3) = device_node;
        EXPECT_EQ(fs_dosnode_params_trap(), 0u);
        EXPECT_EQ(fs_store_startup_trap(), 0u);
        EXPECT_EQ(get_long(filled), 0xAAAAAAAAu) << d6;
    }
    m68k_dreg(6) = 0;
    EXPECT_EQ(fs_dosnode_params_trap(), 0u);
    EXPECT_EQ(get_long(filled + 0), mount_table[0].device_name_address);
    // The environment table starts at 16 with its own size, 16 longs, so its last one, the DOS
    // type, lies at 16 + 16 * 4 = 80. 0x444F5300 is DOS followed by a zero byte.
    EXPECT_EQ(get_long(filled + 16), 16u);
    EXPECT_EQ(get_long(filled + 56), 0xFFFFFFFFu);
    EXPECT_EQ(get_long(filled + 80), 0x444F5300u);
    // Offset 28 is dn_Startup. The trap copies it into the entry, and the startup packet is later
    // matched to the entry by this value.
    put_long(device_node + 28, 0xCAFE);
    EXPECT_EQ(fs_store_startup_trap(), device_node);
    EXPECT_EQ(mount_table[0].startup_value, 0xCAFEu);
}

// ---- Hostile names ---------------------------------------------------------------------

class FilesysEscape : public Filesys {
protected:
    std::string outside = tmp / "outside";
    void SetUp() override {
        Filesys::SetUp();
        fsys::create_directory(outside);
        write_file(outside + "/x", "SECRET-OUTSIDE-BYTES");
        write_file(outside + "/secret", "SECRET-OUTSIDE-BYTES");
        // A mode of its own, so that a protection change through a hostile name shows in the
        // snapshot.
        chmod((outside + "/x").c_str(), 0640);
        fsys::create_directory(host("a"));
        fsys::create_directory(host("sub"));
        write_file(host("sub/inner"), "inside");
        // Links of several kinds: relative ones out of the root to a directory and a file, an
        // absolute one, one that stays inside, and one whose target does not exist, through which
        // a create would make outside/made.
        fsys::create_directory_symlink("../outside", host("linkdir"));
        fsys::create_symlink("../outside/secret", host("linkfile"));
        fsys::create_symlink(outside + "/secret", host("abslink"));
        fsys::create_directory_symlink("sub", host("inlink"));
        fsys::create_symlink("../outside/made", host("dangle"));
        mount();
    }
};

TEST_F(FilesysEscape, NoNameLeavesTheMountedDirectory) {
    const auto before = snapshot(outside);
    // Lengths are given for the names with a zero byte, since a plain literal would end there: x,
    // 0, /, ., ., /, x are 7. 255 characters is the longest component the usual hosts take, and
    // 107 is one more than a listing shows.
    const std::string names[] = {
        "..",
        "../x",
        "Work:../x",
        ":../x",
        "a/../../x",
        "a/..",
        ".",
        "./x",
        outside + "/x",
        outside,
        "linkdir",
        "linkdir/x",
        "linkdir/new",
        "linkfile",
        "abslink",
        "dangle",
        std::string("x\0/../x", 7),
        std::string("a\0", 2),
        std::string(255, 'n'),
        std::string(107, 'm'),
        "a/b:c/../x",
        "/../x",
        "//x",
    };
    const std::string data = "WRITTEN";
    r.put_bytes(buffers, data);
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        // Looking, reading and listing.
        result l = r.locate(n);
        if (l.res1) {
            // Only what lies inside may be locked: the root or a directory in it.
            r.examine(l.res1);
            EXPECT_NE(r.fib_name(fib), "outside");
            for (const std::string& e : r.list(l.res1)) EXPECT_NE(e, "secret");
            r.free_lock(l.res1);
        }
        if (r.open(FINDINPUT, n).res1 == DOS_TRUE) {
            // Whatever is read stays in chip RAM, where the search at the end would find bytes of
            // the outside files.
            r.read(r.handle_key(), buffers + 0x1000, 100);
            r.end(r.handle_key());
        }
        // Writing, creating and changing.
        for (uint32_t type : {FINDOUTPUT, FINDUPDATE}) {
            if (r.open(type, n).res1 == DOS_TRUE) {
                const uint32_t k = r.handle_key();
                r.write(k, buffers, uint32_t(data.size()));
                r.send(SET_FILE_SIZE, k, 0, 0xFFFFFFFF);
                r.end(k);
            }
        }
        r.create_dir(n);
        r.set_protect(n, 0xF);
        r.set_date(n, 1, 2, 3);
        // The name serves both as source and as target, and a rename is followed by one in the
        // other direction, so that a and the other names are there for the steps and names that
        // come after.
        r.rename(n, "renamed");
        r.rename("renamed", n);
        r.rename("a", n);
        r.rename(n, "a");
        r.del(n);
        // Compared after each name, so a change outside is pinned to the name in the trace.
        EXPECT_EQ(snapshot(outside), before);
    }
    EXPECT_TRUE(fsys::exists(host("a")));
    EXPECT_TRUE(fsys::exists(tmp / "outside/x"));
    EXPECT_FALSE(fsys::exists(tmp / "outside/made"));
    // Nothing of the outside files reached emulated memory.
    const std::string secret = "SECRET-OUTSIDE";
    EXPECT_EQ(std::search(chipmemory, chipmemory + chipmem_size, secret.begin(), secret.end()),
              chipmemory + chipmem_size);
    // Nothing new beside the root.
    EXPECT_EQ(fsys::directory_entry(tmp / "x").exists(), false);
    EXPECT_EQ(fsys::directory_entry(tmp / "renamed").exists(), false);
}

TEST_F(FilesysEscape, AnswersOfHostileNames) {
    const struct {
        // locate and create_dir are the expected Res2 of the two packets, 205 for not found and
        // 210 for an invalid name. A 0 under create_dir leaves the code open: the packet must
        // fail, with whatever error.
        std::string name;
        uint32_t locate, create_dir;
    } cases[] = {
        {"..", 205, 210},
        {"../x", 205, 205},
        {"Work:../x", 205, 205},
        {":../x", 205, 205},
        {"a/../../x", 205, 205},
        {"linkdir", 205, 0},  // absent, so a directory of that name cannot be made
        {"linkfile", 205, 0},
        {std::string("a\0b", 3), 210, 210},
        {outside + "/x", 205, 205},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        result l = r.locate(c.name);
        EXPECT_EQ(l.res1, 0u);
        EXPECT_EQ(l.res2, c.locate);
        result d = r.create_dir(c.name);
        EXPECT_EQ(d.res1, 0u);
        if (c.create_dir) {
            EXPECT_EQ(d.res2, c.create_dir);
        }
    }
    EXPECT_TRUE(fsys::is_symlink(host("linkdir")));
    EXPECT_TRUE(fsys::is_symlink(host("linkfile")));
}

TEST_F(FilesysEscape, LinksInsideWorkAndLinksOutAreNotListed) {
    // Lock 0 stands for the root. Links out of the tree are missing from the listing, in line with
    // the 205 that looking them up gives; inlink stays inside and is listed beside its target.
    const std::vector<std::string> names = r.list(0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "linkdir"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "linkfile"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "abslink"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "inlink"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "sub"), 1);
    ASSERT_EQ(r.open(FINDINPUT, "inlink/inner").res1, DOS_TRUE);
    const uint32_t k = r.handle_key();
    EXPECT_EQ(r.read(k, buffers, 100).res1, 6u);
    EXPECT_EQ(r.get_bytes(buffers, 6), "inside");
    r.end(k);
}

TEST_F(FilesysEscape, LinksAreRemovedAsLinks) {
    EXPECT_EQ(r.del("inlink").res1, DOS_TRUE);
    // symlink_status looks at the link itself; exists on the path would ask about its target.
    EXPECT_FALSE(fsys::exists(fsys::symlink_status(host("inlink"))));
    EXPECT_TRUE(fsys::exists(host("sub/inner")));
}

TEST_F(FilesysEscape, OnlyRegularFilesOpen) {
    // Opening a fifo for reading on the host waits until a writer comes, which would hang the
    // emulator; the answer is 212, wrong object type, for the three ways to open.
    ASSERT_EQ(mkfifo(host("fifo").c_str(), 0644), 0);
    for (uint32_t type : {FINDINPUT, FINDUPDATE, FINDOUTPUT}) {
        const result x = r.open(type, "fifo");
        EXPECT_EQ(x.res1, 0u);
        EXPECT_EQ(x.res2, 212u);
    }
}

TEST_F(FilesysEscape, CreatingNamesTheComponentLookedUp) {
    // "a/b:c": the walk looks up "b:c" in a; the new file is that one, not "a/c".
    ASSERT_EQ(r.open(FINDOUTPUT, "a/b:c").res1, DOS_TRUE);
    r.end(r.handle_key());
    EXPECT_TRUE(fsys::exists(host("a/b:c")));
    EXPECT_FALSE(fsys::exists(host("a/c")));
    // 255 is the longest name the usual host filesystems take, so the limit of 106 applies to
    // listings and not to creation.
    EXPECT_EQ(r.create_dir(std::string(255, 'd')).res1 != 0, true);
    EXPECT_TRUE(fsys::is_directory(host(std::string(255, 'd'))));
}

// ---- Names -----------------------------------------------------------------------------

TEST_F(Filesys, ExactCaseBeatsOtherCase) {
    // Two names that differ in case alone, so the host directory has to be case-sensitive.
    write_file(host("ReadMe"), "mixed");
    write_file(host("README"), "upper");
    mount();
    const struct {
        const char* asked;
        const char* content;
    } cases[] = {{"README", "upper"}, {"ReadMe", "mixed"}, {"README", "upper"}};
    // README is asked for again after ReadMe: a lookup that went by what is already cached,
    // ignoring case, could give the wrong file the second time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        ASSERT_EQ(r.open(FINDINPUT, c.asked).res1, DOS_TRUE);
        const uint32_t k = r.handle_key();
        EXPECT_EQ(r.read(k, buffers, 10).res1, 5u);
        EXPECT_EQ(r.get_bytes(buffers, 5), c.content);
        r.end(k);
    }
    // Another case finds one of them.
    ASSERT_EQ(r.open(FINDINPUT, "readme").res1, DOS_TRUE);
    r.end(r.handle_key());
}

TEST_F(Filesys, OtherCaseFindsTheHostSpelling) {
    write_file(host("ReadMe"), "text");
    mount();
    const uint32_t l = lock("readme");
    ASSERT_NE(l, 0u);
    // A lock is a BPTR; shifted left by 2 it is the address of its FileLock.
    a_inode* a = fs_lock_aino(r.unit(), l << 2);
    EXPECT_EQ(a->host_path, "ReadMe");
    // The a_inode keeps both spellings: host_path as it is on the host, amiga_name as it was asked
    // for, and the latter is what Examine reports.
    EXPECT_EQ(a->amiga_name, "readme");
    r.examine(l);
    EXPECT_EQ(r.fib_name(fib), "readme");
}

TEST_F(Filesys, PathWalks) {
    fsys::create_directories(host("a/b"));
    write_file(host("a/b/f"), "");
    mount();
    fs_unit* u = r.unit();
    // An empty component goes up one level: a//a/b enters a, returns to the root and walks a/b. At
    // the root it stays, so /a is a. When just the last component is missing, the result is its
    // directory with 205, which lets a caller create it there; a missing directory further up
    // gives null.
    const struct {
        const char* path;
        const char* host_path;  // of the result, or null for none
        uint32_t err;
    } cases[] = {
        {"a/b", "a/b", 0},
        {"work:a/b", "a/b", 0},
        {":a/b/f", "a/b/f", 0},
        {"a//a/b", "a/b", 0},
        {"a/", "a", 0},
        {"a/b/new", "a/b", 205},
        {"nodir/new", nullptr, 205},
        {"a/b/f/x", nullptr, 212},
        {"/a", "a", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        uint32_t err;
        a_inode* a = aino_path_lookup(u, &u->root, c.path, &err);
        EXPECT_EQ(err, c.err);
        if (c.host_path) {
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->host_path, c.host_path);
        } else {
            EXPECT_EQ(a, nullptr);
        }
    }
}

TEST(FilesysHost, DatesAndErrors) {
    // Amiga dates count from 1 January 1978, 252460800 in Unix time, with 50 ticks a second.
    // 252460800 + 86399 is 23:59:59 of day 0: minute 1439 and 59 * 50 = 2950 ticks. Days are held
    // at the largest signed 32-bit value for times too far ahead.
    const struct {
        int64_t unix_seconds;
        int32_t days, minutes, ticks;
    } dates[] = {
        {252460800, 0, 0, 0},
        {252547201, 1, 0, 50},
        {252460800 + 86399, 0, 1439, 2950},
        {0, 0, 0, 0},  // before 1978: the earliest date
        {int64_t(1) << 50, 0x7FFFFFFF, 0, 0},
    };
    for (const auto& d : dates) {
        const amiga_date a = unix_to_amiga_date(d.unix_seconds);
        EXPECT_EQ(a.days, d.days) << d.unix_seconds;
        if (d.days != 0x7FFFFFFF) {
            EXPECT_EQ(a.minutes, d.minutes);
            EXPECT_EQ(a.ticks, d.ticks);
        }
    }
    EXPECT_EQ(amiga_to_unix_date(0, 0, 0), 252460800);
    EXPECT_EQ(amiga_to_unix_date(1, 0, 50), 252547201);
    // The way back does not clamp: 0x7FFFFFFF days and as many minutes come to 86400 + 60 seconds
    // for each unit, so the sum needs 64 bits.
    EXPECT_EQ(amiga_to_unix_date(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF),
              int64_t(0x7FFFFFFF) * 86460 + 0x7FFFFFFF / 50 + 252460800);
    const struct {
        int error;
        uint32_t code;
    } errors[] = {{ENOENT, 205},    {ENOMEM, 103},  {EACCES, 223}, {EBUSY, 202},
                  {EEXIST, 203},    {ENOTDIR, 212}, {ENOSPC, 221}, {EROFS, 214},
                  {ENOTEMPTY, 216}, {EXDEV, 205},   {EIO, 236}};
    for (const auto& e : errors) EXPECT_EQ(fs_errno_to_dos(e.error), e.code) << e.error;
}

// ---- Locks --------------------------------------------------------------------------------

TEST_F(Filesys, LocksShareExcludeAndAreRecorded) {
    write_file(host("f"), "x");
    mount();
    const uint32_t s1 = lock("f"), s2 = lock("f");
    ASSERT_NE(s1, 0u);
    ASSERT_NE(s2, 0u);
    // Access -1 is exclusive and is refused with 202, object in use, while the shared locks stand.
    EXPECT_EQ(r.locate("f", 0, 0xFFFFFFFF).res2, 202u);
    // fl_Key, fl_Access, fl_Task, fl_Volume and the volume's lock list.
    EXPECT_EQ(get_long((s2 << 2) + 8), 0xFFFFFFFEu);
    EXPECT_EQ(get_long((s2 << 2) + 12), port);
    EXPECT_EQ(get_long((s2 << 2) + 16), (state_block + 32) >> 2);
    // New locks go to the head of the volume's list, so s2 is first and links to s1. Freeing s1,
    // the last, must leave the head alone and clear the link in s2.
    EXPECT_EQ(get_long(state_block + 32 + 28), s2);
    EXPECT_EQ(get_long(s2 << 2), s1);
    EXPECT_EQ(r.send(SAME_LOCK, s1, s2).res1, DOS_TRUE);
    EXPECT_EQ(r.free_lock(s1).res1, DOS_TRUE);
    EXPECT_EQ(get_long(state_block + 32 + 28), s2);
    EXPECT_EQ(get_long(s2 << 2), 0u);
    // Freed twice, or never made: refused, and the count stays.
    const result again = r.free_lock(s1);
    EXPECT_EQ(again.res1, 0u);
    EXPECT_EQ(again.res2, 211u);
    // An address where no lock was made. Had a refused free lowered the count, f would look
    // unlocked and the exclusive request after it would succeed.
    EXPECT_EQ(r.free_lock(b(0x9000)).res2, 211u);
    EXPECT_EQ(r.locate("f", 0, 0xFFFFFFFF).res2, 202u);
    EXPECT_EQ(r.free_lock(s2).res1, DOS_TRUE);
    const uint32_t x = lock("f", 0xFFFFFFFF);
    ASSERT_NE(x, 0u);
    EXPECT_EQ(r.locate("f").res2, 202u);
    // Copying an exclusive lock would give a second holder, so it is refused like a new Locate.
    EXPECT_EQ(r.send(COPY_DIR, x).res2, 202u);
    EXPECT_EQ(r.free_lock(x).res1, DOS_TRUE);
    EXPECT_TRUE(r.unit()->locks.empty());
}

TEST_F(Filesys, NoSpareBlockGivesNoLock) {
    write_file(host("f"), "x");
    mount();
    // Empties the chain of spare blocks, so the lock has nowhere to live and 103, no free store,
    // is the answer.
    put_long(state_block, 0);
    const result l = r.send(LOCATE, 0, r.bstr("f"), 0xFFFFFFFE, 0, false);
    EXPECT_EQ(l.res1, 0u);
    EXPECT_EQ(l.res2, 103u);
    // fl_Key and fl_Access lie at 4 and 8: a lock built at address 0 would have overwritten these
    // longs.
    EXPECT_EQ(get_long(4), 0u);
    EXPECT_EQ(get_long(8), 0u);
    // The object is as free as before.
    EXPECT_NE(lock("f", 0xFFFFFFFF), 0u);
}

TEST_F(Filesys, ParentCopyAndSame) {
    fsys::create_directories(host("a/b"));
    mount();
    const uint32_t lb = lock("a/b");
    const result p = r.send(PARENT, lb);
    ASSERT_NE(p.res1, 0u);
    EXPECT_EQ(fs_lock_aino(r.unit(), p.res1 << 2)->host_path, "a");
    const uint32_t root_lock = lock("");
    const result pr = r.send(PARENT, root_lock);
    // The root has no parent: the answer is 0 with no error, which tells it from a failure. Lock 0
    // means the root too and gives 0 as well.
    EXPECT_EQ(pr.res1, 0u);
    EXPECT_EQ(pr.res2, 0u);
    EXPECT_EQ(r.send(PARENT, 0).res1, 0u);
    EXPECT_EQ(r.send(COPY_DIR, 0).res1, 0u);
    const result c = r.send(COPY_DIR, lb);
    ASSERT_NE(c.res1, 0u);
    EXPECT_EQ(r.send(SAME_LOCK, c.res1, lb).res1, DOS_TRUE);
    EXPECT_EQ(r.send(SAME_LOCK, c.res1, p.res1).res1, 0u);
    EXPECT_EQ(r.send(SAME_LOCK, 0, 0).res1, DOS_TRUE);
    EXPECT_EQ(r.locate("a/missing").res2, 205u);
}

// ---- Examining -------------------------------------------------------------------------

TEST_F(Filesys, ListingAndExamining) {
    fsys::create_directory(host("d"));
    write_file(host("d/one"), "1");
    write_file(host("d/two"), "22");
    fsys::create_directory(host("d/three"));
    write_file(host(std::string(200, 'L')), "");
    chmod(host("d/one").c_str(), 0444);
    mount();
    const uint32_t d = lock("d");
    std::vector<std::string> names = r.list(d);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"one", "three", "two"}));
    // Asking on after the end still gives 232, and the slots with id 0 show that finished scans
    // hold no place in the table.
    const result end = r.exnext(d);
    EXPECT_EQ(end.res2, 232u);
    for (const exkey_slot& s : r.unit()->exkeys) EXPECT_EQ(s.id, 0u);
    // A long host name is listed with its first 106 characters.
    const std::vector<std::string> top = r.list(0);
    EXPECT_EQ(std::count(top.begin(), top.end(), std::string(106, 'L')), 1);

    const uint32_t one = lock("d/one");
    ASSERT_EQ(r.examine(one).res1, DOS_TRUE);
    EXPECT_EQ(get_long(fib + 0), 0u);
    // -3 is the entry type of a file; the root has 1. The first long is the scan key: 0 for this
    // file, all ones for the root, which can be listed from there.
    EXPECT_EQ(get_long(fib + 4), 0xFFFFFFFDu);
    // Set bits deny: mode 0444 lacks write (4) and execute (2), which makes 6.
    EXPECT_EQ(get_long(fib + 116), 6u);  // 0444: W and E
    EXPECT_EQ(get_long(fib + 124), 1u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(r.exnext(one).res2, 232u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ExNext called for a file! (Houston?)\n");
    ASSERT_EQ(r.examine(0).res1, DOS_TRUE);
    EXPECT_EQ(get_long(fib + 0), 0xFFFFFFFFu);
    EXPECT_EQ(get_long(fib + 4), 1u);
    EXPECT_EQ(r.fib_name(fib), "Work");
}

TEST_F(Filesys, TheHundredAndFirstScanTakesTheOldest) {
    // Three files, so that a scan still has entries left after its first ExNext and keeps its
    // slot.
    for (const char* n : {"f0", "f1", "f2"}) write_file(host(n), "");
    mount();
    uint32_t first_id = 0;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 101; i++) {
        const uint32_t at = 0x20000 + 0x100 * uint32_t(i);
        put_long(at, 0xFFFFFFFF);
        ASSERT_EQ(r.exnext(0, at).res1, DOS_TRUE);
        if (i == 0) first_id = get_long(at);
    }
    // The oldest scan lost its slot to the hundred and first, so its id no longer matches and the
    // scan ends with 232, as if the directory were exhausted.
    put_long(fib, first_id);
    EXPECT_EQ(r.exnext(0, fib).res2, 232u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Houston, we have a problem.\nHouston, we have a BIG problem.\n"
              "Couldn't find a matching ExKey. Prepare for trouble.\n");
}

TEST_F(Filesys, ScanOfARemovedDirectoryEnds) {
    fsys::create_directories(host("d/e"));
    write_file(host("d/f"), "");
    fsys::create_directory(host("m"));
    write_file(host("m/g"), "");
    mount();
    const struct {
        const char* dir;
        std::function<result(rig&)> change;
    } cases[] = {
        {"d/e", [](rig& x) { return x.del("d/e"); }},
        {"m", [](rig& x) { return x.rename("m", "moved"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        uint32_t l = lock(c.dir);
        put_long(fib2, 0xFFFFFFFF);
        r.exnext(l, fib2);  // started, an entry or none
        const uint32_t id = get_long(fib2);
        // The mark that starts a scan must be gone, or the ExNext below, sent with lock 0, would
        // begin a new scan of the root and find entries.
        ASSERT_NE(id, 0xFFFFFFFFu);
        // Released first, since a locked object can be neither deleted nor renamed. The later
        // ExNext goes by the id in the block, with no lock.
        r.free_lock(l);
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.change(r).res1, DOS_TRUE);
        put_long(fib2, id);
        EXPECT_EQ(r.exnext(0, fib2).res2, 232u);
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(Filesys, InfoAndVolumeName) {
    mount();
    ASSERT_EQ(r.send(INFO, 0, b(info_data)).res1, DOS_TRUE);
    // 82 is the state of a writable volume and 80 that of a write-protected one, as
    // ReadOnlyMountChangesNothing checks.
    EXPECT_EQ(get_long(info_data + 8), 82u);
    EXPECT_EQ(get_long(info_data + 24), 0x444F5301u);
    const uint64_t total = get_long(info_data + 12), used = get_long(info_data + 16);
    const uint64_t bsize = get_long(info_data + 20);
    EXPECT_LE(used, total);
    // The volume's size in bytes has to fit a signed long, however large the host disk is, so that
    // a program multiplying blocks by block size does not overflow.
    EXPECT_LT(total * bsize, uint64_t(1) << 31);
    EXPECT_EQ(r.send(DISK_INFO, b(info_data)).res1, DOS_TRUE);
    EXPECT_EQ(r.send(RENAME_DISK, r.bstr("New")).res1, DOS_TRUE);
    EXPECT_EQ(r.get_bytes(state_block + 76, 4), "\x03New");
    // 80 characters is the longest volume name. 81 must be refused and not cut, and the name is
    // rewritten in place, so the node's pointer to it stays the same.
    const result long_name = r.send(RENAME_DISK, r.bstr(std::string(81, 'v')));
    EXPECT_EQ(long_name.res2, 210u);
    EXPECT_EQ(r.send(RENAME_DISK, r.bstr(std::string(80, 'v'))).res1, DOS_TRUE);
    EXPECT_EQ(get_byte(state_block + 76), 80u);
    EXPECT_EQ(get_long(state_block + 32 + 40), (state_block + 76) >> 2);
}

// ---- Open files --------------------------------------------------------------------------

TEST_F(Filesys, FilesWholeAndInChunksMatchOnTheHost) {
    mount();
    const uint32_t sizes[] = {0, 1, 511, 512, 513, 1 << 20};
    std::mt19937 rnd(7);
    for (uint32_t size : sizes) {
        std::string data(size, 0);
        for (char& c : data) c = char(rnd());
        // Whole from chip RAM; in odd chunks; through the last bytes of chip RAM.
        const struct {
            const char* name;
            uint32_t chunk;
            bool at_end;
        } roads[] = {{"whole", 0, false}, {"chunks", 333, false}, {"end", 0, true}};
        for (const auto& road : roads) {
            SCOPED_TRACE(std::to_string(size) + " " + road.name);
            const std::string name = road.name + std::to_string(size);
            // With at_end the buffer's last byte is the last byte of chip RAM, so a read that asks
            // for more runs over it.
            const uint32_t buf = road.at_end ? chipmem_size - size : 0x80000;
            r.put_bytes(buf, data);
            ASSERT_EQ(r.open(FINDOUTPUT, name).res1, DOS_TRUE);
            uint32_t k = r.handle_key();
            uint32_t chunk = road.chunk ? road.chunk : (size ? size : 1);
            // With size 0 the condition lets the body run once, for a write of no bytes, and the
            // break then leaves the loop, as done would stay 0.
            for (uint32_t done = 0; done < size || (size == 0 && done == 0);) {
                const uint32_t n = std::min(chunk, size - done);
                EXPECT_EQ(r.write(k, buf + done, n).res1, n);
                done += n;
                if (size == 0) break;
            }
            r.end(k);
            EXPECT_EQ(read_file(host(name)), data);
            // Cleared, so the comparison after reading back cannot succeed on the bytes left from
            // writing.
            std::memset(chipmemory + buf, 0, size);
            ASSERT_EQ(r.open(FINDINPUT, name).res1, DOS_TRUE);
            k = r.handle_key();
            uint32_t got = 0;
            testing::internal::CaptureStderr();
            for (;;) {
                // Asks for up to 7 bytes beyond the data, so the end of the file is met. For 511
                // bytes in chunks of 333 the requests are 333, 185 (178 come back) and 7, which
                // gets 0 and ends the loop.
                const result x = r.read(k, buf + got, std::min(chunk, size - got + 7));
                if (x.res1 == 0 || x.res1 == 0xFFFFFFFF) {
                    EXPECT_EQ(x.res2, 0u);
                    break;
                }
                got += x.res1;
            }
            // Only a buffer running to the end of chip RAM takes the byte-by-byte road.
            const std::string warned = testing::internal::GetCapturedStderr();
            EXPECT_EQ(warned.find("Bad pointer passed for read") != std::string::npos, road.at_end);
            EXPECT_EQ(got, size);
            EXPECT_EQ(r.get_bytes(buf, size), data);
            r.end(k);
        }
    }
}

TEST_F(Filesys, ReadsAndWritesOfBadLengthsAndPointers) {
    write_file(host("f"), std::string(100, 'a'));
    mount();
    ASSERT_EQ(r.open(FINDUPDATE, "f").res1, DOS_TRUE);
    const uint32_t k = r.handle_key();
    // Both are negative as signed longs and must be refused with -1, for reading and writing
    // alike; taken as unsigned counts they would ask for 2 GB or more.
    const uint32_t lengths[] = {0x80000000u, 0xFFFFFFFFu};
    for (uint32_t len : lengths) {
        EXPECT_EQ(r.read(k, buffers, len).res1, 0xFFFFFFFFu);
        EXPECT_EQ(r.write(k, buffers, len).res1, 0xFFFFFFFFu);
    }
    // A huge length reads what there is.
    testing::internal::CaptureStderr();
    EXPECT_EQ(r.read(k, buffers, 0x7FFFFFFF).res1, 100u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "unixfs warning: Bad pointer passed for read: 00010000\n");
    r.end(k);
    EXPECT_EQ(fsys::file_size(host("f")), 100u);
    // Unknown keys.
    testing::internal::CaptureStderr();
    // The answers to an unknown key differ by action: a read gives 0, SEEK 211, SET_FILE_SIZE 205,
    // and the end packet succeeds, so closing a key that is gone is no error.
    EXPECT_EQ(r.read(999, buffers, 1).res1, 0u);
    EXPECT_EQ(r.send(SEEK, 999).res2, 211u);
    EXPECT_EQ(r.send(SET_FILE_SIZE, 999).res2, 205u);
    EXPECT_EQ(r.end(999).res1, DOS_TRUE);
    testing::internal::GetCapturedStderr();
}

// Reads store only into writable RAM, on a writable and on a read-only mount: a buffer in
// the ROM, the trap area, the chips' registers, the CIAs or unmapped space is refused with
// 115 before anything is read, and the file stays where it was; a buffer that runs off
// the end of RAM takes what fits. Writes take their bytes from RAM or the ROM only.
TEST_F(Filesys, ReadsStoreOnlyIntoRam) {
    std::string data(4096, 0);
    for (size_t i = 0; i < data.size(); i++) data[i] = char(i * 7 + 1);
    write_file(host("f"), data);
    for (int read_only = 0; read_only < 2; read_only++) {
        SCOPED_TRACE(read_only ? "read-only mount" : "writable mount");
        r.teardown();
        r.setup();
        mount(read_only);
        const std::vector<uint8_t> rom(kickmemory, kickmemory + 0x80000);
        ASSERT_EQ(r.open(FINDINPUT, "f").res1, DOS_TRUE);
        const uint32_t k = r.handle_key();
        for (uint32_t at : {0xF80000u, 0xFC0100u, 0xF00000u, 0xDFF000u, 0xBFE001u, 0xDE0000u,
                            0x300000u, 0xE80000u}) {
            SCOPED_TRACE(at);
            testing::internal::CaptureStderr();
            const result x = r.read(k, at, 1024);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(x.res1, 0xFFFFFFFFu);
            EXPECT_EQ(x.res2, 115u);
            EXPECT_EQ(r.send(SEEK, k, 0, 0).res1, 0u);  // nothing was taken from the file
        }
        EXPECT_TRUE(std::equal(rom.begin(), rom.end(), kickmemory));
        // Up to the end of chip RAM: what fits.
        testing::internal::CaptureStderr();
        // 4 of the 1024 bytes fit. The position moves by those 4 alone, so the next read starts at
        // data[4] and nothing is lost.
        EXPECT_EQ(r.read(k, chipmem_size - 4, 1024).res1, 4u);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.get_bytes(chipmem_size - 4, 4), data.substr(0, 4));
        EXPECT_EQ(r.read(k, buffers, 1024).res1, 1024u);
        EXPECT_EQ(r.get_bytes(buffers, 1024), data.substr(4, 1024));
        r.end(k);
    }
    r.teardown();
    r.setup();
    mount();
    ASSERT_EQ(r.open(FINDUPDATE, "f").res1, DOS_TRUE);
    const uint32_t k = r.handle_key();
    for (uint32_t at : {0xDFF000u, 0xDE0000u, 0xF00000u, 0x300000u}) {
        const result x = r.write(k, at, 16);
        EXPECT_EQ(x.res1, 0xFFFFFFFFu) << at;
        EXPECT_EQ(x.res2, 115u) << at;
    }
    // The ROM can be a source though not a target: 16 bytes go from 0xF80000 into the file.
    EXPECT_EQ(r.write(k, 0xF80000, 16).res1, 16u);
    r.end(k);
    EXPECT_EQ(read_file(host("f")).substr(0, 16),
              std::string(reinterpret_cast<const char*>(kickmemory), 16));
}

TEST_F(Filesys, OpenRules) {
    write_file(host("f"), "content");
    write_file(host("wprot"), "w");
    write_file(host("dprot"), "d");
    fsys::create_directory(host("dir"));
    mount();
    ASSERT_EQ(r.set_protect("wprot", A_FIBF_WRITE).res1, DOS_TRUE);
    ASSERT_EQ(r.set_protect("dprot", A_FIBF_DELETE).res1, DOS_TRUE);
    // FINDOUTPUT replaces the contents, so a delete-protected file refuses it with 222; FINDUPDATE
    // on a write-protected one gives 223. FINDUPDATE makes a missing file, but not its directory.
    // 210 is for last components that cannot name a new file.
    const struct {
        uint32_t type;
        const char* name;
        uint32_t res2;  // 0: opened
    } cases[] = {
        {FINDINPUT, "wprot", 0},     {FINDUPDATE, "wprot", 223}, {FINDOUTPUT, "dprot", 222},
        {FINDINPUT, "missing", 205}, {FINDUPDATE, "newfile", 0}, {FINDUPDATE, "nodir/x", 205},
        {FINDINPUT, "dir", 212},     {FINDOUTPUT, "dir", 212},   {FINDOUTPUT, ".", 210},
        {FINDOUTPUT, "dir/..", 210},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.type));
        const result x = r.open(c.type, c.name);
        EXPECT_EQ(x.res2, c.res2);
        EXPECT_EQ(x.res1, c.res2 ? 0u : DOS_TRUE);
        if (x.res1 == DOS_TRUE) r.end(r.handle_key());
    }
    EXPECT_EQ(fsys::file_size(host("newfile")), 0u);
    // Two readers; a writer then waits until both have closed.
    ASSERT_EQ(r.open(FINDINPUT, "f").res1, DOS_TRUE);
    const uint32_t k1 = r.handle_key();
    ASSERT_EQ(r.open(FINDINPUT, "f").res1, DOS_TRUE);
    const uint32_t k2 = r.handle_key();
    EXPECT_NE(k1, k2);
    EXPECT_EQ(r.open(FINDOUTPUT, "f").res2, 202u);
    EXPECT_EQ(r.del("f").res2, 202u);
    r.end(k1);
    EXPECT_EQ(r.open(FINDOUTPUT, "f").res2, 202u);
    r.end(k2);
    ASSERT_EQ(r.open(FINDOUTPUT, "f").res1, DOS_TRUE);
    // FINDOUTPUT takes the file exclusively: while it is open, another open and a Locate get 202.
    const uint32_t w = r.handle_key();
    EXPECT_EQ(fsys::file_size(host("f")), 0u);  // truncated
    EXPECT_EQ(r.open(FINDINPUT, "f").res2, 202u);
    EXPECT_EQ(r.locate("f").res2, 202u);
    r.end(w);
    // A write-protected file opened for input cannot be written or cut.
    ASSERT_EQ(r.open(FINDINPUT, "wprot").res1, DOS_TRUE);
    const uint32_t ro = r.handle_key();
    // Opening succeeded, so the refusal has to come from the write itself.
    EXPECT_EQ(r.write(ro, buffers, 1).res2, 223u);
    EXPECT_EQ(r.send(SET_FILE_SIZE, ro, 0, 0xFFFFFFFF).res2, 223u);
    r.end(ro);
    EXPECT_EQ(read_file(host("wprot")), "w");
}

TEST_F(Filesys, OpenFilesAreBounded) {
    write_file(host("f"), "x");
    mount();
    std::vector<uint32_t> keys;
    // Fills the limit exactly. The next open gets 103, and closing one file makes room for one, so
    // a close has to lower the count that opening raises.
    for (int i = 0; i < max_open_files; i++) {
        ASSERT_EQ(r.open(FINDINPUT, "f").res1, DOS_TRUE) << i;
        keys.push_back(r.handle_key());
    }
    const result over = r.open(FINDINPUT, "f");
    EXPECT_EQ(over.res1, 0u);
    EXPECT_EQ(over.res2, 103u);
    r.end(keys.back());
    keys.pop_back();
    ASSERT_EQ(r.open(FINDINPUT, "f").res1, DOS_TRUE);
    keys.push_back(r.handle_key());
    for (uint32_t k : keys) r.end(k);
    EXPECT_EQ(fs_open_files, 0);
}

TEST_F(Filesys, SeekAndSize) {
    write_file(host("f"), std::string(1000, 'z'));
    mount();
    ASSERT_EQ(r.open(FINDUPDATE, "f").res1, DOS_TRUE);
    const uint32_t k = r.handle_key();
    // SEEK answers with the old position. Mode 1 counts from the end, 0 from the current position,
    // -1 from the start: this moves from 0 to 960, so 40 bytes are left to read.
    EXPECT_EQ(r.send(SEEK, k, uint32_t(-40), 1).res1, 0u);
    EXPECT_EQ(r.read(k, buffers, 100).res1, 40u);
    EXPECT_EQ(r.read(k, buffers, 100).res1, 0u);
    EXPECT_EQ(get_long(packet + dp_Res2), 0u);
    EXPECT_EQ(r.send(SEEK, k, 0, 0xFFFFFFFF).res1, 1000u);
    // A target before the start of the file is refused with 219. The old position reported by the
    // next good SEEK shows that this one moved nothing.
    const result bad = r.send(SEEK, k, uint32_t(-5), 0xFFFFFFFF);
    EXPECT_EQ(bad.res1, 0xFFFFFFFFu);
    EXPECT_EQ(bad.res2, 219u);
    EXPECT_EQ(r.send(SEEK, k, 10, 0xFFFFFFFF).res1, 0u);
    // 10 + 0x7FFFFFF5 is 0x7FFFFFFF, the largest position a signed long holds, far past the end of
    // the file; one step more would overflow and is refused.
    EXPECT_EQ(r.send(SEEK, k, 0x7FFFFFF5, 0).res1, 10u);  // to the last position there is
    EXPECT_EQ(r.send(SEEK, k, 1, 0).res2, 219u);
    EXPECT_EQ(r.send(SEEK, k, 10, 0xFFFFFFFF).res1, 0x7FFFFFFFu);
    EXPECT_EQ(r.send(SEEK, k, 0, 0).res1, 10u);
    EXPECT_EQ(r.send(SET_FILE_SIZE, k, 5000, 0xFFFFFFFF).res1, 5000u);
    EXPECT_EQ(fsys::file_size(host("f")), 5000u);
    EXPECT_EQ(read_file(host("f")).substr(1000), std::string(4000, '\0'));
    // Moves to the end, 5000, so that cutting the file to 0 leaves the position beyond it; the
    // SEEK after the cut shows it was brought back to 0.
    r.send(SEEK, k, 0, 1);
    EXPECT_EQ(r.send(SET_FILE_SIZE, k, 0, 0xFFFFFFFF).res1, 0u);
    EXPECT_EQ(fsys::file_size(host("f")), 0u);
    EXPECT_EQ(r.send(SEEK, k, 0, 0).res1, 0u);
    EXPECT_EQ(r.send(SET_FILE_SIZE, k, uint32_t(-1), 0xFFFFFFFF).res2, 219u);
    ASSERT_EQ(r.send(EXAMINE_FH, k, b(fib)).res1, DOS_TRUE);
    EXPECT_EQ(r.fib_name(fib), "f");
    r.end(k);
}

// ---- Changes ---------------------------------------------------------------------------

TEST_F(Filesys, DeleteRenameCreate) {
    write_file(host("a"), "A");
    write_file(host("b"), "B");
    fsys::create_directories(host("full/x"));
    fsys::create_directories(host("dir/sub"));
    write_file(host("dir/sub/leaf"), "L");
    mount();
    // 0xFFFF means that the error code is left open. These must fail and change nothing, so the
    // order of the cases does not matter. a to A is refused because the lookup ignores case and
    // finds a itself.
    const struct {
        const char* what;
        std::function<result(rig&)> act;
        uint32_t res2;
    } cases[] = {
        {"delete a full directory", [](rig& x) { return x.del("full"); }, 216},
        {"delete missing", [](rig& x) { return x.del("none"); }, 205},
        {"delete the root", [](rig& x) { return x.del(""); }, 202},
        {"delete the root by name", [](rig& x) { return x.del("Work:"); }, 202},
        {"rename onto an existing", [](rig& x) { return x.rename("a", "b"); }, 203},
        {"rename to another case", [](rig& x) { return x.rename("a", "A"); }, 203},
        {"rename into a missing dir", [](rig& x) { return x.rename("a", "none/a"); }, 205},
        {"rename the root", [](rig& x) { return x.rename("", "r"); }, 202},
        {"rename into itself", [](rig& x) { return x.rename("dir", "dir/sub/in"); }, 0xFFFF},
        {"create an existing", [](rig& x) { return x.create_dir("a"); }, 203},
    };
    for (const auto& c : cases) {
        const result x = c.act(r);
        EXPECT_EQ(x.res1, 0u) << c.what;
        if (c.res2 != 0xFFFF) {
            EXPECT_EQ(x.res2, c.res2) << c.what;
        }
    }
    EXPECT_EQ(r.locate("dir/sub/in").res2, 205u);
    EXPECT_EQ(read_file(host("a")), "A");
    EXPECT_TRUE(fsys::is_directory(host("full/x")));
    // A directory with known children keeps them reachable under its new name.
    const uint32_t leaf = lock("dir/sub/leaf");
    // The a_inodes below dir stay known after the lock is freed. Renaming dir has to rewrite their
    // host paths too, or the leaf would still be looked for under dir/sub.
    r.free_lock(leaf);
    ASSERT_EQ(r.rename("dir", "newdir").res1, DOS_TRUE);
    EXPECT_TRUE(fsys::exists(host("newdir/sub/leaf")));
    const uint32_t again = lock("newdir/sub/leaf");
    ASSERT_NE(again, 0u);
    EXPECT_EQ(fs_lock_aino(r.unit(), again << 2)->host_path, "newdir/sub/leaf");
    EXPECT_EQ(r.rename("newdir/sub/leaf", "a2").res2, 202u);  // locked
    r.free_lock(again);
    // A new directory comes with a shared lock that keeps it.
    const result nd = r.create_dir("made");
    ASSERT_NE(nd.res1, 0u);
    EXPECT_TRUE(fsys::is_directory(host("made")));
    EXPECT_EQ(r.del("made").res2, 202u);
    r.free_lock(nd.res1);
    EXPECT_EQ(r.del("made").res1, DOS_TRUE);
    EXPECT_FALSE(fsys::exists(host("made")));
    // An open file stays.
    ASSERT_EQ(r.open(FINDINPUT, "b").res1, DOS_TRUE);
    EXPECT_EQ(r.del("b").res2, 202u);
    r.end(r.handle_key());
    EXPECT_EQ(r.del("b").res1, DOS_TRUE);
    EXPECT_FALSE(fsys::exists(host("b")));
}

TEST_F(Filesys, ProtectionAndDates) {
    write_file(host("f"), "");
    fsys::create_directory(host("d"));
    mount();
    // The owner's bits once the given protection is applied. Set bits deny: read takes 0400, write
    // or delete takes 0200, execute 0100, so A_FIBF_DELETE alone gives 0500.
    const struct {
        uint32_t bits;
        mode_t owner;
    } cases[] = {{0, 0700},
                 {A_FIBF_DELETE, 0500},
                 {A_FIBF_READ, 0300},
                 {A_FIBF_EXECUTE | A_FIBF_WRITE, 0400},
                 {0xF, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(r.set_protect("f", c.bits).res1, DOS_TRUE);
        struct stat st;
        stat(host("f").c_str(), &st);
        EXPECT_EQ(st.st_mode & 0700, c.owner) << c.bits;
    }
    // A directory keeps the owner's bits whatever is asked: with none, an ordinary user could no
    // longer reach its contents on the host.
    ASSERT_EQ(r.set_protect("d", 0xF).res1, DOS_TRUE);
    struct stat st;
    stat(host("d").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0700, 0700u);
    // 1 day, 1 minute and 50 ticks are 86400 + 60 + 1 seconds past the start of 1978. The one
    // Amiga date goes into both the modification and the access time.
    const struct {
        int32_t days, minutes, ticks;
        time_t unix_time;
    } dates[] = {{0, 0, 0, 252460800}, {1, 1, 50, 252460800 + 86400 + 61}};
    for (const auto& d : dates) {
        ASSERT_EQ(r.set_date("f", d.days, d.minutes, d.ticks).res1, DOS_TRUE);
        stat(host("f").c_str(), &st);
        EXPECT_EQ(st.st_mtime, d.unix_time);
        EXPECT_EQ(st.st_atime, d.unix_time);
    }
    EXPECT_EQ(r.set_date("none", 0, 0, 0).res2, 205u);
}

TEST_F(Filesys, ReadOnlyMountChangesNothing) {
    write_file(host("f"), "keep");
    fsys::create_directory(host("d"));
    const auto before = snapshot(root);
    mount(1);
    r.put_bytes(buffers, "xxxx");
    const struct {
        const char* what;
        std::function<result(rig&)> act;
    } writers[] = {
        {"findoutput", [](rig& x) { return x.open(FINDOUTPUT, "f"); }},
        {"findupdate", [](rig& x) { return x.open(FINDUPDATE, "f"); }},
        {"findoutput new", [](rig& x) { return x.open(FINDOUTPUT, "new"); }},
        {"delete", [](rig& x) { return x.del("f"); }},
        {"rename", [](rig& x) { return x.rename("f", "g"); }},
        {"create dir", [](rig& x) { return x.create_dir("n"); }},
        {"protect", [](rig& x) { return x.set_protect("f", 0xF); }},
        {"date", [](rig& x) { return x.set_date("f", 1, 1, 1); }},
        {"rename disk", [](rig& x) { return x.send(RENAME_DISK, x.bstr("Other")); }},
    };
    for (const auto& w : writers) {
        const result x = w.act(r);
        EXPECT_EQ(x.res1, 0u) << w.what;
        // Write protection can be reported for the disk, 214, or for the file, 223; both are
        // accepted.
        EXPECT_TRUE(x.res2 == 214 || x.res2 == 223) << w.what << " " << x.res2;
    }
    // A file opened for input is read-only on the host too.
    ASSERT_EQ(r.open(FINDINPUT, "f").res1, DOS_TRUE);
    const uint32_t k = r.handle_key();
    fs_key* key = fs_key_lookup(r.unit(), k);
    ASSERT_NE(key, nullptr);
    // The host descriptor itself is opened for reading, so a write that slipped past the checks
    // would still fail in the host.
    EXPECT_EQ(fcntl(key->fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_EQ(r.write(k, buffers, 4).res2, 214u);
    EXPECT_EQ(r.send(SET_FILE_SIZE, k, 0, 0xFFFFFFFF).res2, 214u);
    EXPECT_EQ(r.read(k, buffers, 4).res1, 4u);
    r.end(k);
    ASSERT_EQ(r.send(INFO, 0, b(info_data)).res1, DOS_TRUE);
    EXPECT_EQ(get_long(info_data + 8), 80u);
    EXPECT_EQ(snapshot(root), before);
}

// ---- The cache of unlocked a_inodes -------------------------------------------------------

TEST_F(Filesys, TheCacheFreesUnlockedFilesOnly) {
    fsys::create_directory(host("d"));
    for (int i = 0; i < 501; i++) write_file(host("d/f" + std::to_string(i)), "");
    fsys::create_directory(host("d/sub"));
    mount();
    fs_unit* u = r.unit();
    // f0 stays locked and f1 open, so neither counts as unlocked; f2 to f500 are 499 files.
    const uint32_t held = lock("d/f0");
    ASSERT_NE(held, 0u);
    ASSERT_EQ(r.open(FINDINPUT, "d/f1").res1, DOS_TRUE);
    const uint32_t k = r.handle_key();
    ASSERT_NE(lock("d/sub"), 0u);
    int count = 0;
    for (int i = 2; i < 501; i++) {
        const uint32_t l = lock("d/f" + std::to_string(i));
        r.free_lock(l);
        count++;
    }
    EXPECT_EQ(u->lru_count, 499);
    write_file(host("d/g"), "");
    write_file(host("d/h"), "");
    r.free_lock(lock("d/g"));  // the 500th unlocked file
    EXPECT_EQ(u->lru_count, 500);
    r.free_lock(lock("d/h"));  // the 501st
    // The cache holds 500 unlocked files. One more starts a trim that takes at least 50 off, so
    // 451 is the most that can be left.
    EXPECT_LE(u->lru_count, 501 - 50);
    // What is held survives, and everything is still found.
    EXPECT_EQ(fs_lock_aino(u, held << 2)->host_path, "d/f0");
    // f1 is empty: 0 bytes and no error show that its key still works after the trim.
    EXPECT_EQ(r.read(k, buffers, 1).res1, 0u);
    EXPECT_EQ(get_long(packet + dp_Res2), 0u);
    for (int i : {2, 250, 500}) {
        const uint32_t l = lock("d/f" + std::to_string(i));
        EXPECT_NE(l, 0u);
        r.free_lock(l);
    }
    r.end(k);
    fs_flush_aino_cache();
    EXPECT_EQ(u->lru_count, 0);
    EXPECT_EQ(fs_lock_aino(u, held << 2)->host_path, "d/f0");
    // Nothing dangles: every child list holds live a_inodes only.
    size_t known = 0;
    // Two levels are enough here: d below the root, and what d holds. The 1 added stands for d, as
    // the root is not in ainos. An a_inode that was freed but is still linked would make the
    // counts differ.
    for (a_inode* c = aino_lookup_key(u, 0)->first_child; c; c = c->next_sibling)
        for (a_inode* g = c->first_child; g; g = g->next_sibling) known++;
    EXPECT_EQ(known + 1, u->ainos.size());
    // 501 files, g, h and sub make 504: trimming the cache must not hide entries of the host
    // directory.
    EXPECT_EQ(r.list(lock("d")).size(), 504u);
}

// A FileLock at address at naming the a_inode of key, as a handler finds it in its list;
// its BPTR.
uint32_t forged_lock(uint32_t at, uint32_t key) {
    // fl_Key lies at offset 4 and is the one field filled in; the others keep what is in memory.
    put_long(at + 4, key);
    return b(at);
}

std::string numbered(const char* stem, int i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%d", stem, i);
    return name;
}

// Every a_inode of the unit hangs below a live parent that lists it (pointers are compared,
// never followed, so a dangling one is found without touching freed memory).
void expect_tree_whole(fs_unit* u) {
    std::set<const a_inode*> live{&u->root};
    for (const auto& [key, a] : u->ainos) live.insert(a);
    for (const auto& [key, a] : u->ainos) {
        // Has to come before a->parent is followed below: ASSERT_TRUE leaves the function, so a
        // dangling parent is reported and not read through.
        ASSERT_TRUE(live.count(a->parent)) << a->host_path;
        bool listed = false;
        for (const a_inode* c = a->parent->first_child; c && !listed; c = c->next_sibling)
            listed = c == a;
        EXPECT_TRUE(listed) << a->host_path;
    }
}

// A file that the emulated side has locked becomes, on the host, a directory with a
// directory in it (another host process, or a second unit mounted on its directory);
// the stale lock lists it, so the file's a_inode gains a child. Once the lock is gone and
// the cache overflows, the child must still have its parent.
TEST_F(Filesys, FilesReplacedByDirectoriesKeepTheirChildren) {
    for (int overlapping = 0; overlapping < 2; overlapping++) {
        SCOPED_TRACE(overlapping ? "a second unit on the subdirectory" : "a host process");
        r.teardown();
        r.setup();
        fsys::remove_all(root);
        fsys::create_directories(host("sub"));
        write_file(host("sub/f"), "x");
        // More than the 500 unlocked files the cache holds, so that walking through them later
        // forces a trim.
        for (int i = 0; i < 510; i++) write_file(host(numbered("g", i)), "");
        mount();
        if (overlapping) {
            ASSERT_EQ(r.mount("Sub", host("sub")), 0u);
        }
        r.use(0);
        fs_unit* u = r.unit();
        const uint32_t lf = lock("sub/f");
        ASSERT_NE(lf, 0u);
        if (overlapping) {
            // The second unit knows nothing of the first one's lock on sub/f, so it can delete the
            // file and make a directory of that name.
            r.use(1);
            ASSERT_EQ(r.del("f").res1, DOS_TRUE);
            for (const char* d : {"f", "f/x"}) {
                const uint32_t l = r.create_dir(d).res1;
                ASSERT_NE(l, 0u) << d;
                r.free_lock(l);
            }
            r.use(0);
        } else {
            fsys::remove(host("sub/f"));
            fsys::create_directories(host("sub/f/x"));
        }
        put_long(fib, 0xFFFFFFFF);
        ASSERT_EQ(r.exnext(lf).res1, DOS_TRUE);
        EXPECT_EQ(r.fib_name(fib), "x");
        EXPECT_EQ(r.exnext(lf).res2, 232u);  // the scan is over
        a_inode* f = fs_lock_aino(u, lf << 2);
        ASSERT_NE(f->first_child, nullptr);
        const uint32_t x_key = f->first_child->key;
        r.free_lock(lf);
        // With its lock gone, f is an unlocked object like the numbered files and a candidate for
        // the trim they set off; freeing it would leave x with a dangling parent.
        for (int i = 0; i < 510; i++) r.free_lock(lock(numbered("g", i)));
        expect_tree_whole(u);
        // The child, found by its key, is still below sub/f.
        const result x = r.locate("", forged_lock(0x7A00, x_key));
        ASSERT_NE(x.res1, 0u);
        EXPECT_EQ(fs_lock_aino(u, x.res1 << 2)->host_path, "sub/f/x");
        r.free_lock(x.res1);
        expect_tree_whole(u);
    }
}

TEST_F(Filesys, KeysSkipZeroAndLiveOnesWhenTheyWrap) {
    write_file(host("a"), "");
    write_file(host("b"), "");
    mount();
    fs_unit* u = r.unit();
    const uint32_t la = lock("a");
    const uint32_t ka = fs_lock_aino(u, la << 2)->key;
    // The next key would wrap to 0, which belongs to the root, so it must be passed over, as must
    // the key that a still holds.
    u->aino_key_counter = 0xFFFFFFFF;
    const uint32_t lb = lock("b");
    const uint32_t kb = fs_lock_aino(u, lb << 2)->key;
    EXPECT_NE(kb, 0u);
    EXPECT_NE(kb, ka);
    u->aino_key_counter = ka - 1;
    const uint32_t lr = lock("c/..");  // nothing new
    EXPECT_EQ(lr, 0u);
    ASSERT_EQ(r.open(FINDINPUT, "a").res1, DOS_TRUE);
    const uint32_t k1 = r.handle_key();
    u->key_counter = 0xFFFFFFFF;
    ASSERT_EQ(r.open(FINDINPUT, "b").res1, DOS_TRUE);
    const uint32_t k2 = r.handle_key();
    EXPECT_NE(k2, 0u);
    // Makes k1 the next candidate. The file of k1 is still open, so a second file with that key
    // could not be told from it.
    u->key_counter = k1 - 1;
    ASSERT_EQ(r.open(FINDINPUT, "b").res1, DOS_TRUE);
    const uint32_t k3 = r.handle_key();
    EXPECT_NE(k3, k1);
    EXPECT_NE(k3, k2);
    for (uint32_t k : {k1, k2, k3}) r.end(k);
}

// ---- Random packets ----------------------------------------------------------------------

TEST_F(Filesys, RandomPacketsStayInside) {
    fsys::create_directory(tmp / "outside");
    write_file(tmp / "outside/s", "SECRET-OUTSIDE");
    fsys::create_directories(host("a/b"));
    write_file(host("a/f"), "abc");
    fsys::create_directory_symlink("../outside", host("out"));
    // Enough files that scans fill the cache of unlocked a_inodes over its bound.
    for (int i = 0; i < 700; i++) write_file(host(numbered("a/n", i)), "");
    mount();
    // A second unit on a subdirectory of the first: each changes the other's tree.
    ASSERT_EQ(r.mount("Inner", host("a")), 0u);
    // Both caches start full, so that packets trim them.
    EXPECT_EQ(r.list(0).size(), 702u);
    // a holds b, f and the 700 numbered files: 702 entries, the same through the root of Inner and
    // through a lock on a in the first unit.
    r.use(0);
    const uint32_t la = lock("a");
    EXPECT_EQ(r.list(la).size(), 702u);
    r.free_lock(la);
    const auto before = snapshot(tmp / "outside");
    // Packets write wherever their pointers say; the CIAs are mapped out, as their printer
    // port would open a pipe to the printer command (the machine's own host resource), and
    // so are the custom registers, where reads of write-only registers write 0: a blit
    // size of 0 starts the largest blit, finished by the next blitter access, and
    // thousands of them take minutes (the machine's own cost, not the filesystem's).
    map_memory_banks(&unmapped_bank, 0xA0, 0x20);
    map_memory_banks(&unmapped_bank, 0xC0, 0x20);
    std::mt19937 rnd(12345);
    const uint32_t types[] = {7,  8,  9,  15, 16, 17,   19,   21,   22,   23,   24,   25,   26,  27,
                              29, 34, 40, 82, 87, 1004, 1005, 1006, 1007, 1008, 1022, 1027, 1034};
    const std::string parts[] = {"a", "b", "f", "..", "/", ":", "out", "A", "x", "Work:", "\0"};
    // What another host process changes between packets.
    const std::string changed[] = {"a/f", "a/b", "f", "x", "a/x", "a/b/f", "b"};
    // Locks handed out by LOCATE, written to one of eight places at random. They are not removed
    // when freed, so stale locks get sent as well.
    uint32_t locks[8] = {};
    uint32_t forged = 0x7A00;
    int host_changes = 0;
    size_t most_held = 0;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 16000; i++) {
        if (rnd() % 8 == 0) {
            // A change may fail, as its path can be gone already; the error_code overloads then
            // return instead of throwing.
            std::error_code ec;
            const std::string p = host(changed[rnd() % std::size(changed)]);
            switch (rnd() % 4) {
            case 0:  // a file or directory becomes a directory with entries
                fsys::remove_all(p, ec);
                fsys::create_directories(p + "/b", ec);
                write_file(p + "/f", "d");
                break;
            case 1:  // ... or a file
                fsys::remove_all(p, ec);
                write_file(p, "file");
                break;
            case 2: fsys::remove_all(p, ec); break;
            default: fsys::rename(p, host(changed[rnd() % std::size(changed)]), ec); break;
            }
            host_changes++;
        }
        std::string name;
        for (int n = int(rnd() % 4); n >= 0; n--) name += parts[rnd() % std::size(parts)];
        // Mixes values that mean something (locks, names, the block, forged keys) with plain
        // noise, so that some packets get past the first checks and reach the code behind them.
        auto any = [&]() -> uint32_t {
            switch (rnd() % 7) {
            case 0: return rnd();
            case 1: return locks[rnd() % 8];
            case 2: return r.bstr(name);
            case 3: return b(fib);
            case 4: return rnd() % 8;
            case 5:  // a lock naming a key the unit has given out
                // The + 1 brings in the latest key and keeps the divisor above 0 while no key has
                // been given out.
                return forged_lock(forged, rnd() % (r.unit()->aino_key_counter + 1));
            default: return uint32_t(int32_t(rnd() % 2000) - 1000);
            }
        };
        r.use(int(rnd() % 2));
        // A scan goes on from where the last packet left the block, or starts again.
        if (rnd() % 4 == 0) put_long(fib, rnd() % 3 ? 0xFFFFFFFF : rnd() % 4);
        const uint32_t type = types[rnd() % std::size(types)];
        const result x = r.send(type, any(), any(), any(), any(), rnd() % 16 != 0);
        if (type == LOCATE && x.res1 && x.res1 != 0x55555555) locks[rnd() % 8] = x.res1;
        // What the units hold on the host stays within the caps.
        if (i % 1000 == 0) {
            const size_t held = open_descriptors().size() - fds_before.size();
            // One descriptor for each of the two mounted directories, plus the caps on open files
            // and scans, which the units share.
            ASSERT_LE(held, size_t(2 + max_open_files + max_open_scans)) << i;
            most_held = std::max(most_held, held);
        }
    }
    testing::internal::GetCapturedStderr();
    // One round in eight changes the host, about 2000 of 16000; this guards against the test
    // quietly losing that part.
    EXPECT_GT(host_changes, 1500);
    EXPECT_GE(most_held, 2u);  // the two mounted directories
    for (int n = 0; n < 2; n++) {
        r.use(n);
        expect_tree_whole(r.unit());
    }
    EXPECT_EQ(snapshot(tmp / "outside"), before);
    for (const auto& e : fsys::directory_iterator(tmp.path))
        EXPECT_TRUE(e.path().filename() == "root" || e.path().filename() == "outside") << e.path();
}

}  // namespace
