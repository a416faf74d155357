// m68k-run: runs a 680x0 program on the emulated machine and prints its state.
//
//   m68k-run [--cpu 68000|68010|68020|68020fpu] [--compatible] [-c N] [--load ADDR]
//            [--pc ADDR] [--sp ADDR] [--rom] [--max N] [--key CODE]... [--dump ADDR:LEN]...
//            [-m VOLUME:DIR]... [-M VOLUME:DIR]... [-W SECTORS:SURFACES:RESERVED:FILE]...
//            [-F MB] [-Z MB] [-U MB] [-a] FILE
//
// A flat binary is loaded at --load (default 0x1000) into chip RAM (-c N: N * 512 KB,
// default 4) with the ROM overlay removed, and starts in supervisor mode with SR $2700
// at --pc (default the load address) with the supervisor stack at --sp (default the
// end of chip RAM). With --rom, FILE is a 512 KB or 256 KB ROM image started through
// the reset vectors. The program runs until it executes STOP #$2700 or --max
// instructions (default 50,000,000) have run. Output: one line per register
// ("d0 0000002a" .. "a7 ...", "sr 2700", "pc 00001234"; with --cpu 68020fpu also
// "fp0 3ff0000000000000" .. "fp7 ..." as IEEE double images, "fpcr 00000000",
// "fpsr 08000000" and "fpiar 00000000"), "instructions N", then every
// dump as "mem ADDR: XX XX ..." lines of 16 bytes. Exit status 0 at the STOP, 2 when
// the budget ran out, 1 on an error. Every --key puts a press of the Amiga key CODE
// (0 to 0x7F) into the keyboard buffer before the run, in order. Dumps of the custom
// registers read them without side effects. --compatible runs the compatible 68000
// (with --cpu 68000, the default): the two-word prefetch, loaded at the start, and
// address errors on odd word and long accesses. -m and -M (read-only) mount host
// directories, -W hardfiles, -F, -Z and -U give the Zorro II, Zorro III and graphics-card
// memory sizes and -a turns the expansion devices off, as for the emulator; with any of
// them the start-up's installers run (the filesystem's entries are planted in the trap area).
#include <getopt.h>

#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chipset/keybuf.h"
#include "cpu/cpu_regs.h"
#include "tools/harness.h"

namespace {

constexpr uint32_t max_dump_length = 0x100000;

void usage() {
    std::fprintf(stderr,
                 "usage: m68k-run [--cpu 68000|68010|68020|68020fpu] [--compatible] [-c N]\n"
                 "                [--load ADDR] [--pc ADDR] [--sp ADDR] [--rom] [--max N]\n"
                 "                [--key CODE]... [--dump ADDR:LEN]...\n"
                 "                [-m VOLUME:DIR]... [-M VOLUME:DIR]...\n"
                 "                [-W SECTORS:SURFACES:RESERVED:FILE]... [-F MB] [-Z MB]\n"
                 "                [-U MB] [-a] FILE\n");
}

// Decimal, 0x hex or $ hex, the whole text, within limit.
bool parse_number(const char* text, uint64_t limit, uint64_t* value) {
    int base = 0;
    if (text[0] == '$') {
        base = 16;
        text++;
    }
    // strtoull would also take leading blanks and a sign (negating the value).
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    char* end;
    unsigned long long v = std::strtoull(text, &end, base);
    if (errno || *end || v > limit) return false;
    *value = v;
    return true;
}

// The FPU registers: FP0-FP7 as the 64-bit images of the host doubles, then the
// control registers.
void print_fpu_registers() {
    for (int i = 0; i < 8; i++)
        std::printf("fp%d %016" PRIx64 "\n", i, std::bit_cast<uint64_t>(cpu_regs.FP[i]));
    std::printf("fpcr %08x\nfpsr %08x\nfpiar %08x\n", cpu_regs.FPCR, cpu_regs.FPSR, cpu_regs.FPIAR);
}

struct dump_request {
    uint32_t address, length;
};

}  // namespace

int main(int argc, char** argv) {
    harness_config config;
    std::vector<dump_request> dumps;
    std::vector<int> keys;
    enum {
        opt_cpu = 256,
        opt_compatible,
        opt_load,
        opt_pc,
        opt_sp,
        opt_rom,
        opt_max,
        opt_dump,
        opt_key,
        opt_help
    };
    static const option options[] = {{"cpu", required_argument, nullptr, opt_cpu},
                                     {"compatible", no_argument, nullptr, opt_compatible},
                                     {"load", required_argument, nullptr, opt_load},
                                     {"pc", required_argument, nullptr, opt_pc},
                                     {"sp", required_argument, nullptr, opt_sp},
                                     {"rom", no_argument, nullptr, opt_rom},
                                     {"max", required_argument, nullptr, opt_max},
                                     {"dump", required_argument, nullptr, opt_dump},
                                     {"key", required_argument, nullptr, opt_key},
                                     {"help", no_argument, nullptr, opt_help},
                                     {nullptr, 0, nullptr, 0}};
    int c;
    uint64_t v;
    while ((c = getopt_long(argc, argv, "c:m:M:W:F:Z:U:a", options, nullptr)) != -1) {
        switch (c) {
        case 'F':
        case 'Z':
        case 'U':
            // The sizes also tell the set-up that Zorro III and the card need the 32-bit
            // address space; the option words check and apply them as the emulator does.
            if (parse_number(optarg, 64, &v)) {
                const uint32_t bytes = uint32_t(v) << 20;
                if (c == 'F') config.fastmem_size = bytes;
                if (c == 'Z') config.z3fastmem_size = bytes;
                if (c == 'U') config.gfxmem_size = bytes;
            }
            [[fallthrough]];
        case 'm':
        case 'M':
        case 'W':
            config.machine_options.push_back(std::string("-") + char(c));
            config.machine_options.push_back(optarg);
            break;
        case 'a': config.machine_options.push_back("-a"); break;
        case opt_cpu:
            if (std::strcmp(optarg, "68000") == 0) config.cpu_level = 0;
            else if (std::strcmp(optarg, "68010") == 0) config.cpu_level = 1;
            else if (std::strcmp(optarg, "68020") == 0) config.cpu_level = 2;
            else if (std::strcmp(optarg, "68020fpu") == 0) config.cpu_level = 3;
            else {
                std::fprintf(stderr, "m68k-run: unknown CPU %s\n", optarg);
                return 1;
            }
            break;
        case 'c':
            if (!parse_number(optarg, 16, &v) || v == 0 || (v & (v - 1))) {
                std::fprintf(stderr, "m68k-run: -c takes 1, 2, 4, 8 or 16 (times 512 KB)\n");
                return 1;
            }
            config.chipmem_size = uint32_t(v) * 0x80000;
            break;
        case opt_load:
        case opt_pc:
        case opt_sp:
            if (!parse_number(optarg, 0xFFFFFFFF, &v)) {
                std::fprintf(stderr, "m68k-run: bad address %s\n", optarg);
                return 1;
            }
            if (c == opt_load) config.load_address = uint32_t(v);
            if (c == opt_pc) config.pc = uint32_t(v), config.pc_given = true;
            if (c == opt_sp) config.sp = uint32_t(v), config.sp_given = true;
            break;
        case opt_rom: config.rom = true; break;
        case opt_compatible: config.compatible = true; break;
        case opt_max:
            if (!parse_number(optarg, UINT64_MAX, &v)) {
                std::fprintf(stderr, "m68k-run: bad instruction count %s\n", optarg);
                return 1;
            }
            config.max_instructions = v;
            break;
        case opt_dump: {
            const std::string range = optarg;
            size_t colon = range.find(':');
            uint64_t a, n;
            if (colon == std::string::npos ||
                !parse_number(range.substr(0, colon).c_str(), 0xFFFFFFFF, &a) ||
                !parse_number(range.c_str() + colon + 1, max_dump_length, &n)) {
                std::fprintf(stderr, "m68k-run: bad dump %s (ADDR:LEN, LEN up to %u)\n", optarg,
                             max_dump_length);
                return 1;
            }
            dumps.push_back({uint32_t(a), uint32_t(n)});
            break;
        }
        case opt_key:
            if (!parse_number(optarg, 0x7F, &v)) {
                std::fprintf(stderr, "m68k-run: bad key code %s (0 to 0x7F)\n", optarg);
                return 1;
            }
            keys.push_back(int(v) << 1);
            break;
        case opt_help: usage(); return 0;
        default: usage(); return 1;
        }
    }
    if (optind != argc - 1) {
        usage();
        return 1;
    }
    if (config.compatible && config.cpu_level != 0) {
        std::fprintf(stderr, "m68k-run: --compatible is a 68000 model\n");
        return 1;
    }
    std::string error;
    if (!harness_setup(config, argv[optind], error)) {
        std::fprintf(stderr, "m68k-run: %s\n", error.c_str());
        return 1;
    }
    for (int event : keys) key_buffer_put(event);
    harness_outcome outcome = harness_run();
    harness_print_registers(stdout);
    if (config.cpu_level == 3) print_fpu_registers();
    std::printf("instructions %" PRIu64 "\n", outcome.instructions);
    for (const dump_request& d : dumps) harness_print_memory(stdout, d.address, d.length);
    std::fflush(stdout);
    switch (outcome.end) {
    case harness_end::stopped: return 0;
    case harness_end::budget: return 2;
    case harness_end::error: break;
    }
    std::fprintf(stderr, "m68k-run: %s\n", outcome.message.c_str());
    return 1;
}
