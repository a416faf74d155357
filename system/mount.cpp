// The mount table.
#include "system/mount.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "chipset/disk_places.h"
#include "core/file_words.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/unpack.h"
#include "system/system.h"

mount_unit mount_table[max_mount_units];
int mount_count = 0;

namespace {

// The message of the last hardfile refused, which mount_add_unit answers.
std::string hardfile_refusal;

const char* refuse_hardfile(const char* path, const char* what, const std::string& why) {
    hardfile_refusal = std::string("Hardfile ") + path + " cannot be " + what + ": " + why;
    return hardfile_refusal.c_str();
}

}  // namespace

const char* mount_add_unit(const char* volume_name, const char* path, int read_only, int sectors,
                           int surfaces, int reserved) {
    if (mount_count >= max_mount_units) return "Maximum number of file systems mounted";
    // Names are never cut: a shortened path could name another directory or file.
    if (volume_name && std::strlen(volume_name) > size_t(max_volume_name_length))
        return "Volume name too long";
    if (std::strlen(path) >= size_t(mount_name_size)) return "Mount path too long";

    mount_unit u{};
    std::strcpy(u.path, path);
    u.read_only = read_only ? 1 : 0;
    if (volume_name) {
        std::strcpy(u.volume_name, volume_name);
    } else {
        u.is_hardfile = 1;
        // Only a file or a block device holds a disk; a FIFO would hold up the start.
        // A name that is not there may still be found packed, by a suffix behind it.
        struct stat named;
        if (stat(path, &named) == 0 && !S_ISREG(named.st_mode) && !S_ISBLK(named.st_mode))
            return refuse_hardfile(path, "opened",
                                   std::string("it is ") + node_kind_words(named.st_mode));
        // A packed hardfile is a private unpacked copy: writes to it would vanish at exit,
        // so the emulated system sees it write-protected.
        std::string packed_name;
        const bool packed = unpack_choose(path, packed_name) != nullptr;
        if (!packed) u.hardfile = unpack_fopen(path, "r+b");
        // A file without write permission is read-only, also for a user (root) whom the
        // host would let write it, as floppy images are.
        struct stat st;
        if (u.hardfile && fstat(fileno(u.hardfile), &st) == 0 &&
            !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) {
            unpack_fclose(u.hardfile);
            u.hardfile = nullptr;
        }
        if (!u.hardfile) {
            u.read_only = 1;
            u.hardfile = unpack_fopen(path, "rb");
        }
        if (!u.hardfile)
            return refuse_hardfile(path, "opened", std::strerror(errno ? errno : ENOENT));
        if (sectors < 1 || sectors > 32767 || surfaces < 1 || surfaces > 1023 || reserved < 0 ||
            reserved > 1023) {
            unpack_fclose(u.hardfile);
            return refuse_hardfile(path, "mounted",
                                   "its geometry " + std::to_string(sectors) + ":" +
                                       std::to_string(surfaces) + ":" + std::to_string(reserved) +
                                       " is out of range (sectors per track 1..32767, surfaces "
                                       "1..1023, reserved blocks 0..1023)");
        }
        off_t size = 0;
        if (fseeko(u.hardfile, 0, SEEK_END) == 0) size = ftello(u.hardfile);
        if (size < 0) size = 0;
        rewind(u.hardfile);
        u.hardfile_size = uint64_t(size);
        u.sectors = sectors;
        u.surfaces = surfaces;
        u.reserved = reserved;
        // The device's offsets are 32 bits: the disk ends within 4 GB, or its last
        // cylinders would wrap onto block 0. A file of less than one cylinder has no disk.
        const uint64_t cylinder_bytes = uint64_t(sectors) * uint64_t(surfaces) * 512;
        const uint64_t cylinders = std::min(u.hardfile_size / cylinder_bytes,
                                            (uint64_t(1) << 32) / cylinder_bytes);
        if (cylinders == 0) {
            unpack_fclose(u.hardfile);
            const std::string cylinder = byte_count_words(cylinder_bytes) +
                                         " bytes: " + std::to_string(sectors) +
                                         " sectors of 512 bytes on " + std::to_string(surfaces) +
                                         (surfaces == 1 ? " surface" : " surfaces");
            if (cylinder_bytes > (uint64_t(1) << 32))
                return refuse_hardfile(path, "mounted",
                                       "one cylinder (" + cylinder +
                                           ") is more than the 4 GB the device can reach");
            return refuse_hardfile(path, "mounted",
                                   file_size_words(u.hardfile_size) + ", less than one cylinder (" +
                                       cylinder + ")");
        }
        u.cylinders = uint32_t(cylinders);
        if (packed)
            log_printf("Hardfile %s is packed: it is mounted read-only, as writes to it would "
                       "be lost.\n",
                       path);
    }
    mount_table[mount_count++] = u;
    return nullptr;
}

void mount_remove_all() {
    for (int i = 0; i < mount_count; i++) {
        if (mount_table[i].hardfile) unpack_fclose(mount_table[i].hardfile);
        mount_table[i] = mount_unit{};
    }
    mount_count = 0;
}

bool mount_get_hardfile(int n, mount_hardfile_info* info) {
    if (n < 0 || n >= mount_count || !mount_table[n].is_hardfile) return false;
    const mount_unit& u = mount_table[n];
    *info = {u.hardfile_size, u.cylinders, u.sectors, u.surfaces, u.reserved, u.hardfile};
    return true;
}

bool mounts_offered() { return current_settings.expansion_devices != 0; }

const char* mount_directory_entry(int i, int* read_only) {
    if (i < 0 || i >= mount_count) return nullptr;
    const mount_unit& u = mount_table[i];
    *read_only = u.read_only;
    return u.is_hardfile ? "" : u.path;
}

int fs_clear_mount_flags() {
    for (int i = 0; i < mount_count; i++) mount_table[i].mount_state = 0;
    return 0;
}
