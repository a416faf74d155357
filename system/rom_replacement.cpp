// The Kickstart replacement: a tiny ROM of reset vectors and line-F entry points that
// builds a minimal exec environment in chip memory, reads the boot block of the disk in
// drive 0 and starts it, and then serves DoIO, AvailMem, AllocMem, AllocAbs and FreeMem.
// Every other exec call ends the program.
#include "system/rom_replacement.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "chipset/floppy.h"
#include "core/file_words.h"
#include "core/log.h"
#include "chipset/entry_points.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "system/mount.h"
#include "core/settings.h"
#include "system/system.h"

rom_replacement_sector_reader rom_replacement_read_sector = floppy_read_sector_df0;

namespace {

// ---- The ROM ------------------------------------------------------------------------

constexpr uint16_t op_word = 0xFF0D;
constexpr uint16_t rts = 0x4E75;
constexpr uint16_t rte = 0x4E73;
constexpr uint16_t jmp_absolute_long = 0x4EF9;

// Entry points (ROM addresses).
constexpr uint32_t entry_unimplemented = 0xF8000C;
constexpr uint32_t entry_doio = 0xF80010;
constexpr uint32_t entry_interrupt = 0xF80016;
constexpr uint32_t entry_availmem = 0xF8001C;
constexpr uint32_t entry_allocmem = 0xF80022;
constexpr uint32_t entry_freemem = 0xF80026;  // the RTS of the AllocMem entry
constexpr uint32_t entry_allocabs = 0xF80028;

// The ROM's first bytes: words, in order from the ROM's start.
constexpr uint16_t rom_words[] = {
    0x0008,  0x0000,       // supervisor stack 0x00080000
    0x00F8,  0x0008,       // program counter 0x00F80008
    op_word, 0,            // 0xF80008: start-up
    op_word, 1,            // 0xF8000C: unimplemented function
    op_word, 3,      rts,  // 0xF80010: DoIO
    op_word, 2,      rte,  // 0xF80016: acknowledge interrupts
    op_word, 5,      rts,  // 0xF8001C: AvailMem
    op_word, 6,      rts,  // 0xF80022: AllocMem (its RTS is FreeMem)
    op_word, 7,      rts,  // 0xF80028: AllocAbs
};

// ---- exec ------------------------------------------------------------------------------

constexpr uint32_t library_vectors = 104;
constexpr uint32_t attn_flags_low = 0x129;  // low byte of AttnFlags in ExecBase
constexpr uint32_t MEMF_FAST = 1 << 2;
constexpr uint32_t allocmem_answer = 0xF000;
constexpr uint32_t availmem_answer = 0x70000;

struct patched_vector {
    int32_t offset;  // from ExecBase
    uint32_t target;
};
constexpr patched_vector patched_vectors[] = {
    {-456, entry_doio},     {-216, entry_availmem}, {-210, entry_freemem},
    {-204, entry_allocabs}, {-198, entry_allocmem},
};

// I/O request fields.
constexpr uint32_t io_Command = 0x1C;
constexpr uint32_t io_Error = 0x1F;
constexpr uint8_t io_error_bad_address = 0xFB;  // IOERR_BADADDRESS
constexpr uint32_t io_Length = 0x24;
constexpr uint32_t io_Data = 0x28;
constexpr uint32_t io_Offset = 0x2C;
constexpr uint32_t CMD_READ = 2;
constexpr uint32_t boot_length = 0x800;

constexpr uint32_t sector_size = 512;
constexpr int sectors_per_track = 11;

// ---- Custom registers and CIAs ----------------------------------------------------------

constexpr uint32_t INTREQR = 0xDFF01E;
constexpr uint32_t VPOSW = 0xDFF02A;
constexpr uint32_t COP1LC = 0xDFF080;
constexpr uint32_t COPJMP1 = 0xDFF088;
constexpr uint32_t DIWSTRT = 0xDFF08E;
constexpr uint32_t DIWSTOP = 0xDFF090;
constexpr uint32_t DDFSTRT = 0xDFF092;
constexpr uint32_t DDFSTOP = 0xDFF094;
constexpr uint32_t DMACON = 0xDFF096;
constexpr uint32_t INTENA = 0xDFF09A;
constexpr uint32_t INTREQ = 0xDFF09C;
constexpr uint32_t ADKCON = 0xDFF09E;

struct register_write {
    uint32_t address;
    uint16_t value;
};
// After COP1LC: the copper, DMA, interrupts and a standard display window.
constexpr register_write startup_custom[] = {
    {COPJMP1, 0},    {DMACON, 0xE390},  {INTENA, 0xE02C},  {ADKCON, 0},     {DDFSTRT, 0x38},
    {DDFSTOP, 0xD0}, {DIWSTRT, 0x2C81}, {DIWSTOP, 0xF4C1}, {VPOSW, 0x8000},
};
// Drive 0 selected with the motor off, the timers stopped, every interrupt enabled.
constexpr register_write startup_cias[] = {
    {0xBFD100, 0xF7},  // CIA-B port B
    {0xBFEE01, 0x00},  // CIA-A CRA
    {0xBFEF01, 0x08},  // CIA-A CRB
    {0xBFDE00, 0x04},  // CIA-B CRA
    {0xBFDF00, 0x84},  // CIA-B CRB
    {0xBFDD00, 0x9F},  // CIA-B ICR
    {0xBFED01, 0x9F},  // CIA-A ICR
};

// ---- Ending the program -------------------------------------------------------------------

// The emulated system asked for something the replacement cannot give: the host is
// restored and the program ends with a failure status.
[[noreturn]] void end_program(const char* message) {
    log_message(message);
    close_down();
    std::exit(rom_replacement_exit_status);
}

// ---- The boot block --------------------------------------------------------------------

constexpr uint32_t boot_block_size = 1024;

// Drive 0's image name as the options gave it (the drive clears the name of an image it
// cannot use), for the message of a start without a bootable disk.
std::string drive0_name;

// As the machine's own boot strap checks it: the "DOS" mark, and the 256 longs of the
// boot block summed with end-around carry giving 0xFFFFFFFF. Null when it may start, else
// what is wrong.
const char* boot_block_fault(uint32_t address) {
    if ((get_long(address) >> 8) != 0x444F53) return "no \"DOS\" mark";
    uint32_t sum = 0;
    for (uint32_t i = 0; i < boot_block_size; i += 4) {
        const uint32_t v = get_long(address + i);
        sum += v;
        if (sum < v) sum++;
    }
    return sum == 0xFFFFFFFF ? nullptr : "a wrong checksum";
}

// Why drive 0's image holds no disk when it is plain and of no disk image's size (empty,
// or not whole tracks of 80 to 84 cylinders), else empty: then that is what keeps it
// from starting, rather than what its boot block lacks.
std::string image_size_fault() {
    const floppy_drive& d = floppy_drives[0];
    struct stat st;
    if (!d.file || d.image_kind != 0 || fstat(fileno(d.file), &st) != 0 || !S_ISREG(st.st_mode))
        return "";
    const uint64_t size = uint64_t(st.st_size);
    const uint64_t track_bytes = uint64_t(d.sectors_per_track) * floppy_sector_bytes;
    const uint64_t tracks = size / track_bytes;
    if (size % track_bytes == 0 && tracks >= floppy_known_tracks_min &&
        tracks <= floppy_known_tracks_max)
        return "";
    const uint64_t dd_bytes = uint64_t(floppy_known_tracks_min) * 11 * floppy_sector_bytes;
    return (size == 0 ? std::string("it is empty, 0 bytes") : file_size_words(size)) +
           "; a disk image has " + byte_count_words(dd_bytes) + " bytes, or " +
           byte_count_words(2 * dd_bytes) + " for a high-density disk";
}

// Hardfiles and host directories need a DOS to be mounted, which the replacement lacks:
// they are named once.
bool mounts_reported = false;
void report_unmountable_units() {
    if (mounts_reported || mount_count == 0) return;
    mounts_reported = true;
    std::string names;
    for (int i = 0; i < mount_count; i++) {
        const mount_unit& u = mount_table[i];
        if (!names.empty()) names += ", ";
        names += u.is_hardfile ? std::string("hardfile ") + u.path
                               : std::string("directory ") + u.volume_name + ":" + u.path;
    }
    log_printf("The Kickstart replacement has no DOS: not mounted: %s\n", names.c_str());
}

// ---- DoIO -------------------------------------------------------------------------------

bool outside_memory_reported = false;

// The host bytes behind [address, address + size) when they lie in one block of writable
// RAM, else null. The ROM, the trap area and the chips' registers are no target.
uint8_t* host_range(uint32_t address, uint64_t size) {
    if (size > 0xFFFFFFFFu) return nullptr;
    uint8_t* p;
    if (writable_ram_span(address, uint32_t(size), &p) != size) return nullptr;
    return p;
}

}  // namespace

void rom_replacement_doio() {
    const uint32_t request = m68k_areg(1);
    const uint32_t command = get_word(request + io_Command) & 0xFFFF;
    if (command != CMD_READ && command != 9 && command != 0x8002)
        end_program("Only CMD_READ supported in DoIO()\n");
    uint32_t data = get_long(request + io_Data);
    const uint32_t first = get_long(request + io_Offset) / sector_size;
    const uint32_t count = get_long(request + io_Length) / sector_size;
    if (count == 0) return;
    uint8_t* host = host_range(data, uint64_t(count) * sector_size);
    if (!host) {
        put_byte(request + io_Error, io_error_bad_address);
        if (!outside_memory_reported) {
            log_message("DoIO() buffer does not lie in memory: nothing read\n");
            outside_memory_reported = true;
        }
        return;
    }
    int track = int(first / sectors_per_track);
    int sector = int(first % sectors_per_track);
    for (uint32_t i = 0; i < count; i++) {
        // A sector the drive cannot give (no disk, beyond the image) reads as zeros.
        if (!rom_replacement_read_sector(track, sector, data)) std::memset(host, 0, sector_size);
        data += sector_size;
        host += sector_size;
        if (++sector == sectors_per_track) {
            sector = 0;
            track++;
        }
    }
}

void rom_replacement_install(uint8_t* rom) {
    log_message("Trying to use Kickstart replacement.\n");
    drive0_name = current_settings.df[0];
    uint8_t* p = rom;
    for (uint16_t w : rom_words) {
        do_put_mem_word(p, w);
        p += 2;
    }
}

void rom_replacement_init() {
    // User mode, interrupts open, the system stacks at 0x800 and the user stack below
    // 512 KB.
    sr_from_flags();
    cpu_regs.sr &= 0x001F;
    flags_from_sr();
    cpu_regs.USP = cpu_regs.ISP = cpu_regs.MSP = rom_replacement_system_stack;
    m68k_areg(7) = rom_replacement_user_stack;
    m68k_areg(6) = rom_replacement_execbase;
    cpu_regs.stopped = 0;
    unset_special(CSF_STOP);

    // exec: the exception vectors, ExecBase and its library vectors.
    for (uint32_t nr = 2; nr <= 47; nr++) put_long(4 * nr, entry_interrupt);
    put_long(4, rom_replacement_execbase);
    put_byte(rom_replacement_execbase + attn_flags_low, 0);
    for (uint32_t k = 1; k <= library_vectors; k++) {
        const uint32_t at = rom_replacement_execbase - 6 * k;
        put_word(at, jmp_absolute_long);
        put_long(at + 2, entry_unimplemented);
    }
    for (const patched_vector& v : patched_vectors)
        put_long(rom_replacement_execbase + uint32_t(v.offset) + 2, v.target);

    // The boot block and what follows it.
    const uint32_t io = rom_replacement_iorequest;
    put_word(io + io_Command, CMD_READ);
    put_long(io + io_Length, boot_length);
    put_long(io + io_Data, rom_replacement_boot_address);
    put_long(io + io_Offset, 0);
    m68k_areg(1) = io;
    rom_replacement_doio();
    report_unmountable_units();
    if (const char* fault = boot_block_fault(rom_replacement_boot_address)) {
        const bool drive_read = rom_replacement_read_sector == floppy_read_sector_df0;
        const bool empty = drive_read && floppy_drive_empty(0);
        std::string message = std::string("Cannot start: no Kickstart image (") + rom_file_name +
                              ") and no bootable disk in drive 0 (" +
                              (drive0_name.empty() ? "none named" : drive0_name) + ": ";
        const std::string size_fault = drive_read && !empty ? image_size_fault() : "";
        message += empty                ? std::string("no disk")
                   : size_fault.empty() ? std::string("its boot block has ") + fault
                                        : size_fault;
        message += ").\n";
        end_program(message.c_str());
    }
    set_pc(rom_replacement_boot_entry);

    put_long(rom_replacement_copper_list, 0xFFFFFFFE);
    put_long(COP1LC, rom_replacement_copper_list);
    for (const register_write& w : startup_custom) put_word(w.address, w.value);
    for (const register_write& w : startup_cias) put_byte(w.address, w.value);
}

void rom_replacement_op(uint32_t number) {
    switch (number & 0xFFFF) {
    case 0: rom_replacement_init(); return;
    case 1: end_program("Unimplemented Kickstart function called\n");
    case 2:
        // Clears every pending request; the entry's RTE follows.
        put_word(INTREQ, get_word(INTREQR) & 0x3FFF);
        return;
    case 3: rom_replacement_doio(); return;
    case 5: m68k_dreg(0) = (m68k_dreg(1) & MEMF_FAST) ? 0 : availmem_answer; return;
    case 6: m68k_dreg(0) = (m68k_dreg(1) & MEMF_FAST) ? 0 : allocmem_answer; return;
    case 7: m68k_dreg(0) = m68k_areg(1); return;
    default: end_program("Internal error. Giving up.\n");
    }
}
