// The packed-image opener: opens gzip, bzip, bzip2, lha and zip images as if plain.
//
// A name whose extension (after the last '.', any case) is z, gz, adz, roz, bz, bz2,
// lha, lzh or zip is unpacked by the matching outside program; otherwise (or when the
// name does not exist) the packed suffixes are tried behind the name in a fixed order,
// so df0.adf.gz beside df0.adf is the one opened. The unpacked image goes to a private
// temporary file in $TMPDIR (default /tmp) whose name is removed at once.
//
// Every unpacker is bounded in time as well as in output: one that has not finished
// after its seconds is killed and the image refused. The images of the start-up are
// unpacked while the start-up waits (unpack_fopen); an image that the emulated system
// names is unpacked beside the running machine (unpack_start and unpack_poll).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

constexpr uint64_t unpack_no_limit = UINT64_MAX;
// The longest an unpacker may run, in seconds: for the images the start-up opens (the
// user's), and for an image that the emulated system names.
constexpr int unpack_startup_seconds = 60;
constexpr int unpack_request_seconds = 5;

// Opens name with the stdio mode ("rb", "r+b", ...), unpacking it first when it is
// packed, in at most unpack_startup_seconds. Directories, FIFOs and sockets are
// refused. Returns null on failure (an unpacker that fails, is killed, takes too long or
// cannot be started, or whose output could not be stored whole, is reported through the
// log). An interrupt (unpack_interrupt) ends a waiting unpack at once, refused. A packed image
// opened for writing takes writes, but they go to the private copy only. An unpacked image may take
// at most the free space of the temporary directory's filesystem, less a sixteenth of it (at most
// 256 MB) that stays free.
FILE* unpack_fopen(const char* name, const char* mode);
// The same, but an unpacker that gives more than max_bytes (or more than the free
// space) is stopped and the image refused with a message.
FILE* unpack_fopen_limited(const char* name, const char* mode, uint64_t max_bytes);
// Closes a file of unpack_fopen, packed or plain; the result of fclose.
int unpack_fclose(FILE* file);
// Closes every unpacked image still open and ends every job (see unpack_cancel).
void unpack_close_all();

// The unpacker program unpack_fopen would run for name ("gzip", "bzip", "bzip2", "lha"
// or "unzip"), with the file it would run on (name itself or name plus a probe suffix)
// in packed_name; null and an empty packed_name when name has no packed form. Runs
// nothing.
const char* unpack_choose(const char* name, std::string& packed_name);
// Chooses the unpacker for name and runs it with its output on out_fd. With out_fd < 0
// it only tells whether name has a packed form (1) or not (0), running nothing.
// The unpacker's output goes through a pipe; one that gives more than limit bytes is
// stopped and reported, and so is output that cannot be written whole into out_fd, and
// an unpacker still running after unpack_startup_seconds.
int unpack_by_name(const char* name, int out_fd, uint64_t limit = unpack_no_limit);
// Run one unpacker on packed_name with standard output on out_fd; 1 when it exits with
// status 0. With out_fd < 0 they give 1 and run nothing. unpack_run_lha tests the archive
// ("lha t") first and unpacks nothing when the test fails, reports a CRC error or a
// broken archive, or passes no member; the time bound holds for both runs together.
int unpack_run_decompressor(const char* program, const char* packed_name, int out_fd,
                            uint64_t limit = unpack_no_limit);
int unpack_run_lha(const char* packed_name, int out_fd, uint64_t limit = unpack_no_limit);
int unpack_run_unzip(const char* packed_name, int out_fd, uint64_t limit = unpack_no_limit);

// An interrupt: a waiting unpack (unpack_fopen and the calls above) kills its unpacker
// and gives up. Only stores a value, so a signal handler may call it.
void unpack_interrupt();
// A waiting unpack while SIGINT has no handler of its own (the start-up, before the
// debugger's is installed) takes SIGINT itself for the wait, as unpack_interrupt. The
// number of those interrupts so far: the start-up then enters the debugger.
int unpack_waits_interrupted();

// ---- Unpacking beside the machine -----------------------------------------------------

enum unpack_state { unpack_idle, unpack_running, unpack_done, unpack_failed };

// One unpacking that runs without being waited for. The fields are the opener's own.
// From unpack_start until the job is idle again it is linked into the opener's list of
// jobs (unpack_close_all ends them), so it must not move or end before that.
struct unpack_job {
    unpack_state state = unpack_idle;
    int kind = 0;
    bool testing = false;  // lha's test run goes first
    pid_t pid = -1;
    int output = -1;  // the read end of the unpacker's standard output
    int sink = -1;    // where the output goes now: image or report
    int image = -1;   // where the image goes: its private temporary file, or the caller's
    bool owns_image = false;
    int report = -1;  // lha's test report, a private temporary file, owned
    uint64_t limit = 0, image_limit = 0, total = 0;
    double deadline = 0;  // on the monotonic clock, in seconds
    int seconds = 0;
    const char* program = nullptr;
    std::string packed_name;
    std::string message;  // a failure's report, one line as unpack_fopen gives it
    std::string why;      // the same reason as a phrase about the image ("it ...")
    unpack_job* next = nullptr;
};

// Starts unpacking name (which must have a packed form, see unpack_choose) into a
// private temporary file of at most max_bytes (and never more than the temporary
// directory can spare), in at most seconds. Waits for nothing but the start of the
// unpacker. False when nothing could be started: the job is failed then, with its reason.
bool unpack_start(unpack_job& job, const char* name, uint64_t max_bytes, int seconds);
// Moves a running job on without waiting: takes what the unpacker has given so far,
// notices its end and its time bound (a job past it is killed). Gives the state:
// unpack_done when the image is whole, unpack_failed with job.message and job.why
// telling why, after the unpacker was ended and reaped.
unpack_state unpack_poll(unpack_job& job);
// The finished image of a done job, opened with the stdio mode and closed with
// unpack_fclose; the job is idle after. Null for a job that is not done.
FILE* unpack_take(unpack_job& job, const char* mode);
// Ends the job whatever its state: a running unpacker is killed and reaped, its
// descriptors are closed, and the job is idle.
void unpack_cancel(unpack_job& job);
// The jobs not yet idle.
int unpack_jobs();
