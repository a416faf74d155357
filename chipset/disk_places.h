// The places on the host from which the emulated system may take floppy images by name:
// the current directory (where kick.rom and df0.adf are looked for), the directories of
// the images the user named for the drives, and the host directories mounted for the
// emulated system. An image inside a read-only mount goes in write-protected. The
// places are taken at the drives' start-up, before emulated software can change a name.
#pragma once

// Takes the places from the start-up's settings: the current directory; for each drive's
// image name in current_settings, its directory and the directory of the file it leads
// to (links followed, also for the packed file it stands for); and the directories of
// the mount table, while the expansion devices are on (-a turns the host filesystem
// off, and its mounts widen nothing). Every read-only mount makes the images inside it
// write-protected, with -a too.
void disk_places_capture();

// Why the emulated system may not have the image named name, or null when the file it
// leads to (links and a relative name resolved; for a packed image the packed file that
// would be unpacked) lies inside one of the places. *write_protected is set to 1 when
// the file lies inside a read-only mount, and left as it is otherwise.
const char* disk_places_refuse_name(const char* name, int* write_protected);

// The same for the plain image open on fd for name: the file actually opened must be
// the one that a path inside the places names, so that a link of /proc or a file
// replaced after the name was looked at gains nothing.
const char* disk_places_refuse_opened(int fd, const char* name, int* write_protected);

// Defined with the mount table (system/mount.cpp) and called here: the host directory
// of mount entry i and in *read_only whether it is mounted read-only; "" for a hardfile
// entry, null past the table's last entry.
const char* mount_directory_entry(int i, int* read_only);
