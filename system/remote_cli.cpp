// The remote command channel at 0xF0FF90: a command-line client inside the emulated
// machine polls it for commands from the host. The host has no source of commands, so
// every poll finds none; the client's first poll with a buffer is logged.
#include "core/log.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "system/system.h"
#include "system/traps.h"

namespace {

constexpr uint32_t remote_cli_entry = 0xF0FF90;
bool remote_cli_running = false;

// JSR 0xF0FF90 with the command buffer (or 0) at 4(A7) and its length at 8(A7).
uint32_t remote_cli_trap() {
    const uint32_t buffer = get_long(m68k_areg(7) + 4);
    if (buffer != 0 && !remote_cli_running) {
        remote_cli_running = true;
        log_message("Remote CLI started.\n");
    }
    return 0;  // no command
}

}  // namespace

void remote_cli_install() {
    remote_cli_running = false;
    const uint32_t saved = trap_area_here();
    trap_area_seek(remote_cli_entry);
    emit_trap_call(register_plain_trap(remote_cli_trap));
    trap_area_word(0x4E75);
    trap_area_seek(saved);
}
