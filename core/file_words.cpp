// The words the start-up messages use for files.
#include "core/file_words.h"

#include <sys/stat.h>

// Turns file modes and byte counts into sentence fragments for messages; file_size_words words
// zero separately and leaves other counts to byte_count_words.
const char* node_kind_words(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISCHR(mode)) return "a character device";
    return "not a regular file";
}

std::string byte_count_words(uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string text;
    for (size_t i = 0; i < digits.size(); i++) {
        // Counts the digits left, this one included: 12345 gets its comma at i = 2, as 5 - 2 = 3.
        // Without i > 0, 100 would become ",100".
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

std::string file_size_words(uint64_t size) {
    if (size == 0) return "it is empty (0 bytes)";
    return "it has " + byte_count_words(size) + (size == 1 ? " byte" : " bytes");
}
