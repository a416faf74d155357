// Command-line options and the configuration file ".jovrc".
#pragma once
#include <cstddef>
#include <cstdint>

struct option_entry {
    const char* fragment;  // getopt fragment: the letter(s), ':' after one taking an argument
    const char* help;      // its lines of the help text
};

constexpr int option_count = 31;
extern const option_entry option_table[option_count];

// The largest configuration file that is read; a bigger one is refused as unreadable.
constexpr size_t config_file_max_size = 1 << 20;

// Walks argv with getopt and fills current_settings, the memory-size globals and the
// mount table. A word that is not an option is named once (with a hint when it names a
// file) and noted for the pointer to the help option of check_settings; parsing goes on
// after it.
// May be called repeatedly: getopt's state is reset first. -h prints the help and exits 0.
void parse_options(int argc, char** argv);
// True when the command line asks for the help (-h), read as parse_options reads it; it
// reports nothing and sets nothing. The start-up asks before it opens the X display, so
// that the help needs no X server.
bool options_ask_for_help(int argc, char** argv);
// The help text, on stdout.
void print_usage();
// Reads "$HOME/.jovrc" (or "./.jovrc"), puts its words before argv[1..] and calls
// parse_options with the combined vector, which stays valid until the next call.
void read_config_file(int argc, char** argv);

void parse_display_spec(const char* text);               // -O width:height:modifiers
void parse_sound_spec(const char* text);                 // -S enable:stereo:bits:freq:max:min
int32_t parse_joystick_spec(const char* text);           // -J xy, returns joystick_ports
void parse_mount_spec(const char* text, int read_only);  // -m / -M VOLNAME:dir
void parse_hardfile_spec(const char* text);              // -W sectors:surfaces:reserved:file
void parse_cpu_spec(const char* text);                   // -C parms
