// The program's spine: the start-up in its fixed order, the run and the close-down.
#include "machine/startup.h"

#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "machine/options.h"
#include "core/unpack.h"
#include "chipset/entry_points.h"
#include "cpu/cpu.h"
#include "cpu/cpu_regs.h"
#include "debugger/entry_points.h"
#include "host/host.h"
#include "host/pacing.h"
#include "host/printer.h"
#include "core/memory/memory.h"
#include "machine/memory_map.h"
#include "core/settings.h"
#include "system/system.h"

void start_emulation() {
    quit_request = 2;
    m68k_go(1);
}

// The window step: the window takes the chipset's rows from here on.
static int open_window() {
    picture_sink = x11_picture_sink;
    return x11_init_window();
}

startup_step_table startup_steps = {
    set_default_settings,
    x11_open_display,
    trap_area_init,
    hardfile_install,
    read_config_file,
    startup_host_hook,
    sound_open,
    joystick_open,
    gui_open,
    sound_configure,
    check_settings,
    trap_area_startup_hook,
    key_buffer_init,
    autoconfig_alloc_memory,
    init_memory_map,
    fs_install,
    startup_empty_step,
    hostlib_install,
    remote_cli_install,
    chipset_init,
    serial_init,
    floppy_init,
    init_cpu_tables,
    gui_prepare,
    open_window,
    install_sigint_handler,
    pacing_start,
    fs_clear_mount_flags,
    debugger_allowed,
    debugger_activate,
    start_emulation,
    x11_shutdown,
    joystick_close,
    sound_close,
    serial_exit,
    unpack_close_all,
    gui_close,
};

static void sound_disabled() {
    fputs("Sound driver unavailable: Sound output disabled\n", stderr);
    current_settings.sound_enable = 0;
}

void close_down() {
    const startup_step_table& s = startup_steps;
    s.x11_shutdown();
    s.joystick_close();
    s.sound_close();
    s.serial_exit();
    printer_close();
    s.unpack_close_all();
    s.gui_close();
    // A message still held back as a repetition gets its count line now.
    log_flush_repeats();
}

int emulator_main(int argc, char** argv) {
    // Line-buffered: every message reaches a file or a pipe at once, in order with those
    // on standard error, also when a signal ends the process.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const startup_step_table& s = startup_steps;
    s.set_default_settings();
    // -h prints the help when the options are read and ends; it needs no X server.
    const bool display_later = options_ask_for_help(argc, argv);
    if (!display_later && !s.x11_open_display()) exit(exit_status_no_display);
    s.trap_area_init();
    s.hardfile_install();
    s.read_config_file(argc, argv);
    // The -h seen was taken as the value of an option from the configuration file.
    if (display_later && !s.x11_open_display()) exit(exit_status_no_display);
    s.startup_host_hook(argc, argv);
    if (!s.sound_open()) sound_disabled();
    s.joystick_open();
    const int gui = s.gui_open();
    if (gui == -1) fputs("Failed to initialize the GUI\n", stderr);
    else if (gui == -2) exit(0);
    if (sound_available && !s.sound_configure()) sound_disabled();
    s.check_settings();
    changed_settings = current_settings;
    s.trap_area_startup_hook();
    s.key_buffer_init();
    s.autoconfig_alloc_memory();
    s.init_memory_map();
    s.fs_install();
    s.startup_empty_step();
    s.hostlib_install();
    s.remote_cli_install();
    s.chipset_init();
    s.serial_init();
    s.floppy_init();
    s.init_cpu_tables();
    s.gui_prepare();
    const bool window = s.x11_init_window() != 0;
    if (window) {
        s.install_sigint_handler();
        s.pacing_start();
        s.fs_clear_mount_flags();
        // Ctrl-C during an unpack of the start-up asked for the debugger.
        if ((debug_start || unpack_waits_interrupted() > 0) && s.debugger_allowed())
            s.debugger_activate();
        s.start_emulation();
    }
    close_down();
    // The machine never ran: that is a failure, not a normal end.
    if (!window) exit(exit_status_no_window);
    return 0;
}
