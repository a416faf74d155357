// The host-service gate at 0xF0FF60: emulated software pushes its arguments and a
// function number and calls the gate; the answer comes back in D0. The calls read and
// change settings, insert floppy images, reset or quit, enter the debugger and reach the
// graphics card's driver operations.
//
// Every argument and every byte of emulated memory goes through the memory banks, so no
// stack pointer or address the emulated program gives can reach host memory.
#include <cstdio>
#include <cstring>

#include "chipset/floppy.h"
#include "core/log.h"
#include "cpu/cpu_regs.h"
#include "debugger/entry_points.h"
#include "host/host.h"
#include "core/memory/memory.h"
#include "rtg/rtg.h"
#include "core/settings.h"
#include "system/system.h"
#include "system/traps.h"

uint32_t hostlib_pending_chipmem, hostlib_pending_bogomem, hostlib_pending_fastmem;

namespace {

constexpr uint32_t hostlib_version = 69;
constexpr uint32_t name_limit = 255;  // bytes of a name read at most, its NUL included

inline uint32_t argument(int n) { return get_long(m68k_areg(7) + 4 * uint32_t(n)); }

void write_settings_block(uint32_t address) {
    const uint32_t longs[8] = {hostlib_version,
                               chipmem_size,
                               bogomem_size,
                               fastmem_size,
                               uint32_t(current_settings.framerate),
                               uint32_t(current_settings.sound_enable),
                               uint32_t(current_settings.joystick_ports),
                               uint32_t(current_settings.keyboard_lang)};
    for (uint32_t i = 0; i < 8; i++) put_long(address + 4 * i, longs[i]);
    for (uint32_t d = 0; d < 4; d++) put_byte(address + 32 + d, floppy_drives[d].file ? 1 : 0);
    for (uint32_t d = 0; d < 4; d++)
        for (uint32_t i = 0; i < settings_name_size; i++)
            put_byte(address + 36 + 256 * d + i, uint8_t(current_settings.df[d][i]));
}

uint32_t insert_disk(uint32_t name, uint32_t drive) {
    if (drive > 3) return 0;
    char buffer[name_limit];
    uint32_t length = 0;
    while (length < name_limit) {
        buffer[length] = char(get_byte(name + length));
        if (buffer[length] == 0) break;
        length++;
    }
    if (length == name_limit) return 0;  // no NUL within the bytes read
    // The name is the emulated system's: the drive takes it only for an image file.
    char* target = changed_settings.df[drive];
    std::memset(target, 0, settings_name_size);
    floppy_request_image(int(drive), buffer);
    return 1;
}

uint32_t copy_disk_name(uint32_t drive, uint32_t address) {
    if (drive > 3) return 0;
    for (uint32_t i = 0; i < settings_name_size; i++)
        put_byte(address + i, uint8_t(current_settings.df[drive][i]));
    return 1;
}

// The memory sizes were allocated at start-up and the banks, masks and board mappings
// rely on them: a new size is checked as the options are and held for the next start.
void hold_memory_size(uint32_t& pending, uint32_t size) {
    pending = size;
    log_message("Memory sizes change at the next start of the emulator.\n");
    request_reset();
}

uint32_t set_chipmem(uint32_t size) {
    if (size != 0x80000 && size != 0x100000 && size != 0x200000) {
        log_message("Unsupported chipmem size!\n");
        size = 0x200000;
    }
    hold_memory_size(hostlib_pending_chipmem, size);
    return 1;
}

uint32_t set_bogomem(uint32_t size) {
    if (size != 0x80000 && size != 0x100000 && size != 0x180000 && size != 0x1C0000) {
        log_message("Unsupported bogomem size!\n");
        size = 0;
    }
    // The gate's sizes of 1.5 and 1.75 MB meet the option's check: 512 KB or 1 MB.
    if (size > 0x100000) {
        log_message("Unsupported bogomem size!\n");
        size = 0;
    }
    hold_memory_size(hostlib_pending_bogomem, size);
    return 1;
}

uint32_t set_fastmem(uint32_t size) {
    if (size != 0x100000 && size != 0x200000 && size != 0x400000 && size != 0x800000) {
        log_message("Unsupported fastmem size!\n");
        size = 0;
    }
    const uint32_t chip = hostlib_pending_chipmem ? hostlib_pending_chipmem : chipmem_size;
    if (chip > 0x200000 && size != 0) {
        log_message("You can't use fastmem and more than 2MB chip at the same time!\n");
        size = 0;
    }
    hold_memory_size(hostlib_pending_fastmem, size);
    return 0;
}

using card_operation = uint32_t (*)();
constexpr card_operation card_operations[17] = {
    picasso_find_card,
    picasso_fill_rect,
    SetSwitch,
    picasso_set_colors,
    SetDAC,
    SetGC,
    SetPanning,
    picasso_bytes_per_row,
    BlitPlanar2Chunky,
    picasso_blit_rect,
    picasso_call_26,
    BlitTemplate,
    picasso_blit_rect_two,
    picasso_init_card,
    BlitPattern,
    InvertRect,
    BlitPlanar2Direct,
};

}  // namespace

uint32_t hostlib_enter_debugger() {
    debugger_activate();
    return 1;
}

uint32_t hostlib_dispatch() {
    const uint32_t number = argument(1);
    switch (number) {
    case 0: return hostlib_version;
    case 1: write_settings_block(argument(2)); return 1;
    case 2: argument(2); return 1;
    case 3:
    case 4: request_reset(); return 0;
    case 5: return insert_disk(argument(2), argument(3));
    case 6: {
        const uint32_t mode = argument(2);
        if (mode > 3 || !sound_available || current_settings.sound_enable == 2) return 0;
        current_settings.sound_enable = int32_t(mode);
        return 1;
    }
    case 7: changed_settings.joystick_ports = int32_t(argument(2)); return 1;
    case 8: {
        const uint32_t rate = argument(2);
        if (rate < 1 || rate > 20) return 0;
        changed_settings.framerate = int32_t(rate);
        return 1;
    }
    case 9: return set_chipmem(argument(2));
    case 10: return set_bogomem(argument(2));
    case 11: return set_fastmem(argument(2));
    case 12: {
        const uint32_t language = argument(2);
        if (language > 5) return 0;
        current_settings.keyboard_lang = int32_t(language);
        return 1;
    }
    case 13: request_quit(); return 1;
    case 14: return copy_disk_name(argument(2), argument(3));
    case 15: return hostlib_enter_debugger();
    case 34:
        if (gfxmem_size) picasso_call_34();
        return 1;
    case 35: return gfxmem_size ? 1 : 0;
    default:
        // Without the card's memory its operations have nothing to work on.
        if (number >= 16 && number <= 32) return gfxmem_size ? card_operations[number - 16]() : 0;
        return 0;
    }
}

void hostlib_install() {
    const uint32_t saved = trap_area_here();
    trap_area_seek(0xF0FF60);
    emit_trap_call(uint32_t(register_plain_trap(hostlib_dispatch)));
    trap_area_word(0x4E75);
    trap_area_seek(saved);
}
