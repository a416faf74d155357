// The settings record, its defaults and checks, and the quit and reset requests.
#include "core/settings.h"

#include <cstring>

#include "core/log.h"

// Start-up configuration is held in one global record plus separate globals for memory sizes,
// names and the quit state. Defaults go into the record first, other code may then overwrite
// values, and check_settings finally repairs both the record and the size globals in place,
// logging what it changed. A private flag carries errors noted earlier into that check, so
// defaults have to be set before anything is noted. The two request functions share one variable,
// in which a quit outranks a reset.
settings_record current_settings;
settings_record changed_settings;

namespace {
// 2 MB of chip RAM: the start value, and what a bad size is corrected to.
constexpr uint32_t chipmem_size_default = 0x200000;
}  // namespace

uint32_t chipmem_size = chipmem_size_default;
uint32_t bogomem_size = 0;
uint32_t fastmem_size = 0;
uint32_t z3fastmem_size = 0;
uint32_t gfxmem_size = 0;
char rom_file_name[settings_name_size] = "kick.rom";
char printer_command[settings_name_size] = "lpr";
char serial_device_name[settings_name_size] = "";
int debug_start = 0;

volatile int quit_request = 0;

namespace {
// Set by note_settings_error, consumed by check_settings and dropped by set_default_settings, so a
// note made before the defaults are written is lost.
bool settings_error_noted = false;
}  // namespace

void note_settings_error() { settings_error_noted = true; }

void set_default_settings() {
    settings_error_noted = false;
    settings_record& s = current_settings;
    s.framerate = framerate_default;
    s.illegal_mem = 0;
    s.hide_cursor = 0;
    s.use_serial = 0;
    s.serial_demand = 0;
    s.parallel_demand = 0;
    s.expansion_devices = 1;
    s.joystick_ports = 0x0002;
    s.keyboard_lang = 0;
    s.accuracy = accuracy_default;
    s.speed_test = 0;
    s.sound_enable = 0;
    s.sound_stereo = 0;
    s.sound_bits = 16;
    s.sound_freq = 44100;
    s.sound_minbuff = 8192;
    s.sound_maxbuff = 8192;
    s.gfx_width = 800;
    s.gfx_height = 600;
    s.gfx_lores = 0;
    s.gfx_linedbl = 0;
    s.gfx_correct_aspect = 0;
    s.gfx_xcenter = 0;
    s.gfx_ycenter = 0;
    s.color_mode = 0;
    s.low_bandwidth = 0;
    s.use_mitshm = 0;
    s.blits_32bit = 0;
    s.immediate_blits = 0;
    // Only the name and its terminator; the rest of each buffer is left as it is.
    static constexpr const char* default_df[4] = {"df0.adf", "df1.adf", "df2.adf", "df3.adf"};
    for (int i = 0; i < 4; i++) std::memcpy(s.df[i], default_df[i], std::strlen(default_df[i]) + 1);
    s.cpu_speed = cpu_speed_default;
    s.cpu_level = 0;
    s.cpu_compatible = 0;
    s.address_space_24 = 1;
}

// These values repeat the initialisers of the globals above, so a changed start value has to be
// edited in both places. Neither the settings record nor quit_request is touched.
void reset_memory_size_globals() {
    chipmem_size = chipmem_size_default;
    bogomem_size = 0;
    fastmem_size = 0;
    z3fastmem_size = 0;
    gfxmem_size = 0;
    std::strcpy(rom_file_name, "kick.rom");
    std::strcpy(printer_command, "lpr");
    serial_device_name[0] = 0;
    debug_start = 0;
}

namespace {

// Clearing the lowest set bit leaves nothing when at most one bit was set: 0x180000 & 0x17FFFF
// leaves 0x100000 and fails, while 0 passes, so callers must decide about zero themselves.
constexpr bool is_power_of_two_or_zero(uint32_t v) { return (v & (v - 1)) == 0; }
constexpr bool in_range(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }
// Optional memory: 0, or a power of two within lo..hi.
constexpr bool optional_size_ok(uint32_t v, uint32_t lo, uint32_t hi) {
    return is_power_of_two_or_zero(v) && (v == 0 || in_range(v, lo, hi));
}
// Signed settings compared as unsigned numbers, so negative values fail too.
constexpr bool int_in_range(int32_t v, int32_t lo, int32_t hi) {
    // With the range 1..20 the limit is 19: a value of 0 wraps to 0xFFFFFFFF and fails, 20 gives
    // 19 and passes.
    return uint32_t(v) - uint32_t(lo) <= uint32_t(hi) - uint32_t(lo);
}

}  // namespace

// The order of the checks matters, because later ones compare sizes that earlier ones may already
// have replaced.
void check_settings() {
    settings_record& s = current_settings;
    bool error = settings_error_noted;
    // Cleared once taken over, so a second call does not repeat the help pointer for the same
    // note.
    settings_error_noted = false;

    // Chip RAM is not optional: zero passes the power-of-two test but fails the lower bound.
    if (!is_power_of_two_or_zero(chipmem_size) || !in_range(chipmem_size, 0x80000, 0x800000)) {
        log_message("Unsupported chipmem size!\n");
        chipmem_size = chipmem_size_default;
        error = true;
    }
    if (!optional_size_ok(fastmem_size, 0x100000, 0x800000)) {
        log_message("Unsupported fastmem size!\n");
        fastmem_size = 0;
        error = true;
    }
    if (!optional_size_ok(gfxmem_size, 0x100000, 0x800000)) {
        log_message("Unsupported graphics card memory size!\n");
        gfxmem_size = 0;
        error = true;
    }
    if (!optional_size_ok(z3fastmem_size, 0x100000, 0x4000000)) {
        log_message("Unsupported Zorro III fastmem size!\n");
        z3fastmem_size = 0;
        error = true;
    }
    // This conflict is logged but does not set error, so alone it brings no help pointer. It also
    // zeroes both sizes before the CPU checks below, which then stay silent about them.
    if (s.address_space_24 && (gfxmem_size != 0 || z3fastmem_size != 0)) {
        gfxmem_size = 0;
        z3fastmem_size = 0;
        log_message("Can't use a graphics card or Zorro III fastmem when using a 24 bit\n"
                    "address space - sorry.\n");
    }
    // Within these bounds only 0, 0x80000 and 0x100000 pass.
    if (!optional_size_ok(bogomem_size, 0x80000, 0x100000)) {
        log_message("Unsupported bogomem size!\n");
        bogomem_size = 0;
        error = true;
    }
    // Exactly 0x200000 of chip RAM may coexist with fastmem; at 0x400000 the chip RAM is kept and
    // fastmem is dropped.
    if (chipmem_size > 0x200000 && fastmem_size != 0) {
        log_message("You can't use fastmem and more than 2MB chip at the same time!\n");
        fastmem_size = 0;
        error = true;
    }
    // The limits are spelled out in the message text too, so changing the constants means changing
    // the wording.
    if (!int_in_range(s.cpu_speed, cpu_speed_min, cpu_speed_max)) {
        log_message("Bad value for -w parameter: must be within 1..20.\n");
        s.cpu_speed = cpu_speed_default;
        error = true;
    }
    if (!int_in_range(s.sound_enable, 0, 3)) {
        log_printf("Bad value for -S parameter: enable value must be within 0..3, not %d; "
                   "sound is off.\n",
                   s.sound_enable);
        // Reset only after the message above has printed the rejected value.
        s.sound_enable = 0;
        error = true;
    }
    // A frame rate of 0 or less would never draw a frame; an accuracy outside 0..2 has
    // no meaning to the chipset.
    if (!int_in_range(s.framerate, framerate_min, framerate_max)) {
        log_message("Bad value for -f parameter: must be within 1..20.\n");
        s.framerate = framerate_default;
        error = true;
    }
    if (!int_in_range(s.accuracy, accuracy_min, accuracy_max)) {
        log_message("Bad value for -A parameter: must be within 0..2.\n");
        s.accuracy = accuracy_default;
        error = true;
    }
    // Reached with a nonzero size only when the 24-bit address space is off but the CPU level was
    // left below 2.
    if (s.cpu_level < 2 && z3fastmem_size != 0) {
        log_message("Z3 fast memory can't be used with a 68000/68010 emulation. It\n"
                    "requires a 68020 emulation. Turning off Z3 fast memory.\n");
        z3fastmem_size = 0;
        error = true;
    }
    if (s.cpu_level < 2 && gfxmem_size != 0) {
        log_message("Picasso96 can't be used with a 68000/68010 emulation. It\n"
                    "requires a 68020 emulation. Turning off Picasso96.\n");
        gfxmem_size = 0;
        error = true;
    }
    if (error) log_message("Please use \"jov -h\" to get usage information.\n");
}

// Replaces a pending reset (-2) as well, so a quit requested after a reset wins.
void request_quit() {
    if (quit_request != -1) quit_request = -1;
}

void request_reset() {
    // A quit that is requested (-1) or under way (1) is left alone, otherwise a late reset would
    // cancel it.
    if (quit_request != 1 && quit_request != -1) quit_request = -2;
}
