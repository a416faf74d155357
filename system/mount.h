// The mount table: host directories and hardfiles offered to the emulated system as
// AmigaDOS volumes and devices. Filled from the options at start-up.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int max_mount_units = 20;
constexpr int mount_name_size = 256;
// The handler keeps the volume name as a BCPL string of at most this many characters.
constexpr int max_volume_name_length = 80;

struct fs_unit;

struct mount_unit {
    int is_hardfile;  // 0 host directory, 1 hardfile
    int read_only;
    char device_name[16];               // JOV0, JOV1, ... by position, named by fs_install
    uint32_t device_name_address;       // the same text in the trap area
    uint32_t startup_value;             // dn_Startup of the unit's DeviceNode
    int device_number;                  // the n of JOVn, also the exec unit number
    char volume_name[mount_name_size];  // host directories only; empty for a hardfile
    char path[mount_name_size];         // host directory, or the hardfile's file name
    // Hardfiles: the open image (through unpack_fopen) and its geometry.
    FILE* hardfile;
    uint64_t hardfile_size;  // bytes
    int32_t sectors;         // per track, 1..32767
    int32_t surfaces;        // 1..1023
    int32_t reserved;        // reserved blocks, 0..1023
    uint32_t cylinders;      // (size / 512) / (sectors * surfaces)
    // One state word of the filesystem's own bookkeeping, cleared before the first run.
    int32_t mount_state;
    fs_unit* unit;  // the mounted filesystem unit of a directory, while it is mounted
};

extern mount_unit mount_table[max_mount_units];
extern int mount_count;

// Adds one unit. With a volume name (not null) a host directory, else a hardfile, opened
// for reading and writing, or for reading only (and then read-only). The geometry is
// ignored for directories. Returns null on success, else the reason without a line feed:
// "Maximum number of file systems mounted", "Volume name too long" (a directory's name of
// more than 80 characters), "Mount path too long", or for a hardfile that cannot be used
// one message that names it and why ("Hardfile x.hdf cannot be opened: it is a
// directory", "... cannot be mounted: it is empty (0 bytes), less than one cylinder
// ..."), valid until the next call.
const char* mount_add_unit(const char* volume_name, const char* path, int read_only, int sectors,
                           int surfaces, int reserved);
// Closes every hardfile and empties the table.
void mount_remove_all();

// The hardfile fields of entry n; false when n is out of range or names a directory.
struct mount_hardfile_info {
    uint64_t size;
    uint32_t cylinders;
    int32_t sectors, surfaces, reserved;
    FILE* file;
};
bool mount_get_hardfile(int n, mount_hardfile_info* info);
// Whether the emulated system may reach the mounted units: not with the expansion devices
// turned off (-a), which leaves the filesystem and the hardfile device out.
bool mounts_offered();
