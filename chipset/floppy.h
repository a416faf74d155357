// The floppy drives df0 to df3 and their images: plain ADF images and extended
// "JOV--ADF" images, the MFM words of the track under the head, the write-back of the
// sectors a write DMA produced, the drive lines of CIA-B and the status lines of CIA-A,
// the index pulse, and the exchange of images while the machine runs.
#pragma once
#include <cstdint>
#include <cstdio>

struct unpack_job;

// One entry per track (track = cylinder * 2 + side).
struct floppy_track_entry {
    uint16_t sync;    // 0: an AmigaDOS track built from sectors; else the raw track's sync word
    uint16_t length;  // bytes of track data in the file
    uint32_t offset;  // file offset of the track's data
};

constexpr int floppy_drive_count = 4;
constexpr int floppy_max_tracks = 328;
constexpr int mfm_buffer_words = 16384;
// A raw track holds at most this many bytes of data (the sync word takes the first word).
constexpr uint32_t floppy_raw_track_max_bytes = (mfm_buffer_words - 1) * 2;
constexpr uint32_t floppy_sector_bytes = 512;
// Plain images larger than this have 22 sectors a track, others 11.
constexpr long floppy_dd_max_size = 0x1B7FFF;
constexpr uint16_t mfm_sync_word = 0x4489;
constexpr uint16_t mfm_gap_word = 0xAAAA;
constexpr int mfm_gap_words = 360;
constexpr int mfm_sector_words = 544;
// Words of an empty drive's track.
constexpr int mfm_empty_track_words = 10;
// The extended image: magic, 160 entries of sync and length, track data from byte 648.
constexpr char floppy_extended_magic[9] = "JOV--ADF";
constexpr int floppy_extended_tracks = 160;
constexpr uint32_t floppy_extended_data_offset = 648;
// The largest images the drives use: a plain image of 328 tracks of 22 sectors, an
// extended one whose 160 tracks all have the largest length. A packed image unpacks to
// at most the larger of the two.
constexpr uint64_t floppy_largest_plain = uint64_t(floppy_max_tracks) * 22 * floppy_sector_bytes;
constexpr uint64_t floppy_largest_extended = floppy_extended_data_offset +
                                             uint64_t(floppy_extended_tracks) * 0xFFFF;
constexpr uint64_t floppy_largest_image = floppy_largest_extended > floppy_largest_plain
                                              ? floppy_largest_extended
                                              : floppy_largest_plain;
// The track counts of the plain images a name from emulated software may give: 80 to
// 84 cylinders.
constexpr uint32_t floppy_known_tracks_min = 160, floppy_known_tracks_max = 168;

struct floppy_drive {
    FILE* file;      // the open image, or none when the drive is empty
    int image_kind;  // 0 plain, 1 extended
    floppy_track_entry track_table[floppy_max_tracks];
    int buffered_cylinder, buffered_side;  // the track in mfm_buffer; side 2: none
    int cylinder;                          // head position
    int motor_off;                         // 1 while the motor is off
    int write_protected;
    uint16_t mfm_buffer[mfm_buffer_words];
    int track_length;      // valid words in mfm_buffer
    uint32_t cycle_stamp;  // cycle_counter up to which the head has been advanced
    int word_index;        // the word under the head, 0 to track_length - 1
    uint32_t track_count;
    uint32_t sectors_per_track;
    int disk_change_state;  // 0 none; 1 changed, until a step with a disk in; 2-4 removed
    int disk_change_delay;  // frame checks after an eject before a new image goes in
};
extern floppy_drive floppy_drives[floppy_drive_count];

// The controller's lines as last written.
extern int drive_select;    // bits 3-0: drive i selected while bit i is 0
extern int disk_side;       // 1: the upper head
extern int step_direction;  // 1: outward (toward cylinder 0)
extern int step_line;
extern int drive_ready_flag;
extern int drive_led[floppy_drive_count];

// Images.
// Opens the image: "r+b" first, "rb" when that fails (or when the file is packed, or has
// no write permission), storing 1 in *write_protected then. With keep 0 the file is
// closed again and null returned.
FILE* floppy_open_file(const char* name, int keep, int* write_protected);
// Puts the image into the drive: 1 when it is in, 0 when it could not be used (the
// drive is then empty). The name goes into both settings records.
int floppy_insert_image(floppy_drive& drive, int number, const char* name);
// An image name that emulated software asks for (the host-service gate): it goes into
// changed_settings like a user's, but the frame check opens it by the stricter rules of
// floppy_open_requested before the old image leaves the drive, and a refused name
// leaves the drive as it was (changed_settings gets the inserted name back).
void floppy_request_image(int number, const char* name);
// Opens an image that emulated software named: only a regular file (links followed;
// the opened file itself is checked) inside the places of chipset/disk_places.h that
// holds an image of a known kind, a plain one of floppy_known_tracks_min to
// floppy_known_tracks_max tracks or an extended one; one inside a read-only mount is
// write-protected. Anything else is refused with one message naming it and why, and
// null returned. With job, a packed image (whose packed file is checked for its place)
// is not waited for: its unpacker is started in job (bounded by unpack_request_seconds)
// and null returned with the job running.
FILE* floppy_open_requested(const char* name, int number, int* write_protected,
                            unpack_job* job = nullptr);
// The image of a job that floppy_open_requested started and that has ended: checked as
// floppy_open_requested checks, or refused with one message naming it and why (null).
// The job is idle after.
FILE* floppy_requested_unpacked(const char* name, int number, unpack_job& job,
                                int* write_protected);
// Moves the unpacking of the images that emulated software named on, without waiting:
// called at every frame (and by floppy_frame_check). A finished image waits for the
// frame check to go into its drive; a refused one leaves the drive as it was.
void floppy_poll_unpacking();
// Brings mfm_buffer up to date for the head's cylinder and the current side.
void floppy_build_mfm(floppy_drive& drive);
// Writes the sectors found in count MFM words back into the drive's image: one
// positioned write a track, which the termination signals cannot cut; a write that
// the file takes only in part is undone, so the track stays whole, and reported.
void floppy_decode_write(floppy_drive& drive, const uint16_t* words, int count);
int floppy_is_empty(const floppy_drive& drive);
int floppy_drive_empty(int number);

// Drives.
// The drive of the lowest selected number, or null.
floppy_drive* floppy_first_selected();
void floppy_step(floppy_drive& drive);
void floppy_set_motor(floppy_drive& drive, int line_off);
// Advances the head to cycle_counter; 1 when a word passed since the last look. The word
// under the head goes to *word.
int floppy_drive_get_word(floppy_drive& drive, uint16_t* word);
// The same for the first selected drive; 0 and no word with none selected.
int floppy_get_word(uint16_t* word);
void floppy_eject(floppy_drive& drive);
void floppy_eject_drive(int number);

// Disk DMA's side of the drives.
extern uint16_t disk_read_buffer[mfm_buffer_words];
extern int disk_read_count;
extern uint16_t disk_write_buffer[mfm_buffer_words];
// Takes count words from the first selected drive's track into the read buffer, after
// the sync word when use_sync is set; the colour clocks the read takes, 0 when it cannot
// start (no drive selected, the sync word not on the track).
uint32_t floppy_dma_read_start(int count, uint16_t sync, int use_sync);
// Stores the read buffer at the chip-RAM address (a message and nothing stored when the
// buffer does not fit there).
void floppy_dma_read_copy(uint32_t address);
// Decodes count words of the write buffer into the image of every selected drive.
void floppy_dma_write_finish(int count);

// The disk-change check of the frame end (floppy_init is a start-up step, declared in
// chipset/entry_points.h; it also puts every drive back to its power-on state).
void floppy_frame_check();
// CIA-A port A's disk inputs (bits 2 /CHNG, 3 /WPRO, 4 /TK0, 5 /RDY, low active) of the
// selected drives.
int floppy_get_status();
// CIA-B port B's drive lines (step, direction, side, selects, motor) as written.
void floppy_set_signals(int value);
