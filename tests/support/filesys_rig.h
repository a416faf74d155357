// A test driver for the host filesystem: chip RAM holds a dos.library base with its root
// node and DosInfo, a handler's state block with spare lock blocks, a DeviceNode, a DOS
// packet and its message; packets go to the packet trap as the Amiga-side handler passes
// them, with the registers it sets.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "system/mount.h"
#include "system/system.h"
#include "system/filesys.h"
#include "tools/test_machine.h"

namespace fsrig {

constexpr uint32_t dos_base = 0x1000, root_node = 0x1100, dos_info = 0x1200;
constexpr uint32_t state_block = 0x2000;
constexpr uint32_t lock_pool = 0x3000;  // blocks of 24 bytes
constexpr uint32_t lock_pool_blocks = 256;
constexpr uint32_t packet = 0x5000, message = 0x5100, port = 0x5200, device_node = 0x5300;
constexpr uint32_t strings = 0x6000;  // BSTRs, 256 bytes each
constexpr uint32_t fib = 0x7000, fib2 = 0x7200, info_data = 0x7400, handle = 0x7600;
constexpr uint32_t date_stamp = 0x7800;
constexpr uint32_t buffers = 0x10000;

enum : uint32_t {
    CURRENT_VOLUME = 7,
    LOCATE = 8,
    RENAME_DISK = 9,
    FREE_LOCK = 15,
    DELETE = 16,
    RENAME = 17,
    COPY_DIR = 19,
    SET_PROTECT = 21,
    CREATE_DIR = 22,
    EXAMINE = 23,
    EXNEXT = 24,
    DISK_INFO = 25,
    INFO = 26,
    PARENT = 29,
    SET_DATE = 34,
    SAME_LOCK = 40,
    READ = 82,
    WRITE = 87,
    FINDUPDATE = 1004,
    FINDINPUT = 1005,
    FINDOUTPUT = 1006,
    END = 1007,
    SEEK = 1008,
    SET_FILE_SIZE = 1022,
    EXAMINE_FH = 1034,
};

struct result {
    uint32_t res1, res2;
};

inline uint32_t b(uint32_t address) { return address >> 2; }

struct rig {
    uint32_t next_lock_block = 0;
    uint32_t next_string = 0;
    // The unit that packets go to: its handler's port and state block (see use).
    uint32_t at_port = port, at_state = state_block;

    // Sends the following packets to the handler of the n-th mount made (from 0).
    void use(int n) {
        at_port = port + 0x40 * uint32_t(n);
        at_state = state_block + 0x400 * uint32_t(n);
    }

    // A machine with chip RAM and the filesystem installed; no unit mounted yet.
    void setup() {
        fs_free_units();
        mount_remove_all();
        test_machine_config c;
        c.map = test_map::reuse;
        test_machine_status s = test_machine_reset(c);
        ASSERT_TRUE(s.ok) << s.error;
        put_long(dos_base + 34, root_node);
        put_long(root_node + 24, b(dos_info));
        put_long(dos_info + 4, 0);
        next_lock_block = 0;
        use(0);
    }
    void teardown() {
        fs_free_units();
        mount_remove_all();
    }

    // Adds a directory, installs, and mounts every directory entry through the
    // startup trap. Returns the startup trap's D0 of the last.
    uint32_t mount(const char* volume, const std::string& dir, int read_only = 0) {
        EXPECT_EQ(mount_add_unit(volume, dir.c_str(), read_only, 0, 0, 0), nullptr);
        fs_install();
        use(mount_count - 1);
        return startup(mount_count - 1, 0x1000 + uint32_t(mount_count));
    }
    uint32_t startup(int entry, uint32_t startup_value) {
        mount_table[entry].startup_value = startup_value;
        std::memset(chipmemory + at_state, 0, 160);
        put_long(packet + dp_Arg2, startup_value);
        put_long(packet + dp_Arg3, b(device_node));
        m68k_areg(2) = dos_base;
        m68k_areg(3) = at_state;
        m68k_areg(5) = at_port;
        m68k_dreg(3) = packet;
        return fs_startup_trap();
    }

    // Tops the spare list up to 4 blocks, as the handler does before a packet.
    void top_up() {
        uint32_t n = 0;
        for (uint32_t l = get_long(at_state); l && n < 8; l = get_long(l)) n++;
        while (n < 4 && next_lock_block < lock_pool_blocks) {
            const uint32_t blk = lock_pool + 24 * next_lock_block++;
            put_long(blk, get_long(at_state));
            put_long(at_state, blk);
            n++;
        }
    }

    result send(uint32_t type, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0, uint32_t a4 = 0,
                bool spare = true) {
        if (spare) top_up();
        put_long(packet + dp_Type, type);
        put_long(packet + dp_Res1, 0x55555555);
        put_long(packet + dp_Res2, 0x55555555);
        put_long(packet + dp_Arg1, a1);
        put_long(packet + dp_Arg2, a2);
        put_long(packet + dp_Arg3, a3);
        put_long(packet + dp_Arg4, a4);
        m68k_areg(3) = at_state;
        m68k_areg(4) = message;
        m68k_areg(5) = at_port;
        m68k_dreg(3) = packet;
        fs_packet_trap();
        next_string = 0;
        return {get_long(packet + dp_Res1), get_long(packet + dp_Res2)};
    }

    // A BSTR of the text (up to 255 bytes, NULs allowed); its BPTR.
    uint32_t bstr(const std::string& s) {
        const uint32_t at = strings + 256 * (next_string++ % 8);
        put_byte(at, uint32_t(s.size()));
        for (size_t i = 0; i < s.size(); i++) put_byte(at + 1 + uint32_t(i), uint8_t(s[i]));
        return b(at);
    }

    // Actions by name.
    result locate(const std::string& name, uint32_t lock = 0, uint32_t mode = 0xFFFFFFFE) {
        return send(LOCATE, lock, bstr(name), mode);
    }
    result free_lock(uint32_t lock) { return send(FREE_LOCK, lock); }
    result open(uint32_t type, const std::string& name, uint32_t lock = 0) {
        put_long(handle + 36, 0);
        return send(type, b(handle), lock, bstr(name));
    }
    uint32_t handle_key() { return get_long(handle + 36); }
    result read(uint32_t key, uint32_t buf, uint32_t len) { return send(READ, key, buf, len); }
    result write(uint32_t key, uint32_t buf, uint32_t len) { return send(WRITE, key, buf, len); }
    result end(uint32_t key) { return send(END, key); }
    result del(const std::string& name, uint32_t lock = 0) {
        return send(DELETE, lock, bstr(name));
    }
    result rename(const std::string& from, const std::string& to) {
        const uint32_t f = bstr(from);
        return send(RENAME, 0, f, 0, bstr(to));
    }
    result create_dir(const std::string& name, uint32_t lock = 0) {
        return send(CREATE_DIR, lock, bstr(name));
    }
    result set_protect(const std::string& name, uint32_t bits) {
        return send(SET_PROTECT, 0, 0, bstr(name), bits);
    }
    result set_date(const std::string& name, int32_t days, int32_t minutes, int32_t ticks) {
        put_long(date_stamp, uint32_t(days));
        put_long(date_stamp + 4, uint32_t(minutes));
        put_long(date_stamp + 8, uint32_t(ticks));
        return send(SET_DATE, 0, 0, bstr(name), date_stamp);
    }
    result examine(uint32_t lock, uint32_t at = fib) { return send(EXAMINE, lock, b(at)); }
    result exnext(uint32_t lock, uint32_t at = fib) { return send(EXNEXT, lock, b(at)); }

    // The names a directory lists from fib_DiskKey -1 on (at most limit).
    std::vector<std::string> list(uint32_t lock, size_t limit = 1000) {
        std::vector<std::string> names;
        put_long(fib, 0xFFFFFFFF);
        while (names.size() < limit) {
            result r = exnext(lock);
            if (r.res1 != DOS_TRUE) break;
            names.push_back(fib_name(fib));
        }
        return names;
    }
    std::string fib_name(uint32_t at) {
        std::string s;
        const uint32_t n = get_byte(at + 8);
        for (uint32_t i = 0; i < n; i++) s += char(get_byte(at + 9 + i));
        return s;
    }

    void put_bytes(uint32_t at, const std::string& data) {
        for (size_t i = 0; i < data.size(); i++) put_byte(at + uint32_t(i), uint8_t(data[i]));
    }
    std::string get_bytes(uint32_t at, uint32_t n) {
        std::string s(n, 0);
        for (uint32_t i = 0; i < n; i++) s[i] = char(get_byte(at + i));
        return s;
    }
    fs_unit* unit() { return fs_find_unit(at_port); }
};

}  // namespace fsrig
