// The start-up sequence, the start of the emulation and the close-down.
#pragma once

#include "core/settings.h"  // close_down

// Every step the start-up and the close-down take, in their fixed order. The record
// holds the real routines; it exists so that a test can watch or replace single steps
// (in a child process) and check the order and the exit status of every path.
struct startup_step_table {
    void (*set_default_settings)();
    int (*x11_open_display)();
    void (*trap_area_init)();
    void (*hardfile_install)();
    void (*read_config_file)(int argc, char** argv);
    int (*startup_host_hook)(int argc, char** argv);
    int (*sound_open)();
    void (*joystick_open)();
    int (*gui_open)();
    int (*sound_configure)();
    void (*check_settings)();
    void (*trap_area_startup_hook)();
    void (*key_buffer_init)();
    void (*autoconfig_alloc_memory)();
    void (*init_memory_map)();
    void (*fs_install)();
    void (*startup_empty_step)();
    void (*hostlib_install)();
    void (*remote_cli_install)();
    void (*chipset_init)();
    void (*serial_init)();
    void (*floppy_init)();
    void (*init_cpu_tables)();
    int (*gui_prepare)();
    int (*x11_init_window)();
    void (*install_sigint_handler)();
    void (*pacing_start)();
    int (*fs_clear_mount_flags)();
    int (*debugger_allowed)();
    int (*debugger_activate)();
    void (*start_emulation)();
    // close-down
    void (*x11_shutdown)();
    void (*joystick_close)();
    void (*sound_close)();
    void (*serial_exit)();
    void (*unpack_close_all)();
    void (*gui_close)();
};
extern startup_step_table startup_steps;

// Exit status when the window could not be opened (the machine never ran).
constexpr int exit_status_no_window = 1;
// Exit status without an X display.
constexpr int exit_status_no_display = 1;

// Runs the whole program: start-up, the emulation, close-down. Returns 0 after a run
// that ended with a quit. Ends the process itself on the other paths: without a display
// (status 1), on -h and the GUI hook's -2 (status 0, no close-down), and after the
// close-down when the window could not be opened (exit_status_no_window).
int emulator_main(int argc, char** argv);
// quit_request = 2 (start with a reset), then the CPU loop until a quit.
void start_emulation();
// close_down: core/settings.h.
