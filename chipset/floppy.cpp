// The floppy drives and their images. An image is read track by track into the MFM
// words that the disk registers and disk DMA see (data bits only, in the odd/even split
// of the AmigaDOS track format; the clock bits stay 0); a write DMA's words are decoded
// back into 512-byte sectors of the image. Tracks that the image does not hold (the
// cylinder beyond the last one, which the head can reach) read as unformatted gap and
// take no writes.
#include "chipset/floppy.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/file_words.h"
#include "core/log.h"
#include "core/unpack.h"
#include "chipset/disk_places.h"
#include "chipset/entry_points.h"
#include "core/events.h"
#include "host/host.h"
#include "core/memory/memory.h"
#include "core/settings.h"

floppy_drive floppy_drives[floppy_drive_count];
int drive_select = 0x0F;
int disk_side;
int step_direction;
int step_line = 1;
int drive_ready_flag;
int drive_led[floppy_drive_count];

uint16_t disk_read_buffer[mfm_buffer_words];
int disk_read_count;
uint16_t disk_write_buffer[mfm_buffer_words];

namespace {

constexpr uint32_t mfm_mask = 0x55555555;
constexpr uint32_t max_track_bytes = 22 * floppy_sector_bytes;
// The index pulse's period before any track has been built, and its shortest: an empty
// drive's ten words or a raw track of a few words would flood CIA-B with index pulses.
constexpr uint32_t index_period_shortest = 1000;
constexpr uint32_t empty_drive_last_cylinder = 80;
constexpr int disk_change_removed = 4;
constexpr int disk_change_wait_checks = 20;
// The sector layout behind the sync pair, in words.
constexpr int sector_info_words = 4, sector_header_words = 24, sector_body_words = 540;

// The name whose failed insert was reported last, per drive: a name retried at every
// frame check is reported once.
char failed_name[floppy_drive_count][settings_name_size];

// A name that emulated software asked for, per drive, and the image opened for it while
// the old one is ejected. The old image is closed when this one is opened, so the
// drives hold at most one image each for emulated software. A packed image is unpacked
// by a job while the machine runs on, at most one a drive.
struct requested_image {
    bool pending;  // changed_settings holds a name from emulated software
    FILE* file;    // opened and checked for name, not yet in the drive
    int write_protected;
    char name[settings_name_size];
    unpack_job job;  // unpacking the image for name
};
requested_image requests[floppy_drive_count];

bool unpacking(const requested_image& r) { return r.job.state != unpack_idle; }

void drop_request(requested_image& r) {
    if (r.file) unpack_fclose(r.file);
    unpack_cancel(r.job);
    r.file = nullptr;
    r.pending = false;
    r.name[0] = 0;
}

bool drive_selected(int n) { return !(drive_select & (1 << n)); }

void copy_name(char* to, const char* from) {
    const size_t n = strnlen(from, settings_name_size - 1);
    std::memmove(to, from, n);
    to[n] = 0;
}

void put_long(uint16_t* w, uint32_t v) {
    w[0] = uint16_t(v >> 16);
    w[1] = uint16_t(v);
}
uint32_t get_long(const uint16_t* w) { return (uint32_t(w[0]) << 16) | w[1]; }
uint32_t decode_long(const uint16_t* odd, const uint16_t* even) {
    return ((get_long(odd) & mfm_mask) << 1) | (get_long(even) & mfm_mask);
}

// Reads n bytes at the offset; what the file does not provide reads as 0. The bytes
// read, or -1 when the file could not be read there. Reads go to the descriptor (no
// stdio buffer), so they always see what the track writes left.
long read_at(FILE* f, uint32_t offset, uint8_t* buf, size_t n) {
    const int fd = fileno(f);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = pread(fd, buf + got, n - got, off_t(offset) + off_t(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            std::memset(buf + got, 0, n - got);
            return got ? long(got) : -1;
        }
        if (r == 0) break;
        got += size_t(r);
    }
    if (got < n) std::memset(buf + got, 0, n - got);
    return long(got);
}

uint32_t amigados_track_words(uint32_t sectors) {
    return sectors * mfm_sector_words + mfm_gap_words;
}

// One AmigaDOS sector of 544 words, as the data model lays it out.
void encode_sector(uint16_t* w, uint32_t track, uint32_t sector, uint32_t sectors,
                   const uint8_t* data) {
    w[0] = w[1] = mfm_gap_word;
    w[2] = w[3] = mfm_sync_word;
    const uint32_t info = 0xFF000000u | ((track & 0xFF) << 16) | (sector << 8) | (sectors - sector);
    const uint32_t info_odd = (info >> 1) & mfm_mask, info_even = info & mfm_mask;
    put_long(w + 4, info_odd);
    put_long(w + 6, info_even);
    std::memset(w + 8, 0, 16 * sizeof(uint16_t));
    const uint32_t header_sum = info_odd ^ info_even;
    uint32_t data_sum = 0;
    for (int k = 0; k < 128; k++) {
        const uint32_t x = do_get_mem_long(data + 4 * k);
        const uint32_t odd = (x >> 1) & mfm_mask, even = x & mfm_mask;
        put_long(w + 32 + 2 * k, odd);
        put_long(w + 288 + 2 * k, even);
        data_sum ^= odd ^ even;
    }
    put_long(w + 24, header_sum >> 1);
    put_long(w + 26, header_sum);
    put_long(w + 28, data_sum >> 1);
    put_long(w + 30, data_sum);
}

void fill_gap(uint16_t* w, int n) {
    for (int i = 0; i < n; i++) w[i] = mfm_gap_word;
}

// A track that the image does not hold: one revolution of gap, no sync word.
void build_unformatted(floppy_drive& d) {
    d.track_length = int(amigados_track_words(d.sectors_per_track));
    fill_gap(d.mfm_buffer, d.track_length);
}

void build_track(floppy_drive& d, uint32_t track) {
    if (track >= d.track_count) {
        build_unformatted(d);
        return;
    }
    const floppy_track_entry& e = d.track_table[track];
    if (e.sync != 0) {
        // Raw words, stored big-endian; at most what the buffer holds after the sync word.
        uint32_t bytes = e.length;
        if (bytes > floppy_raw_track_max_bytes) bytes = floppy_raw_track_max_bytes;
        const uint32_t words = bytes / 2;
        static uint8_t raw[floppy_raw_track_max_bytes];
        read_at(d.file, e.offset, raw, words * 2);
        d.mfm_buffer[0] = e.sync;
        for (uint32_t i = 0; i < words; i++)
            d.mfm_buffer[1 + i] = uint16_t(do_get_mem_word(raw + 2 * i));
        d.track_length = int(words + 1);
        return;
    }
    uint8_t data[max_track_bytes];
    const uint32_t sectors = d.sectors_per_track;
    read_at(d.file, e.offset, data, sectors * floppy_sector_bytes);
    fill_gap(d.mfm_buffer, mfm_gap_words);
    d.track_length = int(amigados_track_words(sectors));
    for (uint32_t s = 0; s < sectors; s++)
        encode_sector(d.mfm_buffer + mfm_gap_words + mfm_sector_words * s, track, s, sectors,
                      data + s * floppy_sector_bytes);
}

bool file_is_packed(const char* name) {
    std::string packed;
    return unpack_choose(name, packed) != nullptr;
}

// ": why" a named image cannot be opened, after a failed open that left open_errno.
std::string open_failure_reason(const char* name, int open_errno) {
    struct stat st;
    if (stat(name, &st) != 0) return std::string(": ") + std::strerror(errno);
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode))
        return std::string(": it is ") + node_kind_words(st.st_mode);
    // No error number: the opener refused the file and has said why (an unpacking bound).
    if (!open_errno) return "";
    return std::string(": ") + std::strerror(open_errno);
}

// Once for a name that keeps failing.
void report_failed_insert(int n, const char* name, const char* why) {
    if (std::strcmp(failed_name[n], name) == 0) return;
    copy_name(failed_name[n], name);
    log_printf("Disk image %s cannot be used in drive %d%s\n", name, n, why);
}

bool read_extended_table(floppy_drive& d) {
    uint8_t table[floppy_extended_tracks * 4];
    if (read_at(d.file, 8, table, sizeof table) != long(sizeof table)) return false;
    uint32_t offset = floppy_extended_data_offset;
    for (int i = 0; i < floppy_extended_tracks; i++) {
        floppy_track_entry& e = d.track_table[i];
        e.sync = uint16_t(do_get_mem_word(table + 4 * i));
        e.length = uint16_t(do_get_mem_word(table + 4 * i + 2));
        e.offset = offset;
        offset += e.length;
    }
    return true;
}

bool read_plain_layout(floppy_drive& d) {
    if (fseeko(d.file, 0, SEEK_END) != 0) return false;
    const off_t size = ftello(d.file);
    if (size < 0 || fseeko(d.file, 0, SEEK_SET) != 0) return false;
    d.sectors_per_track = size > floppy_dd_max_size ? 22 : 11;
    const uint32_t track_bytes = d.sectors_per_track * floppy_sector_bytes;
    uint64_t tracks = uint64_t(size) / track_bytes;
    if (tracks > uint64_t(floppy_max_tracks)) {
        log_message("Your diskfile is too big!\n");
        tracks = floppy_max_tracks;  // the first 328 tracks are used
    }
    d.track_count = uint32_t(tracks);
    for (uint32_t t = 0; t < d.track_count; t++)
        d.track_table[t] = {0, uint16_t(track_bytes), t * track_bytes};
    return true;
}

void close_image(floppy_drive& d) {
    if (d.file) unpack_fclose(d.file);
    d.file = nullptr;
    d.buffered_side = 2;
}

// One pwrite of bytes at the offset, with the termination signals held back, so that a
// signal cannot end the program with the bytes half written; a signal that came in
// the meantime acts when the mask is put back. The bytes written, or -1 and errno.
ssize_t write_whole(int fd, const uint8_t* data, size_t bytes, off_t at) {
    sigset_t hold, saved;
    sigemptyset(&hold);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&hold, sig);
    sigprocmask(SIG_BLOCK, &hold, &saved);
    size_t done = 0;
    int err = 0;
    while (done < bytes) {
        const ssize_t w = pwrite(fd, data + done, bytes - done, at + off_t(done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            err = w < 0 ? errno : ENOSPC;
            break;
        }
        // After a short write the rest is tried again: the next write says why it failed.
        done += size_t(w);
    }
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    if (done < bytes) {
        errno = err;
        return done ? ssize_t(done) : -1;
    }
    return ssize_t(done);
}

// Writes sectors first..last of the track (in a row, from data; old holds the same
// sectors as the file has them) in one piece. When the file takes only a part (a full
// disk, a file size limit), the old bytes go back over that part, so the track is
// whole old: false after a message then.
bool write_sectors(floppy_drive& d, uint32_t track, uint32_t offset, int first, int last,
                   const uint8_t* data, const uint8_t* old) {
    const size_t bytes = size_t(last - first + 1) * floppy_sector_bytes;
    const off_t at = off_t(offset) + off_t(first) * floppy_sector_bytes;
    const int fd = fileno(d.file);
    const ssize_t w = write_whole(fd, data, bytes, at);
    if (w == ssize_t(bytes)) return true;
    const int err = errno;
    // Writing the old bytes back only rewrites what the file already holds.
    if (w > 0 && write_whole(fd, old, size_t(w), at) != w) {
        log_printf("Disk write: track %u was written only in part and could not be put back "
                   "(%s)\n",
                   track, std::strerror(errno));
        return false;
    }
    log_printf("Disk write: track %u could not be written (%s), the old track is kept\n", track,
               std::strerror(err));
    return false;
}

uint32_t index_period(const floppy_drive& d) {
    const uint32_t revolution = uint32_t(d.track_length) * 4;
    return revolution > index_period_shortest ? revolution : index_period_shortest;
}

void update_leds() {
    for (int n = 0; n < floppy_drive_count; n++) {
        const int lit = (!floppy_drives[n].motor_off || drive_selected(n)) ? 1 : 0;
        if (lit != drive_led[n]) {
            drive_led[n] = lit;
            gui_set_led(n + 1, lit);
        }
    }
}

}  // namespace

// ---- Images -------------------------------------------------------------------------

namespace {

// Opens the image: a packed one read-only (its private unpacked copy would lose writes),
// unpacked to no more than the largest image; a plain one for writing when it can be.
FILE* open_image(const char* name, int* write_protected) {
    *write_protected = 1;
    if (file_is_packed(name)) return unpack_fopen_limited(name, "rb", floppy_largest_image);
    FILE* f = unpack_fopen(name, "r+b");
    if (!f) return unpack_fopen(name, "rb");
    struct stat st;
    // A read-only file stays write-protected, even for a user who may write it.
    *write_protected = fstat(fileno(f), &st) == 0 && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
    return f;
}

// Why the opened file is no image of a known kind, or null when it is one.
const char* unknown_image(FILE* f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0) return "it cannot be examined";
    if (!S_ISREG(st.st_mode)) return node_kind_words(st.st_mode);
    const uint64_t size = uint64_t(st.st_size);
    char magic[8];
    if (read_at(f, 0, reinterpret_cast<uint8_t*>(magic), sizeof magic) == long(sizeof magic) &&
        std::memcmp(magic, floppy_extended_magic, sizeof magic) == 0) {
        if (size < floppy_extended_data_offset || size > floppy_largest_extended)
            return "an extended image of a size no extended image has";
        return nullptr;
    }
    const uint64_t track_bytes = (size > uint64_t(floppy_dd_max_size) ? 22 : 11) *
                                 floppy_sector_bytes;
    const uint64_t tracks = size / track_bytes;
    if (size % track_bytes != 0 || tracks < floppy_known_tracks_min ||
        tracks > floppy_known_tracks_max)
        return "not a disk image of a known size";
    return nullptr;
}

}  // namespace

FILE* floppy_open_file(const char* name, int keep, int* write_protected) {
    // Only files and block devices hold images: a terminal, a pipe or a directory would
    // block the machine or give nothing to read.
    struct stat named;
    *write_protected = 0;
    if (stat(name, &named) == 0 && !S_ISREG(named.st_mode) && !S_ISBLK(named.st_mode))
        return nullptr;
    FILE* f = open_image(name, write_protected);
    if (f && !keep) {
        unpack_fclose(f);
        f = nullptr;
    }
    return f;
}

namespace {

void refuse_requested(const char* name, int n, const char* why) {
    log_printf("Disk image %s asked for by the emulated system is not used in drive %d: %s\n", name,
               n, why);
}

}  // namespace

FILE* floppy_open_requested(const char* name, int n, int* write_protected, unpack_job* job) {
    *write_protected = 1;
    // The name is looked at before it is opened (a device may act on being opened), and
    // the file opened is examined again: it may have been replaced in between.
    struct stat named;
    const char* why = nullptr;
    if (stat(name, &named) != 0) {
        // A packed image may be found by a suffix behind the name.
        if (!file_is_packed(name)) why = "there is no such file";
    } else if (!S_ISREG(named.st_mode)) {
        why = node_kind_words(named.st_mode);
    }
    // Only a file inside the places the user gave; the plain image opened is checked
    // again (a packed one's copy has no place: its packed file was checked).
    int in_read_only_mount = 0;
    if (!why) why = disk_places_refuse_name(name, &in_read_only_mount);
    FILE* f = nullptr;
    if (!why && job && file_is_packed(name)) {
        // Unpacked beside the running machine: floppy_requested_unpacked takes it.
        if (unpack_start(*job, name, floppy_largest_image, unpack_request_seconds)) return nullptr;
        why = job->why.c_str();
    } else if (!why) {
        f = open_image(name, write_protected);
        if (!f) why = "it cannot be opened";
        else if ((why = unknown_image(f)) == nullptr && !file_is_packed(name))
            why = disk_places_refuse_opened(fileno(f), name, &in_read_only_mount);
        if (why && f) {
            unpack_fclose(f);
            f = nullptr;
        }
    }
    if (in_read_only_mount) *write_protected = 1;
    if (why) refuse_requested(name, n, why);
    return f;
}

FILE* floppy_requested_unpacked(const char* name, int n, unpack_job& job, int* write_protected) {
    *write_protected = 1;  // its private copy would lose writes
    FILE* f = nullptr;
    const char* why = nullptr;
    std::string failure;
    if (job.state == unpack_done) {
        f = unpack_take(job, "rb");
        if (!f) why = "it cannot be opened";
        else if ((why = unknown_image(f)) != nullptr) {
            unpack_fclose(f);
            f = nullptr;
        }
    } else {
        failure = job.why.empty() ? "it cannot be unpacked" : job.why;
        why = failure.c_str();
    }
    unpack_cancel(job);
    if (why) refuse_requested(name, n, why);
    return f;
}

void floppy_poll_unpacking() {
    for (int n = 0; n < floppy_drive_count; n++) {
        requested_image& r = requests[n];
        // A job for a name that a newer one replaced is ended by the frame check.
        if (!unpacking(r) || std::strcmp(r.name, changed_settings.df[n]) != 0) continue;
        if (unpack_poll(r.job) == unpack_running) continue;
        r.file = floppy_requested_unpacked(r.name, n, r.job, &r.write_protected);
        if (!r.file) {
            drop_request(r);
            copy_name(changed_settings.df[n], current_settings.df[n]);
        }
    }
}

void floppy_request_image(int n, const char* name) {
    if (n < 0 || n >= floppy_drive_count) return;
    copy_name(changed_settings.df[n], name);
    requests[n].pending = true;
}

namespace {

// Puts the opened image f into the drive (see floppy_insert_image).
int insert_opened(floppy_drive& d, int n, const char* name, FILE* f, int write_protected,
                  int open_errno) {
    close_image(d);
    d.file = f;
    d.write_protected = write_protected;
    if (!d.file) {
        struct stat st;
        if (name[0] && stat(name, &st) == 0)
            report_failed_insert(n, name, open_failure_reason(name, open_errno).c_str());
        return 0;  // no file by that name: nothing to say
    }

    // Entries of an earlier image are never read; they are cleared all the same.
    std::memset(d.track_table, 0, sizeof d.track_table);
    d.track_count = 0;
    d.sectors_per_track = 11;
    char magic[8];
    const long got = read_at(d.file, 0, reinterpret_cast<uint8_t*>(magic), sizeof magic);
    bool ok;
    if (got == long(sizeof magic) && std::memcmp(magic, floppy_extended_magic, 8) == 0) {
        d.image_kind = 1;
        d.track_count = floppy_extended_tracks;
        d.write_protected = 1;
        ok = read_extended_table(d);
        if (!ok) report_failed_insert(n, name, ": the track table is cut short");
    } else {
        d.image_kind = 0;
        ok = read_plain_layout(d);
        if (!ok) report_failed_insert(n, name, ": its size cannot be found");
    }
    if (!ok) {
        close_image(d);
        d.track_count = 0;
        return 0;
    }
    failed_name[n][0] = 0;
    d.buffered_side = 2;
    copy_name(current_settings.df[n], name);
    copy_name(changed_settings.df[n], name);
    gui_set_disk_name(n, name);
    return 1;
}

}  // namespace

int floppy_insert_image(floppy_drive& d, int n, const char* name_in) {
    char name[settings_name_size];
    copy_name(name, name_in);
    requested_image& r = requests[n];
    if (r.file && std::strcmp(r.name, name) == 0) {
        // The image emulated software asked for, opened and checked already.
        FILE* f = r.file;
        const int write_protected = r.write_protected;
        r.file = nullptr;
        r.pending = false;
        return insert_opened(d, n, name, f, write_protected, 0);
    }
    close_image(d);
    int write_protected = 0;
    errno = 0;
    FILE* f = floppy_open_file(name, 1, &write_protected);
    const int open_errno = errno;
    return insert_opened(d, n, name, f, write_protected, open_errno);
}

void floppy_build_mfm(floppy_drive& d) {
    if (!d.file) {
        d.track_length = mfm_empty_track_words;
        fill_gap(d.mfm_buffer, mfm_empty_track_words);
        if (d.word_index >= d.track_length) d.word_index %= d.track_length;
        return;
    }
    if (d.buffered_cylinder == d.cylinder && d.buffered_side == disk_side) return;
    build_track(d, uint32_t(d.cylinder * 2 + disk_side));
    d.word_index = 0;
    d.buffered_side = disk_side;
    d.buffered_cylinder = d.cylinder;
    d.cycle_stamp = cycle_counter;
}

void floppy_decode_write(floppy_drive& d, const uint16_t* words, int count) {
    if (d.write_protected || !d.file) return;
    floppy_build_mfm(d);
    const uint32_t track = uint32_t(d.cylinder * 2 + disk_side);
    if (track >= d.track_count) {
        log_printf("Disk write: track %u is not in the image, nothing written\n", track);
        return;
    }
    const floppy_track_entry& entry = d.track_table[track];
    // The good sectors are gathered first (a later copy of a sector wins) and written in
    // one piece.
    static uint8_t track_data[max_track_bytes];
    bool good[22] = {};
    int found = 0;
    bool labels = false;
    int i = 0;
    while (true) {
        // The next sync pair with a whole sector behind it.
        while (i + 1 < count && !(words[i] == mfm_sync_word && words[i + 1] == mfm_sync_word)) i++;
        if (i + 1 >= count || i + 2 + sector_body_words > count) break;
        const uint16_t* s = words + i + 2;
        const int start = i + 2;
        const uint32_t info = decode_long(s + 0, s + 2);
        const int sector = int((info >> 8) & 0xFF);
        if (uint32_t(sector) >= d.sectors_per_track) {
            log_printf_stdout("Disk write: weird sector number %d\n", sector);
            i = start + sector_info_words;
            continue;
        }
        uint32_t sum = (get_long(s + 0) & mfm_mask) ^ (get_long(s + 2) & mfm_mask);
        for (int k = 0; k < 4; k++) {
            const uint16_t* odd = s + 4 + 2 * k;
            const uint16_t* even = s + 12 + 2 * k;
            sum ^= (get_long(odd) & mfm_mask) ^ (get_long(even) & mfm_mask);
            if (decode_long(odd, even) != 0) labels = true;
        }
        if (decode_long(s + 20, s + 22) != sum || ((info >> 16) & 0xFF) != (track & 0xFF)) {
            log_message("Disk write: checksum error on sector header\n");
            i = start + sector_header_words;
            continue;
        }
        uint32_t data_sum = decode_long(s + 24, s + 26);
        uint8_t* data = track_data + size_t(sector) * floppy_sector_bytes;
        uint32_t decoded[128];
        for (int k = 0; k < 128; k++) {
            const uint16_t* odd = s + 28 + 2 * k;
            const uint16_t* even = s + 284 + 2 * k;
            data_sum ^= (get_long(odd) & mfm_mask) ^ (get_long(even) & mfm_mask);
            decoded[k] = decode_long(odd, even);
        }
        i = start + sector_body_words;
        if (data_sum != 0) {
            log_message("Disk write: data checksum error\n");
            continue;
        }
        for (int k = 0; k < 128; k++) do_put_mem_long(data + 4 * k, decoded[k]);
        good[sector] = true;
        found++;
    }
    // One write for the track, from its first good sector to its last; the sectors in
    // between that the write did not carry keep the bytes the file has.
    int first = -1, last = -1;
    for (int k = 0; k < int(d.sectors_per_track); k++)
        if (good[k]) {
            if (first < 0) first = k;
            last = k;
        }
    if (first >= 0) {
        static uint8_t old_data[max_track_bytes];
        const size_t at = size_t(first) * floppy_sector_bytes;
        read_at(d.file, entry.offset + uint32_t(at), old_data + at,
                size_t(last - first + 1) * floppy_sector_bytes);
        for (int k = first; k <= last; k++)
            if (!good[k])
                std::memcpy(track_data + size_t(k) * floppy_sector_bytes,
                            old_data + size_t(k) * floppy_sector_bytes, floppy_sector_bytes);
        write_sectors(d, track, entry.offset, first, last, track_data + at, old_data + at);
    }
    d.buffered_side = 2;
    if (labels) log_message("Disk write: sector labels ignored\n");
    else if (found == 0) log_message("Disk write in unsupported format\n");
}

int floppy_is_empty(const floppy_drive& d) { return d.file ? 0 : 1; }

int floppy_drive_empty(int n) {
    if (n < 0 || n >= floppy_drive_count) return 1;
    return floppy_is_empty(floppy_drives[n]);
}

int floppy_read_sector_df0(int track, int sector, uint32_t address) {
    floppy_drive& d = floppy_drives[0];
    if (!d.file || track < 0 || uint32_t(track) >= d.track_count || sector < 0 ||
        uint32_t(sector) >= d.sectors_per_track)
        return 0;
    memory_bank& bank = get_bank(address);
    // ROM takes no data; every other bank must hold all 512 bytes in its host memory.
    if (&bank == &kickmem_bank || !bank.check(address, floppy_sector_bytes)) return 0;
    uint8_t* host = bank.xlate(address);
    if (!host) return 0;
    uint8_t data[floppy_sector_bytes];
    const uint32_t offset = d.track_table[track].offset + uint32_t(sector) * floppy_sector_bytes;
    if (read_at(d.file, offset, data, sizeof data) < 0)
        log_printf("Disk read: seek error on track %d sector %d (%s)\n", track, sector,
                   std::strerror(errno));
    std::memcpy(host, data, sizeof data);
    return 1;
}

// ---- Drives -------------------------------------------------------------------------

floppy_drive* floppy_first_selected() {
    for (int n = 0; n < floppy_drive_count; n++)
        if (drive_selected(n)) return &floppy_drives[n];
    return nullptr;
}

void floppy_step(floppy_drive& d) {
    if (d.file) d.disk_change_state = 0;
    // With a disk in, the head goes one cylinder beyond the image's last (of an even track
    // count); an empty drive's head moves over a standard disk's 80 cylinders.
    const uint32_t limit = d.file ? d.track_count / 2 : empty_drive_last_cylinder;
    if (step_direction) {
        if (d.cylinder > 0) d.cylinder--;
    } else if (uint32_t(d.cylinder) < limit) {
        d.cylinder++;
    }
}

void floppy_set_motor(floppy_drive& d, int line_off) {
    if (d.motor_off && !line_off) {
        d.word_index = 0;
        d.cycle_stamp = cycle_counter;
        event_slot& slot = event_table[ev_disk_index];
        slot.active = 1;
        slot.start_time = cycle_counter;
        slot.due_time = cycle_counter + index_period(d);
    }
    if (line_off) event_table[ev_disk_index].active = 0;
    d.motor_off = line_off;
    events_reschedule();
}

void floppy_set_signals(int value) {
    const int select = (value >> 3) & 0x0F;
    if (select != drive_select) drive_ready_flag = 0;
    drive_select = select;
    disk_side = (value & 0x04) ? 0 : 1;
    step_direction = (value >> 1) & 1;
    if ((value & 1) != step_line) {
        step_line = value & 1;
        if (step_line == 0)
            for (int n = 0; n < floppy_drive_count; n++)
                if (drive_selected(n)) floppy_step(floppy_drives[n]);
    }
    for (int n = 0; n < floppy_drive_count; n++)
        if (drive_selected(n)) floppy_set_motor(floppy_drives[n], (value >> 7) & 1);
    update_leds();
}

int floppy_get_status() {
    int status = 0x3C;
    for (int n = 0; n < floppy_drive_count; n++) {
        if (!drive_selected(n)) continue;
        floppy_drive& d = floppy_drives[n];
        if (!d.motor_off) {
            if (drive_ready_flag) status &= ~0x20;
            drive_ready_flag = 1;
        } else {
            status &= ~0x20;
        }
        if (d.cylinder == 0) status &= ~0x10;
        if (d.write_protected || !d.file) status &= ~0x08;
        if (d.disk_change_state != 0) {
            status &= ~0x04;
            if (d.disk_change_state > 1) d.disk_change_state--;
        }
    }
    return status;
}

int floppy_drive_get_word(floppy_drive& d, uint16_t* word) {
    floppy_build_mfm(d);
    const uint32_t length = uint32_t(d.track_length);
    const uint32_t n = (cycle_counter - d.cycle_stamp) / 4;
    d.word_index = int((uint64_t(uint32_t(d.word_index) % length) + n % length) % length);
    d.cycle_stamp += 4 * n;
    *word = d.mfm_buffer[d.word_index];
    return n > 0 ? 1 : 0;
}

int floppy_get_word(uint16_t* word) {
    floppy_drive* d = floppy_first_selected();
    if (!d) return 0;
    return floppy_drive_get_word(*d, word);
}

void floppy_eject(floppy_drive& d) {
    close_image(d);
    d.disk_change_state = disk_change_removed;
    d.disk_change_delay = disk_change_wait_checks;
}

void floppy_eject_drive(int n) {
    gui_set_disk_name(n, "");
    floppy_eject(floppy_drives[n]);
    current_settings.df[n][0] = 0;
    changed_settings.df[n][0] = 0;
}

// ---- Disk DMA's side ----------------------------------------------------------------

uint32_t floppy_dma_read_start(int count, uint16_t sync, int use_sync) {
    disk_read_count = 0;
    floppy_drive* d = floppy_first_selected();
    if (!d) return 0;
    uint16_t word;
    floppy_drive_get_word(*d, &word);
    const int length = d->track_length;
    const int h = d->word_index;
    int p = (h + 1) % length;
    uint32_t steps = 0;
    if (use_sync && d->mfm_buffer[p] != sync) {
        while (p != h && d->mfm_buffer[p] != sync) {
            p = (p + 1) % length;
            steps++;
        }
    }
    if (use_sync && d->mfm_buffer[p] != sync) {
        log_message("warning: sync not found on disk read\n");
        return 0;
    }
    if (count > mfm_buffer_words) count = mfm_buffer_words;
    for (int i = 0; i < count; i++) disk_read_buffer[i] = d->mfm_buffer[(p + 1 + i) % length];
    disk_read_count = count;
    return 4 * (steps + uint32_t(count));
}

void floppy_dma_read_copy(uint32_t address) {
    const uint32_t bytes = uint32_t(disk_read_count) * 2;
    if (!chipmem_check(address, bytes)) {
        log_message("warning: Bad disk DMA read pointer\n");
        return;
    }
    uint8_t* p = chipmem_xlate(address);
    for (int i = 0; i < disk_read_count; i++) do_put_mem_word(p + 2 * i, disk_read_buffer[i]);
}

void floppy_dma_write_finish(int count) {
    if (count > mfm_buffer_words) count = mfm_buffer_words;
    for (int n = 0; n < floppy_drive_count; n++)
        if (drive_selected(n)) floppy_decode_write(floppy_drives[n], disk_write_buffer, count);
}

// ---- Image exchange -----------------------------------------------------------------

void floppy_init() {
    for (requested_image& r : requests) drop_request(r);
    for (floppy_drive& d : floppy_drives) {
        close_image(d);
        std::memset(static_cast<void*>(&d), 0, sizeof d);
        d.motor_off = 1;  // the motors are off at power-on
        d.buffered_side = 2;
    }
    drive_select = 0x0F;
    disk_side = 0;
    step_direction = 0;
    step_line = 1;
    drive_ready_flag = 0;
    for (int n = 0; n < floppy_drive_count; n++) {
        drive_led[n] = 0;
        failed_name[n][0] = 0;
    }
    disk_places_capture();
    for (int n = 0; n < floppy_drive_count; n++) {
        const std::string name = current_settings.df[n];
        if (floppy_insert_image(floppy_drives[n], n, name.c_str())) continue;
        // At the start a missing image is named too: for drive 0, and for the others when
        // the name is not the default one that nobody gave.
        const std::string fallback = "df" + std::to_string(n) + ".adf";
        if (!name.empty() && (n == 0 || name != fallback))
            report_failed_insert(n, name.c_str(), open_failure_reason(name.c_str(), 0).c_str());
        floppy_eject_drive(n);
    }
    if (!floppy_drives[0].file) log_message("No disk in drive 0.\n");
}

void floppy_frame_check() {
    floppy_poll_unpacking();
    for (int n = 0; n < floppy_drive_count; n++) {
        requested_image& r = requests[n];
        if (std::strcmp(current_settings.df[n], changed_settings.df[n]) == 0) {
            drop_request(r);
            continue;
        }
        floppy_drive& d = floppy_drives[n];
        // A name from emulated software is opened and checked before the old image leaves
        // the drive; refused, the drive keeps what it has.
        // A newer name (or none) ends the unpacking of an older one.
        if (unpacking(r) && std::strcmp(r.name, changed_settings.df[n]) != 0) unpack_cancel(r.job);
        if (r.pending && changed_settings.df[n][0] &&
            !((r.file || unpacking(r)) && std::strcmp(r.name, changed_settings.df[n]) == 0)) {
            if (r.file) unpack_fclose(r.file);
            unpack_cancel(r.job);
            copy_name(r.name, changed_settings.df[n]);
            r.file = floppy_open_requested(changed_settings.df[n], n, &r.write_protected, &r.job);
            if (!r.file && !unpacking(r)) {
                drop_request(r);
                copy_name(changed_settings.df[n], current_settings.df[n]);
                continue;
            }
        }
        // The old image stays in until the new one is unpacked and checked.
        if (unpacking(r)) continue;
        if (current_settings.df[n][0] != 0) {
            floppy_eject(d);
            current_settings.df[n][0] = 0;
            gui_set_disk_name(n, "");
        } else if (d.disk_change_state == 1) {
            floppy_insert_image(d, n, changed_settings.df[n]);
        } else if (d.disk_change_state > 1) {
            if (d.disk_change_delay > 0) d.disk_change_delay--;
            if (d.disk_change_delay == 0) d.disk_change_state = 1;
        }
    }
}
