#include "tools/harness.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "chipset/chipset.h"
#include "machine/options.h"
#include "chipset/custom.h"
#include "cpu/dispatch.h"
#include "cpu/handlers/support.h"
#include "cpu/cpu.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "system/mount.h"
#include "core/settings.h"
#include "system/system.h"
#include "tools/test_machine.h"

namespace {

bool machine_ready = false;
bool rom_mode = false;

// The run is counted in colour clocks: the CPU loop charges every instruction exactly
// the speed setting, and every step it waits in STOP the same, which it adds up in
// cpu_stop_cycles; the instructions executed are the other cycles divided by the speed,
// and the budget counts the waiting too, so a program that waits for ever ends. Nothing of the
// harness runs per instruction: the budget is an event in the sample-output slot (unused without
// sound) whose handler sets the break bit; only the opcodes of STOP (to recognise the final STOP
// #$2700) and RESET (which sets the clock back to 0) go through the harness, and the line-end slot
// counts frames and keeps the 64-bit count across the 32-bit clock.
constexpr uint32_t stop_opcode = 0x4E72;
constexpr uint32_t reset_opcode = 0x4E70;
// Furthest ahead the budget event is armed at a time (it re-arms itself for the rest).
constexpr uint64_t budget_step_limit = 0x40000000;

cpu_op_func real_stop = nullptr;
cpu_op_func real_reset = nullptr;
event_handler real_line_end = nullptr;
event_handler real_sample_handler = nullptr;
bool counters_installed = false;
uint64_t counted_cycles = 0;    // cycles elapsed up to last_clock
uint64_t stop_cycles_base = 0;  // cpu_stop_cycles when the run was set up
uint32_t last_clock = 0;        // cycle_counter when counted_cycles was last brought up
uint32_t speed = 1;
uint64_t budget_cycles = 0;
uint64_t frames = 0;
bool final_stop = false;
bool budget_out = false;

void final_stop_or_stop(uint32_t opcode);
void reset_and_count(uint32_t opcode);
void count_lines();
void budget_event();

uint64_t elapsed_cycles() { return counted_cycles + uint32_t(cycle_counter - last_clock); }

void take_clock() {
    counted_cycles = elapsed_cycles();
    last_clock = cycle_counter;
}

// The cycles the CPU waited in STOP are time, not instructions.
uint64_t executed() { return (elapsed_cycles() - (cpu_stop_cycles - stop_cycles_base)) / speed; }

void end_run() { set_special(CSF_BREAK); }

// Arms the budget slot for the cycle at which the budget runs out, or the furthest step
// towards it.
void arm_budget() {
    take_clock();
    event_slot& slot = event_table[ev_sample];
    if (slot.handler != budget_event) {
        real_sample_handler = slot.handler;
        slot.handler = budget_event;
    }
    const uint64_t left = budget_cycles > counted_cycles ? budget_cycles - counted_cycles : 0;
    if (left == 0) {
        slot.active = 0;
        budget_out = true;
        end_run();
    } else {
        slot.active = 1;
        slot.start_time = cycle_counter;
        slot.due_time = cycle_counter +
                        uint32_t(left < budget_step_limit ? left : budget_step_limit);
    }
    events_reschedule();
}

void budget_event() { arm_budget(); }

// Routes STOP, RESET and the line-end slot through the harness; done again when someone
// rebuilt the table or reset the event slots.
void install_counters() {
    if (cpu_function_table[stop_opcode] != final_stop_or_stop) {
        real_stop = cpu_function_table[stop_opcode];
        cpu_function_table[stop_opcode] = final_stop_or_stop;
    }
    if (cpu_function_table[reset_opcode] != reset_and_count) {
        real_reset = cpu_function_table[reset_opcode];
        cpu_function_table[reset_opcode] = reset_and_count;
    }
    if (event_table[ev_line_end].handler != count_lines) {
        real_line_end = event_table[ev_line_end].handler;
        event_table[ev_line_end].handler = count_lines;
    }
    counters_installed = true;
}

// Puts the real handlers back, so that nothing of the harness stays in the machine.
void remove_counters() {
    if (!counters_installed) return;
    if (cpu_function_table[stop_opcode] == final_stop_or_stop)
        cpu_function_table[stop_opcode] = real_stop;
    if (cpu_function_table[reset_opcode] == reset_and_count)
        cpu_function_table[reset_opcode] = real_reset;
    if (event_table[ev_line_end].handler == count_lines)
        event_table[ev_line_end].handler = real_line_end;
    event_slot& slot = event_table[ev_sample];
    if (slot.handler == budget_event) {
        slot.handler = real_sample_handler;
        slot.active = 0;
        events_reschedule();
    }
    counters_installed = false;
}

void final_stop_or_stop(uint32_t opcode) {
    if (cpu_regs.s && get_iword(2) == 0x2700) {
        // The program's end: executed like STOP (SR = $2700, PC past it) without
        // waiting for an interrupt that would never come. The loop charges its time.
        cpu_regs.sr = 0x2700;
        flags_from_sr();
        cpu_regs.pc_host += 4;
        final_stop = true;
        end_run();
        return;
    }
    real_stop(opcode);
}

// The chipset reset of RESET sets the clock to 0 and rebuilds the event slots: the
// cycles so far are kept, and the harness's slots are put back.
void reset_and_count(uint32_t opcode) {
    take_clock();
    real_reset(opcode);
    last_clock = cycle_counter;
    install_counters();
    arm_budget();
}

void count_lines() {
    if (real_line_end) real_line_end();
    if (beam_state.vpos == 0) frames++;  // the line handler just ended a frame
    take_clock();
    if (cpu_function_table[stop_opcode] != final_stop_or_stop ||
        cpu_function_table[reset_opcode] != reset_and_count)
        install_counters();
}

bool read_whole_file(const char* name, std::vector<uint8_t>& data, size_t limit,
                     std::string& error) {
    FILE* f = std::fopen(name, "rb");
    if (!f) {
        error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        return false;
    }
    data.clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (data.size() + n > limit) {
            std::fclose(f);
            error = std::string(name) + " is too large";
            return false;
        }
        data.insert(data.end(), buf, buf + n);
    }
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        error = std::string("cannot read ") + name;
        return false;
    }
    return true;
}

// The start-up's steps after the trap area: the hardfile device, the options, the board
// memory, the filesystem (which reads the mount table), the host-service gate and the
// remote command channel.
void run_installers(const std::vector<std::string>& options) {
    fs_free_units();
    mount_remove_all();
    hardfile_install();
    std::vector<std::string> words = {"m68k-run"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    parse_options(int(words.size()), argv.data());
    autoconfig_alloc_memory();
    fs_install();
    hostlib_install();
    remote_cli_install();
}

// The machine through the shared set-up, which also refuses a CPU level or chip RAM size
// out of range (the map is kept while the chip RAM size and the ROM file stay the same),
// then a reset of the CPU from the ROM vectors.
bool prepare_machine(const harness_config& config, const char* rom_file, std::string& error) {
    machine_ready = false;
    remove_counters();
    test_machine_config machine;
    machine.chip_size = config.chipmem_size;
    machine.cpu_level = config.cpu_level;
    machine.cpu_compatible = config.compatible;
    machine.rom_file = rom_file;
    machine.remove_overlay = false;
    machine.chipset = true;
    machine.cpu_speed = config.cpu_speed;
    machine.map = test_map::reuse;
    machine.address_space_24 = config.z3fastmem_size == 0 && config.gfxmem_size == 0;
    // The ROM loader's messages matter for a ROM image; for a flat binary they only
    // say that there is none.
    machine.map_messages_kept = rom_file != nullptr;
    test_machine_status status = test_machine_reset(machine);
    if (!status.ok) {
        error = status.error;
        return false;
    }
    if (config.installers || !config.machine_options.empty())
        run_installers(config.machine_options);
    else if (config.fastmem_size || config.z3fastmem_size || config.gfxmem_size) {
        fastmem_size = config.fastmem_size;
        z3fastmem_size = config.z3fastmem_size;
        gfxmem_size = config.gfxmem_size;
        autoconfig_alloc_memory();
    }
    machine_ready = true;
    rom_mode = rom_file != nullptr;
    m68k_reset();
    return true;
}

void start_counting(const harness_config& config) {
    speed = current_settings.cpu_speed > 0 ? uint32_t(current_settings.cpu_speed) : 1;
    counted_cycles = 0;
    last_clock = cycle_counter;
    stop_cycles_base = cpu_stop_cycles;
    frames = 0;
    // The cycle at which the budget runs out, saturated.
    budget_cycles = config.max_instructions > UINT64_MAX / speed ? UINT64_MAX
                                                                 : config.max_instructions * speed;
    final_stop = false;
    budget_out = false;
    install_counters();
    if (budget_cycles) arm_budget();
}

}  // namespace

bool harness_setup_bytes(const harness_config& config, const uint8_t* data, size_t size,
                         std::string& error) {
    if (!prepare_machine(config, nullptr, error)) return false;
    if (uint64_t(config.load_address) + size > chipmem_size) {
        error = "the program does not fit in chip RAM at the load address";
        return false;
    }
    // No ROM overlay: chip RAM from address 0, as after the system cleared OVL.
    map_memory_banks(&chipmem_bank, 0x00, 0x20);
    if (size) std::memcpy(chipmemory + config.load_address, data, size);
    m68k_areg(7) = config.sp_given ? config.sp : chipmem_size;
    set_pc(config.pc_given ? config.pc : config.load_address);
    refill_prefetch();
    start_counting(config);
    return true;
}

bool harness_setup(const harness_config& config, const char* file, std::string& error) {
    if (config.rom) {
        if (!prepare_machine(config, file, error)) return false;
        if (config.sp_given) m68k_areg(7) = config.sp;
        if (config.pc_given) {
            set_pc(config.pc);
            refill_prefetch();
        }
        start_counting(config);
        return true;
    }
    std::vector<uint8_t> data;
    if (!read_whole_file(file, data, 0x800000, error)) return false;
    return harness_setup_bytes(config, data.data(), data.size(), error);
}

harness_outcome harness_run() {
    harness_outcome out{harness_end::error, 0, ""};
    if (!machine_ready) {
        out.message = "the machine is not set up";
        return out;
    }
    while (!final_stop && !budget_out) {
        if (budget_cycles == 0) {
            budget_out = true;
            break;
        }
        m68k_run();
        if (quit_request == 1) {
            out.message = "the emulated machine asked to quit";
            break;
        }
        if (quit_request >= 2) {
            if (!rom_mode) {
                out.message = "the emulated machine asked for a reset";
                break;
            }
            // As the main loop does: reset and go on from the ROM.
            quit_request = 0;
            take_clock();
            m68k_reset();
            last_clock = cycle_counter;
            install_counters();
            arm_budget();
        }
    }
    remove_counters();
    out.instructions = executed();
    if (final_stop) out.end = harness_end::stopped;
    else if (budget_out) out.end = harness_end::budget;
    return out;
}

void harness_print_registers(FILE* out) {
    for (int i = 0; i < 8; i++) std::fprintf(out, "d%d %08x\n", i, m68k_dreg(i));
    for (int i = 0; i < 8; i++) std::fprintf(out, "a%d %08x\n", i, m68k_areg(i));
    sr_from_flags();
    std::fprintf(out, "sr %04x\n", cpu_regs.sr);
    std::fprintf(out, "pc %08x\n", m68k_getpc());
}

// A byte for a dump: the custom registers through their side-effect-free read (a CPU
// read of a write-only register is a write of 0, which would start a blit, say).
static uint32_t dump_byte(uint32_t address) {
    if (bank_table[address >> 16] == &custom_bank) {
        const uint16_t w = custom_peek(address & CUSTOM_OFFSET_MASK);
        return (address & 1) ? (w & 0xFF) : (w >> 8);
    }
    return get_byte(address) & 0xFF;
}

void harness_print_memory(FILE* out, uint32_t address, uint32_t length) {
    for (uint64_t done = 0; done < length; done += 16) {
        uint32_t at = address + uint32_t(done);
        std::fprintf(out, "mem %08x:", at);
        for (uint32_t k = 0; k < 16 && done + k < length; k++)
            std::fprintf(out, " %02x", dump_byte(at + k));
        std::fputc('\n', out);
    }
}

uint32_t harness_read_long(uint32_t address) { return get_long(address); }
uint32_t harness_read_word(uint32_t address) { return get_word(address) & 0xFFFF; }
uint32_t harness_read_byte(uint32_t address) { return get_byte(address) & 0xFF; }

uint64_t harness_frames() { return frames; }
