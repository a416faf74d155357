// A reader over a fuzz input: numbers are taken big-endian from the front, and an input
// that runs out gives zeros, so every input is a complete (if short) script.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

struct fuzz_input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    fuzz_input(const uint8_t* d, size_t n) : data(d), size(n) {}
    bool empty() const { return at >= size; }
    size_t left() const { return at < size ? size - at : 0; }
    uint8_t u8() { return at < size ? data[at++] : 0; }
    uint16_t u16() {
        const uint32_t high = u8();
        return uint16_t(high << 8 | u8());
    }
    uint32_t u32() {
        const uint32_t high = u16();
        return high << 16 | u16();
    }
    // Up to n bytes (fewer when the input ends).
    std::string bytes(size_t n) {
        if (n > left()) n = left();
        std::string s(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return s;
    }
    std::string rest() { return bytes(left()); }
};

// The pattern repeated to size bytes (zeros when it is empty), copied in doubling pieces
// so that big images are quick to make.
inline std::string fuzz_repeat(const std::string& pattern, size_t size) {
    std::string out(size, '\0');
    if (pattern.empty() || size == 0) return out;
    size_t filled = pattern.size() < size ? pattern.size() : size;
    std::memcpy(out.data(), pattern.data(), filled);
    while (filled < size) {
        const size_t n = filled < size - filled ? filled : size - filled;
        std::memcpy(out.data() + filled, out.data(), n);
        filled += n;
    }
    return out;
}

// Stops the run with the failed condition named, so that a report says which check broke.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
