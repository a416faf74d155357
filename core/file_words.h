// The words the start-up messages use for files: what a node that is no regular file
// is, and byte counts written with their thousands separated ("1,048,576").
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

// "a directory", "a FIFO", "a socket", "a block device", "a character device", or
// "not a regular file", as in "it is a directory".
const char* node_kind_words(mode_t mode);
// The count with a comma before every third digit from the right: "0", "1,000".
std::string byte_count_words(uint64_t count);
// "it is empty (0 bytes)" for 0, else "it has N bytes".
std::string file_size_words(uint64_t size);
