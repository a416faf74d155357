// The host filesystem: host directories shown to the emulated system as AmigaDOS volumes.
// Every object the emulated side has looked up, listed, locked or opened is an a_inode of
// the unit's tree; the actions answer the DOS packets that the Amiga-side handler passes
// to the packet trap. Every host call is resolved beneath the unit's mounted directory:
// no name, "..", symbolic link or absolute path reaches outside it.
#pragma once
#include <dirent.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "system/mount.h"

// AmigaDOS error codes answered in dp_Res2.
enum : uint32_t {
    DOSERR_NO_FREE_STORE = 103,
    DOSERR_BAD_NUMBER = 115,
    DOSERR_OBJECT_IN_USE = 202,
    DOSERR_OBJECT_EXISTS = 203,
    DOSERR_OBJECT_NOT_FOUND = 205,
    DOSERR_ACTION_NOT_KNOWN = 209,
    DOSERR_INVALID_COMPONENT_NAME = 210,
    DOSERR_INVALID_LOCK = 211,
    DOSERR_OBJECT_WRONG_TYPE = 212,
    DOSERR_DISK_WRITE_PROTECTED = 214,
    DOSERR_DIRECTORY_NOT_EMPTY = 216,
    DOSERR_DEVICE_NOT_MOUNTED = 218,
    DOSERR_SEEK_ERROR = 219,
    DOSERR_DISK_FULL = 221,
    DOSERR_DELETE_PROTECTED = 222,
    DOSERR_WRITE_PROTECTED = 223,
    DOSERR_READ_PROTECTED = 224,
    DOSERR_NO_MORE_ENTRIES = 232,
    DOSERR_NOT_IMPLEMENTED = 236,
};

constexpr uint32_t DOS_TRUE = 0xFFFFFFFF;
constexpr uint32_t DOS_FALSE = 0;
constexpr uint32_t ID_DOS_DISK_1 = 0x444F5301;  // 'DOS\1'

// Amiga protection bits: a set bit forbids.
constexpr int A_FIBF_DELETE = 1, A_FIBF_EXECUTE = 2, A_FIBF_WRITE = 4, A_FIBF_READ = 8;

constexpr uint32_t AINO_DIRECTORY = 0x80000000u;
constexpr uint32_t AINO_EXCLUSIVE = 0x40000000u;

struct a_inode {
    a_inode* lru_next = nullptr;
    a_inode* lru_prev = nullptr;
    a_inode* parent = nullptr;
    a_inode* first_child = nullptr;
    a_inode* next_sibling = nullptr;
    std::string amiga_name;
    // Relative to the mounted directory ("" for the root), spelled as on the host.
    std::string host_path;
    int protection = 0;
    int shared_count = 0;
    int scan_count = 0;  // directory scans (ExNext) of it
    uint32_t key = 0;
    uint32_t flags = 0;
    bool is_dir() const { return flags & AINO_DIRECTORY; }
    bool is_exclusive() const { return flags & AINO_EXCLUSIVE; }
    bool in_use() const { return shared_count > 0 || is_exclusive(); }
    // The cache of unlocked files may hold (and free) it: a file, no lock or open file on
    // it, no scan of it, no child (a file that the host turned into a directory may have
    // some).
    bool cacheable() const {
        return !is_dir() && !in_use() && scan_count == 0 && !first_child && parent;
    }
};

// An open file.
struct fs_key {
    fs_key* next = nullptr;
    a_inode* aino = nullptr;
    uint32_t id = 0;
    int fd = -1;
    int64_t position = 0;
    bool writable = false;
};

struct exkey_slot {
    uint32_t id = 0;  // 0: free
    a_inode* aino = nullptr;
    DIR* stream = nullptr;
};

constexpr int exkey_slot_count = 100;
constexpr int key_cache_size = 128;
// The cache of unlocked file a_inodes: over the bound at least the batch are freed.
constexpr int aino_cache_bound = 500;
constexpr int aino_cache_batch = 50;
// Open files and directory scans with a stream, of all units together: each holds a host
// descriptor, and emulated software must not use up the emulator's.
constexpr int max_open_files = 256;
constexpr int max_open_scans = 256;
extern int fs_open_files, fs_open_scans;
// Locks of one unit: a Workbench with every drawer open holds some hundreds.
constexpr size_t max_unit_locks = 10000;
// Reports once that emulated software reached the cap of what (a plural noun).
void fs_report_cap(const char* what);

struct fs_unit {
    fs_unit* next = nullptr;
    uint32_t volume_node = 0;
    uint32_t port = 0;
    uint32_t state_block = 0;
    int id = 0;
    std::string device_name;
    std::string volume_name;
    std::string host_dir;
    int read_only = 0;
    int root_fd = -1;  // the mounted directory, every host call is resolved beneath it
    char name_buffer[256] = {};
    uint32_t dummy_message = 0;
    int completed = 0, acknowledged = 0, reported = 0;
    exkey_slot exkeys[exkey_slot_count];
    uint32_t next_exkey_id = 1;
    fs_key* open_keys = nullptr;
    int open_key_count = 0;
    uint32_t key_counter = 0;
    uint32_t aino_key_counter = 0;
    a_inode root;  // also the head of the LRU ring
    int lru_count = 0;
    a_inode* key_cache[key_cache_size] = {};
    // Every a_inode by key (the root is not in it).
    std::unordered_map<uint32_t, a_inode*> ainos;
    // The locks this unit made, by the FileLock's address: what each one holds.
    struct lock_ref {
        a_inode* aino;
        bool exclusive;
    };
    std::unordered_map<uint32_t, lock_ref> locks;
};

extern fs_unit* fs_units;

// ---- a_inodes, names and host mapping ----------------------------------------------

// kind 0: only an existing host entry; 1 a new file; 2 a new directory.
a_inode* aino_create(fs_unit* unit, a_inode* dir, const char* name, int kind);
a_inode* aino_child_lookup(fs_unit* unit, a_inode* dir, const char* name, uint32_t* err);
a_inode* aino_child_for_host_entry(fs_unit* unit, a_inode* dir, const char* host_name,
                                   uint32_t* err);
// Walks a path from start. A missing last component gives the directory it was looked
// for in with error 205, and its name in *last (when given).
a_inode* aino_path_lookup(fs_unit* unit, a_inode* start, const char* path, uint32_t* err,
                          std::string* last = nullptr);
a_inode* fs_lock_path_lookup(fs_unit* unit, uint32_t lock, const char* path, uint32_t* err,
                             std::string* last = nullptr);
a_inode* aino_lookup_key(fs_unit* unit, uint32_t key);
// The a_inode a lock (emulated address) holds: the unit's own record, else by its key.
a_inode* fs_lock_aino(fs_unit* unit, uint32_t lock);
void aino_delete(fs_unit* unit, a_inode* a);
void aino_move_children(fs_unit* unit, a_inode* source, a_inode* target);
void aino_lru_insert(fs_unit* unit, a_inode* a);
void aino_lru_unlink(fs_unit* unit, a_inode* a);
// Puts a back into the cache when it may be there, without trimming the cache.
void aino_lru_relink(fs_unit* unit, a_inode* a);
// Frees every a_inode of the unit below the root (descriptors are not touched).
void aino_free_tree(fs_unit* unit);
// Frees every a_inode in the unit's cache of unlocked files.
void aino_flush_cache(fs_unit* unit);

// The host entry of dir matching name: an exact spelling first, else the first entry
// equal ignoring ASCII case. Entries that lead outside the mounted directory, "." and ".."
// never match. Returns false when there is none.
bool fs_host_name_lookup(fs_unit* unit, const a_inode* dir, const char* name,
                         std::string* host_name);
uint32_t fs_read_attrs(fs_unit* unit, a_inode* a);
uint32_t fs_set_protection(fs_unit* unit, a_inode* a, int bits);

// Host calls beneath the mounted directory; they set errno and return -1 on failure.
int fs_host_open(fs_unit* unit, const std::string& rel, int flags, int mode);
int fs_host_stat(fs_unit* unit, const std::string& rel, struct stat* st);
// The directory holding rel, opened beneath the root, and the last component's name.
int fs_host_parent(fs_unit* unit, const std::string& rel, std::string* name);

struct amiga_date {
    int32_t days, minutes, ticks;
};
amiga_date unix_to_amiga_date(int64_t seconds);
int64_t amiga_to_unix_date(int32_t days, int32_t minutes, int32_t ticks);
uint32_t fs_errno_to_dos(int error);

// BCPL strings: copied into the unit's name buffer with a NUL after them. Returns false
// when the string holds a NUL of its own (such a name is refused, never cut).
bool fs_bstr(fs_unit* unit, uint32_t address, const char** out);
const char* fs_bstr_last_part(fs_unit* unit, uint32_t address);

// ---- Units, volume and packets -------------------------------------------------------

uint32_t fs_startup_trap();
uint32_t fs_packet_trap();
uint32_t exter_int_helper();
fs_unit* fs_find_unit(uint32_t port);
int fs_dispatch_packet(fs_unit* unit, uint32_t packet);

// ---- Locks, examine, volume -------------------------------------------------------

// The emulated address of a new FileLock, or 0 when the handler has no spare block.
uint32_t fs_make_lock(fs_unit* unit, a_inode* a, uint32_t access);
void fs_free_lock_memory(fs_unit* unit, uint32_t lock);
void exkey_free(fs_unit* unit, exkey_slot* slot);
// Ends every scan of a (its a_inode is going away).
void exkey_forget(fs_unit* unit, const a_inode* a);

// ---- Open files --------------------------------------------------------------------

fs_key* fs_key_lookup(fs_unit* unit, uint32_t id);
void fs_key_free(fs_unit* unit, fs_key* k);

// ---- Installation ----------------------------------------------------------------------

// The Amiga-side code (the handler, init, boot and interrupt-server routines) at the emit
// position after aligning it to 4; the addresses the other installers need.
void fs_emit_handler_code();
uint32_t fs_boot_routine_address();
uint32_t fs_init_routine_address();
uint32_t fs_diag_stub_address();
constexpr uint32_t fs_handler_code_size = 822;
uint32_t fs_diag_trap();
uint32_t fs_store_startup_trap();
uint32_t fs_dosnode_params_trap();
// Names mount entry n JOVn (the device-name counter), its copy placed in the trap area.
int new_device_name(int n);

// Packet field offsets.
constexpr uint32_t dp_Link = 0, dp_Port = 4, dp_Type = 8, dp_Res1 = 12, dp_Res2 = 16, dp_Arg1 = 20,
                   dp_Arg2 = 24, dp_Arg3 = 28, dp_Arg4 = 32;

// From the hardfile device: its name, identification text and init table in the trap
// area (0 while it is not installed).
uint32_t hardfile_device_name_address();
uint32_t hardfile_id_string_address();
uint32_t hardfile_init_table_address();
// From the autoconfig boards: the host memory of the filesystem board's ROM area (the
// area 0xF0FFFC points at), or null without a board.
uint8_t* filesys_rom_image();
