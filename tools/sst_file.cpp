// Bounds-checked reader of the single-step vector files: every size and count comes
// from the file and is checked against the bytes that are really there.
#include "tools/sst_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t file_magic = 0x1A3F5D71;
constexpr uint32_t case_magic = 0xABC12367;
constexpr uint32_t name_magic = 0x89ABCDEF;
constexpr uint32_t state_magic = 0x01234567;
constexpr uint32_t transactions_magic = 0x456789AB;

struct reader {
    const uint8_t* p;
    size_t left;
    bool ok = true;

    uint32_t u32() {
        if (left < 4) return fail();
        uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                     uint32_t(p[3]) << 24;
        p += 4;
        left -= 4;
        return v;
    }
    uint16_t u16() {
        if (left < 2) return uint16_t(fail());
        uint16_t v = uint16_t(p[0] | p[1] << 8);
        p += 2;
        left -= 2;
        return v;
    }
    uint8_t u8() {
        if (left < 1) return uint8_t(fail());
        left--;
        return *p++;
    }
    uint32_t fail() {
        ok = false;
        left = 0;
        return 0;
    }
    // A block: u32 size (including these 8 bytes) and u32 magic; returns a reader
    // limited to the block's body and moves this one past the block.
    reader block(uint32_t magic) {
        const uint8_t* start = p;
        size_t avail = left;
        uint32_t size = u32();
        uint32_t m = u32();
        if (!ok || m != magic || size < 8 || size > avail) {
            fail();
            return reader{start, 0, false};
        }
        reader body{start + 8, size - 8};
        p = start + size;
        left = avail - size;
        return body;
    }
};

bool read_state(reader& r, sst_state& s) {
    reader b = r.block(state_magic);
    for (auto& v : s.d) v = b.u32();
    for (auto& v : s.a) v = b.u32();
    s.usp = b.u32();
    s.ssp = b.u32();
    s.sr = b.u32();
    s.pc = b.u32();
    s.prefetch[0] = b.u32();
    s.prefetch[1] = b.u32();
    uint32_t n = b.u32();
    if (!b.ok || n > b.left / 6) return false;
    s.memory.resize(n);
    for (auto& [addr, word] : s.memory) {
        addr = b.u32();
        word = b.u16();
    }
    return b.ok && r.ok;
}

// Scans the bus log for kinds 4 and 5 (accesses that raised an address error).
bool read_transactions(reader& r, bool& address_error) {
    reader b = r.block(transactions_magic);
    b.u32();  // cycle count
    uint32_t n = b.u32();
    address_error = false;
    for (uint32_t i = 0; i < n && b.ok; i++) {
        uint8_t kind = b.u8();
        b.u32();  // cycles
        if (kind != 0)
            for (int k = 0; k < 5; k++) b.u32();  // function code, address, data, UDS, LDS
        if (kind == 4 || kind == 5) address_error = true;
    }
    return b.ok && r.ok;
}

}  // namespace

bool sst_parse(const uint8_t* data, size_t size, std::vector<sst_case>& cases, std::string& error) {
    reader r{data, size};
    uint32_t magic = r.u32();
    uint32_t count = r.u32();
    if (!r.ok || magic != file_magic) {
        error = "not a single-step vector file";
        return false;
    }
    // Each case takes far more than 8 bytes: a count beyond that is a lie.
    if (count > r.left / 8) {
        error = "case count larger than the file";
        return false;
    }
    cases.reserve(cases.size() + count);
    for (uint32_t i = 0; i < count; i++) {
        reader c = r.block(case_magic);
        sst_case tc;
        reader nb = c.block(name_magic);
        uint32_t len = nb.u32();
        if (!nb.ok || len > nb.left) {
            error = "bad name block in case " + std::to_string(i);
            return false;
        }
        tc.name.assign(reinterpret_cast<const char*>(nb.p), len);
        if (!read_state(c, tc.initial) || !read_state(c, tc.final) ||
            !read_transactions(c, tc.address_error) || !r.ok) {
            error = "malformed case " + std::to_string(i);
            return false;
        }
        cases.push_back(std::move(tc));
    }
    return true;
}

bool sst_read_file(const char* path, std::vector<sst_case>& cases, std::string& error) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (data.size() + n > (size_t(1) << 30)) {  // no vector file comes near 1 GB
            std::fclose(f);
            error = "file too large";
            return false;
        }
        data.insert(data.end(), buf, buf + n);
    }
    bool err = std::ferror(f);
    std::fclose(f);
    if (err) {
        error = "read error";
        return false;
    }
    return sst_parse(data.data(), data.size(), cases, error);
}
