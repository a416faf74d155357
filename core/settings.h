// Run-time settings, memory-size globals, quit and reset requests.
#pragma once
#include <cstdint>

constexpr int settings_name_size = 256;

struct settings_record {
    int32_t framerate;
    int32_t illegal_mem;
    int32_t hide_cursor;
    int32_t use_serial;
    int32_t serial_demand;
    int32_t parallel_demand;
    int32_t expansion_devices;
    int32_t joystick_ports;
    int32_t keyboard_lang;
    int32_t accuracy;
    int32_t speed_test;
    int32_t sound_enable;
    int32_t sound_stereo;
    int32_t sound_bits;
    int32_t sound_freq;
    int32_t sound_minbuff;
    int32_t sound_maxbuff;
    int32_t gfx_width;
    int32_t gfx_height;
    int32_t gfx_lores;
    int32_t gfx_linedbl;
    int32_t gfx_correct_aspect;
    int32_t gfx_xcenter;
    int32_t gfx_ycenter;
    int32_t color_mode;
    int32_t low_bandwidth;
    int32_t use_mitshm;
    int32_t blits_32bit;
    int32_t immediate_blits;
    char df[4][settings_name_size];
    int32_t cpu_speed;
    int32_t cpu_level;
    int32_t cpu_compatible;
    int32_t address_space_24;
};

extern settings_record current_settings;
extern settings_record changed_settings;

// memory_size_globals
extern uint32_t chipmem_size;
extern uint32_t bogomem_size;
extern uint32_t fastmem_size;
extern uint32_t z3fastmem_size;
extern uint32_t gfxmem_size;
extern char rom_file_name[settings_name_size];
extern char printer_command[settings_name_size];
extern char serial_device_name[settings_name_size];
extern int debug_start;

// Valid ranges of the settings that check_settings corrects.
constexpr int32_t cpu_speed_min = 1, cpu_speed_max = 20, cpu_speed_default = 4;
constexpr int32_t framerate_min = 1, framerate_max = 20, framerate_default = 1;
constexpr int32_t accuracy_min = 0, accuracy_max = 2, accuracy_default = 2;

// 0 run, 1 quit, 2 reset, -1 quit requested, -2 reset requested.
extern volatile int quit_request;

// Writes the built-in defaults into current_settings (changed_settings is left alone).
void set_default_settings();
// Puts the memory sizes, the three names and debug_start back to their start values
// (they hold them from program start; tests and a fresh start-up use this).
void reset_memory_size_globals();
// Corrects out-of-range settings, one message line each on stderr, then one pointer to
// the help option when any counted error was found or noted before.
void check_settings();
// Notes a message given before check_settings (the option parser's for a word that is
// not an option), so that the pointer to the help option follows once in all.
// set_default_settings and check_settings clear the note.
void note_settings_error();
void request_quit();
// The machine's close-down (with the start-up in machine/): a fatal end runs it before exit.
void close_down();
void request_reset();
