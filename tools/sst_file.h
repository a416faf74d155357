// Reader of the single-step 680x0 test vectors: per case the processor state before
// one instruction and after it (see the vector directory's README for the layout).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct sst_state {
    uint32_t d[8];
    uint32_t a[7];
    uint32_t usp, ssp, sr;
    uint32_t pc;  // address of the next prefetch: 4 past the instruction
    uint32_t prefetch[2];
    // (address, word): the high byte at the even address, the low byte at address + 1
    std::vector<std::pair<uint32_t, uint16_t>> memory;
};

struct sst_case {
    std::string name;
    sst_state initial, final;
    bool address_error;  // the bus log holds an access that raised an address error
};

// Reads every case of the file. Returns false with a message in error when the file
// cannot be read or is malformed (cases read before the fault are kept).
bool sst_read_file(const char* path, std::vector<sst_case>& cases, std::string& error);
// The same on a file image in memory.
bool sst_parse(const uint8_t* data, size_t size, std::vector<sst_case>& cases, std::string& error);
