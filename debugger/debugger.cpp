// The debugger's entry and its command loop on the console: the machine stands still
// between two instructions while a command line is awaited.
#include "debugger/debugger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstring>

#include "chipset/chipset.h"
#include "chipset/cia.h"
#include "cpu/cpu_regs.h"
#include "debugger/entry_points.h"
#include "core/memory/memory.h"
#include "core/settings.h"

volatile int debug_break_flag;
volatile sig_atomic_t debugger_active;
volatile sig_atomic_t debugger_skipping;
volatile sig_atomic_t debugger_step_wait;
volatile sig_atomic_t debugger_interrupted;
volatile sig_atomic_t debugger_listing;
uint32_t debugger_step_target;
pc_history_ring pc_history;
FILE* debugger_input = stdin;

namespace {

// The console line: at most 79 characters with its newline.
constexpr int line_size = 80;

const char* const help_text[] = {
    "          HELP for JOV Debugger\n",
    "         -----------------------\n\n",
    "  Addresses and counts are hexadecimal numbers, without $ or 0x.\n\n",
    "  g: <address>          Start execution at the current address or <address>\n",
    "  c:                    Dump state of the CIA and custom chips\n",
    "  r:                    Dump state of the CPU\n",
    "  m <address> <lines>:  Memory dump starting at <address>\n",
    "  d <address> <lines>:  Disassembly starting at <address>\n",
    "  t:                    Step one instruction\n",
    "  z:                    Step through one instruction - useful for JSR, DBRA etc\n",
    "  f <address>:          Step forward until PC == <address>\n",
    "  H <count>:            Show PC history <count> instructions\n",
    "  M:                    Search for *Tracker sound modules\n",
    "  S <file> <addr> <n>:  Save a block of Amiga memory\n",
    "  h,?:                  Show this help page\n",
    "  q:                    Quit the emulator. You don't want to use this command.\n\n",
};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Prints the word at word (up to the next blank) in quotes, bytes that do not print as
// \xNN, so that what the user typed shows as typed and nothing reaches the terminal as a
// control sequence.
void print_word(FILE* out, const char* word) {
    fputc('"', out);
    for (; *word && !is_blank(*word); word++) {
        const unsigned char c = (unsigned char)*word;
        if (c > ' ' && c < 0x7F) fputc(c, out);
        else fprintf(out, "\\x%02x", c);
    }
    fputc('"', out);
}

// The one answer to a line the debugger cannot take: what in it was not understood.
void unknown_command(const char* word) {
    FILE* out = debugger_output;
    fputs("Unknown command ", out);
    print_word(out, word);
    fputs("; h lists the commands\n", out);
}
// An argument of the command that cannot be taken, and why ("is not a hexadecimal number").
void bad_argument(int command, const char* word, const char* why) {
    FILE* out = debugger_output;
    fprintf(out, "%c: ", command);
    print_word(out, word);
    fprintf(out, " %s; h lists the commands\n", why);
}

// The arguments of a command that takes numbers: each word must be all hexadecimal
// digits, and no word may follow the last one the command takes. An argument left out
// keeps the value given; a line that cannot be read is answered and taken as nothing.
struct arguments {
    int command;
    char* cursor;
    bool ok = true;
    // The next argument into value; true when there was one and it was read.
    bool hex(uint32_t* value) {
        if (!ok || !debugger_more_args(&cursor)) return false;
        char* word = cursor;
        const uint32_t read = debugger_read_hex(&cursor);
        if (cursor == word || (*cursor && !is_blank(*cursor))) {
            bad_argument(command, word, "is not a hexadecimal number");
            ok = false;
            return false;
        }
        *value = read;
        return true;
    }
    // True when the line ends here (anything after it is answered).
    bool end() {
        if (ok && debugger_more_args(&cursor)) {
            bad_argument(command, cursor, "is one argument too many");
            ok = false;
        }
        return ok;
    }
};

// A long listing (m, d, H with a large count) ends early at Ctrl-C; outside them a
// Ctrl-C leaves the listing routines alone.
void listing_begin() {
    debugger_interrupted = 0;
    debugger_listing = 1;
}
void listing_end() {
    debugger_listing = 0;
    debugger_interrupted = 0;
}

void record_stop(uint32_t pc) {
    pc_history_ring& h = pc_history;
    h.pc[h.write_index] = pc;
    h.write_index = (h.write_index + 1) % pc_history_size;
    if (h.write_index == h.oldest_index) h.oldest_index = (h.oldest_index + 1) % pc_history_size;
}

void show_history(uint32_t count) {
    if (int32_t(count) <= 0) return;
    const pc_history_ring& h = pc_history;
    uint32_t at = h.write_index;
    for (uint32_t i = 0; i < count && at != h.oldest_index; i++)
        at = (at + pc_history_size - 1) % pc_history_size;
    for (; at != h.write_index && !debugger_interrupted; at = (at + 1) % pc_history_size)
        m68k_disassemble(h.pc[at], nullptr, 1);
}

void save_block(char* cursor) {
    FILE* out = debugger_output;
    const char* const more = "S command needs more arguments!\n";
    if (!debugger_more_args(&cursor)) {
        fputs(more, out);
        return;
    }
    char* name = cursor;
    while (*cursor && !is_blank(*cursor)) cursor++;
    if (!*cursor) {
        fputs(more, out);
        return;
    }
    *cursor++ = 0;
    arguments args{'S', cursor};
    uint32_t address = 0, length = 0;
    if (!args.hex(&address)) {
        if (args.ok) fputs(more, out);
        return;
    }
    if (!args.hex(&length)) {
        if (args.ok) fputs(more, out);
        return;
    }
    if (!args.end()) return;
    // The block must lie in the bank's memory; it may end at the bank's last byte.
    memory_bank& bank = get_bank(address);
    if (!bank.check(address, length)) {
        fputs("Invalid memory block\n", out);
        return;
    }
    const uint8_t* data = bank.xlate(address);
    // Opened as typed, never through a shell; only a regular file (or a new one) is
    // written: a FIFO, a device or a socket is refused without waiting for it, and the
    // file is cut only once it is known to be regular.
    struct stat st;
    int fd = -1;
    if (stat(name, &st) != 0 || S_ISREG(st.st_mode))
        fd = open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0 &&
        (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
         fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || ftruncate(fd, 0) != 0)) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        fputs("Couldn't open file\n", out);
        return;
    }
    uint32_t written = 0;
    while (written < length) {
        const ssize_t n = write(fd, data + written, length - written);
        if (n <= 0) break;
        written += uint32_t(n);
    }
    if (written < length) fputs("Error writing file\n", out);
    close(fd);
}

// Reads one console line (at most 79 characters and its newline) into line. A longer
// line is read to its end and refused whole, so no piece of it runs as a command.
enum class line_result { ok, too_long, end };
line_result read_line(char (&line)[line_size]) {
    size_t length = 0;
    bool too_long = false;
    for (;;) {
        const int c = getc(debugger_input);
        if (c == EOF) {
            if (length == 0 && !too_long) return line_result::end;
            break;
        }
        if (c == '\n') break;
        if (length < line_size - 1) line[length++] = char(c);
        else too_long = true;
    }
    line[length] = 0;
    return too_long ? line_result::too_long : line_result::ok;
}

}  // namespace

int debugger_allowed() { return 1; }

int debugger_activate() {
    debugger_skipping = 0;
    debugger_step_wait = 0;
    if (debugger_listing) debugger_interrupted = 1;
    if (debugger_active) return 1;
    debugger_active = 1;
    debug_break_flag = 1;
    set_special(CSF_BREAK);
    return 1;
}

void debugger_skip_blanks(char** cursor) {
    while (**cursor && is_blank(**cursor)) (*cursor)++;
}

int debugger_next_char(char** cursor) {
    debugger_skip_blanks(cursor);
    const int c = (unsigned char)**cursor;
    (*cursor)++;
    return c;
}

int debugger_more_args(char** cursor) {
    debugger_skip_blanks(cursor);
    return **cursor != 0;
}

uint32_t debugger_read_hex(char** cursor) {
    debugger_skip_blanks(cursor);
    uint32_t value = 0;
    for (int d; (d = hex_digit(**cursor)) >= 0; (*cursor)++) value = value * 16 + uint32_t(d);
    return value;
}

void debugger_dump_memory(uint32_t address, uint32_t* next, uint32_t lines) {
    FILE* out = debugger_output;
    for (uint32_t line = 0; line < lines && !debugger_interrupted; line++) {
        fprintf(out, "%08" PRIx32 " ", address);
        for (int i = 0; i < 16; i++, address += 2)
            fprintf(out, "%04" PRIx32 " ", get_word(address) & 0xFFFF);
        fputs("\n", out);
    }
    if (next) *next = address;
}

void debugger_run() {
    FILE* out = debugger_output;
    first_frame_flag = 1;
    debugger_step_wait = 0;
    if (debugger_skipping && m68k_getpc() != debugger_step_target) {
        debugger_step_wait = 1;
        set_special(CSF_BREAK);
        return;
    }
    debugger_skipping = 0;
    record_stop(m68k_getpc());

    uint32_t next_pc = 0;
    m68k_dump_state(&next_pc);
    uint32_t list_address = next_pc;
    uint32_t dump_address = 0;

    for (;;) {
        fputs(">", out);
        fflush(out);
        char line[line_size];
        const line_result got = read_line(line);
        if (got == line_result::end) return;
        if (got == line_result::too_long) {
            fprintf(out, "Line too long (at most %d characters): ignored\n", line_size - 1);
            continue;
        }
        char* cursor = line;
        const int command = debugger_next_char(&cursor);
        arguments args{command, cursor};
        switch (command) {
        case 'g': {
            uint32_t pc = 0;
            const bool given = args.hex(&pc);
            if (!args.end()) break;
            if (given) set_pc(pc);
            refill_prefetch();
            debugger_active = 0;
            debug_break_flag = 0;
            return;
        }
        case 't':
            debugger_step_wait = 1;
            set_special(CSF_BREAK);
            return;
        case 'z':
            debugger_skipping = 1;
            debugger_step_target = next_pc;
            debugger_step_wait = 1;
            set_special(CSF_BREAK);
            return;
        case 'f': {
            uint32_t target = 0;
            args.hex(&target);
            if (!args.end()) break;
            debugger_skipping = 1;
            debugger_step_target = target;
            debugger_step_wait = 1;
            set_special(CSF_BREAK);
            return;
        }
        case 'c':
            fflush(out);
            CIA_dump();
            fflush(stdout);
            dump_chipset_state();
            break;
        case 'r': m68k_dump_state(&next_pc); break;
        case 'm': {
            uint32_t address = dump_address, count = 16;
            args.hex(&address);
            args.hex(&count);
            if (!args.end()) break;
            listing_begin();
            debugger_dump_memory(address, &dump_address, count);
            listing_end();
            break;
        }
        case 'd': {
            uint32_t address = list_address, count = 10;
            args.hex(&address);
            args.hex(&count);
            if (!args.end()) break;
            listing_begin();
            m68k_disassemble(address, &list_address, count);
            listing_end();
            break;
        }
        case 'H': {
            uint32_t count = 10;
            args.hex(&count);
            if (!args.end()) break;
            listing_begin();
            show_history(count);
            listing_end();
            break;
        }
        case 'M': debugger_find_modules(); break;
        case 'S': save_block(cursor); break;
        case 'h':
        case '?':
            for (const char* text : help_text) fputs(text, out);
            break;
        case 'q':
            request_quit();
            debugger_active = 0;
            debug_break_flag = 0;
            return;
        // An empty line only prompts again; the commands without arguments (t, z, c, r,
        // M, h, q) take no notice of what follows their letter.
        case 0: break;
        default: unknown_command(cursor - 1);
        }
    }
}
