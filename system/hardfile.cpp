// The hardfile device "jovhf.device": host files that the emulated system sees as disks
// of 512-byte blocks. The device's code in the trap area is five stubs that call the
// traps here, its function, data and init tables; the filesystem's diag routine makes it
// known to exec through a ROMTag that points at the init table.
//
// Every request is finished inside its BeginIO trap. A transfer is carried out whole or
// refused with an error code before anything moves; a host error ends it with the bytes
// moved so far in io_Actual; every write request is flushed to the host file before the
// request is answered, so nothing that the emulated system was told is written can be
// lost by an abort.
#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/unpack.h"
#include "core/log.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "system/mount.h"
#include "rtg/rtg.h"
#include "system/system.h"
#include "system/filesys.h"
#include "system/traps.h"

namespace {

uint32_t device_name, id_string, init_table;

// I/O request fields (IOStdReq) and the device base's open count; io_Flags (0x1E) is
// tested by the BeginIO stub.
constexpr uint32_t LN_TYPE = 8, IO_DEVICE = 0x14, IO_UNIT = 0x18, IO_COMMAND = 0x1C,
                   IO_ERROR = 0x1F, IO_ACTUAL = 0x20, IO_LENGTH = 0x24, IO_DATA = 0x28,
                   IO_OFFSET = 0x2C, LIB_OPENCNT = 0x20;
constexpr uint32_t NT_MESSAGE = 5, NT_REPLYMSG = 7;

enum : uint32_t {
    CMD_READ = 2,
    CMD_WRITE = 3,
    CMD_UPDATE = 4,
    CMD_CLEAR = 5,
    CMD_STOP = 6,
    CMD_START = 7,
    CMD_FLUSH = 8,
    TD_MOTOR = 9,
    TD_SEEK = 10,
    TD_FORMAT = 11,
    TD_REMOVE = 12,
    TD_CHANGENUM = 13,
    TD_CHANGESTATE = 14,
    TD_PROTSTATUS = 15,
    TD_RAWREAD = 16,
    TD_RAWWRITE = 17,
    TD_GETDRIVETYPE = 18,
    TD_GETNUMTRACKS = 19,
    TD_ADDCHANGEINT = 20,
    TD_REMCHANGEINT = 21,
};

constexpr uint8_t IOERR_OPENFAIL = 0xFF, IOERR_NOCMD = 0xFD, IOERR_BADLENGTH = 0xFC,
                  IOERR_BADADDRESS = 0xFB, TDERR_NotSpecified = 20, TDERR_WriteProt = 28,
                  TDERR_BadUnitNum = 32;

constexpr uint32_t block_size = 512;

// Whether a unit's image is a packed file: its writes would reach only the private
// unpacked copy and vanish at exit. Kept per unit for the file it was found for.
struct packed_entry {
    FILE* file;
    char path[mount_name_size];
    bool packed;
};
packed_entry packed_cache[max_mount_units];

bool unit_read_only(int unit, const mount_hardfile_info& hf) {
    const mount_unit& m = mount_table[unit];
    if (m.read_only) return true;
    packed_entry& e = packed_cache[unit];
    // A stream of another mount may have the address of an earlier one: the name counts.
    if (e.file != hf.file || std::strncmp(e.path, m.path, sizeof e.path) != 0) {
        std::string packed_name;
        e.file = hf.file;
        std::memcpy(e.path, m.path, sizeof e.path);
        e.packed = unpack_choose(m.path, packed_name) != nullptr;
    }
    return e.packed;
}

// The hardfile of a unit number as the emulated side gives it.
bool lookup(uint32_t unit, mount_hardfile_info* hf) {
    return mounts_offered() && unit < uint32_t(max_mount_units) &&
           mount_get_hardfile(int(unit), hf) && hf->file;
}

uint32_t hardfile_open_trap() {
    const uint32_t unit = m68k_dreg(0), request = m68k_areg(1), device = m68k_areg(6);
    mount_hardfile_info hf;
    if (!lookup(unit, &hf)) {
        put_long(request + IO_DEVICE, 0xFFFFFFFF);
        put_byte(request + IO_ERROR, IOERR_OPENFAIL);
        return 0xFFFFFFFF;
    }
    put_word(device + LIB_OPENCNT, get_word(device + LIB_OPENCNT) + 1);
    put_long(request + IO_UNIT, unit);
    put_byte(request + IO_ERROR, 0);
    put_byte(request + LN_TYPE, NT_REPLYMSG);
    return 0;
}

uint32_t hardfile_close_trap() {
    const uint32_t device = m68k_areg(6);
    const uint32_t count = get_word(device + LIB_OPENCNT);
    if (count) put_word(device + LIB_OPENCNT, count - 1);
    return 0;
}

uint32_t hardfile_expunge_trap() { return 0; }
uint32_t hardfile_abortio_trap() { return 0xFFFFFFFD; }

// The error of a transfer that may not be carried out, else 0.
uint8_t transfer_error(uint32_t data, uint32_t offset, uint32_t length, uint64_t size) {
    if (data & 1) return IOERR_BADADDRESS;
    if (offset % block_size || length % block_size) return IOERR_BADLENGTH;
    if (uint64_t(offset) + length > size) return IOERR_BADLENGTH;
    return 0;
}

// A transfer moves at most this many bytes in one host call, between the file and the host
// memory behind one piece of the buffer.
constexpr uint32_t io_chunk = 0x400000;

// Reads length bytes at offset into emulated memory at data (writable RAM, checked by the
// caller); the bytes stored.
uint32_t read_blocks(FILE* f, uint32_t data, uint32_t offset, uint32_t length, uint8_t* error) {
    if (fseeko(f, off_t(offset), SEEK_SET) != 0) {
        *error = TDERR_NotSpecified;
        return 0;
    }
    uint32_t moved = 0;
    uint8_t block[block_size];
    while (moved < length) {
        uint8_t* p;
        uint32_t piece = writable_ram_span(data + moved, length - moved, &p);
        if (piece > io_chunk) piece = io_chunk;
        size_t got;
        if (piece < block_size || &get_bank(data + moved) == &gfxcard_bank) {
            // Card memory (its bank tells the card what changed) and a block across banks
            // go through the banks.
            got = std::fread(block, 1, block_size, f);
            for (size_t i = 0; i < got; i++) put_byte(data + moved + uint32_t(i), block[i]);
            piece = block_size;
        } else {
            piece -= piece % block_size;
            got = std::fread(p, 1, piece, f);
        }
        moved += uint32_t(got);
        if (got != piece) {
            *error = TDERR_NotSpecified;
            break;
        }
    }
    return moved;
}

uint32_t write_blocks(FILE* f, uint32_t data, uint32_t offset, uint32_t length, uint8_t* error) {
    if (fseeko(f, off_t(offset), SEEK_SET) != 0) {
        *error = TDERR_NotSpecified;
        return 0;
    }
    uint32_t moved = 0;
    uint8_t block[block_size];
    while (moved < length) {
        const uint8_t* from;
        uint32_t piece = data_memory_span(data + moved, length - moved, &from);
        if (piece > io_chunk) piece = io_chunk;
        if (piece < block_size) {
            for (uint32_t i = 0; i < block_size; i++)
                block[i] = uint8_t(get_byte(data + moved + i));
            from = block;
            piece = block_size;
        } else {
            piece -= piece % block_size;
        }
        const size_t put = std::fwrite(from, 1, piece, f);
        if (put != piece) {
            // Whole blocks only count as written.
            moved += uint32_t(put - put % block_size);
            *error = TDERR_NotSpecified;
            break;
        }
        moved += piece;
    }
    // Written means on the host: nothing stays in the stream's buffer.
    if (std::fflush(f) != 0 && !*error) {
        *error = TDERR_NotSpecified;
        moved = 0;
    }
    return moved;
}

uint32_t hardfile_beginio_trap() {
    const uint32_t request = m68k_areg(1);
    const uint32_t unit = get_long(request + IO_UNIT);
    const uint32_t command = get_word(request + IO_COMMAND);
    put_byte(request + LN_TYPE, NT_MESSAGE);
    put_byte(request + IO_ERROR, 0);
    const uint32_t d0 = m68k_dreg(0);
    mount_hardfile_info hf;

    switch (command) {
    case CMD_READ:
    case CMD_WRITE:
    case TD_FORMAT: {
        if (!lookup(unit, &hf)) {
            put_byte(request + IO_ERROR, TDERR_BadUnitNum);
            put_long(request + IO_ACTUAL, 0);
            return d0;
        }
        const uint32_t data = get_long(request + IO_DATA);
        const uint32_t offset = get_long(request + IO_OFFSET);
        const uint32_t length = get_long(request + IO_LENGTH);
        uint8_t error = transfer_error(data, offset, length, hf.size);
        // Blocks are read into writable RAM only (never the ROM, the trap area or the
        // chips' registers), and written from RAM or the ROM.
        if (!error &&
            !(command == CMD_READ ? is_writable_ram(data, length) : is_data_memory(data, length)))
            error = IOERR_BADADDRESS;
        if (!error && command != CMD_READ && unit_read_only(int(unit), hf)) error = TDERR_WriteProt;
        uint32_t moved = 0;
        if (!error && length) {
            moved = command == CMD_READ ? read_blocks(hf.file, data, offset, length, &error)
                                        : write_blocks(hf.file, data, offset, length, &error);
        }
        put_byte(request + IO_ERROR, error);
        put_long(request + IO_ACTUAL, moved);
        return d0;
    }
    case TD_GETDRIVETYPE:
        log_message_stdout("Shouldn't happen\n");
        put_long(request + IO_ACTUAL, 1);
        return d0;
    case TD_GETNUMTRACKS:
        log_message_stdout("Shouldn't happen 2\n");
        put_long(request + IO_ACTUAL, 0);
        return d0;
    case TD_PROTSTATUS: {
        // Non-zero: the disk is write-protected.
        if (!lookup(unit, &hf)) {
            put_byte(request + IO_ERROR, TDERR_BadUnitNum);
            put_long(request + IO_ACTUAL, 0);
            return 0;
        }
        put_long(request + IO_ACTUAL, unit_read_only(int(unit), hf) ? 0xFFFFFFFF : 0);
        return 0;
    }
    case CMD_UPDATE:
    case CMD_CLEAR:
    case TD_MOTOR:
    case TD_SEEK:
    case TD_REMOVE:
    case TD_CHANGENUM:
    case TD_CHANGESTATE:
    case TD_ADDCHANGEINT:
    case TD_REMCHANGEINT: put_long(request + IO_ACTUAL, 0); return 0;
    default: put_byte(request + IO_ERROR, IOERR_NOCMD); return 0;
    }
}

}  // namespace

void hardfile_install() {
    for (packed_entry& e : packed_cache) e = {};
    device_name = trap_area_string("jovhf.device");
    id_string = trap_area_string("JOV hardfile.device 0.2");

    const uint32_t open_stub = trap_area_here();
    emit_trap_call(uint32_t(register_plain_trap(hardfile_open_trap)));
    trap_area_word(0x4E75);
    const uint32_t close_stub = trap_area_here();
    emit_trap_call(uint32_t(register_plain_trap(hardfile_close_trap)));
    trap_area_word(0x4E75);
    const uint32_t expunge_stub = trap_area_here();
    emit_trap_call(uint32_t(register_plain_trap(hardfile_expunge_trap)));
    trap_area_word(0x4E75);
    const uint32_t beginio_stub = trap_area_here();
    emit_trap_call(uint32_t(register_plain_trap(hardfile_beginio_trap)));
    // Reply unless IOF_QUICK, keeping D0 and A6.
    for (uint32_t w : {0x48E7u, 0x8002u, 0x0829u, 0x0000u, 0x001Eu, 0x6608u, 0x2C78u, 0x0004u,
                       0x4EAEu, 0xFE86u, 0x4CDFu, 0x4001u, 0x4E75u})
        trap_area_word(w);
    const uint32_t abortio_stub = trap_area_here();
    emit_trap_call(uint32_t(register_plain_trap(hardfile_abortio_trap)));
    trap_area_word(0x4E75);

    const uint32_t function_table = trap_area_here();
    for (uint32_t f : {open_stub, close_stub, expunge_stub, trap_area_null_function_stub(),
                       beginio_stub, abortio_stub, 0xFFFFFFFFu})
        trap_area_long(f);

    const uint32_t data_table = trap_area_here();
    for (uint32_t w : {0xE000u, 0x0008u, 0x0300u, 0xC000u, 0x000Au}) trap_area_word(w);
    trap_area_long(device_name);
    for (uint32_t w : {0xE000u, 0x000Eu, 0x0600u, 0xD000u, 0x0014u, 0x0004u, 0xD000u, 0x0016u,
                       0x0000u, 0xC000u, 0x0018u})
        trap_area_word(w);
    trap_area_long(id_string);
    trap_area_word(0x0000);

    init_table = trap_area_here();
    for (uint32_t l : {0x00000100u, function_table, data_table, fs_init_routine_address()})
        trap_area_long(l);
}

uint32_t hardfile_device_name_address() { return device_name; }
uint32_t hardfile_id_string_address() { return id_string; }
uint32_t hardfile_init_table_address() { return init_table; }
