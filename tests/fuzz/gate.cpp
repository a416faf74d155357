// Fuzzes the host-service gate (hostlib_dispatch, the function the gate's trap runs) and
// the graphics card's driver operations behind it, with emulated memory and registers
// chosen by the input.
//
// Input: a set-up byte (bit 0: the card has 1 MB of memory, else none; bits 1-2 the
// headless screen's bits per pixel: 8, 16, 24 or 32), then commands, each a byte:
//   0 memory: a place byte (chip RAM at a record slot, card memory at a 256-byte step),
//     a length byte and that many bytes stored there;
//   1 gate call: the function number (a byte; from 0xF0 on four bytes) and two argument
//     words (each a register source as below), pushed on a stack in chip RAM;
//   2 card call: the operation number (a byte, 16 to 35 mostly) with the registers, made
//     directly when the card is present;
//   3 frame end: with card memory present, the card's screen is switched on and shown; the floppy
//   drives'
//     frame checks run (up to 30 of them, so that a disk named by call 5 goes in).
// Registers D0-D7 and A0-A6 come from a mask byte (which ones are given) and a source
// byte for each: 0 a small number, 1 a record slot in chip RAM, 2 a place in card memory,
// 3 four bytes as they are, 4 an odd or far place near a block end. The stack may be set
// near the end of chip RAM or outside it too. The names that call 5 gives are taken inside
// a private directory before a frame check ('/' becomes '_'), where a double-density
// image (df.adf), a short text file (note), a directory (dir) and a FIFO (fifo) lie; it
// is mounted, so that the drives take images from it. The
// guard tails behind chip RAM and card memory must stay intact.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chipset/chipset.h"
#include "chipset/floppy.h"
#include "fuzz_dir.h"
#include "fuzz_input.h"
#include "chipset/entry_points.h"
#include "cpu/cpu_regs.h"
#include "debugger/entry_points.h"
#include "core/memory/memory.h"
#include "rtg/rtg.h"
#include "core/settings.h"
#include "system/mount.h"
#include "system/system.h"
#include "tools/test_machine.h"

namespace {

constexpr uint32_t card_base = 0x40000000, card_size = 0x100000;
constexpr uint32_t chip_size = 0x200000;
constexpr uint32_t records = 0x1000;  // 64 slots of 256 bytes
constexpr uint32_t stack_top = 0x20000;

void detach_card() {
    if (gfxcard_memory) {
        map_memory_banks(&unmapped_bank, int(gfxcard_base >> 16), int(gfxmem_size >> 16));
        unregister_host_block(gfxcard_memory);
        free_memory_block(gfxcard_memory);
    }
    gfxcard_memory = nullptr;
    gfxcard_base = gfxcard_mask = 0;
    gfxmem_size = 0;
}

// The files that disk names may reach, made once.
const std::string& disk_dir() {
    static const std::string dir = fuzz_dir();
    static bool made = false;
    if (!made) {
        made = true;
        const std::string note = "a short text, not an image\n";
        FUZZ_CHECK(fuzz_write_file(dir + "/note", reinterpret_cast<const uint8_t*>(note.data()),
                                   note.size()));
        FUZZ_CHECK(fuzz_write_file(dir + "/df.adf", nullptr, 0));
        FUZZ_CHECK(truncate((dir + "/df.adf").c_str(), 901120) == 0);
        FUZZ_CHECK(mkdir((dir + "/dir").c_str(), 0700) == 0);
        FUZZ_CHECK(mkfifo((dir + "/fifo").c_str(), 0600) == 0);
        std::atexit([] { rmdir((dir + "/dir").c_str()); });
        // Mounted, as -m would, so that the names kept inside it lie in a place the
        // drives take images from.
        FUZZ_CHECK(mount_add_unit("Disks", dir.c_str(), 0, 0, 0, 0) == nullptr);
    }
    return dir;
}

// The names of the drives whose name changed, put inside the private directory.
void confine_disk_names() {
    for (int n = 0; n < 4; n++) {
        char* name = changed_settings.df[n];
        std::string inside = disk_dir() + "/";
        if (name[0] == 0 || std::strcmp(name, current_settings.df[n]) == 0 ||
            std::strncmp(name, inside.c_str(), inside.size()) == 0)
            continue;
        for (const char* c = name; *c; c++) inside += *c == '/' ? '_' : *c;
        std::snprintf(name, settings_name_size, "%s", inside.c_str());
    }
}

void empty_drives() {
    disk_dir();  // mounted before the drives take their places
    for (int n = 0; n < 4; n++) current_settings.df[n][0] = changed_settings.df[n][0] = 0;
    floppy_init();
}

void setup(bool card, int bits) {
    detach_card();
    test_machine_config config;
    config.cpu_level = 2;
    config.address_space_24 = false;
    config.map = test_map::reuse;
    config.chip_size = chip_size;
    config.clear_size = 0x40000;
    FUZZ_CHECK(test_machine_reset(config).ok);
    if (card) {
        gfxmem_size = card_size;
        gfxcard_memory = allocate_memory_block(card_size);
        register_host_block(gfxcard_memory, card_size);
        gfxcard_mask = card_size - 1;
        gfxcard_base = card_base;
        map_memory_banks(&gfxcard_bank, int(card_base >> 16), int(card_size >> 16));
    }
    headless_card_screen = {640, 480, bits, bits == 32 ? 24 : bits};
    picasso_forget_modes();
    rtg_screen_shown = rtg_screen_requested = 0;
    picasso_display_switch(0);
    picasso_reset();
    hostlib_install();
    empty_drives();
    hostlib_pending_chipmem = hostlib_pending_bogomem = hostlib_pending_fastmem = 0;
}

uint32_t source(fuzz_input& in) {
    switch (in.u8() % 5) {
    case 0: return in.u8();
    case 1: return records + 0x100 * (in.u8() % 64);
    case 2: return card_base + 0x100 * uint32_t(in.u16() % (card_size / 0x100));
    case 3: return in.u32();
    default: {
        const uint32_t ends[4] = {chip_size, card_base + card_size, 0x1000000, 0};
        return ends[in.u8() % 4] - (in.u8() % 64);
    }
    }
}

void set_registers(fuzz_input& in) {
    const uint16_t mask = in.u16();
    for (int i = 0; i < 15; i++) {
        const uint32_t v = mask & (1 << i) ? source(in) : 0;
        if (i < 8) m68k_dreg(i) = v;
        else m68k_areg(i - 8) = v;
    }
}

void check_guards() {
    for (uint32_t i = 0; i < memory_guard_size; i++) {
        FUZZ_CHECK(chipmemory[chip_size + i] == 0xFF);
        if (gfxcard_memory) FUZZ_CHECK(gfxcard_memory[card_size + i] == 0xFF);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input in(data, size);
    const uint8_t set = in.u8();
    const int bits_choices[4] = {8, 16, 24, 32};
    setup(set & 1, bits_choices[(set >> 1) & 3]);
    for (int n = 0; n < 64 && !in.empty(); n++) {
        switch (in.u8() % 4) {
        case 0: {
            const uint8_t place = in.u8();
            const std::string bytes = in.bytes(in.u8());
            uint32_t at = place & 0x80 ? card_base + 0x100 * uint32_t(place & 0x7F) * 32
                                       : records + 0x100 * uint32_t(place % 64);
            for (size_t i = 0; i < bytes.size(); i++) put_byte(at + uint32_t(i), uint8_t(bytes[i]));
            break;
        }
        case 1: {
            uint32_t number = in.u8();
            if (number >= 0xF0) number = in.u32();
            const uint32_t first = source(in), second = source(in);
            const uint8_t stack_choice = in.u8();
            set_registers(in);
            uint32_t sp = stack_top;
            if (stack_choice % 4 == 1) sp = chip_size - 8;
            if (stack_choice % 4 == 2) sp = source(in);
            m68k_areg(7) = sp;
            put_long(sp, 0x1234);  // the return address
            put_long(sp + 4, number);
            put_long(sp + 8, first);
            put_long(sp + 12, second);
            m68k_dreg(0) = hostlib_dispatch();
            break;
        }
        case 2: {
            uint32_t number = in.u8();
            if (number < 0xE0) number = 16 + number % 20;
            set_registers(in);
            // The gate reaches the operations only with the card's memory present.
            if (gfxcard_memory) m68k_dreg(0) = picasso_dispatch(number);
            break;
        }
        default:
            // Only the card's SetSwitch asks for its screen: without card memory the
            // chipset's picture stays.
            if (gfxcard_memory) {
                rtg_screen_requested = 1;
                rtg_screen_shown = 1;
                picasso_display_switch(1);
                picasso_show_screen(1);
            }
            confine_disk_names();
            for (int i = 0; i < 30; i++) floppy_frame_check();
            break;
        }
        check_guards();
    }
    // Requests to the rest of the machine are dropped.
    quit_request = 0;
    debug_break_flag = 0;
    empty_drives();
    detach_card();
    return 0;
}
