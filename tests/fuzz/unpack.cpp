// Fuzzes the packed-image opener's choice by name, without running any unpacker.
//
// The input is fields separated by zero bytes: a stdio mode, a name, then entries made
// in a private directory before the name is looked at there (a regular file, or a
// directory when the entry starts with byte 1). '/' is replaced by '_', so that
// everything stays inside the directory. unpack_by_name, which runs nothing when it is
// only asked, must find a packed form exactly when the name itself is a regular file
// with a packed extension or a probe suffix behind it names one; when there is none,
// unpack_fopen opens the name as a plain file with the mode (again running nothing).
#include <strings.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/unpack.h"
#include "fuzz_dir.h"

namespace {

constexpr const char* packed_extensions[] = {"z",   "gz",  "adz", "roz", "bz",
                                             "bz2", "lha", "lzh", "zip"};
constexpr const char* probe_suffixes[] = {".z",   ".Z",   ".gz",  ".GZ",  ".adz", ".roz",
                                          ".bz",  ".BZ",  ".bz2", ".BZ2", ".lha", ".LHA",
                                          ".lzh", ".LZH", ".zip", ".ZIP"};

bool is_regular(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool has_packed_form(const std::string& path) {
    const char* dot = std::strrchr(path.c_str(), '.');
    if (dot && is_regular(path))
        for (const char* e : packed_extensions)
            if (strcasecmp(dot + 1, e) == 0) return true;
    for (const char* s : probe_suffixes)
        if (is_regular(path + s)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; i++) {
        char c = char(data[i]);
        if (c == 0) fields.emplace_back();
        else fields.back() += c == '/' ? '_' : c;
    }
    if (fields.size() < 2) return 0;
    const std::string& dir = fuzz_dir();
    for (size_t i = 2; i < fields.size(); i++) {
        const std::string& entry = fields[i];
        if (!entry.empty() && entry[0] == 1) {
            mkdir((dir + "/" + entry.substr(1)).c_str(), 0700);
        } else {
            std::string path = dir + "/" + entry;
            fuzz_write_file(path, reinterpret_cast<const uint8_t*>("image"), 5);
        }
    }
    const std::string& mode = fields[0];
    std::string path = dir + "/" + fields[1];
    bool packed = has_packed_form(path);
    if (unpack_by_name(path.c_str(), -1) != int(packed)) std::abort();
    if (!packed) {
        if (FILE* f = unpack_fopen(path.c_str(), mode.c_str())) {
            char buf[16];
            (void)std::fread(buf, 1, sizeof buf, f);
            unpack_fclose(f);
        }
    }
    fuzz_remove_files(dir);
    return 0;
}
