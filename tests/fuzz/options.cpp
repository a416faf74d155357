// Fuzzes the option parser and the reading of ".jovrc".
//
// The first byte chooses: even, the rest are command-line words separated by zero bytes,
// given to parse_options; odd, the rest is the configuration file, read through
// read_config_file with HOME set to a private directory. Every input starts from the
// default settings and an empty mount table.
//
// Inputs that could reach -h (which prints the help and exits) are skipped: any word
// that starts with '-' and holds an 'h'. '/' is replaced by '_', so that file names
// (hardfiles, mounts) stay inside the private directory, the working directory here.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/options.h"
#include "fuzz_dir.h"
#include "system/mount.h"
#include "core/settings.h"

namespace {

// Command-line words are separated by zero bytes only; the file's words also by blanks,
// tabs and line ends.
bool is_word_separator(uint8_t c, bool file) {
    return c == 0 || (file && (c == ' ' || c == '\t' || c == '\n' || c == '\r'));
}

bool may_reach_help(const std::string& text, bool file) {
    bool option_word = false, word_start = true;
    for (char ch : text) {
        uint8_t c = uint8_t(ch);
        if (is_word_separator(c, file)) {
            word_start = true;
            option_word = false;
            continue;
        }
        if (word_start) option_word = c == '-';
        word_start = false;
        if (option_word && c == 'h') return true;
    }
    return false;
}

void set_up_once() {
    static bool done = false;
    if (done) return;
    done = true;
    const std::string& dir = fuzz_dir();
    if (chdir(dir.c_str()) != 0 || setenv("HOME", dir.c_str(), 1) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool file = data[0] % 2 != 0;
    if (may_reach_help(text, file)) return 0;
    for (char& c : text)
        if (c == '/') c = '_';
    set_up_once();
    set_default_settings();
    reset_memory_size_globals();
    mount_remove_all();

    if (!file) {
        std::vector<std::string> words{"jov"};
        size_t start = 0;
        for (size_t i = 0; i <= text.size(); i++) {
            if (i == text.size() || text[i] == 0) {
                words.push_back(text.substr(start, i - start));
                start = i + 1;
            }
        }
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        parse_options(int(words.size()), argv.data());
    } else {
        std::string path = fuzz_dir() + "/.jovrc";
        fuzz_write_file(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        char name[] = "jov";
        char* argv[] = {name, nullptr};
        read_config_file(1, argv);
        std::remove(path.c_str());
    }
    check_settings();
    mount_remove_all();
    return 0;
}
