// standin: stubs of the Kickstart replacement: a reset entry and operations that end the run.
#include "core/log.h"
#include "jov/cpu_regs.h"
#include "jov/memory.h"
#include "jov/settings.h"
#include "jov/system.h"

void rom_replacement_install(uint8_t* rom) {
    log_message("Trying to use Kickstart replacement.\n");
    do_put_mem_long(rom + 0, 0x00080000);
    do_put_mem_long(rom + 4, 0x00F80008);
    // Entry: initialise the replacement system.
    do_put_mem_word(rom + 8, 0xFF0D);
    do_put_mem_word(rom + 10, 0x0000);
}

// Ends the run from inside an instruction: the CPU loop leaves after it.
static void quit_now(const char* message) {
    log_message(message);
    quit_request = 1;
    set_special(CSF_BREAK);
}

void rom_replacement_op(uint32_t number) {
    switch (number) {
    case 2:
        // Acknowledge all interrupts.
        put_word(0xDFF09C, 0x7FFF);
        return;
    case 0:
    case 1:
    case 3:
    case 5:
    case 6:
    case 7:
        // Emulated code can reach these: end the run with the message, never abort.
        quit_now("Unimplemented Kickstart function called\n");
        return;
    default: quit_now("Internal error. Giving up.\n"); return;
    }
}
