// The host filesystem's a_inode tree, the mapping of Amiga names onto host names, path
// walks, the cache of unlocked a_inodes, dates, BCPL strings and host errors. Every host
// call goes through openat2 with RESOLVE_BENEATH from the unit's mounted directory.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/log.h"
#include "core/memory/memory.h"
#include "system/filesys.h"

namespace {

bool is_dot_name(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// The result points into rel's own buffer, so it is valid only while that string lives unchanged.
// "a/b" gives "b"; a name without a slash is returned whole.
const char* base_name(const std::string& rel) {
    const size_t slash = rel.rfind('/');
    return rel.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// An empty dir stands for the mounted directory itself. Its entries get no leading slash, since an
// absolute path would be refused by RESOLVE_BENEATH.
std::string join(const std::string& dir, const char* name) {
    return dir.empty() ? std::string(name) : dir + "/" + name;
}

// Returns a descriptor that the caller must close, or -1 with errno set. An empty rel opens the
// directory behind dirfd.
int beneath(int dirfd, const std::string& rel, uint64_t flags, uint64_t mode) {
    open_how how{};
    how.flags = flags | O_CLOEXEC;
    // openat2 fails with EINVAL on a non-zero mode without a creating flag, where open would
    // ignore it.
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const char* p = rel.empty() ? "." : rel.c_str();
    long r;
    // Under RESOLVE_BENEATH the kernel answers EAGAIN when a rename or mount during the walk keeps
    // it from proving that ".." stayed inside; a new walk can succeed.
    do r = syscall(SYS_openat2, dirfd, p, &how, sizeof how);
    while (r < 0 && (errno == EINTR || errno == EAGAIN));
    return int(r);
}

// The ring's head is the root: root.lru_next is the newest entry and root.lru_prev the oldest. The
// a_inode must not be in the ring yet, or its old neighbours would keep pointing at it.
void lru_link(fs_unit* unit, a_inode* a) {
    a->lru_next = unit->root.lru_next;
    a->lru_prev = &unit->root;
    unit->root.lru_next->lru_prev = a;
    unit->root.lru_next = a;
    unit->lru_count++;
}

// Takes a cacheable a_inode out of the tree and frees it.
void aino_free(fs_unit* unit, a_inode* a) {
    aino_lru_unlink(unit, a);
    a_inode* parent = a->parent;
    if (parent) {
        for (a_inode** p = &parent->first_child; *p; p = &(*p)->next_sibling) {
            if (*p == a) {
                *p = a->next_sibling;
                break;
            }
        }
    }
    // Keys with equal low bits share a slot, so it is cleared only if it holds this a_inode. Left
    // alone, it would hand out a freed pointer in aino_lookup_key.
    a_inode*& slot = unit->key_cache[a->key & (key_cache_size - 1)];
    if (slot == a) slot = nullptr;
    unit->ainos.erase(a->key);
    exkey_forget(unit, a);
    delete a;
    // A file's a_inode that had children (the host made it a directory for a while) may
    // be cached again once the last has gone.
    if (parent && parent != &unit->root && !parent->lru_next && parent->cacheable())
        lru_link(unit, parent);
}

// Frees cacheable a_inodes until at least the batch have gone, never keep. Only
// cacheable ones are in the ring; what is not (any more) is taken out and left alone.
void trim_cache(fs_unit* unit, const a_inode* keep) {
    // The count is tested between sibling groups only, so a large directory can take it well past
    // the batch.
    int freed = 0;
    while (freed < aino_cache_batch && unit->lru_count > 0) {
        a_inode* oldest = unit->root.lru_prev;
        if (oldest == keep) {
            // The only candidate left in order is the one the caller needs: stop.
            if (unit->lru_count == 1) break;
            // With at least two entries in the ring, the neighbour of keep is a real a_inode and
            // not the root.
            oldest = oldest->lru_prev;
        }
        if (!oldest->cacheable()) {
            if (oldest->in_use()) log_message("panic: freeing locked a_inode!\n");
            aino_lru_unlink(unit, oldest);
            continue;
        }
        // The oldest and its cached siblings go together.
        for (a_inode* c = oldest->parent->first_child; c;) {
            // Taken before the call below, which deletes c.
            a_inode* next = c->next_sibling;
            if (c->lru_next && c != keep && c->cacheable()) {
                aino_free(unit, c);
                freed++;
            }
            c = next;
        }
    }
}

// Does nothing for the root, for an a_inode already in the ring or for one that is not cacheable.
// A trim started here can free other unlocked a_inodes, so pointers to them do not survive the
// call; only keep does.
void lru_insert_keep(fs_unit* unit, a_inode* a, const a_inode* keep) {
    if (a == &unit->root || a->lru_next || !a->cacheable()) return;
    lru_link(unit, a);
    if (unit->lru_count > aino_cache_bound) trim_cache(unit, keep);
}

// The next key: never 0 (the root's) nor one that is alive.
uint32_t next_aino_key(fs_unit* unit) {
    // After 0xFFFFFFFF the unsigned increment gives 0, which is skipped, so the search goes on at
    // 1 and passes over keys still alive.
    uint32_t key = unit->aino_key_counter;
    do key++;
    while (key == 0 || unit->ainos.count(key));
    unit->aino_key_counter = key;
    if (key == 0xFFFFFFFF) log_message("Running out of a_inodes (prepare for big trouble)!\n");
    return key;
}

// Links the new a_inode in as dir's first child and enters its key, but neither looks at the host
// nor puts it in the ring; callers do both afterwards. Null means that the allocation failed and
// nothing was changed.
a_inode* new_aino(fs_unit* unit, a_inode* dir, std::string amiga_name, std::string host_path) {
    a_inode* a = new (std::nothrow) a_inode;
    if (!a) return nullptr;
    a->amiga_name = std::move(amiga_name);
    a->host_path = std::move(host_path);
    a->key = next_aino_key(unit);
    a->parent = dir;
    a->next_sibling = dir->first_child;
    dir->first_child = a;
    // A parent is never freed before its children.
    aino_lru_unlink(unit, dir);
    unit->ainos[a->key] = a;
    return a;
}

// The entry name of dir resolves beneath the mounted directory (a link leading out, or
// one that leads nowhere, is treated as absent).
bool entry_reachable(fs_unit* unit, const a_inode* dir, const char* name) {
    // O_PATH needs no read permission on the entry itself, and a link in last place is followed,
    // so a link is judged by its target.
    const int fd = beneath(unit->root_fd, join(dir->host_path, name), O_PATH, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// The stat does not follow links and settles whether the exact spelling exists; a dangling link
// passes it and is then turned down by entry_reachable.
bool exact_entry(fs_unit* unit, const a_inode* dir, const char* name) {
    struct stat st;
    const int dfd = beneath(unit->root_fd, dir->host_path, O_PATH | O_DIRECTORY, 0);
    if (dfd < 0) return false;
    const bool there = fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    close(dfd);
    return there && entry_reachable(unit, dir, name);
}

}  // namespace

// ---- Host calls beneath the root -------------------------------------------------------

int fs_host_open(fs_unit* unit, const std::string& rel, int flags, int mode) {
    // The casts go through unsigned so that a negative int is not sign-extended into the upper
    // half of the 64-bit fields, where openat2 rejects unknown bits.
    return beneath(unit->root_fd, rel, uint64_t(unsigned(flags)), uint64_t(unsigned(mode)));
}

int fs_host_stat(fs_unit* unit, const std::string& rel, struct stat* st) {
    const int fd = beneath(unit->root_fd, rel, O_PATH, 0);
    if (fd < 0) return -1;
    const int r = fstat(fd, st);
    // close may overwrite errno, which fs_read_attrs translates after a failure.
    const int e = errno;
    close(fd);
    errno = e;
    return r;
}

// Splits rel for calls that take a directory and a name: "a/b/c" opens "a/b" and sets name to "c",
// while "c" opens the mounted directory. The caller closes the descriptor.
int fs_host_parent(fs_unit* unit, const std::string& rel, std::string* name) {
    const size_t slash = rel.rfind('/');
    // The mounted directory has no parent within reach; EBUSY becomes "object in use" in
    // fs_errno_to_dos.
    if (rel.empty()) {
        errno = EBUSY;
        return -1;
    }
    *name = slash == std::string::npos ? rel : rel.substr(slash + 1);
    return beneath(unit->root_fd, slash == std::string::npos ? std::string() : rel.substr(0, slash),
                   O_PATH | O_DIRECTORY, 0);
}

bool fs_host_name_lookup(fs_unit* unit, const a_inode* dir, const char* name,
                         std::string* host_name) {
    if (is_dot_name(name) || !*name) return false;
    if (exact_entry(unit, dir, name)) {
        *host_name = name;
        return true;
    }
    // Opened for reading this time, because the entries of an O_PATH descriptor cannot be listed.
    const int dfd = beneath(unit->root_fd, dir->host_path, O_RDONLY | O_DIRECTORY, 0);
    if (dfd < 0) return false;
    // On success the stream owns dfd and closedir closes it; only a failure leaves it to be closed
    // here.
    DIR* d = fdopendir(dfd);
    if (!d) {
        close(dfd);
        return false;
    }
    bool found = false;
    while (dirent* e = readdir(d)) {
        if (is_dot_name(e->d_name) || strcasecmp(e->d_name, name) != 0) continue;
        // An unreachable match does not end the search, as another spelling further on may be
        // usable.
        if (!entry_reachable(unit, dir, e->d_name)) continue;
        *host_name = e->d_name;
        found = true;
        break;
    }
    closedir(d);
    return found;
}

// ---- a_inodes ------------------------------------------------------------------------

a_inode* aino_create(fs_unit* unit, a_inode* dir, const char* name, int kind) {
    if (is_dot_name(name) || !*name || std::strchr(name, '/')) return nullptr;
    std::string host;
    const bool exists = fs_host_name_lookup(unit, dir, name, &host);
    // Kind 0 only finds what the host already has; with other kinds the a_inode may come before
    // its host object.
    if (!exists && kind == 0) return nullptr;
    // The a_inode keeps the name as asked for but the host's spelling in its path: asking for
    // "readme" where the host has "ReadMe" stores the latter in host_path.
    a_inode* a = new_aino(unit, dir, name, join(dir->host_path, exists ? host.c_str() : name));
    if (!a) return nullptr;
    if (exists) {
        fs_read_attrs(unit, a);
    } else if (kind == 2) {
        a->flags |= AINO_DIRECTORY;
    }
    lru_insert_keep(unit, a, a);
    return a;
}

a_inode* aino_child_lookup(fs_unit* unit, a_inode* dir, const char* name, uint32_t* err) {
    *err = 0;
    if (!dir->is_dir()) {
        *err = DOSERR_OBJECT_WRONG_TYPE;
        return nullptr;
    }
    if (is_dot_name(name)) {
        *err = DOSERR_OBJECT_NOT_FOUND;
        return nullptr;
    }
    // The exact spelling wins over an entry equal only when case is ignored.
    for (a_inode* c = dir->first_child; c; c = c->next_sibling)
        if (std::strcmp(base_name(c->host_path), name) == 0) return c;
    // The host is asked before a looser match is accepted. With "Foo" in the tree and both "Foo"
    // and "foo" on the host, a lookup of "foo" must get its own a_inode.
    if (!exact_entry(unit, dir, name)) {
        for (a_inode* c = dir->first_child; c; c = c->next_sibling)
            if (strcasecmp(base_name(c->host_path), name) == 0) return c;
    }
    a_inode* a = aino_create(unit, dir, name, 0);
    if (!a) *err = DOSERR_OBJECT_NOT_FOUND;
    return a;
}

a_inode* aino_child_for_host_entry(fs_unit* unit, a_inode* dir, const char* host_name,
                                   uint32_t* err) {
    *err = 0;
    // Only the exact spelling matches here, since host entries that differ in case alone are
    // separate objects.
    for (a_inode* c = dir->first_child; c; c = c->next_sibling)
        if (std::strcmp(base_name(c->host_path), host_name) == 0) return c;
    std::string amiga = dir->amiga_name + "/" + host_name;
    a_inode* a = new_aino(unit, dir, amiga, join(dir->host_path, host_name));
    if (!a) {
        *err = DOSERR_NO_FREE_STORE;
        return nullptr;
    }
    fs_read_attrs(unit, a);
    lru_insert_keep(unit, a, a);
    return a;
}

// Returns the a_inode reached. If just the last component is missing, the result is its directory,
// with err set to "not found" and the name in last, which lets a caller create it. Any other
// failure gives null, so err must be checked even when the result is not null.
a_inode* aino_path_lookup(fs_unit* unit, a_inode* start, const char* path, uint32_t* err,
                          std::string* last) {
    *err = 0;
    const char* p = path;
    // A prefix ending in a colon before any slash is skipped: "DH0:a/b" walks "a", then "b".
    if (*p != '/' && *p != 0) {
        const char* stop = p;
        while (*stop && *stop != ':' && *stop != '/') stop++;
        if (*stop == ':') p = stop + 1;
    }
    a_inode* cur = start;
    std::string comp;
    while (*p) {
        if (*p == '/') {
            // A slash where a component should start means the parent, and the root stays where it
            // is. "a//b" enters "a", goes back up and finds the "b" beside it.
            if (cur->parent) cur = cur->parent;
            p++;
            continue;
        }
        const char* end = std::strchr(p, '/');
        if (!end) end = p + std::strlen(p);
        comp.assign(p, size_t(end - p));
        // The separator is consumed with its component, so "a/" ends at "a" itself and a missing
        // "a" still counts as the last component.
        p = *end ? end + 1 : end;
        uint32_t e;
        a_inode* next = aino_child_lookup(unit, cur, comp.c_str(), &e);
        if (!next) {
            *err = e;
            if (e == DOSERR_OBJECT_NOT_FOUND && *p == 0) {
                if (last) *last = comp;
                return cur;
            }
            return nullptr;
        }
        cur = next;
    }
    return cur;
}

// The unit's own lock table is asked first; otherwise the key is read from the lock structure in
// emulated memory. Lock 0 gives null, which fs_lock_path_lookup turns into the root.
a_inode* fs_lock_aino(fs_unit* unit, uint32_t lock) {
    if (lock == 0) return nullptr;
    auto it = unit->locks.find(lock);
    if (it != unit->locks.end()) return it->second.aino;
    return aino_lookup_key(unit, get_long(lock + 4));
}

a_inode* fs_lock_path_lookup(fs_unit* unit, uint32_t lock, const char* path, uint32_t* err,
                             std::string* last) {
    a_inode* start = fs_lock_aino(unit, lock);
    if (!start) start = &unit->root;
    return aino_path_lookup(unit, start, path, err, last);
}

a_inode* aino_lookup_key(fs_unit* unit, uint32_t key) {
    if (key == 0) return &unit->root;
    a_inode*& slot = unit->key_cache[key & (key_cache_size - 1)];
    // The slot may hold another key with the same low bits, hence the comparison.
    if (slot && slot->key == key) return slot;
    auto it = unit->ainos.find(key);
    if (it == unit->ainos.end()) return nullptr;
    a_inode* a = it->second;
    // Objects in use are found early among their siblings.
    for (a_inode* n = a; n->parent; n = n->parent) {
        // A miss in the key cache moves the a_inode and each of its ancestors to the front of
        // their sibling lists. Code walking such a list must therefore not look up keys on the
        // way, or it may skip or repeat entries.
        a_inode* par = n->parent;
        if (par->first_child == n) continue;
        for (a_inode** p = &par->first_child; *p; p = &(*p)->next_sibling) {
            if (*p == n) {
                *p = n->next_sibling;
                n->next_sibling = par->first_child;
                par->first_child = n;
                break;
            }
        }
    }
    slot = a;
    return a;
}

void aino_delete(fs_unit* unit, a_inode* a) {
    if (a == &unit->root || !a->parent) return;
    bool listed = false;
    for (a_inode* c = a->parent->first_child; c; c = c->next_sibling) listed |= c == a;
    // Freeing an a_inode that has children would leave their parent pointers dangling.
    if (!listed || a->first_child) {
        log_message("Couldn't delete aino.\n");
        return;
    }
    aino_free(unit, a);
}

namespace {
// Works from the top down: dir's path must already be final, as each child takes it as prefix and
// keeps its own last name. With dir now "new", "old/x" becomes "new/x" before the children of x
// are visited.
void rewrite_paths(a_inode* dir) {
    for (a_inode* c = dir->first_child; c; c = c->next_sibling) {
        const std::string base = base_name(c->host_path);
        c->host_path = join(dir->host_path, base.c_str());
        rewrite_paths(c);
    }
}
}  // namespace

// Appends source's children to target's. The two must differ, or the children would be lost, and
// target's host_path must be set beforehand, because the new paths are built from it.
void aino_move_children(fs_unit* unit, a_inode* source, a_inode* target) {
    a_inode** tail = &target->first_child;
    while (*tail) tail = &(*tail)->next_sibling;
    *tail = source->first_child;
    source->first_child = nullptr;
    aino_lru_unlink(unit, target);
    for (a_inode* c = target->first_child; c; c = c->next_sibling) c->parent = target;
    rewrite_paths(target);
}

// With nothing to keep, a trim may free the a_inode just inserted if it is a sibling of the oldest
// one, so the caller must not use it afterwards.
void aino_lru_insert(fs_unit* unit, a_inode* a) { lru_insert_keep(unit, a, nullptr); }

// Never trims, so the a_inode stays valid, though the ring may grow past its bound.
void aino_lru_relink(fs_unit* unit, a_inode* a) {
    if (a != &unit->root && !a->lru_next && a->cacheable()) lru_link(unit, a);
}

void aino_lru_unlink(fs_unit* unit, a_inode* a) {
    if (!a->lru_next || a == &unit->root) return;
    a->lru_prev->lru_next = a->lru_next;
    a->lru_next->lru_prev = a->lru_prev;
    // A null lru_next is the mark for "not in the ring", which makes a second unlink harmless.
    a->lru_next = a->lru_prev = nullptr;
    unit->lru_count--;
}

void aino_free_tree(fs_unit* unit) {
    // Children first, so that every a_inode is freed with no list pointing at it.
    while (a_inode* c = unit->root.first_child) {
        a_inode* leaf = c;
        while (leaf->first_child) leaf = leaf->first_child;
        leaf->shared_count = 0;
        leaf->flags &= ~AINO_EXCLUSIVE;
        aino_free(unit, leaf);
    }
    unit->root.lru_next = unit->root.lru_prev = &unit->root;
    unit->lru_count = 0;
}

void aino_flush_cache(fs_unit* unit) {
    // Freeing the last child can put its parent into the ring, so a cached branch goes level by
    // level until the count is zero.
    while (unit->lru_count > 0) {
        a_inode* a = unit->root.lru_prev;
        if (!a->cacheable()) {
            aino_lru_unlink(unit, a);
            continue;
        }
        aino_free(unit, a);
    }
}

// ---- Attributes ----------------------------------------------------------------------

uint32_t fs_read_attrs(fs_unit* unit, a_inode* a) {
    struct stat st;
    // On failure the a_inode keeps its earlier type and protection.
    if (fs_host_stat(unit, a->host_path, &st) != 0) return fs_errno_to_dos(errno);
    if (S_ISDIR(st.st_mode)) a->flags |= AINO_DIRECTORY;
    else a->flags &= ~AINO_DIRECTORY;
    if (a->lru_next && !a->cacheable()) aino_lru_unlink(unit, a);
    // AmigaDOS sets these bits to deny, the host to allow, hence the inversion; doubling skips the
    // delete bit. Owner bits of mode 0644 are 6, giving 2 * (7 - 6) = 2: execute denied.
    a->protection = 2 * (7 - int((st.st_mode >> 6) & 7));
    return 0;
}

uint32_t fs_set_protection(fs_unit* unit, a_inode* a, int bits) {
    const int fd = beneath(unit->root_fd, a->host_path, O_PATH, 0);
    if (fd < 0) return DOSERR_OBJECT_NOT_FOUND;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return DOSERR_OBJECT_NOT_FOUND;
    }
    // A directory gets full owner permissions whatever was asked, since its entries could not be
    // reached without them.
    if (S_ISDIR(st.st_mode)) bits = 0;
    // Keeps the special, group and other bits and drops the file type and owner bits: 0100644 with
    // no denials leaves 044 and ends as 0744.
    mode_t mode = st.st_mode & 07077;
    if (!(bits & A_FIBF_READ)) mode |= S_IRUSR;
    // The host has one bit for both, so denying delete alone removes write permission, and the
    // next fs_read_attrs reports it as write denied.
    if (!(bits & (A_FIBF_WRITE | A_FIBF_DELETE))) mode |= S_IWUSR;
    if (!(bits & A_FIBF_EXECUTE)) mode |= S_IXUSR;
    // The descriptor names the object found beneath the root; its /proc entry is the way
    // to change it without a second walk of the path.
    char proc[48];
    // fchmod is no alternative, as it refuses an O_PATH descriptor.
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    const int r = chmod(proc, mode);
    const int e = errno;
    close(fd);
    if (r != 0) return fs_errno_to_dos(e);
    a->protection = bits;
    return 0;
}

// ---- Dates, errors, strings ------------------------------------------------------------

namespace {
// Seconds from 1970 to 1978: 8 years with 2 leap days are 2922 days of 86400 seconds.
constexpr int64_t amiga_epoch = 252460800;
}

// A tick is a fiftieth of a second. 90125 seconds after the epoch are day 1, minute 62 and 250
// ticks, from the 5 seconds left over.
amiga_date unix_to_amiga_date(int64_t seconds) {
    int64_t t = seconds - amiga_epoch;
    if (t < 0) t = 0;  // before 1978: the earliest AmigaDOS date
    int64_t days = t / 86400;
    const int64_t minutes = (t - days * 86400) / 60;
    const int64_t ticks = (t - days * 86400 - minutes * 60) * 50;
    if (days > INT32_MAX) days = INT32_MAX;
    return {int32_t(days), int32_t(minutes), int32_t(ticks)};
}

// The widening comes before the multiplication, so large day counts do not overflow. Ticks short
// of a full second are dropped: 275 count as 5 seconds.
int64_t amiga_to_unix_date(int32_t days, int32_t minutes, int32_t ticks) {
    return int64_t(days) * 86400 + int64_t(minutes) * 60 + ticks / 50 + amiga_epoch;
}

// Takes the error as an argument, so callers can save errno before cleaning up. Codes not listed
// end as "not implemented".
uint32_t fs_errno_to_dos(int error) {
    switch (error) {
    case ENOENT: return DOSERR_OBJECT_NOT_FOUND;
    case ENOMEM: return DOSERR_NO_FREE_STORE;
    case EACCES: return DOSERR_WRITE_PROTECTED;
    case EBUSY:
    case ETXTBSY: return DOSERR_OBJECT_IN_USE;
    case EEXIST: return DOSERR_OBJECT_EXISTS;
    case ENOTDIR:
    case EISDIR: return DOSERR_OBJECT_WRONG_TYPE;
    case ENOSPC: return DOSERR_DISK_FULL;
    case EROFS: return DOSERR_DISK_WRITE_PROTECTED;
    case ENOTEMPTY: return DOSERR_DIRECTORY_NOT_EMPTY;
    // A link that leads outside the mounted directory is not there.
    case EXDEV:
    case ELOOP: return DOSERR_OBJECT_NOT_FOUND;
    case ENAMETOOLONG: return DOSERR_INVALID_COMPONENT_NAME;
    default: return DOSERR_NOT_IMPLEMENTED;
    }
}

// Copies the string into the unit's one name buffer, so the next call for the same unit overwrites
// the result. The length byte allows 255 characters plus the terminator. False means a zero byte
// lies inside, where C code would see the name end early.
bool fs_bstr(fs_unit* unit, uint32_t address, const char** out) {
    const uint32_t len = get_byte(address) & 0xFF;
    bool clean = true;
    for (uint32_t i = 0; i < len; i++) {
        const char c = char(get_byte(address + 1 + i));
        if (c == 0) clean = false;
        unit->name_buffer[i] = c;
    }
    unit->name_buffer[len] = 0;
    *out = unit->name_buffer;
    return clean;
}

// The part starts after the last slash or the first colon, whichever comes later: "DH0:dir/file"
// gives "file", "DH0:a:b" gives "a:b" and "dir/" an empty name. It points into the same shared
// buffer.
const char* fs_bstr_last_part(fs_unit* unit, uint32_t address) {
    const char* s;
    fs_bstr(unit, address, &s);
    const char* part = s;
    bool colon = false;
    for (const char* p = s; *p; p++) {
        if (*p == '/') part = p + 1;
        else if (*p == ':' && !colon) part = p + 1, colon = true;
    }
    return part;
}
