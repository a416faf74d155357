// Fuzzes the host filesystem's packet dispatcher: one host directory, made afresh for each
// input in a private directory, is mounted through the startup entry; then DOS packets
// go to the packet entry as the Amiga-side handler passes them, with emulated memory laid
// out as the filesystem tests lay it out (a dos.library base, a DosInfo, the handler's
// state block with spare lock blocks, a packet, a file handle, info blocks and buffers).
//
// Input: packets of a type byte (an index into the known actions; from 0xF0 on the next
// two bytes are the type itself) and four arguments, each a selector byte and what it
// takes: 0 zero, 1 a small number, 2 an earlier packet's Res1 (a lock, mostly), 3 a BSTR
// of a name (a length byte and its bytes), 4 the file handle's BPTR, 5 the file handle's
// key, 6 a buffer, 7 the BPTR of an info block, 8 the BPTR of another info block or of
// an InfoData, 9 a
// date stamp, 10 four bytes as they are, 11 a small negative number. Reads and writes
// move at most 64 KB a packet. Nothing outside the mounted directory may change: a file
// and a directory beside it are checked after each input.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz_dir.h"
#include "fuzz_input.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "system/mount.h"
#include "system/system.h"
#include "system/filesys.h"
#include "tools/test_machine.h"

namespace {

constexpr uint32_t dos_base = 0x1000, root_node = 0x1100, dos_info = 0x1200;
constexpr uint32_t state_block = 0x2000;
constexpr uint32_t lock_pool = 0x3000;  // blocks of 24 bytes
constexpr uint32_t lock_pool_blocks = 256;
constexpr uint32_t packet = 0x5000, message = 0x5100, port = 0x5200, device_node = 0x5300;
constexpr uint32_t strings = 0x6000;  // BSTRs, 256 bytes each
constexpr uint32_t fib = 0x7000, fib2 = 0x7200, info_data = 0x7400, handle = 0x7600;
constexpr uint32_t date_stamp = 0x7800;
constexpr uint32_t buffers = 0x10000;
constexpr uint32_t max_transfer = 0x10000;
constexpr int max_packets = 64;

constexpr uint32_t known_types[] = {7,  8,    9,    15,   16,   17,   19,   21,   22,
                                    23, 24,   25,   26,   27,   29,   34,   40,   82,
                                    87, 1004, 1005, 1006, 1007, 1008, 1022, 1027, 1034};

uint32_t b(uint32_t address) { return address >> 2; }

struct rig {
    uint32_t next_lock_block = 0, next_string = 0;
    uint32_t results[8] = {};
    int result_count = 0;

    void top_up() {
        uint32_t n = 0;
        for (uint32_t l = get_long(state_block); l && n < 8; l = get_long(l)) n++;
        while (n < 4 && next_lock_block < lock_pool_blocks) {
            const uint32_t blk = lock_pool + 24 * next_lock_block++;
            put_long(blk, get_long(state_block));
            put_long(state_block, blk);
            n++;
        }
    }
    uint32_t startup(int entry, uint32_t startup_value) {
        mount_table[entry].startup_value = startup_value;
        std::memset(chipmemory + state_block, 0, 160);
        put_long(packet + dp_Arg2, startup_value);
        put_long(packet + dp_Arg3, b(device_node));
        m68k_areg(2) = dos_base;
        m68k_areg(3) = state_block;
        m68k_areg(5) = port;
        m68k_dreg(3) = packet;
        return fs_startup_trap();
    }
    void send(uint32_t type, const uint32_t (&args)[4]) {
        top_up();
        put_long(packet + dp_Type, type);
        put_long(packet + dp_Res1, 0x55555555);
        put_long(packet + dp_Res2, 0x55555555);
        for (uint32_t i = 0; i < 4; i++) put_long(packet + dp_Arg1 + 4 * i, args[i]);
        m68k_areg(3) = state_block;
        m68k_areg(4) = message;
        m68k_areg(5) = port;
        m68k_dreg(3) = packet;
        fs_packet_trap();
        next_string = 0;
        results[result_count++ % 8] = get_long(packet + dp_Res1);
    }
    uint32_t bstr(const std::string& s) {
        const uint32_t at = strings + 256 * (next_string++ % 8);
        put_byte(at, uint32_t(s.size()));
        for (size_t i = 0; i < s.size(); i++) put_byte(at + 1 + uint32_t(i), uint8_t(s[i]));
        return b(at);
    }
    uint32_t argument(fuzz_input& in) {
        switch (in.u8() % 12) {
        case 0: return 0;
        case 1: return in.u8();
        case 2: return results[in.u8() % 8];
        case 3: return bstr(in.bytes(in.u8()));
        case 4: return b(handle);
        case 5: return get_long(handle + 36);
        case 6: return buffers + 0x100 * in.u8();
        case 7: return b(fib);
        case 8: return in.u8() % 2 ? b(fib2) : b(info_data);
        case 9: return date_stamp;
        case 10: return in.u32();
        default: return uint32_t(-int32_t(in.u8() % 4) - 1);
        }
    }
};

std::string read_all(const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

void populate(const std::string& vol) {
    namespace fs = std::filesystem;
    fs::create_directories(vol + "/dir/sub");
    const uint8_t text[] = "0123456789abcdef";
    fuzz_write_file(vol + "/file", text, 16);
    fuzz_write_file(vol + "/dir/inner", text, 5);
    fuzz_write_file(vol + "/empty", text, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    static const std::string top = fuzz_dir();
    static const std::string vol = top + "/vol", beside = top + "/beside",
                             beside_dir = top + "/outside";
    static const std::string beside_text = "not to be touched";
    static bool made = false;
    if (!made) {
        made = true;
        FUZZ_CHECK(fuzz_write_file(beside, reinterpret_cast<const uint8_t*>(beside_text.data()),
                                   beside_text.size()));
        fs::create_directories(beside_dir);
        // Before the private directory's own removal, which takes files only.
        std::atexit([] {
            std::error_code e;
            fs::remove_all(vol, e);
            fs::remove_all(beside_dir, e);
        });
    }
    std::error_code ec;
    fs::remove_all(vol, ec);
    populate(vol);

    fs_free_units();
    mount_remove_all();
    test_machine_config c;
    c.map = test_map::reuse;
    c.chip_size = 0x80000;
    c.clear_size = 0x40000;
    FUZZ_CHECK(test_machine_reset(c).ok);
    put_long(dos_base + 34, root_node);
    put_long(root_node + 24, b(dos_info));
    put_long(dos_info + 4, 0);

    rig r;
    FUZZ_CHECK(mount_add_unit("Fuzz", vol.c_str(), 0, 0, 0, 0) == nullptr);
    fs_install();
    r.startup(0, 0x1001);

    fuzz_input in(data, size);
    for (int n = 0; n < max_packets && !in.empty(); n++) {
        const uint8_t pick = in.u8();
        const uint32_t type = pick >= 0xF0 ? in.u16()
                                           : known_types[pick % (sizeof known_types / 4)];
        uint32_t args[4];
        for (uint32_t& a : args) a = r.argument(in);
        if (type == 82 || type == 87) args[2] %= max_transfer + 1;
        if (type == 1022) args[1] %= max_transfer * 16;
        r.send(type, args);
    }
    fs_free_units();
    mount_remove_all();
    FUZZ_CHECK(read_all(beside) == beside_text);
    FUZZ_CHECK(fs::is_empty(beside_dir));
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(top)) {
        (void)e;
        entries++;
    }
    FUZZ_CHECK(entries == 3);
    fs::remove_all(vol, ec);
    return 0;
}
