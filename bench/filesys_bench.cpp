// The host filesystem's packets as the handler passes them: a lock taken and freed on a
// file two directories down, a 64 KB read into chip RAM, a read of all of chip RAM whose
// buffer runs past its end, and a directory of 100 entries listed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "system/mount.h"
#include "core/settings.h"
#include "system/system.h"
#include "system/filesys.h"
#include "tools/test_machine.h"

namespace {

// Addresses in emulated memory. Those handed over as longword pointers (dos_info, device_node,
// name, fib, handle) are shifted right by 2, so they must stay multiples of 4.
constexpr uint32_t dos_base = 0x1000, root_node = 0x1100, dos_info = 0x1200;
constexpr uint32_t state_block = 0x2000, lock_pool = 0x3000, packet = 0x5000, message = 0x5100,
                   port = 0x5200, device_node = 0x5300, name = 0x6000, fib = 0x7000,
                   handle = 0x7600, buffer = 0x10000;

// Host directory behind the mounted unit; empty means nothing is set up, which prepare() and
// cleanup() both test.
std::string root;

void write(const std::string& path, size_t size) {
    std::ofstream f(path, std::ios::binary);
    f << std::string(size, 'b');
}

// Passes one packet straight to the trap, with the registers loaded as it expects, and returns the
// result left in the packet. Only three arguments are written.
uint32_t send(uint32_t type, uint32_t a1, uint32_t a2, uint32_t a3) {
    put_long(packet + dp_Type, type);
    put_long(packet + dp_Arg1, a1);
    put_long(packet + dp_Arg2, a2);
    put_long(packet + dp_Arg3, a3);
    m68k_areg(4) = message;
    m68k_areg(5) = port;
    m68k_dreg(3) = packet;
    fs_packet_trap();
    return get_long(packet + dp_Res1);
}

// Stores a length byte, then the characters without a terminator, and returns the address divided
// by 4: "d/e/f" puts 5 at 0x6000 and gives 0x1800. Each call overwrites the last string, so a
// packet can carry only one, of at most 255 characters.
uint32_t bstr(const char* s) {
    const uint32_t n = uint32_t(std::strlen(s));
    put_byte(name, n);
    for (uint32_t i = 0; i < n; i++) put_byte(name + 1 + i, uint8_t(s[i]));
    return name >> 2;
}

void prepare() {
    if (!root.empty()) return;
    char t[] = "/tmp/jov-bench-XXXXXX";
    if (!mkdtemp(t)) std::abort();
    root = t;
    std::filesystem::create_directories(root + "/d/e");
    write(root + "/d/e/f", 1 << 20);
    write(root + "/d/big", 8 << 20);
    for (int i = 0; i < 100; i++) write(root + "/d/n" + std::to_string(i), 10);
    test_machine_config c;
    test_machine_reset(c);
    mount_remove_all();
    mount_add_unit("Bench", root.c_str(), 0, 0, 0, 0);
    fs_install();
    put_long(dos_base + 34, root_node);
    put_long(root_node + 24, dos_info >> 2);
    mount_table[0].startup_value = 1;
    // The startup packet carries the same value, 1, that was just stored in the mount entry.
    put_long(packet + dp_Arg2, 1);
    put_long(packet + dp_Arg3, device_node >> 2);
    m68k_areg(2) = dos_base;
    m68k_areg(3) = state_block;
    m68k_areg(5) = port;
    m68k_dreg(3) = packet;
    fs_startup_trap();
    // Pushes 64 blocks of 24 bytes onto the list headed at state_block; each block's first long
    // links to the previous head, so the last one, 0x35E8, ends up first.
    for (uint32_t i = 0; i < 64; i++) {
        const uint32_t b = lock_pool + 24 * i;
        put_long(b, get_long(state_block));
        put_long(state_block, b);
    }
}

// Clearing root makes the next prepare() build everything again, as the library may call a
// benchmark function several times.
void cleanup() {
    fs_free_units();
    mount_remove_all();
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
    root.clear();
}

void BM_FilesysLockAndFree(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        const uint32_t lock = send(8, 0, bstr("d/e/f"), 0xFFFFFFFE);
        // Freeing in the same pass keeps locks from piling up over the iterations.
        benchmark::DoNotOptimize(send(15, lock, 0, 0));
    }
    cleanup();
}
BENCHMARK(BM_FilesysLockAndFree);

void BM_FilesysRead64K(benchmark::State& state) {
    prepare();
    send(1005, handle >> 2, 0, bstr("d/e/f"));
    const uint32_t key = get_long(handle + 36);
    for (auto _ : state) {
        // Back to the start of the file: without this the 1 MB would be used up after 16 reads of
        // 64 KB.
        send(1008, key, 0, 0xFFFFFFFF);
        benchmark::DoNotOptimize(send(82, key, buffer, 0x10000));
    }
    send(1007, key, 0, 0);
    state.SetBytesProcessed(int64_t(state.iterations()) * 0x10000);
    cleanup();
}
BENCHMARK(BM_FilesysRead64K);

// A read as long as chip RAM into a buffer that starts 64 KB in: what lies in RAM is read,
// the rest of the length is past its end.
void BM_FilesysReadLarge(benchmark::State& state) {
    prepare();
    send(1005, handle >> 2, 0, bstr("d/big"));
    const uint32_t key = get_long(handle + 36);
    int64_t bytes = 0;
    for (auto _ : state) {
        send(1008, key, 0, 0xFFFFFFFF);
        // Adds the count returned, not the length asked for, because the read is cut short.
        bytes += send(82, key, buffer, chipmem_size);
    }
    send(1007, key, 0, 0);
    state.SetBytesProcessed(bytes);
    cleanup();
}
BENCHMARK(BM_FilesysReadLarge);

void BM_FilesysList100(benchmark::State& state) {
    prepare();
    const uint32_t lock = send(8, 0, bstr("d"), 0xFFFFFFFE);
    for (auto _ : state) {
        // Restarts the listing; otherwise later passes would carry on from where the last one
        // ended.
        put_long(fib, 0xFFFFFFFF);
        int n = 0;
        while (send(24, lock, fib >> 2, 0) == DOS_TRUE) n++;
        benchmark::DoNotOptimize(n);
    }
    send(15, lock, 0, 0);
    cleanup();
}
BENCHMARK(BM_FilesysList100);

}  // namespace
