// Option parsing, the help text and the configuration file.
#include "machine/options.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "core/file_words.h"
#include "core/log.h"
#include "system/mount.h"
#include "core/settings.h"

const option_entry option_table[option_count] = {
    {"h", "  -h           : Print help\n"},
    {"l:", "  -l lang      : Set keyboard language to lang, where lang is\n"
           "                 DE, SE, US, ES, FR or IT\n"},
    {"m:", "  -m VOL:dir   : Mount directory called <dir> as AmigaDOS volume VOL:\n"},
    {"M:", "  -M VOL:dir   : like -m, but mount read-only\n"},
    {"W:", "  -W specs     : Mount a hardfile. The \"specs\" parameter consists of\n"
           "                 \"sectors per track:number of surfaces:reserved blocks:filename\"\n"},
    {"s:", "  -s n         : Emulate n*256 KB slow memory at 0xC00000\n"},
    {"c:", "  -c n         : Emulate n*512 KB chip memory at 0x000000\n"},
    {"F:", "  -F n         : Emulate n MB fast memory at 0x200000\n"},
    {"Z:", "  -Z n         : Emulate n MB Zorro III fast memory\n"},
    {"U:", "  -U n         : Emulate a Picasso96 compatible graphics card with n MB memory\n"},
    {"w:", "  -w n         : Set CPU speed to n (default 4)\n"},
    {"a", "  -a           : Add no expansion devices (disables fastmem and\n"
          "                 harddisk support\n"},
    {"J:", "  -J xy        : Specify how to emulate joystick port 0 (x) and 1 (y)\n"
           "                 Use 0 for joystick 0, 1 for joystick 1, M for mouse,\n"
           "                 a/b/c for various keyboard replacements\n"},
    {"f:", "  -f n         : Set the frame rate to 1/n (draw only every nth frame)\n"},
    {"D", "  -D           : Start up the built-in debugger\n"},
    {"i", "  -i           : Print illegal memory accesses\n"},
    {"t", "  -t           : Test drawing speed (makes the emulator very slow)\n"},
    {"A:", "  -A n         : Set emulator accuracy to n (0, 1 or 2)\n"},
    {"C:", "  -C parms     : Set CPU parameters. '0' for 68000 emulation, '1' for\n"
           "                 68010, '2' for 68020, '3' for 68020/68881. Additionally,\n"
           "                 you can specify 'c' for a slow but compatible emulation\n"
           "                 and 'a' for a 24 bit address space.\n"},
    {"n:", "  -n parms     : Set blitter parameters: 'i' enables immediate blits,\n"
           "                 '3' enables 32 bit blits (may crash RISC machines)\n"},
    {"0:1:2:3:", "  -[0123] file : Use file instead of df[0123].adf as disk image\n"},
    {"r:", "  -r file      : Use file as ROM image instead of kick.rom\n"},
    {"S:", "  -S spec      : Set parameters for sound emulation (see below)\n"},
    {"p:", "  -p prt       : Use <prt> for printer output (default lpr).\n"},
    {"I:", "  -I device    : Use <device> for serial output (e.g. /dev/ttyS1).\n"},
    {"d:", "  -d [s][p]    : Open serial/parallel port on demand only.\n"},
    {"x", "  -x           : Hide X11 mouse cursor\n"},
    {"T", "  -T           : Use MIT-SHM extension\n"},
    {"L", "  -L           : Use low bandwidth mode\n"},
    {"O:", "  -O modespec  : Define graphics mode (see below)\n"},
    {"H:", "  -H mode      : Set the color mode (see below)\n"},
};

namespace {

constexpr const char usage_head[] =
    "JOV - The Tessary\n"
    "Summary of command-line options (please read the README for more details):\n";

constexpr const char usage_tail[] =
    "\n"
    "The format for the \"-S\" sound spec parameter is as follows:\n"
    "  -S enable:stereo:bits:freq:maxbuffer:minbuffer\n"
    "  You do not need to give the full specs, you can terminate after every field.\n"
    "  enable: Either 0 (no sound), 1 (emulated, but not output), 2 (emulated), or\n"
    "    3 (completely accurate emulation). The suggested value is 2.\n"
    "  stereo: Either 's' (stereo) or 'm' (mono).\n"
    "  bits: Number of bits to use for sound output, usually 8 or 16\n"
    "  freq: Frequency for sound output; usually 44100 or 22050\n"
    "  maxbuffer: Maximum buffer size for sound output\n"
    "  minbuffer: Minimum buffer size for sound output\n"
    "Larger buffers need less computing power, but the sound will be delayed.\n"
    "Some of these settings will have no effect on certain ports of JOV.\n"
    "Valid color modes: 0 (256 colors); 1 (32768 colors); 2 (65536 colors)\n"
    "                   3 (256 colors, with dithering for better results)\n"
    "                   4 (16 colors, dithered); 5 (16 million colors)\n"
    "The format for the modespec parameter of \"-O\" is as follows:\n"
    "  -O width:height:modifiers\n"
    "  \"width\" and \"height\" specify the dimensions of the picture.\n"
    "  \"modifiers\" is a string that contains zero or more of the following\n"
    "  characters:\n"
    "   l:    Treat the display as lores, drawing only every second pixel\n"
    "   x, y: Center the screen horizontally or vertically.\n"
    "   d:    Doubles the height of the display for better interlace emulation\n"
    "   c:    Correct aspect ratio\n"
    "JOV may choose to ignore the color mode setting and/or adjust the\n"
    "video mode setting to reasonable values.\n";

// A memory size that no check accepts (not a power of two): stands for a count whose
// byte size is negative or does not fit in 32 bits, so that check_settings reports it.
constexpr uint32_t unusable_memory_size = 0xFFFFFFFF;

bool is_number_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Base-10 number: leading blanks and one sign, then digits up to the first non-digit;
// no digits give 0. Values beyond 64 bits saturate and set *overflow.
int64_t parse_number64(const char* text, bool* overflow) {
    *overflow = false;
    const char* p = text;
    while (is_number_blank(*p)) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint64_t v = 0;
    constexpr uint64_t limit = uint64_t(INT64_MAX);
    for (; *p >= '0' && *p <= '9'; p++) {
        uint64_t d = uint64_t(*p - '0');
        if (v > (limit - d) / 10) {
            *overflow = true;
            v = limit;
        } else {
            v = v * 10 + d;
        }
    }
    return negative ? -int64_t(v) : int64_t(v);
}

// The same for 32-bit settings: out-of-range values saturate, so that the range checks
// afterwards see them as out of range rather than as a wrapped, plausible value.
int32_t parse_number(const char* text) {
    bool overflow;
    int64_t v = parse_number64(text, &overflow);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

// count × 2^shift bytes, or a size that the checks refuse when it is negative or too big.
uint32_t parse_memory_size(const char* text, unsigned shift) {
    bool overflow;
    int64_t n = parse_number64(text, &overflow);
    if (overflow || n < 0 || n > int64_t(UINT32_MAX >> shift)) return unusable_memory_size;
    return uint32_t(n) << shift;
}

// Copies an option's file name into a settings buffer. A name that does not fit is
// refused (cutting it could name another file) and the old value stays.
bool copy_name(char* dst, const char* src, char option) {
    size_t len = std::strlen(src);
    if (len >= size_t(settings_name_size)) {
        log_printf("Name given to -%c is too long (at most %d characters); ignored.\n", option,
                   settings_name_size - 1);
        return false;
    }
    std::memcpy(dst, src, len + 1);
    return true;
}

void parse_keyboard_lang(const char* text) {
    static constexpr struct {
        const char* name;
        int32_t lang;
    } langs[] = {{"de", 1}, {"us", 0}, {"se", 2}, {"fr", 3}, {"it", 4}, {"es", 5}};
    for (const auto& l : langs)
        if (strcasecmp(text, l.name) == 0) {
            current_settings.keyboard_lang = l.lang;
            return;
        }
}

// The next colon of a field-by-field split. A field is searched for its closing colon
// from its second character on, so an empty field in the middle swallows the colon
// after it; an empty field at the end of the text has no colon after it.
const char* next_colon(const char* field) {
    if (*field == 0) return nullptr;
    return std::strchr(field + 1, ':');
}

}  // namespace

void print_usage() {
    std::fputs(usage_head, stdout);
    for (const option_entry& e : option_table) std::fputs(e.help, stdout);
    std::fputs(usage_tail, stdout);
    std::fflush(stdout);
}

void parse_display_spec(const char* text) {
    const char* first = std::strchr(text, ':');
    const char* second = first ? std::strchr(first + 1, ':') : nullptr;
    if (!second) {
        log_message("Bad display mode specification.\n");
        log_message("The format to use is: \"width:height:modifiers\"\n");
        log_message("Type \"jov -h\" for detailed help.\n");
        return;
    }
    settings_record& s = current_settings;
    s.gfx_width = parse_number(text);
    s.gfx_height = parse_number(first + 1);
    const char* mods = second + 1;
    auto has = [mods](char c) { return std::strchr(mods, c) != nullptr; };
    s.gfx_lores = has('l');
    s.gfx_xcenter = has('x') ? 1 : has('X') ? 2 : 0;
    s.gfx_ycenter = has('y') ? 1 : has('Y') ? 2 : 0;
    s.gfx_linedbl = has('d');
    s.gfx_correct_aspect = has('c');
}

void parse_sound_spec(const char* text) {
    settings_record& s = current_settings;
    const char* field[6] = {text};
    int present = 1;
    const char* colon = std::strchr(text, ':');
    while (colon && present < 6) {
        field[present++] = colon + 1;
        colon = next_colon(colon + 1);
    }
    s.sound_enable = parse_number(field[0]);
    if (present > 1) s.sound_stereo = field[1][0] == 's';
    if (present > 2) s.sound_bits = parse_number(field[2]);
    if (present > 3) s.sound_freq = parse_number(field[3]);
    if (present > 4) s.sound_maxbuff = s.sound_minbuff = parse_number(field[4]);
    if (present > 5) s.sound_minbuff = parse_number(field[5]);
}

int32_t parse_joystick_spec(const char* text) {
    static constexpr const char message[] =
        "Bad joystick mode specification. Use -J xy, where x and y\n"
        "can be 0 for joystick 0, 1 for joystick 1, M for mouse, and\n"
        "a, b or c for different keyboard settings.\n";
    auto code = [](char c) -> int32_t {
        switch (c) {
        case '0': return 0;
        case '1': return 1;
        case 'M':
        case 'm': return 2;
        case 'A':
        case 'a': return 3;
        case 'B':
        case 'b': return 4;
        case 'C':
        case 'c': return 5;
        default: return -1;
        }
    };
    if (std::strlen(text) != 2) {
        log_message(message);
        return 0x0002;
    }
    int32_t first = code(text[0]);
    if (first < 0) {
        log_message(message);
        return 0x0002;
    }
    int32_t second = code(text[1]);
    if (second < 0) {
        log_message(message);
        return first;
    }
    if (first == second) log_message(message);
    return second * 256 + first;
}

void parse_mount_spec(const char* text, int read_only) {
    char buf[mount_name_size];
    size_t len = std::strlen(text);
    if (len >= sizeof buf) {
        // Cutting the text could mount another directory than the one named.
        log_printf("Mount argument too long (at most %zu characters); ignored.\n", sizeof buf - 1);
        return;
    }
    std::memcpy(buf, text, len + 1);
    char* colon = std::strchr(buf, ':');
    if (!colon) {
        log_message("Usage: [-m | -M] VOLNAME:mount_point\n");
        return;
    }
    *colon = 0;
    if (const char* err = mount_add_unit(buf, colon + 1, read_only, 0, 0, 0)) {
        log_message(err);
        log_message("\n");
    }
}

void parse_hardfile_spec(const char* text) {
    const char* c1 = std::strchr(text, ':');
    const char* c2 = c1 ? next_colon(c1 + 1) : nullptr;
    const char* c3 = c2 ? next_colon(c2 + 1) : nullptr;
    if (!c3) {
        log_message("Bad hardfile parameter specified - type \"jov -h\" for help.\n");
        return;
    }
    if (const char* err = mount_add_unit(nullptr, c3 + 1, 0, parse_number(text),
                                         parse_number(c1 + 1), parse_number(c2 + 1))) {
        log_message(err);
        log_message("\n");
    }
}

void parse_cpu_spec(const char* text) {
    settings_record& s = current_settings;
    if (text[0] < '0' || text[0] > '3') {
        log_message("CPU parameter string must begin with '0', '1', '2' or '3'.\n");
        return;
    }
    s.cpu_level = text[0] - '0';
    s.address_space_24 = s.cpu_level < 2;
    s.cpu_compatible = 0;
    for (const char* p = text + 1; *p; p++) {
        switch (*p) {
        case 'a':
            if (s.cpu_level >= 2) s.address_space_24 = 1;
            else log_message("In 68000/68010 emulation, the address space is always 24 bit.\n");
            break;
        case 'c':
            if (s.cpu_level == 0) s.cpu_compatible = 1;
            else
                log_message("The more compatible CPU emulation is only available for 68000\n"
                            "emulation, not for 68010 upwards.\n");
            break;
        default: log_message("Bad CPU parameter specified - type \"jov -h\" for help.\n"); break;
        }
    }
}

namespace {

// A leading '-' makes getopt hand back every word that is not an option (as 1) instead of
// stopping there, so options after a stray word still count, whatever POSIXLY_CORRECT says.
void build_optstring(char (&optstring)[256]) {
    size_t len = 0;
    optstring[len++] = '-';
    for (const option_entry& e : option_table) {
        size_t n = std::strlen(e.fragment);
        if (len + n >= sizeof optstring) break;
        std::memcpy(optstring + len, e.fragment, n);
        len += n;
    }
    optstring[len] = 0;
}

constexpr size_t stray_words_named = 10;

// Names a word that is not an option. A word that names a file is most likely a disk
// image meant for drive 0.
void report_stray_word(const char* word) {
    // Control characters (a binary configuration file) are not sent to the terminal, and a
    // very long word is cut, so that the message stays one line.
    constexpr size_t shown_max = 200;
    std::string shown;
    for (const char* p = word; *p && shown.size() < shown_max; p++)
        shown += (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) ? '?' : *p;
    if (std::strlen(word) > shown_max) shown += "...";
    std::string message = "Word \"" + shown + "\" is not an option and is ignored";
    struct stat st;
    if (stat(word, &st) == 0 && !S_ISDIR(st.st_mode))
        message += "; a floppy image is given as -0 FILE";
    log_message((message + "\n").c_str());
    note_settings_error();
}

}  // namespace

bool options_ask_for_help(int argc, char** argv) {
    char optstring[256];
    build_optstring(optstring);
    optind = 0;
    opterr = 0;  // the real parse reports the words it does not know
    bool help = false;
    int c;
    while (!help && (c = getopt(argc, argv, optstring)) != -1) help = c == 'h';
    optind = 0;
    opterr = 1;
    return help;
}

void parse_options(int argc, char** argv) {
    char optstring[256];
    build_optstring(optstring);

    settings_record& s = current_settings;
    optind = 0;  // full reset of getopt, also of its scan state
    opterr = 1;
    // Words that are not options, each once, named after the parse (-h ends it with the
    // help alone).
    std::vector<const char*> stray_words;
    std::unordered_set<std::string_view> stray_seen;
    auto stray = [&](const char* word) {
        if (stray_seen.insert(word).second) stray_words.push_back(word);
    };
    int c;
    while ((c = getopt(argc, argv, optstring)) != -1) {
        switch (c) {
        case 1: stray(optarg); break;
        case 'h': print_usage(); std::exit(0);
        case 'l': parse_keyboard_lang(optarg); break;
        case 'm': parse_mount_spec(optarg, 0); break;
        case 'M': parse_mount_spec(optarg, 1); break;
        case 'W': parse_hardfile_spec(optarg); break;
        case 's': bogomem_size = parse_memory_size(optarg, 18); break;
        case 'c': chipmem_size = parse_memory_size(optarg, 19); break;
        case 'F': fastmem_size = parse_memory_size(optarg, 20); break;
        case 'Z': z3fastmem_size = parse_memory_size(optarg, 20); break;
        case 'U': gfxmem_size = parse_memory_size(optarg, 20); break;
        case 'w': s.cpu_speed = parse_number(optarg); break;
        case 'a': s.expansion_devices = 0; break;
        case 'J': s.joystick_ports = parse_joystick_spec(optarg); break;
        case 'f': s.framerate = parse_number(optarg); break;
        case 'D': debug_start = 1; break;
        case 'i': s.illegal_mem = 1; break;
        case 't': s.speed_test = 1; break;
        case 'A': s.accuracy = parse_number(optarg); break;
        case 'C': parse_cpu_spec(optarg); break;
        case 'n':
            if (std::strchr(optarg, '3')) s.blits_32bit = 1;
            if (std::strchr(optarg, 'i')) s.immediate_blits = 1;
            break;
        case '0':
        case '1':
        case '2':
        case '3': copy_name(s.df[c - '0'], optarg, char(c)); break;
        case 'r': copy_name(rom_file_name, optarg, 'r'); break;
        case 'S': parse_sound_spec(optarg); break;
        case 'p': copy_name(printer_command, optarg, 'p'); break;
        case 'I':
            if (copy_name(serial_device_name, optarg, 'I')) s.use_serial = 1;
            break;
        case 'd':
            if (std::strpbrk(optarg, "sS")) {
                log_message("  Serial on demand.\n");
                s.serial_demand = 1;
            }
            if (std::strpbrk(optarg, "pP")) {
                log_message("  Parallel on demand.\n");
                s.parallel_demand = 1;
            }
            break;
        case 'x': s.hide_cursor = 1; break;
        case 'T': s.use_mitshm = 1; break;
        case 'L': s.low_bandwidth = 1; break;
        case 'O': parse_display_spec(optarg); break;
        case 'H': {
            int32_t mode = parse_number(optarg);
            if (mode < 0) {
                log_message("Bad color mode selected. Using default.\n");
                mode = 0;
            }
            s.color_mode = mode;
            break;
        }
        case '?': note_settings_error(); break;  // getopt has named the unknown option
        default: break;
        }
    }
    // The words after "--", which ends the options.
    for (int i = optind; i < argc; i++)
        if (argv[i]) stray(argv[i]);
    // A binary configuration file can hold thousands of them: the first few are named.
    for (size_t i = 0; i < stray_words.size() && i < stray_words_named; i++)
        report_stray_word(stray_words[i]);
    if (stray_words.size() > stray_words_named)
        log_printf("%zu more words that are not options are ignored.\n",
                   stray_words.size() - stray_words_named);
}

namespace {

enum class config_read { absent, unusable, ok };

// Reads a whole regular file of bounded size into text (with a terminating zero).
// Absent only when no such file exists; everything else that keeps it from being read
// whole (a directory, a FIFO, a device, no permission, too big, a short read) is
// unusable, and *why says what it was. The open does not wait for a FIFO's writer.
config_read read_whole_file(const char* path, std::vector<char>& text, std::string* why) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return config_read::absent;
        *why = std::strerror(errno);
        return config_read::unusable;
    }
    struct stat st;
    config_read result = config_read::unusable;
    if (fstat(fd, &st) != 0) {
        *why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        *why = std::string("it is ") + node_kind_words(st.st_mode);
    } else if (st.st_size < 0 || uint64_t(st.st_size) > config_file_max_size) {
        *why = "it has more than " + byte_count_words(config_file_max_size) + " bytes";
    } else {
        size_t size = size_t(st.st_size);
        text.assign(size + 1, 0);
        size_t got = 0;
        while (got < size) {
            ssize_t n = read(fd, text.data() + got, size - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) *why = std::strerror(errno);
            if (n == 0)
                *why = "it ended after " + byte_count_words(got) + " of its " +
                       byte_count_words(size) + " bytes";
            if (n <= 0) break;
            got += size_t(n);
        }
        if (got == size) result = config_read::ok;
    }
    close(fd);
    return result;
}

// Storage of the combined argument vector; it stays valid until the next call.
std::vector<char> config_text;
std::vector<char*> config_argv;

}  // namespace

void read_config_file(int argc, char** argv) {
    std::string path = ".jovrc";
    const char* home = std::getenv("HOME");
    if (home && std::strlen(home) < 240) path = std::string(home) + "/.jovrc";

    std::string why;
    config_read r = read_whole_file(path.c_str(), config_text, &why);
    if (r == config_read::absent && path != ".jovrc") {
        path = ".jovrc";
        r = read_whole_file(path.c_str(), config_text, &why);
    }
    if (r == config_read::unusable)
        log_message(("Configuration file " + path + " cannot be read: " + why + "\n").c_str());
    if (r != config_read::ok) {
        parse_options(argc, argv);
        return;
    }

    // Comment lines go, with their text; every other line end, carriage return, tab and
    // (in a binary file) zero byte separates words.
    std::vector<char>& t = config_text;
    size_t n = t.size() - 1;
    bool line_start = true;
    for (size_t i = 0; i < n; i++) {
        if (line_start && t[i] == '#') {
            while (i < n && t[i] != '\n') t[i++] = ' ';
            if (i == n) break;
        }
        line_start = t[i] == '\n';
        if (t[i] == '\n' || t[i] == '\r' || t[i] == '\t' || t[i] == 0) t[i] = ' ';
    }

    config_argv.clear();
    config_argv.push_back(argc > 0 && argv[0] ? argv[0] : const_cast<char*>("jov"));
    for (size_t i = 0; i < n;) {
        while (i < n && t[i] == ' ') i++;
        if (i == n) break;
        config_argv.push_back(&t[i]);
        while (i < n && t[i] != ' ') i++;
        t[i] = 0;  // i == n lands on the terminator
        if (i < n) i++;
    }
    for (int i = 1; i < argc; i++) config_argv.push_back(argv[i]);
    int count = int(config_argv.size());
    config_argv.push_back(nullptr);
    parse_options(count, config_argv.data());
}
