// The places a disk name from the emulated system may lead to (see disk_places.h).
#include "chipset/disk_places.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/unpack.h"

namespace {

struct place {
    std::string dir;  // resolved: absolute, no links, no "." or ".."
    bool read_only;   // a read-only mount: write-protected, and no place when inactive
    bool active;      // the emulated system may take images from inside it
};
std::vector<place> places;

// The absolute name of the file (or directory) name leads to, links followed, a
// relative name from the current directory; "" when it cannot be resolved.
std::string resolved(const char* name) {
    char buf[PATH_MAX];
    if (!name[0] || !realpath(name, buf)) return "";
    return buf;
}

std::string directory_of(const std::string& name) {
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

void add_place(const std::string& dir, bool read_only, bool active) {
    const std::string d = resolved(dir.c_str());
    if (!d.empty()) places.push_back({d, read_only, active});
}

// The directory of the name and that of the file it leads to.
void add_directories_of(const char* name) {
    add_place(directory_of(name), false, true);
    const std::string target = resolved(name);
    if (!target.empty()) add_place(directory_of(target), false, true);
}

bool lies_inside(const std::string& path, const std::string& dir) {
    if (dir == "/") return true;
    return path.compare(0, dir.size(), dir) == 0 &&
           (path.size() == dir.size() || path[dir.size()] == '/');
}

// Why the resolved path may not be taken, or null; marks a read-only mount's file.
const char* refuse_path(const std::string& path, int* write_protected) {
    bool inside = false, read_only = false;
    for (const place& p : places) {
        if (!lies_inside(path, p.dir)) continue;
        if (p.active) inside = true;
        if (p.read_only) read_only = true;
    }
    if (!inside)
        return "it lies outside the current directory, the directories of the disks given and "
               "the mounted directories";
    if (read_only) *write_protected = 1;
    return nullptr;
}

const char* no_place = "its place on the host cannot be found";

}  // namespace

void disk_places_capture() {
    places.clear();
    add_place(".", false, true);
    for (const char* name : current_settings.df) {
        if (!name[0]) continue;
        add_directories_of(name);
        std::string packed;
        if (unpack_choose(name, packed)) add_directories_of(packed.c_str());
    }
    const bool mounts_active = current_settings.expansion_devices != 0;
    int read_only = 0;
    for (int i = 0; const char* dir = mount_directory_entry(i, &read_only); i++)
        if (dir[0]) add_place(dir, read_only != 0, mounts_active);
}

const char* disk_places_refuse_name(const char* name, int* write_protected) {
    std::string packed;
    const std::string path = resolved(unpack_choose(name, packed) ? packed.c_str() : name);
    if (path.empty()) return no_place;
    return refuse_path(path, write_protected);
}

const char* disk_places_refuse_opened(int fd, const char* name, int* write_protected) {
    struct stat opened, at;
    if (fstat(fd, &opened) != 0) return "it cannot be examined";
    // The name the kernel gives the opened file; the name asked for without /proc.
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::string path = resolved(link);
    if (path.empty() && access("/proc/self/fd", F_OK) != 0) path = resolved(name);
    if (path.empty()) return no_place;
    if (stat(path.c_str(), &at) != 0 || at.st_dev != opened.st_dev || at.st_ino != opened.st_ino)
        return "the file opened is not the one its name leads to";
    return refuse_path(path, write_protected);
}
