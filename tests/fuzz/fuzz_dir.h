// A private working directory for a fuzz target, made once per process and removed at
// exit, and the removal of the files an input left in it.
#pragma once
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Removes every entry of dir (it holds only files).
inline void fuzz_remove_files(const std::string& dir) {
    if (DIR* dp = opendir(dir.c_str())) {
        while (dirent* e = readdir(dp)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") std::remove((dir + "/" + n).c_str());
        }
        closedir(dp);
    }
}

inline std::string make_fuzz_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/jov-fuzz-XXXXXX";
    if (!mkdtemp(t.data())) std::abort();
    return t;
}

inline const std::string& fuzz_dir() {
    static const std::string dir = make_fuzz_dir();
    static const bool removal = [] {
        std::atexit([] {
            fuzz_remove_files(dir);
            rmdir(dir.c_str());
        });
        return true;
    }();
    (void)removal;
    return dir;
}

inline bool fuzz_write_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}
