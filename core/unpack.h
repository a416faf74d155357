// The packed-image opener: opens gzip, bzip, bzip2, lha and zip images as if plain.
//
// A name whose extension (after the last '.', any case) is z, gz, adz, roz, bz, bz2,
// lha, lzh or zip is unpacked by the matching outside program; otherwise (or when the
// name does not exist) the packed suffixes are tried behind the name in a fixed order,
// so df0.adf.gz beside df0.adf is the one opened. The unpacked image goes to a private
// temporary file in $TMPDIR (default /tmp) whose name is removed at once.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

constexpr uint64_t unpack_no_limit = UINT64_MAX;

// Opens name with the stdio mode ("rb", "r+b", ...), unpacking it first when it is
// packed. Directories, FIFOs and sockets are refused. Returns null on failure (an
// unpacker that fails, is killed or cannot be started, or whose output could not be
// stored whole, is reported through the log). A packed image opened for writing takes
// writes, but they go to the private copy only. An unpacked image may take at most the
// free space of the temporary directory's filesystem, less a sixteenth of it (at most
// 256 MB) that stays free.
FILE* unpack_fopen(const char* name, const char* mode);
// The same, but an unpacker that gives more than max_bytes (or more than the free
// space) is stopped and the image refused with a message.
FILE* unpack_fopen_limited(const char* name, const char* mode, uint64_t max_bytes);
// Closes a file of unpack_fopen, packed or plain; the result of fclose.
int unpack_fclose(FILE* file);
// Closes every unpacked image still open.
void unpack_close_all();

// The unpacker program unpack_fopen would run for name ("gzip", "bzip", "bzip2", "lha"
// or "unzip"), with the file it would run on (name itself or name plus a probe suffix)
// in packed_name; null and an empty packed_name when name has no packed form. Runs
// nothing.
const char* unpack_choose(const char* name, std::string& packed_name);
// Chooses the unpacker for name and runs it with its output on out_fd. With out_fd < 0
// it only tells whether name has a packed form (1) or not (0), running nothing.
// The unpacker's output goes through a pipe; one that gives more than limit bytes is
// stopped and reported, and so is output that cannot be written whole into out_fd.
int unpack_by_name(const char* name, int out_fd, uint64_t limit = unpack_no_limit);
// Run one unpacker on packed_name with standard output on out_fd; 1 when it exits with
// status 0. With out_fd < 0 they give 1 and run nothing. unpack_run_lha tests the archive
// ("lha t") first and unpacks nothing when the test fails, reports a CRC error or a
// broken archive, or passes no member.
int unpack_run_decompressor(const char* program, const char* packed_name, int out_fd,
                            uint64_t limit = unpack_no_limit);
int unpack_run_lha(const char* packed_name, int out_fd, uint64_t limit = unpack_no_limit);
int unpack_run_unzip(const char* packed_name, int out_fd, uint64_t limit = unpack_no_limit);
