#include "tools/test_machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "chipset/chipset.h"
#include "chipset/machine_calls.h"
#include "core/memory/rom.h"
#include "cpu/dispatch.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "machine/memory_map.h"
#include "core/settings.h"
#include "system/traps.h"

namespace {

// The map that the last rebuild made, for test_map::reuse.
struct built_map {
    bool valid = false;
    uint32_t chip_size = 0, slow_size = 0;
    bool address_space_24 = true;
    char rom_file[settings_name_size] = "";
    const uint8_t* chip = nullptr;
    const uint8_t* slow = nullptr;
    const uint8_t* kick = nullptr;
    memory_bank* banks[65536];
};
built_map built;

bool opcode_table_built = false;

constexpr bool power_of_two(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Sends stderr (file descriptor 2) to /dev/null or to a temporary file while it lives;
// nests inside other redirections of descriptor 2 (such as gtest's capture).
class stderr_redirect {
public:
    explicit stderr_redirect(test_output mode) {
        if (mode == test_output::keep) return;
        std::fflush(stderr);
        if (mode == test_output::capture) {
            file_ = std::tmpfile();
            if (file_) target_ = fileno(file_);
        } else {
            target_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
        }
        if (target_ < 0) return;
        saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
        resume();
    }
    // Lets stderr through to where it went before, until resume().
    void pause() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
    }
    void resume() {
        if (saved_ < 0 || target_ < 0) return;
        std::fflush(stderr);
        dup2(target_, 2);
    }
    // Ends the redirection; returns what was written meanwhile (capture only).
    std::string finish() {
        pause();
        if (saved_ >= 0) close(saved_);
        saved_ = -1;
        std::string text;
        if (file_) {
            std::rewind(file_);
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) text.append(buf, n);
            std::fclose(file_);
            file_ = nullptr;
        } else if (target_ >= 0) {
            close(target_);
        }
        target_ = -1;
        return text;
    }
    ~stderr_redirect() { finish(); }
    stderr_redirect(const stderr_redirect&) = delete;
    stderr_redirect& operator=(const stderr_redirect&) = delete;

private:
    int saved_ = -1;   // the descriptor 2 of before
    int target_ = -1;  // /dev/null or the temporary file
    FILE* file_ = nullptr;
};

// The masks are set by every build of the map (a block freed by another build may be
// allocated again at the same address, with another size).
bool map_reusable(const test_machine_config& c, const char* rom) {
    return built.valid && built.chip_size == c.chip_size && built.slow_size == c.slow_size &&
           built.address_space_24 == c.address_space_24 && std::strcmp(built.rom_file, rom) == 0 &&
           chipmemory == built.chip && chip_mask == c.chip_size - 1 && bogomemory == built.slow &&
           bogomem_mask == c.slow_size - 1 && kickmemory == built.kick &&
           kickmem_mask == kickstart_size - 1;
}

void rebuild_map(const test_machine_config& c, const char* rom, test_machine_status& status) {
    built.valid = false;
    key_buffer_init();
    autoconfig_alloc_memory();
    init_memory_map();
    if (chipmem_size != c.chip_size) {
        status.ok = false;
        status.error = "chip RAM could not be allocated at the size asked for";
        return;
    }
    if (rom[0] && rom_replacement_active) {
        status.ok = false;
        status.error = std::string("ROM image ") + rom + " could not be loaded";
        return;
    }
    built.valid = true;
    built.chip_size = c.chip_size;
    built.slow_size = c.slow_size;
    built.address_space_24 = c.address_space_24;
    std::snprintf(built.rom_file, sizeof built.rom_file, "%s", rom);
    built.chip = chipmemory;
    built.slow = bogomemory;
    built.kick = kickmemory;
    std::memcpy(built.banks, bank_table, sizeof built.banks);
}

void reuse_map(const test_machine_config& c, const char* rom, test_machine_status& status) {
    std::memcpy(bank_table, built.banks, sizeof built.banks);
    memory_map_generation++;
    std::memset(chipmemory, 0, c.clear_size < chipmem_size ? c.clear_size : chipmem_size);
    if (rom[0]) {
        if (!load_rom_image()) {
            status.ok = false;
            status.error = std::string("ROM image ") + rom + " could not be loaded";
            return;
        }
        rom_replacement_active = 0;
    } else {
        // As built: the Kickstart replacement in an otherwise empty ROM block.
        std::memset(kickmemory, 0, kickstart_size);
        rom_replacement_install(kickmemory);
        rom_replacement_active = 1;
    }
}

}  // namespace

void test_machine_reset_registers() {
    std::memset(cpu_regs.regs, 0, sizeof cpu_regs.regs);
    cpu_regs.USP = cpu_regs.ISP = cpu_regs.MSP = 0;
    cpu_regs.VBR = cpu_regs.SFC = cpu_regs.DFC = 0;
    for (double& f : cpu_regs.FP) f = 0;
    cpu_regs.FPCR = cpu_regs.FPSR = cpu_regs.FPIAR = 0;
    CACR = CAAR = 0;
    cpu_regs.sr = 0x2700;
    cpu_regs.s = 1;
    cpu_regs.m = cpu_regs.t0 = cpu_regs.t1 = 0;
    cpu_regs.intmask = 7;
    cpu_regs.stopped = 0;
    cpu_regs.cpu_special_flags.store(0, std::memory_order_relaxed);
    cpu_flags = {};
}

test_machine_status test_machine_reset(const test_machine_config& c) {
    test_machine_status status;
    const char* rom = c.rom_file ? c.rom_file : "";
    // The sizes the settings accept; nothing is changed for a record outside them.
    const char* refused = nullptr;
    if (c.chip_size < 0x80000 || c.chip_size > 0x800000 || !power_of_two(c.chip_size))
        refused = "chip RAM size must be a power of two from 512 KB to 8 MB";
    else if (c.slow_size != 0 && c.slow_size != 0x80000 && c.slow_size != 0x100000)
        refused = "slow RAM size must be 0, 512 KB or 1 MB";
    else if (c.cpu_level < 0 || c.cpu_level > 3) refused = "CPU level must be 0 to 3";
    else if (std::strlen(rom) >= sizeof rom_file_name) refused = "ROM file name too long";
    if (refused) {
        status.ok = false;
        status.error = refused;
        return status;
    }
    stderr_redirect redirect(c.output);

    // Settings.
    set_default_settings();
    current_settings.cpu_level = c.cpu_level;
    current_settings.cpu_compatible = c.cpu_compatible ? 1 : 0;
    current_settings.address_space_24 = c.address_space_24 ? 1 : 0;
    current_settings.illegal_mem = c.illegal_mem ? 1 : 0;
    if (c.cpu_speed > 0) current_settings.cpu_speed = c.cpu_speed;
    changed_settings = current_settings;

    // Memory-size globals.
    chipmem_size = c.chip_size;
    bogomem_size = c.slow_size;
    fastmem_size = z3fastmem_size = gfxmem_size = 0;
    std::snprintf(rom_file_name, sizeof rom_file_name, "%s", rom);
    memory_alloc_limit = 0;

    quit_request = 0;

    trap_area_init();

    // Memory map.
    if (c.map != test_map::none) {
        if (c.map_messages_kept) redirect.pause();
        if (c.map == test_map::reuse && map_reusable(c, rom)) reuse_map(c, rom, status);
        else rebuild_map(c, rom, status);
        redirect.resume();
    }

    // CPU tables: the opcode table once, the handler table of the level every time.
    if (!opcode_table_built) {
        init_cpu_tables();
        opcode_table_built = true;
    } else {
        build_cpu_function_table();
    }

    if (c.chipset) chipset_init();
    // The configuration area offers its boards as after jov's own reset (m68k_reset runs
    // it before the first instruction): the board list is filled, so a store into the
    // area never calls an entry that was never set.
    autoconfig_reset();

    if (c.map != test_map::none && c.remove_overlay) map_memory_banks(&chipmem_bank, 0x00, 0x20);
    test_machine_reset_registers();
    if (c.map != test_map::none) set_pc(0);
    // No quit request of the set-up stays behind.
    quit_request = 0;

    status.output = redirect.finish();
    return status;
}
