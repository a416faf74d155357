// Emulated code calling host traps: tests/asm/trap_calls.s through the trap area's
// entry points and stubs planted for it, the remote command channel, and line-A words
// outside the trap area's bank (a Zorro III board at 0x40000000 with 32-bit addresses).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/cpu_setup.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "system/system.h"
#include "tests/support/memcpu_setup.h"
#include "system/traps.h"
#include "tools/harness.h"

namespace {

constexpr uint32_t results = 0x8000;
constexpr uint32_t program_stack = 0x200000;  // the harness's default: the end of chip RAM

// D0 = D1 + A0, and D2 changed: arguments and results in the registers.
uint32_t sum_trap() {
    m68k_dreg(2) = 0xD2D2D2D2;
    return m68k_dreg(1) + m68k_areg(0);
}
uint32_t keep_trap() { return 0xBAD; }

// Plants the trap word of n and an RTS at address, keeping the emit position.
void plant(uint32_t address, int n) {
    const uint32_t saved = trap_area_here();
    trap_area_seek(address);
    emit_trap_call(uint32_t(n));
    trap_area_word(0x4E75);
    trap_area_seek(saved);
}

TEST(TrapCalls, EmulatedCodeReachesTheTraps) {
    harness_config config;
    std::string error;
    ASSERT_TRUE(harness_setup(config, JOV_BINARY_DIR "/fixtures/trap_calls.bin", error)) << error;
    remote_cli_install();
    plant(0xF08000, register_plain_trap(sum_trap));
    plant(0xF08010, register_trap(keep_trap, TRAPFLAG_NO_RETVAL, ""));
    plant(0xF08020, trap_table_size - 1);  // never registered
    testing::internal::CaptureStderr();
    const harness_outcome out = harness_run();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(out.end, harness_end::stopped) << out.message;

    EXPECT_EQ(harness_read_long(results + 0), chipmem_size);   // JSR 0xF0FF80
    EXPECT_EQ(harness_read_long(results + 4), program_stack);  // A7 as before the JSR
    EXPECT_EQ(harness_read_long(results + 8), chipmem_size);   // its 24-bit mirror
    EXPECT_EQ(harness_read_long(results + 12), program_stack);
    EXPECT_EQ(harness_read_long(results + 16), 0x1234u);
    EXPECT_EQ(harness_read_long(results + 20), 0xD2D2D2D2u);
    EXPECT_EQ(harness_read_long(results + 24), 0x12345678u);  // flag 2 keeps D0
    EXPECT_EQ(harness_read_long(results + 28), 0u);           // the illegal number
    EXPECT_EQ(harness_read_long(results + 32), 0u);           // remote CLI, no buffer
    EXPECT_EQ(harness_read_long(results + 36), 0u);           // remote CLI, with one
    EXPECT_EQ(harness_read_long(results + 40), program_stack);
    // The poll without a buffer logs nothing; the first with one logs once.
    EXPECT_EQ(err, "illegal emulator trap\nRemote CLI started.\n");
}

// Polls with no buffer, with one, again with one and with none again: only the first
// with a buffer is logged, and a new start-up logs the next one again.
TEST(TrapCalls, RemoteCliLogsTheClientsStartOnce) {
    struct poll {
        uint32_t buffer;
        const char* log;
    };
    const poll polls[] = {{0, ""}, {0x7000, "Remote CLI started.\n"}, {0x7000, ""}, {0, ""}};
    memcpu_test::setup_machine();
    for (int round = 0; round < 2; round++) {
        remote_cli_install();  // a new start-up: the client is not running yet
        for (const poll& p : polls) {
            m68k_areg(7) = 0x6000;
            put_long(0x6000, 0x1000);  // return address
            put_long(0x6004, p.buffer);
            put_long(0x6008, 64);
            put_long(0x7000, 0x11223344);
            m68k_dreg(0) = 5;
            set_pc(0xF0FF90);
            testing::internal::CaptureStderr();
            illegal_opcode(get_word(0xF0FF90));
            EXPECT_EQ(testing::internal::GetCapturedStderr(), p.log) << round << " " << p.buffer;
            EXPECT_EQ(m68k_dreg(0), 0u);
            EXPECT_EQ(m68k_getpc(), 0xF0FF92u);        // on to the RTS
            EXPECT_EQ(get_long(0x7000), 0x11223344u);  // the buffer is not written
        }
    }
}

// A 16 MB Zorro III board at 0x40000000 (its 64 KB pages all mirror one test page):
// the trap word at 0x40F00000 is the line-A exception, and the trap area still traps.
uint8_t* board;
uint32_t board_bget(emu_addr a) { return board[a & 0xFFFF]; }
uint32_t board_wget(emu_addr a) { return do_get_mem_word(board + (a & 0xFFFE)); }
uint32_t board_lget(emu_addr a) { return (board_wget(a) << 16) | board_wget(a + 2); }
void board_bput(emu_addr a, uint32_t v) { board[a & 0xFFFF] = uint8_t(v); }
void board_wput(emu_addr a, uint32_t v) { do_put_mem_word(board + (a & 0xFFFE), uint16_t(v)); }
void board_lput(emu_addr a, uint32_t v) {
    board_wput(a, v >> 16);
    board_wput(a + 2, v);
}
uint8_t* board_xlate(emu_addr a) { return board + (a & 0xFFFF); }
int board_check(emu_addr a, uint32_t size) { return (a & 0xFFFF) + uint64_t(size) <= 0x10000; }
memory_bank board_bank = {board_lget, board_wget, board_bget,  board_lput,
                          board_wput, board_bput, board_xlate, board_check};

TEST(TrapCalls, LineAOnAZorroIIIBoardIsTheException) {
    memcpu_test::setup_machine({.level = 2, .a24 = false});
    board = allocate_memory_block(0x10000);
    register_host_block(board, 0x10000);
    map_memory_banks(&board_bank, 0x4000, 0x100);
    for (uint32_t nr = 0; nr < 64; nr++) put_long(4 * nr, 0x4000 + 0x10 * nr);
    m68k_areg(7) = 0x6000;
    put_word(0x40F00000, 0xA003);  // the chip-size trap's word
    put_word(0x40F00002, 0x4E75);
    put_long(0x5FFC, 0x1236);
    m68k_areg(7) = 0x5FFC;
    m68k_dreg(0) = 7;
    set_pc(0x40F00000);
    cpu_test::step();
    EXPECT_EQ(m68k_getpc(), 0x4000u + 0xA0);  // vector 10
    EXPECT_EQ(m68k_dreg(0), 7u);
    EXPECT_EQ(get_long(m68k_areg(7) + 2), 0x40F00000u);  // the frame's PC

    // The trap area's own entry with the same word.
    m68k_areg(7) = 0x5FFC;
    set_pc(0xF0FF80);
    cpu_test::step();
    EXPECT_EQ(m68k_dreg(0), chipmem_size);
    EXPECT_EQ(m68k_getpc(), 0x1236u);
    EXPECT_EQ(m68k_areg(7), 0x6000u);
    // With 32-bit addresses the area has no mirror: 0x01F0FF80 is no trap.
    EXPECT_NE(bank_table[0x01F0], &trap_area_bank);

    memcpu_test::setup_machine();  // the board's bank leaves the map
    free_memory_block(board);
    board = nullptr;
}

}  // namespace
