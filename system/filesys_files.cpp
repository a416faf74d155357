// The host filesystem's open files (open, read, write, seek, resize, close) and the
// actions that change the tree (delete, rename, create a directory, protection, date).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/memory/memory.h"
#include "rtg/rtg.h"
#include "system/filesys.h"

namespace {

// A transfer moves at most this many bytes in one host call, between the file and the host
// memory behind one piece of the buffer.
constexpr uint32_t io_chunk = 0x400000;
// Card memory is stored through its bank, which tells the card what changed on its screen.
uint8_t card_bounce[0x10000];

// BCPL pointers count longwords, so a packet's 0x1000 means byte address 0x4000. The top two bits
// of the value fall off.
inline uint32_t bptr(uint32_t v) { return v << 2; }
inline uint32_t arg(uint32_t packet, uint32_t field) { return get_long(packet + field); }
// The actions return nothing; their outcome exists only in these two longs of the packet, so a
// path that ends an action has to come through here first.
inline void answer(uint32_t packet, uint32_t res1, uint32_t res2) {
    put_long(packet + dp_Res1, res1);
    put_long(packet + dp_Res2, res2);
}

// Checked before aino_create, because neither name can belong to a new object of its own.
bool is_dot_name(const std::string& n) { return n == "." || n == ".."; }

// On false the packet is already answered and the caller just returns. The text lies in the unit's
// one name buffer, so the next name fetched overwrites it; a rename must finish with its first
// name before it asks for the second.
bool packet_name(fs_unit* unit, uint32_t packet, uint32_t field, const char** name) {
    if (fs_bstr(unit, bptr(arg(packet, field)), name)) return true;
    answer(packet, DOS_FALSE, DOSERR_INVALID_COMPONENT_NAME);
    return false;
}

// True means refused and already answered. The changing actions call it first, before a lookup or
// a host call has been made.
bool refuse_read_only(fs_unit* unit, uint32_t packet) {
    if (!unit->read_only) return false;
    answer(packet, DOS_FALSE, DOSERR_DISK_WRITE_PROTECTED);
    return true;
}

// Gives back one hold taken by an open: the exclusive flag, or one shared count, which never drops
// below zero. The a_inode may then enter the cache of unlocked files and be freed from there, so
// the caller must not rely on it afterwards.
void release(fs_unit* unit, a_inode* a, bool exclusive) {
    if (exclusive) a->flags &= ~AINO_EXCLUSIVE;
    else if (a->shared_count > 0) a->shared_count--;
    aino_lru_insert(unit, a);
}

// ---- Opening ---------------------------------------------------------------------------

enum { create_none = 0, create_update = 1, create_output = 2 };

// Looks the name up, decides what access is allowed, opens the host file and only then records the
// fs_key and the hold on the a_inode. Each refusal before that point leaves no key and no hold
// behind. create chooses whether a missing file is made and an old one emptied; input marks the
// open that may fall back to read-only.
void fs_open_file(fs_unit* unit, uint32_t packet, int create, bool input) {
    const uint32_t fh = bptr(arg(packet, dp_Arg1));
    const char* name;
    if (!packet_name(unit, packet, dp_Arg3, &name)) return;
    // Tested before the lookup, so an open refused for the cap has neither created nor emptied a
    // file.
    if (fs_open_files >= max_open_files) {
        fs_report_cap("open files");
        answer(packet, DOS_FALSE, DOSERR_NO_FREE_STORE);
        return;
    }
    uint32_t err;
    std::string last;
    a_inode* a = fs_lock_path_lookup(unit, bptr(arg(packet, dp_Arg2)), name, &err, &last);
    // Error 205 together with a directory means that only the last component is missing, which an
    // open may still create. Past this test, a is that directory when err is set, and the object
    // itself when it is not.
    if (err && (err != DOSERR_OBJECT_NOT_FOUND || !a)) {
        answer(packet, DOS_FALSE, err);
        return;
    }
    bool readable = true, writable = true;
    bool made = false;
    if (err) {
        if (input) {
            answer(packet, DOS_FALSE, DOSERR_OBJECT_NOT_FOUND);
            return;
        }
        if (is_dot_name(last)) {
            answer(packet, DOS_FALSE, DOSERR_INVALID_COMPONENT_NAME);
            return;
        }
        // From here a is the new file and no longer its directory. Nothing exists on the host
        // until the open below, so made remembers that the a_inode must be taken back if that open
        // fails.
        a = aino_create(unit, a, last.c_str(), 1);
        if (!a) {
            answer(packet, DOS_FALSE, DOSERR_DISK_FULL);
            return;
        }
        made = true;
    } else {
        if (a->is_dir()) {
            answer(packet, DOS_FALSE, DOSERR_OBJECT_WRONG_TYPE);
            return;
        }
        // An output open empties the file, so it needs the file to itself. With one reader
        // (shared_count 1) a second input open succeeds and makes it 2, while an output open gets
        // error 202.
        if (a->is_exclusive() || (create == create_output && a->shared_count > 0)) {
            answer(packet, DOS_FALSE, DOSERR_OBJECT_IN_USE);
            return;
        }
        // Emptying an existing file destroys its contents, so an output open is held to the delete
        // bit.
        if (create == create_output && (a->protection & A_FIBF_DELETE)) {
            answer(packet, DOS_FALSE, DOSERR_DELETE_PROTECTED);
            return;
        }
        if (create != create_output) {
            // An input open asks for writing too but gives it up quietly where it is forbidden.
            // With protection 4 (A_FIBF_WRITE) an input open goes on with writable false, and its
            // later writes get error 223; an update open of the same file is refused right here
            // with 223.
            if (input && ((a->protection & A_FIBF_WRITE) || unit->read_only)) writable = false;
            uint32_t refusal = 0;
            if (writable && unit->read_only) refusal = DOSERR_DISK_WRITE_PROTECTED;
            else if ((writable && (a->protection & A_FIBF_WRITE)) || (!readable && !writable))
                refusal = DOSERR_WRITE_PROTECTED;
            else if (readable && (a->protection & A_FIBF_READ)) refusal = DOSERR_READ_PROTECTED;
            if (refusal) {
                answer(packet, DOS_FALSE, refusal);
                return;
            }
        }
    }
    // A read-only unit never opens a host file for writing.
    if (unit->read_only) writable = false;
    // Only regular files are opened: a device or FIFO could block or act on the open.
    struct stat before;
    if (!made && fs_host_stat(unit, a->host_path, &before) == 0 && !S_ISREG(before.st_mode)) {
        answer(packet, DOS_FALSE, DOSERR_OBJECT_WRONG_TYPE);
        return;
    }
    // With writing allowed, an input open gets plain O_RDWR, an update open adds O_CREAT and keeps
    // the contents, and an output open adds O_CREAT and O_TRUNC. A read-only open gets neither
    // flag.
    int flags = writable ? O_RDWR : O_RDONLY;
    if (writable && create != create_none) flags |= O_CREAT;
    if (writable && create == create_output) flags |= O_TRUNC;
    // Opened without waiting (a FIFO would block), and only regular files are kept.
    int fd = fs_host_open(unit, a->host_path, flags | O_NONBLOCK | O_NOCTTY, 0777);
    // Saved at once, since later host calls may overwrite errno before the answer is made.
    int e = errno;
    if (fd < 0 && input && writable && (e == EACCES || e == EROFS || e == EPERM)) {
        // An input open of a file the host will not write is a read-only open.
        writable = false;
        fd = fs_host_open(unit, a->host_path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
        e = errno;
    }
    if (fd >= 0) {
        // The entry may have changed between the stat and the open, so the type is asked again of
        // the descriptor that was really opened.
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            fd = -1;
            e = EISDIR;
        } else {
            // O_NONBLOCK was wanted for the open alone; the kept descriptor reads and writes in
            // the ordinary blocking way.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
    }
    if (fd < 0) {
        // A new a_inode without a host file would stay in the tree as an object that does not
        // exist. One that was there before the open is left alone.
        if (made) aino_delete(unit, a);
        answer(packet, DOS_FALSE, fs_errno_to_dos(e));
        return;
    }
    // Attributes come from the host file, which exists only since the open.
    if (made) fs_read_attrs(unit, a);
    fs_key* k = new fs_key;
    // Ids count upwards from the last one given, passing over 0 and those still open. After
    // 0xFFFFFFFF the counter wraps to 0, which is skipped, and goes on with 1 if that is free.
    uint32_t id = unit->key_counter;
    do id++;
    while (id == 0 || fs_key_lookup(unit, id));
    unit->key_counter = id;
    k->id = id;
    k->fd = fd;
    k->aino = a;
    k->writable = writable;
    k->next = unit->open_keys;
    unit->open_keys = k;
    // Both counts, the unit's and the one for all units, are taken back in fs_key_free.
    unit->open_key_count++;
    fs_open_files++;
    // This is the first argument field of the AmigaDOS FileHandle. Read, write, seek and close
    // packets bring it back in dp_Arg1, where packet_key looks it up.
    put_long(fh + 36, id);
    // The hold that action_end gives back. A held a_inode must also leave the cache, which may
    // free whatever it contains while the key still points at it.
    if (create == create_output) a->flags |= AINO_EXCLUSIVE;
    else a->shared_count++;
    aino_lru_unlink(unit, a);
    answer(packet, DOS_TRUE, 0);
}

// Null when no open file has the id. The caller answers then, because the failure value differs
// from one action to another.
fs_key* packet_key(fs_unit* unit, uint32_t packet) {
    const uint32_t id = arg(packet, dp_Arg1);
    fs_key* k = fs_key_lookup(unit, id);
    if (!k) {
        log_message("Error: couldn't find key!\n");
        log_message("Better reset that Amiga - the system is messed up.\n");
    }
    return k;
}

// The a_inode is fetched first because fs_key_free deletes k. The flag tells which hold to drop:
// an output open sets it only when there is no other holder, and no further open gets past it. An
// unknown id is still answered with success.
void action_end(fs_unit* unit, uint32_t packet) {
    if (fs_key* k = packet_key(unit, packet)) {
        a_inode* a = k->aino;
        fs_key_free(unit, k);
        release(unit, a, a->is_exclusive());
    }
    answer(packet, DOS_TRUE, 0);
}

// Fills the emulated buffer piece by piece, each piece being a run of host memory. The outer loop
// ends when the request is met, the file ends or fails, or the buffer stops being writable RAM.
void action_read(fs_unit* unit, uint32_t packet) {
    fs_key* k = packet_key(unit, packet);
    if (!k) {
        answer(packet, DOS_FALSE, 0);
        return;
    }
    const uint32_t buf = arg(packet, dp_Arg2);
    const int32_t length = int32_t(arg(packet, dp_Arg3));
    // Taken as unsigned, a length of -1 would become a request for 4294967295 bytes.
    if (length < 0) {
        answer(packet, 0xFFFFFFFF, DOSERR_BAD_NUMBER);
        return;
    }
    const uint32_t len = uint32_t(length);
    if (len && !is_writable_ram(buf, len))
        log_printf("unixfs warning: Bad pointer passed for read: %08x\n", buf);
    // Only into writable RAM, straight from the file into the host memory behind each
    // piece of the buffer; where the buffer stops being RAM the read ends, and a buffer
    // that is no RAM at all reads nothing.
    uint32_t done = 0;
    int error = 0;
    bool end = false;
    // The 64-bit sum stops the buffer at the end of the address space: from 0xFFFFFFF0 with 16
    // bytes done it gives 0x100000000 and the loop ends, where a 32-bit sum would go on at address
    // 0.
    while (done < len && !end && uint64_t(buf) + done <= 0xFFFFFFFFu) {
        uint8_t* p;
        uint32_t piece = writable_ram_span(buf + done, len - done, &p);
        if (!piece) break;
        if (piece > io_chunk) piece = io_chunk;
        // For card memory the piece shrinks to the bounce buffer, so a span of 0x30000 bytes takes
        // three rounds of 0x10000.
        const bool card = &get_bank(buf + done) == &gfxcard_bank;
        if (card) {
            if (piece > sizeof card_bounce) piece = sizeof card_bounce;
            p = card_bounce;
        }
        uint32_t got = 0;
        // One host read may return less than was asked for, so only a result of zero or an error
        // ends the transfer. A read interrupted by a signal is repeated.
        while (got < piece) {
            const ssize_t n = read(k->fd, p + got, piece - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n < 0) error = errno;
                end = true;
                break;
            }
            got += uint32_t(n);
        }
        if (card)
            for (uint32_t i = 0; i < got; i++) put_byte(buf + done + i, card_bounce[i]);
        done += got;
    }
    if (len && done == 0 && !end) {
        // Nothing could be stored; at the end of the file there was nothing to store.
        struct stat st;
        // With an unusable buffer, position 100 of a 100-byte file answers 0, the normal end of
        // file, while position 50 answers -1 with error 115.
        const off_t at = lseek(k->fd, 0, SEEK_CUR);
        if (fstat(k->fd, &st) == 0 && at >= 0 && at >= st.st_size) answer(packet, 0, 0);
        else answer(packet, 0xFFFFFFFF, DOSERR_BAD_NUMBER);
        return;
    }
    // Kept in step with the descriptor's own offset, because action_set_file_size compares the
    // positions of all handles on a file.
    k->position += done;
    // A host error is reported only when nothing was read. After some bytes the answer is their
    // count, without an error code.
    if (done == 0 && error) answer(packet, 0, fs_errno_to_dos(error));
    else answer(packet, done, 0);
}

// The counterpart of action_read, taking its bytes from emulated memory. ROM is a valid source
// here, though it could not be a target for a read.
void action_write(fs_unit* unit, uint32_t packet) {
    fs_key* k = packet_key(unit, packet);
    if (!k) {
        answer(packet, DOS_FALSE, 0);
        return;
    }
    if (refuse_read_only(unit, packet)) return;
    const uint32_t buf = arg(packet, dp_Arg2);
    const int32_t length = int32_t(arg(packet, dp_Arg3));
    if (length < 0) {
        answer(packet, 0xFFFFFFFF, DOSERR_BAD_NUMBER);
        return;
    }
    // Settled when the file was opened; a later change of the protection bits does not alter a
    // handle that is already open.
    if (!k->writable) {
        answer(packet, 0xFFFFFFFF, DOSERR_WRITE_PROTECTED);
        return;
    }
    const uint32_t len = uint32_t(length);
    // From RAM or the ROM only, straight from the host memory behind each piece of the
    // buffer; where the buffer stops being memory the write ends.
    uint32_t done = 0;
    int error = 0;
    while (done < len && !error && uint64_t(buf) + done <= 0xFFFFFFFFu) {
        const uint8_t* from;
        uint32_t piece = data_memory_span(buf + done, len - done, &from);
        if (!piece) break;
        if (piece > io_chunk) piece = io_chunk;
        // A short write goes on with the rest.
        uint32_t put = 0;
        while (put < piece) {
            const ssize_t n = write(k->fd, from + put, piece - put);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A write that moves nothing without an error is taken as a full disk; retrying it
                // could loop forever.
                error = n < 0 ? errno : ENOSPC;
                break;
            }
            put += uint32_t(n);
        }
        done += put;
    }
    if (len && done == 0 && !error) {
        answer(packet, 0xFFFFFFFF, DOSERR_BAD_NUMBER);
        return;
    }
    k->position += done;
    // Nothing written answers -1 and the error; everything written, a zero length included,
    // answers the count. A partial write answers its count with a code: 1000 of 4096 bytes before
    // the disk fills gives 1000 and the translated ENOSPC, and a buffer that runs out of memory
    // gives 115.
    if (done == 0 && error) answer(packet, 0xFFFFFFFF, fs_errno_to_dos(error));
    else if (done == len) answer(packet, done, 0);
    else answer(packet, done, error ? fs_errno_to_dos(error) : DOSERR_BAD_NUMBER);
}

// The origin of a seek mode: negative the beginning, 0 the current position, positive the
// end; false when the file's size cannot be had.
bool seek_origin(fs_key* k, int32_t mode, int64_t* origin) {
    if (mode < 0) {
        *origin = 0;
    } else if (mode == 0) {
        *origin = lseek(k->fd, 0, SEEK_CUR);
    } else {
        struct stat st;
        if (fstat(k->fd, &st) != 0) return false;
        *origin = st.st_size;
    }
    // A failed lseek has left -1 in *origin, which counts as no origin.
    return *origin >= 0;
}

// The answer is the position before the move, as AmigaDOS expects of a seek. From 100, an offset
// of 20 in mode 0 moves to 120 and answers 100.
void action_seek(fs_unit* unit, uint32_t packet) {
    fs_key* k = packet_key(unit, packet);
    if (!k) {
        answer(packet, 0xFFFFFFFF, DOSERR_INVALID_LOCK);
        return;
    }
    const int32_t offset = int32_t(arg(packet, dp_Arg2));
    const int32_t mode = int32_t(arg(packet, dp_Arg3));
    const int64_t old = lseek(k->fd, 0, SEEK_CUR);
    int64_t origin;
    // The sum is made in 64 bits, so it cannot wrap before the range test. In a file of 1000
    // bytes, offset -200 from the end gives 800; a missing origin becomes -1 and fails the same
    // test as a negative target.
    const int64_t target = seek_origin(k, mode, &origin) ? origin + offset : -1;
    // Positions are 32-bit on the emulated side.
    if (old < 0 || target < 0 || target > 0x7FFFFFFF || lseek(k->fd, target, SEEK_SET) < 0) {
        answer(packet, 0xFFFFFFFF, DOSERR_SEEK_ERROR);
        return;
    }
    k->position = target;
    answer(packet, uint32_t(old), 0);
}

void action_set_file_size(fs_unit* unit, uint32_t packet) {
    fs_key* k = packet_key(unit, packet);
    if (!k) {
        answer(packet, 0xFFFFFFFF, DOSERR_OBJECT_NOT_FOUND);
        return;
    }
    if (refuse_read_only(unit, packet)) return;
    if (!k->writable) {
        answer(packet, DOS_FALSE, DOSERR_WRITE_PROTECTED);
        return;
    }
    int64_t offset = int32_t(arg(packet, dp_Arg2));
    const int32_t mode = int32_t(arg(packet, dp_Arg3));
    // Another handle's position is never cut off.
    for (fs_key* o = unit->open_keys; o; o = o->next)
        if (o != k && o->aino == k->aino && o->position > offset) offset = o->position;
    int64_t origin;
    const int64_t end = seek_origin(k, mode, &origin) ? origin + offset : -1;
    // The same limit as for seeks, so the new size can be answered as a non-negative 32-bit
    // number.
    if (end < 0 || end > 0x7FFFFFFF) {
        answer(packet, DOS_FALSE, DOSERR_SEEK_ERROR);
        return;
    }
    if (ftruncate(k->fd, end) != 0) {
        answer(packet, DOS_FALSE, fs_errno_to_dos(errno));
        return;
    }
    // ftruncate does not move the descriptor. A handle at 500 in a file cut to 300 is brought back
    // to 300, or its next write would leave a gap after the new end.
    if (k->position > end) k->position = end;
    lseek(k->fd, k->position, SEEK_SET);
    answer(packet, uint32_t(end), 0);
}

// ---- Changing the tree -----------------------------------------------------------------

void action_delete_object(fs_unit* unit, uint32_t packet) {
    if (refuse_read_only(unit, packet)) return;
    const char* name;
    if (!packet_name(unit, packet, dp_Arg2, &name)) return;
    uint32_t err;
    a_inode* a = fs_lock_path_lookup(unit, bptr(arg(packet, dp_Arg1)), name, &err);
    if (err) {
        answer(packet, DOS_FALSE, err);
        return;
    }
    // The mounted directory itself is never removed.
    if (a == &unit->root || a->in_use()) {
        answer(packet, DOS_FALSE, DOSERR_OBJECT_IN_USE);
        return;
    }
    std::string base;
    const int dfd = fs_host_parent(unit, a->host_path, &base);
    // With r at -1 and errno already kept, a parent directory that cannot be opened takes the same
    // error path as a failed removal.
    int r = -1, e = errno;
    if (dfd >= 0) {
        // A link is removed as a link, whatever it leads to.
        struct stat st;
        // unlinkat removes a directory only with AT_REMOVEDIR and anything else only without it,
        // so the choice follows what the host has there now and not the a_inode's flag.
        const bool dir = fstatat(dfd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISDIR(st.st_mode);
        r = unlinkat(dfd, base.c_str(), dir ? AT_REMOVEDIR : 0);
        e = errno;
        close(dfd);
    }
    // The tree changes only after the host entry is gone. A refusal, such as for a directory that
    // is not empty, leaves the a_inode as it was.
    if (r != 0) {
        answer(packet, DOS_FALSE, fs_errno_to_dos(e));
        return;
    }
    if (a->first_child) log_message("Serious error in action_delete_object.\n");
    else aino_delete(unit, a);
    answer(packet, DOS_TRUE, 0);
}

// Looks up the name of a new object: the directory, with the name it gets in *last.
a_inode* new_object_lookup(fs_unit* unit, uint32_t packet, uint32_t lock_field, uint32_t name_field,
                           std::string* last) {
    const char* name;
    if (!packet_name(unit, packet, name_field, &name)) return nullptr;
    uint32_t err;
    a_inode* dir = fs_lock_path_lookup(unit, bptr(arg(packet, lock_field)), name, &err, last);
    // Here a successful lookup is the failure, since the name is taken. The wanted outcome is
    // error 205 with a directory, and whenever null is returned the packet has been answered.
    if (!err) {
        answer(packet, DOS_FALSE, DOSERR_OBJECT_EXISTS);
        return nullptr;
    }
    if (err != DOSERR_OBJECT_NOT_FOUND || !dir) {
        answer(packet, DOS_FALSE, err);
        return nullptr;
    }
    if (is_dot_name(*last)) {
        answer(packet, DOS_FALSE, DOSERR_INVALID_COMPONENT_NAME);
        return nullptr;
    }
    return dir;
}

// Returns 0 or an errno value. Both names are resolved to an opened parent directory and a last
// component, so the rename itself follows no longer path.
int rename_beneath(fs_unit* unit, const std::string& from, const std::string& to) {
    std::string fb, tb;
    const int fd1 = fs_host_parent(unit, from, &fb);
    if (fd1 < 0) return errno;
    const int fd2 = fs_host_parent(unit, to, &tb);
    if (fd2 < 0) {
        const int e = errno;
        close(fd1);
        return e;
    }
    // The flag makes the host refuse a target that has appeared since the lookup found the name
    // free; a plain rename would replace it.
    int r = renameat2(fd1, fb.c_str(), fd2, tb.c_str(), RENAME_NOREPLACE);
    if (r != 0 && errno == EINVAL) {
        // Host filesystems without the no-replace flag.
        struct stat st;
        if (fstatat(fd2, tb.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) errno = EEXIST;
        else r = renameat(fd1, fb.c_str(), fd2, tb.c_str());
    }
    // Read before the closes, which may change errno.
    const int e = r == 0 ? 0 : errno;
    close(fd1);
    close(fd2);
    return e;
}

// Makes an a_inode for the new name, renames on the host, then moves the children over and drops
// the old a_inode. Until the host has agreed, a failure only has to remove the target and put the
// source back into the cache.
void action_rename_object(fs_unit* unit, uint32_t packet) {
    if (refuse_read_only(unit, packet)) return;
    const char* name;
    if (!packet_name(unit, packet, dp_Arg2, &name)) return;
    uint32_t err;
    a_inode* src = fs_lock_path_lookup(unit, bptr(arg(packet, dp_Arg1)), name, &err);
    if (err) {
        answer(packet, DOS_FALSE, err);
        return;
    }
    if (src == &unit->root || src->in_use()) {
        answer(packet, DOS_FALSE, DOSERR_OBJECT_IN_USE);
        return;
    }
    // Out of the cache while the target is looked up, which may free cached a_inodes.
    aino_lru_unlink(unit, src);
    std::string last;
    a_inode* dir = new_object_lookup(unit, packet, dp_Arg3, dp_Arg4, &last);
    // The new a_inode has the source's kind: 2 for a directory, 1 for a file.
    a_inode* target = dir ? aino_create(unit, dir, last.c_str(), src->is_dir() ? 2 : 1) : nullptr;
    if (dir && !target) answer(packet, DOS_FALSE, DOSERR_DISK_FULL);
    if (!target) {
        // The packet is already answered on this path, by new_object_lookup or just above.
        aino_lru_insert(unit, src);
        return;
    }
    aino_lru_unlink(unit, target);
    const int e = rename_beneath(unit, src->host_path, target->host_path);
    if (e) {
        aino_delete(unit, target);
        aino_lru_insert(unit, src);
        answer(packet, DOS_FALSE, fs_errno_to_dos(e));
        return;
    }
    // The children go first, while src still exists to take them from; deleting it earlier would
    // leave them pointing at a freed parent. The attributes can be read only now that the host
    // entry bears the new name.
    aino_move_children(unit, src, target);
    fs_read_attrs(unit, target);
    aino_delete(unit, src);
    aino_lru_insert(unit, target);
    answer(packet, DOS_TRUE, 0);
}

// Makes the a_inode, then the host directory, and answers with a shared lock on it, so the caller
// holds the new directory straight away.
void action_create_dir(fs_unit* unit, uint32_t packet) {
    if (refuse_read_only(unit, packet)) return;
    std::string last;
    a_inode* dir = new_object_lookup(unit, packet, dp_Arg1, dp_Arg2, &last);
    if (!dir) return;
    a_inode* a = aino_create(unit, dir, last.c_str(), 2);
    if (!a) {
        answer(packet, DOS_FALSE, DOSERR_DISK_FULL);
        return;
    }
    std::string base;
    const int dfd = fs_host_parent(unit, a->host_path, &base);
    int r = -1, e = errno;
    if (dfd >= 0) {
        r = mkdirat(dfd, base.c_str(), 0777);
        e = errno;
        close(dfd);
    }
    if (r != 0) {
        aino_delete(unit, a);
        answer(packet, DOS_FALSE, fs_errno_to_dos(e));
        return;
    }
    fs_read_attrs(unit, a);
    // 0xFFFFFFFE is -2, the AmigaDOS access mode of a shared lock.
    const uint32_t lock = fs_make_lock(unit, a, 0xFFFFFFFE);
    if (!lock) {
        answer(packet, DOS_FALSE, DOSERR_NO_FREE_STORE);
        return;
    }
    // The hold that belongs to the lock, counted here by the caller of fs_make_lock. It also keeps
    // the directory from being deleted or renamed while locked.
    a->shared_count++;
    aino_lru_unlink(unit, a);
    // The reverse of bptr: a lock at 0x4000 is answered as 0x1000.
    answer(packet, lock >> 2, 0);
}

// Shared by the protection and date actions, whose packets carry the lock in dp_Arg2 and the name
// in dp_Arg3. Null means the packet is already answered.
a_inode* existing_object(fs_unit* unit, uint32_t packet) {
    const char* name;
    if (!packet_name(unit, packet, dp_Arg3, &name)) return nullptr;
    uint32_t err;
    a_inode* a = fs_lock_path_lookup(unit, bptr(arg(packet, dp_Arg2)), name, &err);
    if (err) answer(packet, DOS_FALSE, err);
    return err ? nullptr : a;
}

void action_set_protect(fs_unit* unit, uint32_t packet) {
    if (refuse_read_only(unit, packet)) return;
    a_inode* a = existing_object(unit, packet);
    if (!a) return;
    // The result is itself the DOS error code, with 0 for success, so it serves as the second
    // answer in both cases.
    const uint32_t e = fs_set_protection(unit, a, int(arg(packet, dp_Arg4) & 0xFF));
    answer(packet, e ? DOS_FALSE : DOS_TRUE, e);
}

void action_set_date(fs_unit* unit, uint32_t packet) {
    if (refuse_read_only(unit, packet)) return;
    // A plain byte address, not a BCPL pointer. It leads to a DateStamp of three longs: days since
    // the start of 1978, minutes of the day and ticks of a fiftieth of a second.
    const uint32_t ds = arg(packet, dp_Arg4);
    const int64_t t = amiga_to_unix_date(int32_t(get_long(ds)), int32_t(get_long(ds + 4)),
                                         int32_t(get_long(ds + 8)));
    a_inode* a = existing_object(unit, packet);
    if (!a) return;
    // O_PATH needs no read permission on the object itself, so the date of an unreadable file can
    // be set too.
    const int fd = fs_host_open(unit, a->host_path, O_PATH, 0);
    if (fd < 0) {
        answer(packet, DOS_FALSE, fs_errno_to_dos(errno));
        return;
    }
    const timespec times[2] = {{time_t(t), 0}, {time_t(t), 0}};
    char proc[48];
    // An O_PATH descriptor is not accepted by futimens, so the times are set through its link in
    // /proc, which leads to the object already opened and does not resolve the path again.
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    const int r = utimensat(AT_FDCWD, proc, times, 0);
    const int e = errno;
    close(fd);
    if (r != 0) answer(packet, DOS_FALSE, fs_errno_to_dos(e));
    else answer(packet, DOS_TRUE, 0);
}

}  // namespace

// Update and output opens are refused on a read-only unit before the name is looked at, while an
// input open goes ahead and becomes read-only. A type not listed here leaves the packet without an
// answer.
void fs_file_action(fs_unit* unit, uint32_t packet, uint32_t type) {
    switch (type) {
    case 16: action_delete_object(unit, packet); break;
    case 17: action_rename_object(unit, packet); break;
    case 21: action_set_protect(unit, packet); break;
    case 22: action_create_dir(unit, packet); break;
    case 34: action_set_date(unit, packet); break;
    case 82: action_read(unit, packet); break;
    case 87: action_write(unit, packet); break;
    case 1004:
        if (!refuse_read_only(unit, packet)) fs_open_file(unit, packet, create_update, false);
        break;
    case 1005: fs_open_file(unit, packet, create_none, true); break;
    case 1006:
        if (!refuse_read_only(unit, packet)) fs_open_file(unit, packet, create_output, false);
        break;
    case 1007: action_end(unit, packet); break;
    case 1008: action_seek(unit, packet); break;
    case 1022: action_set_file_size(unit, packet); break;
    default: break;
    }
}

// Id 0 is never given out, so it finds nothing.
fs_key* fs_key_lookup(fs_unit* unit, uint32_t id) {
    for (fs_key* k = unit->open_keys; k; k = k->next)
        if (k->id == id) return k;
    return nullptr;
}

// Unlinks, closes and deletes the key, but leaves the hold on its a_inode to the caller, who must
// have fetched the a_inode beforehand.
void fs_key_free(fs_unit* unit, fs_key* k) {
    // p points at the link that leads to the key, so the first key of the list needs no case of
    // its own.
    for (fs_key** p = &unit->open_keys; *p; p = &(*p)->next) {
        if (*p == k) {
            *p = k->next;
            unit->open_key_count--;
            break;
        }
    }
    // The count for all units stands for host descriptors, so it drops only when there was one to
    // close.
    if (k->fd >= 0) {
        close(k->fd);
        fs_open_files--;
    }
    delete k;
}
