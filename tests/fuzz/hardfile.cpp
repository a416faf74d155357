// Fuzzes the hardfile device: the -W option's geometry over a file of fuzzed size, then
// I/O requests through the device's function table as exec calls it.
//
// Input: the -W numbers (text up to a zero byte; the file's name, a private directory's
// disk.hdf, is put behind them), three bytes of file size in 512-byte blocks plus a byte
// of odd tail, then calls of 18 bytes each: the function (a byte: open, close, expunge,
// the null function, BeginIO, AbortIO), the unit (a byte), the command (two bytes), the
// flags (a byte), one byte unused, io_Data, io_Offset, io_Length (four bytes each). The
// file is made sparse with a pattern at the front; it may never change size, and a read
// that succeeds into chip RAM must bring the file's bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine/options.h"
#include "fuzz_dir.h"
#include "fuzz_input.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "system/mount.h"
#include "core/settings.h"
#include "system/system.h"
#include "system/traps.h"
#include "tools/test_machine.h"

namespace {

constexpr uint32_t chip_size = 0x200000;
constexpr uint32_t DEVICE = 0x2000, REQUEST = 0x4000;
constexpr uint32_t IO_UNIT = 0x18, IO_COMMAND = 0x1C, IO_FLAGS = 0x1E, IO_ERROR = 0x1F,
                   IO_ACTUAL = 0x20, IO_LENGTH = 0x24, IO_DATA = 0x28, IO_OFFSET = 0x2C;
constexpr uint32_t max_blocks = 0x800;  // 1 MB: reads and writes go byte by byte
constexpr size_t pattern_bytes = 0x10000;

uint8_t file_byte(uint64_t i) { return uint8_t((i * 7) ^ (i >> 9)); }

// The trap function behind entry n of the device's function table.
trap_function device_function(int n) {
    const uint32_t table = get_long(hardfile_init_table_address() + 4);
    const uint32_t stub = get_long(table + 4 * uint32_t(n));
    const uint32_t word = get_word(stub);
    if ((word & 0xF000) != 0xA000) return nullptr;
    return trap_table[word & 0x0FFF].function;
}

bool make_file(const std::string& path, uint64_t size) {
    std::vector<uint8_t> front(size < pattern_bytes ? size : pattern_bytes);
    for (size_t i = 0; i < front.size(); i++) front[i] = file_byte(i);
    return fuzz_write_file(path, front.data(), front.size()) &&
           truncate(path.c_str(), off_t(size)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input in(data, size);
    std::string numbers;
    while (!in.empty()) {
        const char c = char(in.u8());
        if (c == 0) break;
        numbers += c;
    }
    const uint32_t blocks = (uint32_t(in.u8()) << 16 | in.u16()) % (max_blocks + 1);
    const uint64_t file_size = uint64_t(blocks) * 512 + in.u8() % 4;

    static const std::string path = fuzz_dir() + "/disk.hdf";
    FUZZ_CHECK(make_file(path, file_size));

    test_machine_config c;
    c.chip_size = chip_size;
    c.map = test_map::reuse;
    c.clear_size = 0x10000;
    FUZZ_CHECK(test_machine_reset(c).ok);
    mount_remove_all();
    std::string spec = numbers + ":" + path;
    char program[] = "jov", option[] = "-W";
    char* argv[] = {program, option, spec.data(), nullptr};
    parse_options(3, argv);
    hardfile_install();

    const trap_function functions[6] = {device_function(0), device_function(1), device_function(2),
                                        device_function(3), device_function(4), device_function(5)};
    for (int n = 0; n < 6; n++) FUZZ_CHECK(n == 3 || functions[n]);
    bool wrote = false;  // the file no longer holds only the pattern
    while (in.left() >= 18) {
        const int function = in.u8() % 6;
        const uint32_t unit = in.u8();
        const uint32_t command = in.u16();
        const uint32_t flags = in.u8();
        in.u8();
        const uint32_t io_data = in.u32(), io_offset = in.u32(), io_length = in.u32();
        for (uint32_t i = 0; i < 0x40; i += 4) put_long(REQUEST + i, 0);
        put_long(REQUEST + IO_UNIT, unit);
        put_word(REQUEST + IO_COMMAND, command);
        put_byte(REQUEST + IO_FLAGS, flags);
        put_long(REQUEST + IO_DATA, io_data);
        put_long(REQUEST + IO_OFFSET, io_offset);
        put_long(REQUEST + IO_LENGTH, io_length);
        if (!functions[function]) continue;
        m68k_dreg(0) = unit;
        m68k_areg(1) = REQUEST;
        m68k_areg(6) = DEVICE;
        m68k_dreg(0) = functions[function]();
        const bool transfer = function == 4 && (command == 2 || command == 3 || command == 11);
        if (transfer) {
            const uint32_t actual = get_long(REQUEST + IO_ACTUAL);
            FUZZ_CHECK(actual <= io_length);
            const bool read_ok = command == 2 && get_byte(REQUEST + IO_ERROR) == 0 && !wrote;
            if (command != 2) wrote = true;
            // The request's own fields are stored after the data: a read over them is
            // not compared.
            const bool over_request = io_data < REQUEST + 0x40 &&
                                      uint64_t(io_data) + actual > REQUEST;
            if (read_ok && !over_request && uint64_t(io_data) + actual <= chip_size &&
                uint64_t(io_offset) + actual <= pattern_bytes)
                for (uint32_t i = 0; i < actual; i++)
                    FUZZ_CHECK(chipmemory[io_data + i] == file_byte(io_offset + i));
        }
    }
    mount_remove_all();
    struct stat st;
    FUZZ_CHECK(stat(path.c_str(), &st) == 0 && uint64_t(st.st_size) == file_size);
    std::remove(path.c_str());
    return 0;
}
