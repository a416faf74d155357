// The host filesystem's units: mounting a volume from the handler's startup packet, the
// packet trap and its table of DOS actions, the interrupt server's trap, the actions on
// locks, examining and the volume, and dropping the units at a reset.
#include "system/filesys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "core/log.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "system/system.h"

// Head of the singly linked list of mounted units. fs_startup_trap pushes new units at the front,
// and free_unit deletes a unit only after its caller has taken it off this list and cleared its
// mount_table entry.
fs_unit* fs_units;
// Counted over all units together. fs_open_scans goes up when a scan's directory stream opens and
// down when exkey_free closes it, so a slot without a stream is not counted.
int fs_open_files, fs_open_scans;

namespace {

// The id of the next unit mounted. A handler started again gets a fresh id, and only fs_free_units
// starts the count at 0 again.
int unit_counter;
// The mount table index where step 2 of exter_int_helper resumes; step 0 sets it back to 0.
int exter_scan_position;

// BCPL pointers count longs, so 0x401 stands for address 0x1004. The way back is >> 2, which is
// exact only for addresses that are a multiple of 4.
inline uint32_t bptr(uint32_t v) { return v << 2; }
inline uint32_t arg(uint32_t packet, uint32_t field) { return get_long(packet + field); }
inline void answer(uint32_t packet, uint32_t res1, uint32_t res2) {
    put_long(packet + dp_Res1, res1);
    put_long(packet + dp_Res2, res2);
}

// A BCPL string is one length byte followed by the characters, with no NUL at the end. The length
// has to fit in that byte, so s must stay under 256 bytes.
void write_bcpl(uint32_t address, const std::string& s) {
    put_byte(address, uint32_t(s.size()));
    for (size_t i = 0; i < s.size(); i++) put_byte(address + 1 + uint32_t(i), uint8_t(s[i]));
}

// A name from a packet; a NUL inside it is refused.
bool packet_name(fs_unit* unit, uint32_t packet, uint32_t field, const char** name) {
    if (fs_bstr(unit, bptr(arg(packet, field)), name)) return true;
    answer(packet, DOS_FALSE, DOSERR_INVALID_COMPONENT_NAME);
    return false;
}

// ---- Locks -------------------------------------------------------------------------

// Takes one more reference of a for a new lock; 0 when the handler has no block to spare.
uint32_t lock_aino(fs_unit* unit, uint32_t packet, a_inode* a, bool exclusive) {
    // The access long is -1 for an exclusive lock and -2 for a shared one. The flag and the count
    // on a change only after this succeeds, so a refused lock leaves the object as it was.
    const uint32_t lock = fs_make_lock(unit, a, exclusive ? 0xFFFFFFFF : 0xFFFFFFFE);
    if (!lock) {
        answer(packet, DOS_FALSE, DOSERR_NO_FREE_STORE);
        return 0;
    }
    if (exclusive) a->flags |= AINO_EXCLUSIVE;
    else a->shared_count++;
    unit->locks[lock].exclusive = exclusive;
    // A locked object leaves the cache's list until action_free_lock inserts it again.
    aino_lru_unlink(unit, a);
    answer(packet, lock >> 2, 0);
    return lock;
}

void action_locate_object(fs_unit* unit, uint32_t packet) {
    const char* name;
    if (!packet_name(unit, packet, dp_Arg2, &name)) return;
    // Only exactly -1 asks for an exclusive lock; any other mode is taken as shared.
    const bool exclusive = arg(packet, dp_Arg3) == 0xFFFFFFFF;
    uint32_t err;
    a_inode* a = fs_lock_path_lookup(unit, bptr(arg(packet, dp_Arg1)), name, &err);
    if (err) {
        answer(packet, DOS_FALSE, err);
        return;
    }
    // An exclusive holder keeps everyone else out, while shared holders keep out only a new
    // exclusive lock. With shared_count 2, a third shared lock is granted and an exclusive one
    // gets "object in use".
    if (a->is_exclusive() || (exclusive && a->shared_count > 0)) {
        answer(packet, DOS_FALSE, DOSERR_OBJECT_IN_USE);
        return;
    }
    lock_aino(unit, packet, a, exclusive);
}

void action_free_lock(fs_unit* unit, uint32_t packet) {
    const uint32_t lock = bptr(arg(packet, dp_Arg1));
    auto it = unit->locks.find(lock);
    if (lock == 0 || it == unit->locks.end()) {
        // Never made here, or freed already: nothing changes.
        answer(packet, DOS_FALSE, DOSERR_INVALID_LOCK);
        return;
    }
    // Taken out of the map entry now, because fs_free_lock_memory erases that entry and leaves the
    // iterator invalid.
    a_inode* a = it->second.aino;
    if (it->second.exclusive) a->flags &= ~AINO_EXCLUSIVE;
    else if (a->shared_count > 0) a->shared_count--;
    fs_free_lock_memory(unit, lock);
    answer(packet, DOS_TRUE, 0);
    aino_lru_insert(unit, a);
}

// Gives a second lock on the same object, shared in every case. A zero lock is copied as zero with
// error 0, which is not a failure.
void action_copy_dir(fs_unit* unit, uint32_t packet) {
    const uint32_t lock = bptr(arg(packet, dp_Arg1));
    if (!lock) {
        answer(packet, DOS_FALSE, 0);
        return;
    }
    a_inode* a = fs_lock_aino(unit, lock);
    if (!a) answer(packet, DOS_FALSE, DOSERR_OBJECT_NOT_FOUND);
    else if (a->is_exclusive()) answer(packet, DOS_FALSE, DOSERR_OBJECT_IN_USE);
    else lock_aino(unit, packet, a, false);
}

// The root has no parent: the answer is a zero lock with error 0, so callers climbing the tree can
// tell the top from a real error. Elsewhere the parent gets a new shared lock that the caller has
// to free.
void action_parent(fs_unit* unit, uint32_t packet) {
    const uint32_t lock = bptr(arg(packet, dp_Arg1));
    if (!lock) {
        answer(packet, DOS_FALSE, 0);
        return;
    }
    a_inode* a = fs_lock_aino(unit, lock);
    if (!a) answer(packet, DOS_FALSE, DOSERR_INVALID_LOCK);
    else if (a == &unit->root) answer(packet, DOS_FALSE, 0);
    else if (a->parent->is_exclusive()) answer(packet, DOS_FALSE, DOSERR_OBJECT_IN_USE);
    else lock_aino(unit, packet, a->parent, false);
}

void action_same_lock(fs_unit*, uint32_t packet) {
    const uint32_t l1 = bptr(arg(packet, dp_Arg1)), l2 = bptr(arg(packet, dp_Arg2));
    // Two different locks on one object carry the same key at offset 4 and so compare equal. When
    // either lock is zero no memory is read, and they match only if both are zero.
    const bool same = (l1 && l2) ? get_long(l1 + 4) == get_long(l2 + 4) : l1 == l2;
    answer(packet, same ? DOS_TRUE : DOS_FALSE, 0);
}

// ---- Examining -----------------------------------------------------------------------

uint32_t clamp31(uint64_t v) { return v > 0x7FFFFFFF ? 0x7FFFFFFFu : uint32_t(v); }

// Fills the block from offset 4 on and answers the packet with success. The first long is left to
// the callers, which keep the scan's state there.
void fs_fill_fib(fs_unit* unit, uint32_t packet, uint32_t fib, const a_inode* a) {
    struct stat st;
    uint64_t size = 0, blocks = 0;
    int64_t mtime = 0;
    // A vanished object is shown empty, with the earliest date.
    if (fs_host_stat(unit, a->host_path, &st) == 0) {
        size = st.st_size > 0 ? uint64_t(st.st_size) : 0;
        blocks = st.st_blocks > 0 ? uint64_t(st.st_blocks) : 0;
        mtime = st.st_mtime;
    }
    std::string name;
    uint32_t type;
    if (a == &unit->root) {
        type = 1;
        name = unit->volume_name;
    } else {
        type = a->is_dir() ? 2 : 0xFFFFFFFD;
        // amiga_name can be a path inside the volume; only its last part is shown, so
        // "docs/readme" gives "readme".
        const size_t slash = a->amiga_name.rfind('/');
        name = slash == std::string::npos ? a->amiga_name : a->amiga_name.substr(slash + 1);
    }
    put_long(fib + 4, type);
    // The field holds 107 bytes, from offset 9 to 115. Cutting at 106 characters leaves room for a
    // closing NUL, and the loop zeroes the rest so that no text of an earlier entry remains.
    const size_t n = name.size() < 106 ? name.size() : 106;
    put_byte(fib + 8, uint32_t(n));
    for (size_t i = 0; i < 107; i++) put_byte(fib + 9 + uint32_t(i), i < n ? uint8_t(name[i]) : 0);
    put_long(fib + 116, uint32_t(a->protection));
    put_long(fib + 120, type);
    // The fields are signed longs, so a 3 GB file is shown as 0x7FFFFFFF bytes and not as a
    // negative size.
    put_long(fib + 124, clamp31(size));
    put_long(fib + 128, clamp31(blocks));
    const amiga_date d = unix_to_amiga_date(mtime);
    put_long(fib + 132, uint32_t(d.days));
    put_long(fib + 136, uint32_t(d.minutes));
    put_long(fib + 140, uint32_t(d.ticks));
    put_long(fib + 144, 0);
    answer(packet, DOS_TRUE, 0);
}

void examine(fs_unit* unit, uint32_t packet, const a_inode* a) {
    const uint32_t fib = bptr(arg(packet, dp_Arg2));
    fs_fill_fib(unit, packet, fib, a);
    // This key tells action_examine_next what to do: -1 starts a new scan of the directory, 0
    // marks a file that has nothing to list.
    put_long(fib, a->is_dir() ? 0xFFFFFFFF : 0);
}

void action_examine_object(fs_unit* unit, uint32_t packet) {
    a_inode* a = fs_lock_aino(unit, bptr(arg(packet, dp_Arg1)));
    // A zero lock, like one that is not found, stands for the root of the volume.
    examine(unit, packet, a ? a : &unit->root);
}

void action_examine_fh(fs_unit* unit, uint32_t packet) {
    fs_key* k = fs_key_lookup(unit, arg(packet, dp_Arg1));
    if (!k) {
        log_message("Error: couldn't find key!\n");
        log_message("Better reset that Amiga - the system is messed up.\n");
    }
    examine(unit, packet, k ? k->aino : &unit->root);
}

// Starts a scan of a in a free slot. The directory itself is opened later, by the first
// fs_examine_next_entry.
exkey_slot* exkey_new(fs_unit* unit, a_inode* a) {
    exkey_slot* oldest = nullptr;
    exkey_slot* free_slot = nullptr;
    for (exkey_slot& s : unit->exkeys) {
        if (!s.id) {
            if (!free_slot) free_slot = &s;
        } else if (!oldest || s.id < oldest->id) {
            oldest = &s;
        }
    }
    // With each slot in use, the scan with the lowest id is given up. Its stream is closed, and a
    // later call with its id finds no slot and is told that there are no more entries.
    if (!free_slot) {
        log_message("Houston, we have a problem.\n");
        exkey_free(unit, oldest);
        free_slot = oldest;
    }
    uint32_t id = unit->next_exkey_id;
    for (;;) {
        // 0 marks a free slot and 0xFFFFFFFF asks for a new scan, so neither may be an id. After
        // 0xFFFFFFFE the search goes on at 1, and if a long scan still holds 1 it takes 2.
        if (id == 0 || id == 0xFFFFFFFF) id = 1;
        bool live = false;
        for (const exkey_slot& s : unit->exkeys) live |= s.id == id;
        if (!live) break;
        id++;
    }
    unit->next_exkey_id = id + 1;
    free_slot->id = id;
    free_slot->aino = a;
    free_slot->stream = nullptr;
    // A scanned a_inode stays out of the cache while the scan lasts.
    a->scan_count++;
    aino_lru_unlink(unit, a);
    return free_slot;
}

exkey_slot* exkey_lookup(fs_unit* unit, uint32_t id) {
    // Free slots have id 0, so looking up 0 would wrongly match one of them.
    if (id)
        for (exkey_slot& s : unit->exkeys)
            if (s.id == id) return &s;
    log_message("Houston, we have a BIG problem.\n");
    return nullptr;
}

// Delivers one entry for each call and keeps the stream open in between. At the end of the
// directory and on every failure the slot is freed, so the caller must not use it afterwards.
void fs_examine_next_entry(fs_unit* unit, uint32_t packet, exkey_slot* slot, uint32_t fib) {
    if (!slot->stream) {
        if (fs_open_scans >= max_open_scans) {
            fs_report_cap("directory scans");
            exkey_free(unit, slot);
            answer(packet, DOS_FALSE, DOSERR_NO_FREE_STORE);
            return;
        }
        const int fd = fs_host_open(unit, slot->aino->host_path, O_RDONLY | O_DIRECTORY, 0);
        if (fd >= 0) {
            slot->stream = fdopendir(fd);
            // A successful fdopendir takes over the descriptor and closedir closes it later; on
            // failure it is still ours to close.
            if (!slot->stream) close(fd);
        }
        if (!slot->stream) {
            exkey_free(unit, slot);
            answer(packet, DOS_FALSE, DOSERR_NO_MORE_ENTRIES);
            return;
        }
        fs_open_scans++;
    }
    while (dirent* e = readdir(slot->stream)) {
        const char* n = e->d_name;
        // Only "." and ".." are skipped; other names that begin with a dot are listed.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        // A link leading outside the mounted directory is not listed.
        struct stat st;
        // The root's host_path is empty, so its entries use the bare name; otherwise the path
        // would start with a slash and no longer be relative to the mounted directory.
        std::string rel = slot->aino->host_path.empty() ? std::string(n)
                                                        : slot->aino->host_path + "/" + n;
        if (fs_host_stat(unit, rel, &st) != 0) continue;
        uint32_t err;
        a_inode* a = aino_child_for_host_entry(unit, slot->aino, n, &err);
        if (!a) {
            log_message("Severe problem in ExNext.\n");
            exkey_free(unit, slot);
            answer(packet, DOS_FALSE, err);
            return;
        }
        fs_fill_fib(unit, packet, fib, a);
        return;
    }
    exkey_free(unit, slot);
    answer(packet, DOS_FALSE, DOSERR_NO_MORE_ENTRIES);
}

void action_examine_next(fs_unit* unit, uint32_t packet) {
    const uint32_t fib = bptr(arg(packet, dp_Arg2));
    // The key left by the previous call: 0 for a file, -1 for a directory just examined, anything
    // else the id of a running scan.
    const uint32_t disk_key = get_long(fib);
    exkey_slot* slot;
    if (disk_key == 0) {
        log_message("ExNext called for a file! (Houston?)\n");
        answer(packet, DOS_FALSE, DOSERR_NO_MORE_ENTRIES);
        return;
    }
    if (disk_key == 0xFFFFFFFF) {
        a_inode* a = fs_lock_aino(unit, bptr(arg(packet, dp_Arg1)));
        slot = exkey_new(unit, a ? a : &unit->root);
    } else {
        slot = exkey_lookup(unit, disk_key);
        if (!slot) {
            log_message("Couldn't find a matching ExKey. Prepare for trouble.\n");
            answer(packet, DOS_FALSE, DOSERR_NO_MORE_ENTRIES);
            return;
        }
    }
    // The id must be stored before the step, since fs_examine_next_entry may free the slot and so
    // clear its id.
    put_long(fib, slot->id);
    fs_examine_next_entry(unit, packet, slot, fib);
}

// ---- Volume actions --------------------------------------------------------------------

void fs_fill_info(fs_unit* unit, uint32_t packet, uint32_t info) {
    struct statfs sf;
    if (fstatfs(unit->root_fd, &sf) != 0) {
        answer(packet, DOS_FALSE, fs_errno_to_dos(errno));
        return;
    }
    // Figures that do not fit are scaled down: used <= total, total x block size < 2^31.
    uint64_t bsize = sf.f_bsize > 0 ? uint64_t(sf.f_bsize) : 512;
    // With this cap max_total is at least 1, so a file system with a huge block size is still not
    // shown as having no blocks.
    if (bsize > 0x40000000) bsize = 0x40000000;
    uint64_t total = sf.f_blocks;
    // Based on the blocks open to ordinary users, so those the host reserves count as used.
    uint64_t used = sf.f_blocks > sf.f_bavail ? sf.f_blocks - sf.f_bavail : 0;
    // With 4096-byte blocks the limit is 524287. A disk of 1048574 blocks with 524287 used is
    // shown as 524287 with 262143 used, which keeps the proportion.
    const uint64_t max_total = 0x7FFFFFFF / bsize;
    if (total > max_total) {
        used = uint64_t(double(used) * double(max_total) / double(total));
        total = max_total;
    }
    if (used > total) used = total;
    put_long(info + 0, 0);
    put_long(info + 4, uint32_t(unit->id));
    put_long(info + 8, unit->read_only ? 80 : 82);
    put_long(info + 12, uint32_t(total));
    put_long(info + 16, uint32_t(used));
    put_long(info + 20, uint32_t(bsize));
    put_long(info + 24, ID_DOS_DISK_1);
    put_long(info + 28, unit->volume_node >> 2);
    put_long(info + 32, 0);
    answer(packet, DOS_TRUE, 0);
}

void action_rename_disk(fs_unit* unit, uint32_t packet) {
    if (unit->read_only) {
        answer(packet, DOS_FALSE, DOSERR_DISK_WRITE_PROTECTED);
        return;
    }
    const char* name;
    if (!packet_name(unit, packet, dp_Arg1, &name)) return;
    if (std::strlen(name) > size_t(max_volume_name_length)) {
        // The volume node's name has room for no more.
        answer(packet, DOS_FALSE, DOSERR_INVALID_COMPONENT_NAME);
        return;
    }
    // Only the emulated name changes, not the host directory. It is held in three places that must
    // agree: the unit, the root object and the BCPL string the volume node points to.
    unit->volume_name = name;
    unit->root.amiga_name = name;
    write_bcpl(unit->state_block + 76, unit->volume_name);
    answer(packet, DOS_TRUE, 0);
}

// Open files and changes of the tree (filesys_files.cpp).
}  // namespace

void fs_file_action(fs_unit* unit, uint32_t packet, uint32_t type);

// ---- Locks ---------------------------------------------------------------------------

void fs_report_cap(const char* what) {
    // Remembers which limits were logged, so software that keeps hitting one does not flood the
    // log.
    static std::set<std::string> reported;
    if (reported.insert(what).second)
        log_printf("Host filesystem: emulated software holds too many %s: more are refused\n",
                   what);
}

// Takes a block off the handler's free list and turns it into a lock on the volume's list. It does
// not touch the object's flag or shared count; the caller updates those.
uint32_t fs_make_lock(fs_unit* unit, a_inode* a, uint32_t access) {
    if (unit->locks.size() >= max_unit_locks) {
        fs_report_cap("locks");
        return 0;
    }
    // The first long of the state block heads the list of spare blocks, and the first long of each
    // block links to the next.
    const uint32_t block = get_long(unit->state_block);
    // No spare block, or one that still holds a live lock: no lock can be made.
    if (block == 0 || unit->locks.count(block + 4)) return 0;
    put_long(unit->state_block, get_long(block));
    // The lock starts after the block's link long: block 0x1000 gives lock 0x1004, which packets
    // carry as 0x401.
    const uint32_t lock = block + 4;
    put_long(lock + 4, a->key);
    put_long(lock + 8, access);
    put_long(lock + 12, unit->port);
    put_long(lock + 16, unit->volume_node >> 2);
    // The old head is saved in the new lock before the head is replaced, or the other locks would
    // drop off the list. These links are BCPL pointers, unlike the free list's plain addresses.
    put_long(lock + 0, get_long(unit->volume_node + 28));
    put_long(unit->volume_node + 28, lock >> 2);
    unit->locks[lock] = {a, access == 0xFFFFFFFF};
    return lock;
}

// Undoes fs_make_lock: off the volume's list, out of the map, back onto the free list. The caller
// must already have dropped the object's flag or count.
void fs_free_lock_memory(fs_unit* unit, uint32_t lock) {
    if (!lock) return;
    const uint32_t head = unit->volume_node + 28;
    const uint32_t next = get_long(lock);
    if (bptr(get_long(head)) == lock) {
        put_long(head, next);
    } else {
        // The list lives in emulated memory: the walk is bounded by the locks made here.
        size_t steps = unit->locks.size() + 8;
        for (uint32_t l = bptr(get_long(head)); l && steps--; l = bptr(get_long(l))) {
            if (bptr(get_long(l)) == lock) {
                put_long(l, next);
                break;
            }
        }
    }
    unit->locks.erase(lock);
    const uint32_t block = lock - 4;
    put_long(block, get_long(unit->state_block));
    put_long(unit->state_block, block);
}

void exkey_free(fs_unit* unit, exkey_slot* slot) {
    // Null and free slots are accepted, so callers can pass every slot without checking.
    if (!slot || !slot->id) return;
    if (slot->stream) {
        closedir(slot->stream);
        fs_open_scans--;
    }
    // Saved before the slot is cleared. Several scans can share one directory, and it goes back to
    // the cache only when the last of them ends.
    a_inode* a = slot->aino;
    *slot = exkey_slot{};
    if (a && a->scan_count > 0 && --a->scan_count == 0) aino_lru_relink(unit, a);
}

void exkey_forget(fs_unit* unit, const a_inode* a) {
    for (exkey_slot& s : unit->exkeys) {
        if (s.id && s.aino == a) {
            s.aino = nullptr;  // a goes: it is not put back into the cache
            exkey_free(unit, &s);
        }
    }
}

// ---- Units ---------------------------------------------------------------------------

namespace {
// The order matters: freeing a scan still writes to its object, so keys and scans go before the
// tree.
void free_unit(fs_unit* u) {
    while (u->open_keys) fs_key_free(u, u->open_keys);
    for (exkey_slot& s : u->exkeys) exkey_free(u, &s);
    aino_free_tree(u);
    if (u->root_fd >= 0) close(u->root_fd);
    delete u;
}
}  // namespace

fs_unit* fs_find_unit(uint32_t port) {
    for (fs_unit* u = fs_units; u; u = u->next)
        if (u->port == port) return u;
    return nullptr;
}

// Mounts the volume whose startup value is in the packet, with its arguments in the handler's
// registers. Returns 0 when mounted and 1 when not; the packet is answered in both cases.
uint32_t fs_startup_trap() {
    const uint32_t dos_base = m68k_areg(2), state = m68k_areg(3), port = m68k_areg(5);
    const uint32_t packet = m68k_dreg(3);
    const uint32_t startup = get_long(packet + dp_Arg2);
    const uint32_t device_node = bptr(get_long(packet + dp_Arg3));
    int entry = -1;
    for (int i = 0; mounts_offered() && i < mount_count; i++) {
        if (!mount_table[i].is_hardfile && mount_table[i].startup_value == startup) {
            entry = i;
            break;
        }
    }
    // A handler started again for an entry takes the place of the unit it had: what that
    // unit held on the host (descriptors, open files, scans) is given back first.
    if (entry >= 0 && mount_table[entry].unit) {
        // The old unit leaves the table and the list before it is freed, so no lookup can return
        // it. If the directory then fails to open, the entry stays without a unit.
        fs_unit* old = mount_table[entry].unit;
        mount_table[entry].unit = nullptr;
        for (fs_unit** p = &fs_units; *p; p = &(*p)->next) {
            if (*p == old) {
                *p = old->next;
                break;
            }
        }
        free_unit(old);
    }
    int root_fd = -1;
    // O_DIRECTORY makes a path that is not a directory fail here, and that is handled like a
    // startup value with no entry.
    if (entry >= 0) root_fd = open(mount_table[entry].path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_fd < 0) {
        log_message("Failed attempt to mount device\n");
        answer(packet, DOS_FALSE, DOSERR_DEVICE_NOT_MOUNTED);
        return 1;
    }
    mount_unit& m = mount_table[entry];
    fs_unit* unit = new fs_unit;
    unit->next = fs_units;
    fs_units = unit;
    m.unit = unit;
    unit->port = port;
    unit->id = unit_counter++;
    unit->device_name = m.device_name;
    unit->volume_name = m.volume_name;
    unit->host_dir = m.path;
    unit->read_only = m.read_only;
    unit->root_fd = root_fd;
    unit->root.amiga_name = m.volume_name;
    unit->root.flags = AINO_DIRECTORY;
    // The cache list is a ring with the root as its fixed point; a root linked to itself means an
    // empty list.
    unit->root.lru_next = unit->root.lru_prev = &unit->root;

    // With the port in the device node, DOS sends later packets for this device to the running
    // handler.
    put_long(device_node + 8, port);
    // The state block holds the free list head at 0, the dummy message at 12, the volume node at
    // 32 and the volume's name at 76, directly after the node's last long.
    unit->state_block = state;
    unit->volume_node = state + 32;
    unit->dummy_message = state + 12;
    put_long(state + 22, 0);
    const uint32_t vol = unit->volume_node;
    put_long(vol + 4, 2);
    put_long(vol + 12, 0);
    put_long(vol + 16, 3800);
    put_long(vol + 20, 0);
    put_long(vol + 24, 0);
    put_long(vol + 28, 0);
    put_long(vol + 40, (state + 76) >> 2);
    write_bcpl(state + 76, unit->volume_name);
    const uint32_t root_node = get_long(dos_base + 34);
    const uint32_t info = bptr(get_long(root_node + 24));
    // The new volume node takes over the old list head before it becomes the head itself, so
    // volumes already on the DOS list stay reachable.
    put_long(vol + 0, get_long(info + 4));
    put_long(info + 4, vol >> 2);
    put_long(vol + 8, port);
    put_long(vol + 32, ID_DOS_DISK_1);
    answer(packet, DOS_TRUE, 0);
    return 0;
}

// Returns 0 for a type it does not know and leaves that packet unanswered, so fs_packet_trap can
// refuse it; otherwise returns 1.
int fs_dispatch_packet(fs_unit* unit, uint32_t packet) {
    const uint32_t type = get_long(packet + dp_Type);
    switch (type) {
    case 7: answer(packet, unit->volume_node >> 2, 0); break;
    case 8: action_locate_object(unit, packet); break;
    case 9: action_rename_disk(unit, packet); break;
    case 15: action_free_lock(unit, packet); break;
    case 19: action_copy_dir(unit, packet); break;
    case 23: action_examine_object(unit, packet); break;
    case 24: action_examine_next(unit, packet); break;
    case 25: fs_fill_info(unit, packet, bptr(arg(packet, dp_Arg1))); break;
    // Type 25 has the info block in its first argument and type 26 in its second. Both report on
    // this unit.
    case 26: fs_fill_info(unit, packet, bptr(arg(packet, dp_Arg2))); break;
    case 27:
    case 1027: answer(packet, DOS_TRUE, 0); break;
    case 29: action_parent(unit, packet); break;
    case 40: action_same_lock(unit, packet); break;
    case 1034: action_examine_fh(unit, packet); break;
    case 16:
    case 17:
    case 21:
    case 22:
    case 34:
    case 82:
    case 87:
    case 1004:
    case 1005:
    case 1006:
    case 1007:
    case 1008:
    case 1022: fs_file_action(unit, packet, type); break;
    default: return 0;
    }
    return 1;
}

uint32_t fs_packet_trap() {
    const uint32_t packet = m68k_dreg(3), message = m68k_areg(4), port = m68k_areg(5);
    // Checked before anything is written, so with a bad address the packet gets no answer at all.
    if (!valid_address(packet, 36) || !valid_address(message, 14)) {
        log_message("Bad address passed for packet.\n");
        return 0;
    }
    put_long(message + 4, 0xFFFFFFFF);
    fs_unit* unit = fs_find_unit(port);
    if (!unit || !unit->volume_node) {
        log_message("Filesystem was not initialized.\n");
        answer(packet, DOS_FALSE, DOSERR_ACTION_NOT_KNOWN);
        return 0;
    }
    put_long(packet + dp_Res2, 0);
    if (!fs_dispatch_packet(unit, packet)) answer(packet, DOS_FALSE, DOSERR_ACTION_NOT_KNOWN);
    return 0;
}

// Register D0 selects the step of the interrupt server: claim the request, acknowledge a unit,
// find the next unit to signal, or fetch a unit's message.
uint32_t exter_int_helper() {
    switch (m68k_dreg(0)) {
    case 0:
        if (!trap_int_request) return 0;
        // Clearing the request and rewinding the scan together lets the following step 2 calls
        // visit every mount from the first.
        trap_int_request = 0;
        exter_scan_position = 0;
        return 1;
    case 1:
        if (fs_unit* u = fs_find_unit(m68k_areg(5))) u->acknowledged = u->reported;
        return 0;
    case 2:
        for (; exter_scan_position < mount_count; exter_scan_position++) {
            fs_unit* u = mount_table[exter_scan_position].unit;
            // A unit is signalled only when its last report was acknowledged and more has
            // completed since. With reported and acknowledged at 3 and completed at 5, reported
            // becomes 5, and the unit is passed over until step 1 acknowledges it.
            if (u && u->reported == u->acknowledged && u->reported != u->completed) {
                u->reported = u->completed;
                // The return skips the loop's own increment; without this step the next call would
                // look at the same entry again.
                exter_scan_position++;
                return u->port;
            }
        }
        return 0;
    case 3:
        if (fs_unit* u = fs_find_unit(m68k_areg(2))) return u->dummy_message;
        return 0;
    case 4: return 0;
    default: log_message("Shouldn't happen in exter_int_helper.\n"); return 0;
    }
}

void fs_free_units() {
    // The table's pointers are cleared first, as the units they name are deleted below.
    for (int i = 0; i < mount_count; i++) mount_table[i].unit = nullptr;
    while (fs_unit* u = fs_units) {
        fs_units = u->next;
        free_unit(u);
    }
    unit_counter = 0;
}

void fs_flush_aino_cache() {
    for (fs_unit* u = fs_units; u; u = u->next) aino_flush_cache(u);
}
