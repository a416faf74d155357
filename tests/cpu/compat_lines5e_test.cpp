// The compatible 68000's opcode lines 5 to E: address errors of their operands and
// branches with what they leave behind, the division edge cases, writes into the next
// instruction's words, and programs through m68k-run --compatible whose branches leave
// the host block or fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/cpu_setup.h"
#include "tests/support/m68k_run_tool.h"

using namespace cpu_test;

namespace {

std::string fixture(const std::string& name) {
    return std::string(JOV_BINARY_DIR) + "/fixtures/" + name + ".bin";
}

uint16_t be_word(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] << 8 | b[at + 1]);
}

constexpr uint32_t address_error_handler = vector_base + 16 * 3;

// An address error taken by the instruction at `code`: the frame below the stack.
struct fault {
    uint32_t address;
    uint16_t opcode;
    uint32_t pc;
};
fault fault_frame() {
    const uint32_t sp = m68k_areg(7);
    return {get_long(sp + 2), uint16_t(get_word(sp + 6)), get_long(sp + 10)};
}

// Operand address errors and the steps made before them. Registers A0, A1 and D0 are
// loaded, memory holds 0x5555 words; fault_pc counts from the instruction's address.
TEST(CompatLines5E, AddressErrorsLeaveWhatWasDoneBeforeTheTest) {
    struct row {
        const char* what;
        std::vector<uint16_t> words;
        uint32_t a0, a1;
        uint32_t fault_address, fault_pc;  // fault_pc from the instruction
        uint32_t a0_after, a1_after;
    };
    const row rows[] = {
        {"ADDQ.L #1,-(A0)", {0x52a0}, 0x2001, 0, 0x1ffd, 2, 0x2001, 0},
        {"ADDQ.W #1,(xxx).L", {0x5279, 0x0000, 0x3001}, 0, 0, 0x3001, 6, 0, 0},
        {"ADDX.W -(A0),-(A1): A0 stepped", {0xd348}, 0x2000, 0x3001, 0x2fff, 2, 0x1ffe, 0x3001},
        {"SUBX.L -(A0),-(A1): the long's address",
         {0x9388},
         0x2000,
         0x3001,
         0x2ffd,
         2,
         0x1ffc,
         0x3001},
        {"CMPM.W (A0)+,(A1)+: A0 stepped", {0xb348}, 0x2000, 0x3001, 0x3001, 2, 0x2002, 0x3001},
        {"EOR.W D0,(A0)", {0xb150}, 0x2001, 0, 0x2001, 2, 0x2001, 0},
        {"AND.W D0,(A0)+", {0xc158}, 0x2001, 0, 0x2001, 2, 0x2001, 0},
        {"OR.L D0,(xxx).L", {0x81b9, 0x0000, 0x2003}, 0, 0, 0x2003, 6, 0, 0},
        {"SUB.W (d8,PC,A0.W),D0", {0x907b, 0x8001}, 0x2000, 0, code + 2 + 1 + 0x2000, 4, 0x2000, 0},
        {"CMP.L (d16,A1),D0", {0xb0a9, 0x0011}, 0, 0x3000, 0x3011, 4, 0, 0x3000},
        {"MULU.W (A0),D0", {0xc0d0}, 0x2001, 0, 0x2001, 2, 0x2001, 0},
        {"DIVS.W -(A0),D0", {0x81e0}, 0x2001, 0, 0x1fff, 2, 0x2001, 0},
        {"ADDA.L (A0)+,A1", {0xd3d8}, 0x2001, 0x100, 0x2001, 2, 0x2001, 0x100},
        {"ASR.W (A0)", {0xe0d0}, 0x2001, 0, 0x2001, 2, 0x2001, 0},
        {"LSL.W (d16,A1)", {0xe3e9, 0x0001}, 0, 0x3000, 0x3001, 4, 0, 0x3000},
        {"ROL.W (xxx).L", {0xe7f9, 0x0000, 0x3001}, 0, 0, 0x3001, 6, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        prepare(compatible_68000);
        for (uint32_t a = 0x1ff0; a < 0x3020; a += 2) put_word(a, 0x5555);
        m68k_areg(0) = r.a0;
        m68k_areg(1) = r.a1;
        m68k_dreg(0) = 0x12345678;
        cpu_flags = {1, 0, 1, 0, 1};  // C, Z, N, V, X
        for (size_t k = 0; k < r.words.size(); k++) put_word(code + 2 * uint32_t(k), r.words[k]);
        set_pc(code);
        refill_prefetch();
        step();
        ASSERT_EQ(m68k_getpc(), address_error_handler);
        const fault f = fault_frame();
        EXPECT_EQ(f.address, r.fault_address);
        EXPECT_EQ(f.opcode, r.words[0]);
        EXPECT_EQ(f.pc, code + r.fault_pc);
        EXPECT_EQ(m68k_areg(0), r.a0_after);
        EXPECT_EQ(m68k_areg(1), r.a1_after);
        EXPECT_EQ(m68k_dreg(0), 0x12345678u);
        EXPECT_EQ(get_word(m68k_areg(7) + 8) & 0x1f, 0x19u) << "flags as they were";
        for (uint32_t a = 0x1ff0; a < 0x3020; a += 2) EXPECT_EQ(get_word(a), 0x5555u) << a;
    }
}

// Byte operands are never tested, and the stack pointer steps by 2 for them.
TEST(CompatLines5E, ByteOperandsAtOddAddressesRun) {
    struct row {
        const char* what;
        uint16_t opcode;
        uint32_t a0, a7;
        uint32_t a0_after, a7_after;
        uint32_t at;  // the byte written
        uint8_t value;
    };
    const row rows[] = {
        {"ADDQ.B #1,(A0) odd", 0x5210, 0x2001, stack_top, 0x2001, stack_top, 0x2001, 0x56},
        {"ADDQ.B #1,(A7)+", 0x521f, 0, 0x3000, 0, 0x3002, 0x3000, 0x56},
        {"SF -(A7)", 0x51e7, 0, 0x3000, 0, 0x2ffe, 0x2ffe, 0x00},
        {"ST (A0) odd", 0x50d0, 0x2001, stack_top, 0x2001, stack_top, 0x2001, 0xff},
        {"SUB.B D0,(A0)+ odd", 0x9118, 0x2001, stack_top, 0x2002, stack_top, 0x2001, 0x54},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        prepare(compatible_68000);
        for (uint32_t a = 0x1ff0; a < 0x3020; a += 2) put_word(a, 0x5555);
        m68k_areg(0) = r.a0;
        m68k_areg(7) = r.a7;
        m68k_dreg(0) = 1;
        run({r.opcode});
        EXPECT_EQ(m68k_getpc(), code + 2);
        EXPECT_EQ(m68k_areg(0), r.a0_after);
        EXPECT_EQ(m68k_areg(7), r.a7_after);
        EXPECT_EQ(get_byte(r.at), r.value);
    }
}

// DIVU and DIVS: quotient and remainder, overflow (Dn kept, N = V = 1, C = 0, Z and X
// kept), divide by zero after the source step with the next instruction stacked, the
// pair -2^31 / -1, and the odd source. X and Z start set, C too.
TEST(CompatLines5E, DivisionEdgeCases) {
    struct row {
        const char* what;
        std::vector<uint16_t> words;
        uint32_t d0, d1;
        uint32_t d0_after;
        int n, z, v;       // after; C is always 0, X always kept
        int vector;        // 0, or the exception taken
        uint32_t stacked;  // the stacked PC (vector 5) or fault PC (vector 3), from code
    };
    const row rows[] = {
        {"DIVU 100 by 7", {0x80c1}, 100, 7, 0x0002000e, 0, 0, 0, 0, 0},
        {"DIVU $10000 by 1 overflows", {0x80c1}, 0x10000, 1, 0x10000, 1, 1, 1, 0, 0},
        {"DIVU $FFFFFFFF by $FFFF overflows",
         {0x80c1},
         0xffffffff,
         0xffff,
         0xffffffff,
         1,
         1,
         1,
         0,
         0},
        {"DIVU by a zero register", {0x80c1}, 5, 0, 5, 0, 1, 0, 5, 2},
        {"DIVU #0", {0x80fc, 0x0000}, 5, 0, 5, 0, 1, 0, 5, 4},
        {"DIVS -7 by 2", {0x81c1}, uint32_t(-7), 2, 0xfffffffd, 1, 0, 0, 0, 0},
        {"DIVS 7 by -2", {0x81c1}, 7, 0xfffe, 0x0001fffd, 1, 0, 0, 0, 0},
        {"DIVS -2^31 by -1 overflows", {0x81c1}, 0x80000000, 0xffff, 0x80000000, 1, 1, 1, 0, 0},
        {"DIVS $8000 by -1", {0x81c1}, 0x8000, 0xffff, 0x00008000, 1, 0, 0, 0, 0},
        {"DIVS $8000 by 1 overflows", {0x81c1}, 0x8000, 1, 0x8000, 1, 1, 1, 0, 0},
        {"DIVS 0 by 5", {0x81c1}, 0, 5, 0, 0, 1, 0, 0, 0},
        {"DIVS.W (A0) odd", {0x81d0}, 9, 0, 9, 0, 1, 0, 3, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        prepare(compatible_68000);
        m68k_dreg(0) = r.d0;
        m68k_dreg(1) = r.d1;
        m68k_areg(0) = 0x2001;
        cpu_flags = {1, 1, 0, 0, 1};  // C, Z, N, V, X
        for (size_t k = 0; k < r.words.size(); k++) put_word(code + 2 * uint32_t(k), r.words[k]);
        set_pc(code);
        refill_prefetch();
        step();
        EXPECT_EQ(m68k_dreg(0), r.d0_after);
        if (r.vector == 0) {
            EXPECT_EQ(m68k_getpc(), code + 2 * uint32_t(r.words.size()));
            EXPECT_EQ(cpu_flags.n, r.n);
            EXPECT_EQ(cpu_flags.z, r.z);
            EXPECT_EQ(cpu_flags.v, r.v);
            EXPECT_EQ(cpu_flags.c, 0);
            EXPECT_EQ(cpu_flags.x, 1);
        } else {
            ASSERT_EQ(m68k_getpc(), vector_base + 16 * uint32_t(r.vector));
            const uint32_t sp = m68k_areg(7);
            EXPECT_EQ(get_word(sp) & 0x1f, 0x15u) << "flags as they were";
            EXPECT_EQ(get_long(sp + (r.vector == 3 ? 10 : 2)), code + r.stacked);
        }
    }
    // A zero word read through (A0)+ steps A0 before the exception.
    prepare(compatible_68000);
    m68k_areg(0) = 0x2000;
    put_word(0x2000, 0);
    run({0x80d8});  // DIVU.W (A0)+,D0
    EXPECT_EQ(m68k_getpc(), vector_base + 16 * 5);
    EXPECT_EQ(m68k_areg(0), 0x2002u);
    EXPECT_EQ(get_long(m68k_areg(7) + 2), code + 2);
}

// An instruction that writes into the next instruction's first extension word writes
// after its refill: MOVE.W #$1111,D1 that follows still loads $1111, and memory holds
// what the instruction wrote.
TEST(CompatLines5E, WritesIntoTheNextExtensionWordComeAfterTheRefill) {
    struct row {
        const char* what;
        uint16_t opcode;
        uint16_t written;
    };
    const row rows[] = {
        {"ADDQ.W #1,(A0)", 0x5250, 0x1112},   {"SUBQ.W #1,(A0)+", 0x5358, 0x1110},
        {"ADD.W D0,(A0)", 0xd150, 0x1113},    {"SUB.W D0,(A0)", 0x9150, 0x110f},
        {"EOR.W D0,(A0)", 0xb150, 0x1113},    {"OR.W D0,(A0)", 0x8150, 0x1113},
        {"AND.W D0,(A0)", 0xc150, 0x0000},    {"ASL.W (A0)", 0xe1d0, 0x2222},
        {"ROXR.W (A0)", 0xe4d0, 0x0888},      {"ST (A0)", 0x50d0, 0xff11},
        {"ABCD -(A1),-(A0)", 0xc109, 0x1311},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        prepare(compatible_68000);
        m68k_dreg(0) = 2;
        m68k_areg(0) = r.opcode == 0xc109 ? code + 5 : code + 4;
        m68k_areg(1) = 0x3001;
        put_byte(0x3000, 0x02);
        cpu_flags.x = 0;
        run({r.opcode, 0x323c, 0x1111}, 2);  // then MOVE.W #$1111,D1
        EXPECT_EQ(m68k_dreg(1) & 0xffff, 0x1111u);
        EXPECT_EQ(get_word(code + 4), r.written);
    }
}

// BSR pushes with one long write at an odd stack pointer, untested.
TEST(CompatLines5E, BsrPushesAtAnOddStackPointer) {
    prepare(compatible_68000);
    m68k_areg(7) = 0x2001;
    run({0x6110});  // BSR.S *+$12
    EXPECT_EQ(m68k_areg(7), 0x1ffdu);
    EXPECT_EQ(get_long(0x1ffd), code + 2);
    EXPECT_EQ(m68k_getpc(), code + 0x12);
    EXPECT_EQ(cpu_regs.prefetch[0], get_byte(code + 0x12));
}

TEST(CompatLines5EPrograms, BranchesOutOfTheHostBlock) {
    constexpr uint32_t results = 0x8000;
    struct expectation {
        const char* what;
        uint32_t value;
    };
    const expectation table[] = {
        {"BRA.S past the end of chip RAM runs at the mirror", 0x80012},
        {"BSR.W into the next bank runs at the mirror", 0x80202},
        {"... and pushed the return address", 0x7ff04},
        {"DBRA from the mirror to before the block", 0x7ff82},
        {"... with the counter decremented", 4},
        {"BSR with byte $FF: the 32-bit displacement", 0x7fe84},
        {"... returns to PC + 6", 0x7fe06},
        {"BNE.W overwritten: the old displacement", 1},
        {"... and memory holds the new one", 8},
    };
    const uint32_t length = uint32_t(std::size(table)) * 4;
    char dump[32];
    std::snprintf(dump, sizeof dump, "0x%x:%u", results, length);
    const tool_result r = run_m68k_run(
        {"--compatible", "-c", "1", "--dump", dump, fixture("compat5e_branch")});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<uint8_t> b = parse_dump(r.out, results, length);
    ASSERT_EQ(b.size(), length) << r.out;
    for (size_t i = 0; i < std::size(table); i++)
        EXPECT_EQ(be_long(b, 4 * i), table[i].value) << table[i].what;
}

TEST(CompatLines5EPrograms, BranchAddressErrorFrames) {
    constexpr uint32_t results = 0x8000, record_size = 28;
    struct frame_case {
        const char* what;
        int32_t fault_address;  // from the instruction
        uint16_t opcode;
        uint32_t fault_pc;  // from the instruction
        uint32_t d0;
    };
    const frame_case cases[] = {
        {"DBF D0 with an odd displacement: D0 counted down", 0x15, 0x51c8, 2, 2},
        {"BRA.S *+7 after DBEQ and DBRA fell through", 7, 0x6005, 2, 0xffff},
        {"BEQ.W taken with an odd displacement", -13, 0x6700, 2, 0},
        {"BRA with byte $FF after BNE with byte $FF fell through", 3, 0x60ff, 4, 0x1234},
        {"BSR.W with an odd displacement pushes nothing", 0x103, 0x6100, 2, 0},
        {"BSR.S with an odd displacement", -13, 0x61f1, 2, 0},
        {"BSR with byte $FF and an odd long", 0x103, 0x61ff, 2, 0},
    };
    const uint32_t length = uint32_t(std::size(cases)) * record_size;
    char dump[32];
    std::snprintf(dump, sizeof dump, "0x%x:%u", results, length);
    const tool_result r = run_m68k_run(
        {"--compatible", "--dump", dump, fixture("compat5e_frames")});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<uint8_t> b = parse_dump(r.out, results, length);
    ASSERT_EQ(b.size(), length) << r.out;
    for (size_t i = 0; i < std::size(cases); i++) {
        const frame_case& c = cases[i];
        SCOPED_TRACE(c.what);
        const size_t at = i * record_size;
        const uint32_t insn = be_long(b, at);
        EXPECT_EQ(be_word(b, at + 4), 3);
        const size_t frame = at + 6;
        EXPECT_EQ(be_word(b, frame), be_word(b, frame + 8));
        EXPECT_EQ(be_word(b, frame) & 0x2700, 0x2700);
        EXPECT_EQ(be_long(b, frame + 2), insn + uint32_t(c.fault_address));
        EXPECT_EQ(be_word(b, frame + 6), c.opcode);
        EXPECT_EQ(be_long(b, frame + 10), insn + c.fault_pc);
        EXPECT_EQ(be_long(b, at + 20), c.d0);
        EXPECT_EQ(be_long(b, at + 24), 0x7000u - 14) << "nothing pushed before the frame";
    }
}

}  // namespace
