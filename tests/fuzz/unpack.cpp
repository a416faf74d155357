// Fuzzes the packed-image opener: its choice by name, and the real unpackers on packed
// files.
//
// An input whose first byte is 0xF0 or more is a packed file: the rest is written as
// image.gz, image.bz2, image.zip or image.lha (by the first byte's low two bits) in a
// private directory and opened through unpack_fopen, so that gzip, bzip2, unzip or lha
// really runs on it; what it gives is read to the end and closed.
//
// Any other input is fields separated by zero bytes: a stdio mode, a name, then entries made
// in a private directory before the name is looked at there (a regular file, or a
// directory when the entry starts with byte 1). '/' is replaced by '_', so that
// everything stays inside the directory. unpack_choose must pick the unpacker of the
// name's own extension when the name is a regular file with a packed extension, else
// that of the first probe suffix behind it that names a regular file, and
// unpack_by_name, which runs nothing when it is only asked, must agree; when there is
// no packed form, unpack_fopen opens the name as a plain file with the mode (again
// running nothing).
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

struct choice {
    const char* suffix;
    const char* program;
};
// The extensions of a name that is itself packed, matched in any case.
constexpr choice packed_extensions[] = {{"z", "gzip"},   {"gz", "gzip"}, {"adz", "gzip"},
                                        {"roz", "gzip"}, {"bz", "bzip"}, {"bz2", "bzip2"},
                                        {"lha", "lha"},  {"lzh", "lha"}, {"zip", "unzip"}};
// The suffixes tried behind a name, in this order.
constexpr choice probe_suffixes[] = {
    {".z", "gzip"},    {".Z", "gzip"},    {".gz", "gzip"},   {".GZ", "gzip"},
    {".adz", "gzip"},  {".roz", "gzip"},  {".bz", "bzip"},   {".BZ", "bzip"},
    {".bz2", "bzip2"}, {".BZ2", "bzip2"}, {".lha", "lha"},   {".LHA", "lha"},
    {".lzh", "lha"},   {".LZH", "lha"},   {".zip", "unzip"}, {".ZIP", "unzip"}};

bool is_regular(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

const char* expected_choice(const std::string& path, std::string& packed) {
    const char* dot = std::strrchr(path.c_str(), '.');
    if (dot && is_regular(path))
        for (const choice& e : packed_extensions)
            if (strcasecmp(dot + 1, e.suffix) == 0) {
                packed = path;
                return e.program;
            }
    for (const choice& p : probe_suffixes)
        if (is_regular(path + p.suffix)) {
            packed = path + p.suffix;
            return p.program;
        }
    packed.clear();
    return nullptr;
}

void open_packed(const uint8_t* data, size_t size) {
    static const char* const names[4] = {"/image.gz", "/image.bz2", "/image.zip", "/image.lha"};
    const std::string& dir = fuzz_dir();
    const std::string path = dir + names[data[0] & 3];
    if (!fuzz_write_file(path, data + 1, size - 1)) std::abort();
    if (FILE* f = unpack_fopen(path.c_str(), "rb")) {
        char buf[65536];
        while (std::fread(buf, 1, sizeof buf, f) == sizeof buf) {
        }
        unpack_fclose(f);
    }
    fuzz_remove_files(dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0 && data[0] >= 0xF0) {
        open_packed(data, size);
        return 0;
    }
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
    std::string expected_file, chosen_file = "unset";
    const char* expected = expected_choice(path, expected_file);
    const char* chosen = unpack_choose(path.c_str(), chosen_file);
    if ((expected == nullptr) != (chosen == nullptr) ||
        (expected && std::strcmp(expected, chosen)) || chosen_file != expected_file)
        std::abort();
    bool packed = expected != nullptr;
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
