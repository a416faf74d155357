// Autoconfig expansion boards: the configuration area at 0xE80000, the boards offered
// at each reset (Zorro II and Zorro III fast RAM, the graphics card's memory and the
// filesystem board's ROM), their memory and banks, and the mapping of each board once
// the emulated system has given it a base address.
//
// The fast-RAM banks mask every byte of an access with the board's mask, as the RAM
// banks of the machine core do: a long in a board's last bytes takes the rest from its
// start and never leaves the block. Range checks are computed in 64 bits.
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/memory/banks.h"
#include "core/memory/memory.h"
#include "rtg/rtg.h"
#include "core/settings.h"
#include "system/system.h"
#include "system/filesys.h"
#include "system/traps.h"

uint8_t* fastmem_memory;
uint32_t fastmem_mask, fastmem_start;
uint8_t* z3fastmem_memory;
uint32_t z3fastmem_mask, z3fastmem_start;
uint8_t* gfxcard_memory;
uint32_t gfxcard_base, gfxcard_mask;
uint32_t filesys_start;
int autoconfig_index;

namespace {

using board_function = void (*)();

uint8_t expamem_image[0x10000];
board_function board_init[autoconfig_slots];
board_function board_map[autoconfig_slots];
uint16_t expamem_base_high;
uint8_t expamem_base_low;
uint8_t filesys_rom[0x10000];
bool filesys_offered;

// The sizes the blocks were allocated with; the banks and checks use these.
uint32_t fastmem_allocated, z3fastmem_allocated, gfxcard_allocated;

// ---- Block access with per-byte masking -------------------------------------------

inline uint32_t masked_lget(const uint8_t* m, uint32_t mask, uint32_t off) {
    return (uint32_t(m[off & mask]) << 24) | (uint32_t(m[(off + 1) & mask]) << 16) |
           (uint32_t(m[(off + 2) & mask]) << 8) | m[(off + 3) & mask];
}
inline uint32_t masked_wget(const uint8_t* m, uint32_t mask, uint32_t off) {
    return (uint32_t(m[off & mask]) << 8) | m[(off + 1) & mask];
}
inline void masked_lput(uint8_t* m, uint32_t mask, uint32_t off, uint32_t v) {
    m[off & mask] = uint8_t(v >> 24);
    m[(off + 1) & mask] = uint8_t(v >> 16);
    m[(off + 2) & mask] = uint8_t(v >> 8);
    m[(off + 3) & mask] = uint8_t(v);
}
inline void masked_wput(uint8_t* m, uint32_t mask, uint32_t off, uint32_t v) {
    m[off & mask] = uint8_t(v >> 8);
    m[(off + 1) & mask] = uint8_t(v);
}
// A range may end exactly at the end of the block; no sum wraps.
inline int range_check(uint32_t off, uint32_t size, uint32_t limit) {
    return uint64_t(off) + size <= limit ? 1 : 0;
}

// ---- Zorro II fast RAM ------------------------------------------------------------

inline uint32_t fast_off(emu_addr a) { return (a - (fastmem_start & fastmem_mask)) & fastmem_mask; }
uint32_t fastmem_lget(emu_addr a) { return masked_lget(fastmem_memory, fastmem_mask, fast_off(a)); }
uint32_t fastmem_wget(emu_addr a) { return masked_wget(fastmem_memory, fastmem_mask, fast_off(a)); }
uint32_t fastmem_bget(emu_addr a) { return fastmem_memory[fast_off(a)]; }
void fastmem_lput(emu_addr a, uint32_t v) {
    masked_lput(fastmem_memory, fastmem_mask, fast_off(a), v);
}
void fastmem_wput(emu_addr a, uint32_t v) {
    masked_wput(fastmem_memory, fastmem_mask, fast_off(a), v);
}
void fastmem_bput(emu_addr a, uint32_t v) { fastmem_memory[fast_off(a)] = uint8_t(v); }
uint8_t* fastmem_xlate(emu_addr a) { return fastmem_memory + fast_off(a); }
int fastmem_check(emu_addr a, uint32_t size) {
    return range_check(fast_off(a), size, fastmem_allocated);
}

// ---- Zorro III fast RAM -----------------------------------------------------------

inline uint32_t z3_off(emu_addr a) {
    return (a - (z3fastmem_start & z3fastmem_mask)) & z3fastmem_mask;
}
uint32_t z3fastmem_lget(emu_addr a) {
    return masked_lget(z3fastmem_memory, z3fastmem_mask, z3_off(a));
}
uint32_t z3fastmem_wget(emu_addr a) {
    return masked_wget(z3fastmem_memory, z3fastmem_mask, z3_off(a));
}
uint32_t z3fastmem_bget(emu_addr a) { return z3fastmem_memory[z3_off(a)]; }
void z3fastmem_lput(emu_addr a, uint32_t v) {
    masked_lput(z3fastmem_memory, z3fastmem_mask, z3_off(a), v);
}
void z3fastmem_wput(emu_addr a, uint32_t v) {
    masked_wput(z3fastmem_memory, z3fastmem_mask, z3_off(a), v);
}
void z3fastmem_bput(emu_addr a, uint32_t v) { z3fastmem_memory[z3_off(a)] = uint8_t(v); }
uint8_t* z3fastmem_xlate(emu_addr a) { return z3fastmem_memory + z3_off(a); }
int z3fastmem_check(emu_addr a, uint32_t size) {
    return range_check(z3_off(a), size, z3fastmem_allocated);
}

// ---- Filesystem board ROM ---------------------------------------------------------

inline uint32_t filesys_off(emu_addr a) { return (a - (filesys_start & 0xFFFF)) & 0xFFFF; }
uint32_t filesys_lget(emu_addr a) { return masked_lget(filesys_rom, 0xFFFF, filesys_off(a)); }
uint32_t filesys_wget(emu_addr a) { return masked_wget(filesys_rom, 0xFFFF, filesys_off(a)); }
uint32_t filesys_bget(emu_addr a) { return filesys_rom[filesys_off(a)]; }
void filesys_lput(emu_addr, uint32_t) { log_message("filesys_lput called\n"); }
void filesys_wput(emu_addr, uint32_t) { log_message("filesys_wput called\n"); }
void filesys_bput(emu_addr, uint32_t) {
    log_message("filesys_bput called. This usually means that you are using\n"
                "Kickstart 1.2. Please give JOV the \"-a\" option next time\n"
                "you start it. If you are _not_ using Kickstart 1.2, then\n"
                "there's a bug somewhere.\n"
                "Exiting...\n");
    request_quit();
}

}  // namespace

memory_bank fastmem_bank = {fastmem_lget, fastmem_wget, fastmem_bget,  fastmem_lput,
                            fastmem_wput, fastmem_bput, fastmem_xlate, fastmem_check};
memory_bank z3fastmem_bank = {z3fastmem_lget, z3fastmem_wget, z3fastmem_bget,  z3fastmem_lput,
                              z3fastmem_wput, z3fastmem_bput, z3fastmem_xlate, z3fastmem_check};
// Fast and Zorro III fast RAM are RAM that the host roads may store into.
[[maybe_unused]] static const bool expansion_ram_added = (add_ram_bank(&fastmem_bank),
                                                          add_ram_bank(&z3fastmem_bank), true);
memory_bank filesys_bank = {filesys_lget, filesys_wget, filesys_bget,    filesys_lput,
                            filesys_wput, filesys_bput, bank_xlate_none, bank_check_none};

namespace {

// ---- Identity bytes ---------------------------------------------------------------

void expamem_init_empty() { std::memset(expamem_image, 0xFF, sizeof expamem_image); }

// Byte b at configuration offset r as its nibble pair; inverted except at 0x00 and 0x40.
void write_identity(uint32_t r, uint32_t b) {
    uint8_t high = uint8_t(b & 0xF0), low = uint8_t((b & 0x0F) << 4);
    if (r != 0x00 && r != 0x02 && r != 0x40 && r != 0x42) {
        high = uint8_t(~high);
        low = uint8_t(~low);
    }
    expamem_image[r] = high;
    expamem_image[r + 2] = low;
}

// type 0 leaves the type byte out (0xFF stays), flags -1 the flags byte.
void write_board_identity(int type, int flags, uint32_t product, uint32_t rom_vector) {
    expamem_init_empty();
    if (type >= 0) write_identity(0x00, uint32_t(type));
    write_identity(0x04, product);
    if (flags >= 0) write_identity(0x08, uint32_t(flags));
    write_identity(0x10, 0x07);
    write_identity(0x14, 0xDB);
    const uint32_t serial = 1;
    for (int i = 0; i < 4; i++)
        write_identity(0x18 + 4 * uint32_t(i), (serial >> (24 - 8 * i)) & 0xFF);
    write_identity(0x28, rom_vector >> 8);
    write_identity(0x2C, rom_vector & 0xFF);
    write_identity(0x40, 0);
}

inline uint32_t board_type() { return expamem_image[0] | (expamem_image[2] >> 4); }
inline bool board_is_z3() { return (board_type() & 0xC0) == 0x80; }
inline bool board_is_z2() { return (board_type() & 0xC0) == 0xC0; }
inline uint32_t board_base() { return uint32_t(expamem_base_high | (expamem_base_low >> 4)) << 16; }

int fastmem_type_byte(uint32_t size) {
    switch (size) {
    case 0x100000: return 0xE5;
    case 0x200000: return 0xE6;
    case 0x400000: return 0xE7;
    case 0x800000: return 0xE0;
    default: return -1;
    }
}

uint32_t z3_size_code(uint32_t size) {
    switch (size) {
    case 0x100000: return 5;
    case 0x200000: return 6;
    case 0x400000: return 7;
    case 0x800000: return 0;
    case 0x1000000: return 0;
    case 0x2000000: return 1;
    case 0x4000000: return 2;
    case 0x8000000: return 3;
    case 0x10000000: return 4;
    case 0x20000000: return 5;
    default: return 6;
    }
}

int gfxcard_flags_byte(uint32_t size) {
    switch (size) {
    case 0x100000: return 0x56;
    case 0x200000: return 0x57;
    case 0x400000: return 0x58;
    case 0x800000: return 0x5A;
    default: return -1;
    }
}

void fastcard_init() { write_board_identity(fastmem_type_byte(fastmem_allocated), 0x80, 1, 0); }
void z3fastmem_init() {
    write_board_identity(int(0xA0 | z3_size_code(z3fastmem_allocated)),
                         z3fastmem_allocated > 0x800000 ? 0x70 : 0x51, 3, 0);
}
void filesys_board_init() {
    write_board_identity(0xD1, 0x40, 2, 0x1000);
    static constexpr uint8_t diag_area[8] = {0x90, 0x00, 0x01, 0x0C, 0x01, 0x00, 0x01, 0x06};
    std::memcpy(expamem_image + 0x1000, diag_area, sizeof diag_area);
    const uint32_t targets[2] = {fs_diag_stub_address(), fs_boot_routine_address()};
    for (int i = 0; i < 2; i++) {
        uint8_t* p = expamem_image + 0x1100 + 6 * i;
        do_put_mem_word(p, 0x4EF9);
        do_put_mem_long(p + 2, targets[i]);
    }
    std::memset(filesys_rom, 0, sizeof filesys_rom);
    std::memcpy(filesys_rom, expamem_image, 0x3000);
}

void fastcard_map() {
    fastmem_start = board_base();
    map_memory_banks(&fastmem_bank, int(fastmem_start >> 16), int(fastmem_allocated >> 16));
    log_printf("Fastcard: mapped @$%lx: %dMB fast memory\n", (unsigned long)fastmem_start,
               int(fastmem_allocated >> 20));
}
void z3fastmem_map() {
    z3fastmem_start = board_base();
    map_memory_banks(&z3fastmem_bank, int(z3fastmem_start >> 16), int(z3fastmem_allocated >> 16));
    log_printf("Fastmem (32bit): mapped @$%lx: %d MB Zorro III fast memory \n",
               (unsigned long)z3fastmem_start, int(z3fastmem_allocated >> 20));
}
void filesys_board_map() {
    filesys_start = board_base();
    map_memory_banks(&filesys_bank, int(filesys_start >> 16), 1);
    log_message("Filesystem: mapped memory.\n");
    // The published long lies beyond the emitters' reach: the image is written directly.
    if (trap_area) do_put_mem_long(trap_area + 0xFFFC, filesys_start + 0x2000);
}
void expamem_map_clear() { log_message("expamem_map_clear() got called. Shouldn't happen.\n"); }

// The next board into the area; past the last entry the index stays at the end.
void next_board() {
    if (autoconfig_index < autoconfig_slots) autoconfig_index++;
    if (autoconfig_index < autoconfig_slots) board_init[autoconfig_index]();
    else expamem_init_empty();
}

// Maps the board in the area at the base written and offers the next one.
void configure_board(const char* zorro) {
    board_map[autoconfig_index]();
    log_printf("   Card %d (Zorro%s) done.\n", autoconfig_index + 1, zorro);
    next_board();
}

inline bool board_in_area() { return autoconfig_index >= 0 && autoconfig_index < autoconfig_slots; }

uint32_t expamem_lget(emu_addr a) {
    log_printf("warning: READ.L from address $%lx \n", (unsigned long)a);
    return 0xFFFFFFFF;
}
uint32_t expamem_wget(emu_addr a) {
    log_printf("warning: READ.W from address $%lx \n", (unsigned long)a);
    return 0xFFFF;
}
uint32_t expamem_bget(emu_addr a) { return expamem_image[a & 0xFFFF]; }
void expamem_lput(emu_addr a, uint32_t v) {
    log_printf("warning: WRITE.L to address $%lx : value $%lx\n", (unsigned long)a,
               (unsigned long)v);
}
void expamem_wput(emu_addr a, uint32_t v) {
    if (!board_is_z3()) {
        log_printf("warning: WRITE.W to address $%lx : value $%x\n", (unsigned long)a,
                   unsigned(v & 0xFFFF));
        return;
    }
    if ((a & 0xFFFF) != 0x44 || !board_in_area()) return;
    expamem_base_high = uint16_t(v);
    configure_board("III");
}
void expamem_bput(emu_addr a, uint32_t v) {
    const uint8_t value = uint8_t(v);
    switch (a & 0xFFFF) {
    case 0x48:
        if (board_is_z2()) {
            if (!board_in_area()) return;
            expamem_base_high = value;
            configure_board("II");
        } else if (board_is_z3()) {
            expamem_base_low = value;
        }
        break;
    case 0x4A:
        if (board_is_z2()) expamem_base_low = value;
        break;
    case 0x4C:
        if (!board_in_area()) return;
        log_printf("   Card %d (Zorro %s) had no success.\n", autoconfig_index + 1,
                   board_is_z3() ? "III" : "II");
        next_board();
        break;
    case 0x30:
    case 0x32:
        expamem_base_high = 0;
        expamem_base_low = 0;
        write_identity(0x48, 0);
        break;
    default: break;
    }
}

// Frees a block and points every bank entry that still names its bank at nothing.
void release_block(uint8_t*& block, uint32_t& allocated, memory_bank* bank) {
    if (block) free_memory_block(block);
    block = nullptr;
    allocated = 0;
    if (!bank) return;
    bool changed = false;
    for (auto& e : bank_table) {
        if (e == bank) {
            e = &unmapped_bank;
            changed = true;
        }
    }
    if (changed) memory_map_generation++;
}

uint8_t* take_block(uint32_t size) {
    uint8_t* p = allocate_memory_block(size, true);
    if (p) register_host_block(p, size);
    return p;
}

}  // namespace

memory_bank expamem_bank = {expamem_lget, expamem_wget, expamem_bget,    expamem_lput,
                            expamem_wput, expamem_bput, bank_xlate_none, bank_check_none};

void gfxcard_init() { write_board_identity(0x80, gfxcard_flags_byte(gfxcard_allocated), 0x60, 0); }

void gfxcard_map() {
    gfxcard_base = board_base();
    map_memory_banks(&gfxcard_bank, int(gfxcard_base >> 16), int(gfxcard_allocated >> 16));
    log_printf("RODURA-card: mapped @$%lx \n", (unsigned long)gfxcard_base);
}

void autoconfig_alloc_memory() {
    // A second call (tests set up several machines) starts from nothing.
    release_block(fastmem_memory, fastmem_allocated, &fastmem_bank);
    release_block(z3fastmem_memory, z3fastmem_allocated, &z3fastmem_bank);
    release_block(gfxcard_memory, gfxcard_allocated, &gfxcard_bank);
    fastmem_mask = z3fastmem_mask = gfxcard_mask = 0;
    fastmem_start = z3fastmem_start = gfxcard_base = 0;

    if (fastmem_size) {
        uint32_t size = fastmem_size;
        fastmem_memory = take_block(size);
        while (!fastmem_memory && size / 2 > 0xFFFFF) {
            size /= 2;
            fastmem_memory = take_block(size);
        }
        if (fastmem_memory) {
            fastmem_allocated = size;
            fastmem_mask = size - 1;
        } else {
            log_message("Out of memory for fastmem card.\n");
        }
        fastmem_size = fastmem_allocated;
    }
    if (z3fastmem_size) {
        z3fastmem_memory = take_block(z3fastmem_size);
        if (z3fastmem_memory) {
            z3fastmem_allocated = z3fastmem_size;
            z3fastmem_mask = z3fastmem_size - 1;
        } else {
            log_message("Out of memory for Fastmem.(32bit)\n");
        }
        z3fastmem_size = z3fastmem_allocated;
    }
    if (gfxmem_size) {
        gfxcard_memory = take_block(gfxmem_size);
        if (gfxcard_memory) {
            gfxcard_allocated = gfxmem_size;
            gfxcard_mask = gfxmem_size - 1;
        } else {
            log_message("Out of memory for RODURA-card.\n");
        }
        // Every part of the card takes a non-zero size to mean the block exists.
        gfxmem_size = gfxcard_allocated;
    }
}

void autoconfig_reset() {
    autoconfig_index = 0;
    // The base latches start empty, as the boards' own registers do after a reset.
    expamem_base_high = 0;
    expamem_base_low = 0;
    int n = 0;
    auto append = [&n](board_function init, board_function map) {
        board_init[n] = init;
        board_map[n] = map;
        n++;
    };
    // A board whose size was set to 0 since its allocation (a machine set up afresh
    // that keeps the blocks) is not offered.
    if (fastmem_memory && fastmem_size) append(fastcard_init, fastcard_map);
    if (z3fastmem_memory && z3fastmem_size) append(z3fastmem_init, z3fastmem_map);
    if (gfxcard_memory && gfxmem_size) append(gfxcard_init, gfxcard_map);
    filesys_offered = current_settings.expansion_devices && !rom_replacement_active;
    if (filesys_offered) append(filesys_board_init, filesys_board_map);
    while (n < autoconfig_slots) append(expamem_init_empty, expamem_map_clear);
    board_init[0]();
}

uint8_t* filesys_rom_image() { return filesys_offered ? filesys_rom + 0x2000 : nullptr; }
