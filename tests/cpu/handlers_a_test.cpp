// In-process checks of the generated group A handlers: the 68020 index formats, the
// MOVE rules, branches and DBcc, conditions, CHK/TRAPcc/TRAPV frames, stack
// instructions, quick arithmetic. Each test writes a few instruction words into chip
// RAM and executes them one at a time through the dispatch table.
#include <gtest/gtest.h>

#include <vector>

#include "chipset/chipset.h"
#include "cpu/handlers/support.h"
#include "cpu/cpu_regs.h"
#include "tests/support/cpu_setup.h"
#include "core/memory/memory.h"

using namespace cpu_test;

namespace {

// The parameters follow the order X N Z V C, while the braces fill cpu_flags in its own order c,
// z, n, v, x. All are ints, so a swapped pair would still compile.
void set_flags(int x, int n, int z, int v, int c) { cpu_flags = {c, z, n, v, x}; }

// SetUp runs before each test, so a test starts from prepare(2). A test that takes an exception
// and wants to go on calls prepare again itself.
class Handlers020 : public testing::Test {
protected:
    void SetUp() override { prepare(2); }
};
// Level 0 does not reject every later instruction: BSR.L and CHK.L are executed under this fixture
// below, while TRAPcc and LINK.L must be illegal.
class Handlers000 : public testing::Test {
protected:
    void SetUp() override { prepare(0); }
};

// ---- effective addresses ----

struct lea_case {
    const char* what;
    // words[0] doubles as the index into the dispatch table, and bit 11 of words[1] decides which
    // value D1 gets, so each row needs at least two words.
    std::vector<uint16_t> words;  // LEA ...,A0 and its extension words
    uint32_t expected;
    // Bytes from the opcode to the next instruction. It catches a handler that finds the right
    // address but reads too few or too many extension words.
    uint32_t length;
};

// Example for the pre-indexed row: A2 + $10 + D1.W is $2000 + $10 - 4 = $200C, the long there is
// $3000, and the outer displacement 4 gives $3004. Post-indexed, the pointer is read at $2010
// before the index is added: $4000 - 4 + 4.
TEST_F(Handlers020, IndexedAddressFormats) {
    const lea_case cases[] = {
        {"brief, D1.L*4 + 4", {0x41f2, 0x1c04}, 0x2000 + 3 * 4 + 4, 4},
        {"brief, D1.W sign-extended", {0x41f2, 0x1000}, 0x2000 - 4 + 0, 4},
        {"full, base and index suppressed, long base displacement",
         {0x41f2, 0x01f0, 0x1234, 0x5678},
         0x12345678,
         8},
        {"full, memory indirect pre-indexed, word displacements",
         {0x41f2, 0x1122, 0x0010, 0x0004},
         0x3000 + 4,
         8},
        {"full, memory indirect post-indexed", {0x41f2, 0x1126, 0x0010, 0x0004}, 0x4000 - 4 + 4, 8},
        {"full, index after base without indirection (bits 2-0 = 4)",
         {0x41f2, 0x1124, 0x0010},
         0x2000 + 0x10 - 4,
         6},
        {"full, indirection with null outer displacement (bits 2-0 = 1)",
         {0x41f2, 0x1121, 0x0010},
         0x3000,
         6},
        {"full, scale 8 index, long base displacement",
         {0x41f2, 0x1730, 0x0001, 0x0000},
         0x2000 + 0x10000 - 32,
         8},
        {"PC brief: base is the extension word", {0x41fb, 0x1006}, code + 2 + 6 - 4, 4},
        {"PC full, PC suppressed", {0x41fb, 0x01e0, 0x0100}, 0x100, 6},
        {"PC full, word base displacement from the extension word",
         {0x41fb, 0x0160, 0x0100},
         code + 2 + 0x100,
         6},
    };
    for (const lea_case& c : cases) {
        prepare(2);
        m68k_areg(2) = 0x2000;
        // D1 is 3 for the long index and has the low word -4 for the word index.
        m68k_dreg(1) = c.words[1] & 0x0800 ? 3 : 0x0001fffc;
        // The pre-indexed and post-indexed pointers lie 4 bytes apart and hold different values,
        // so adding the index on the wrong side of the indirection gives a wrong A0.
        put_long(0x200c, 0x3000);
        put_long(0x2010, 0x4000);
        uint32_t a = code;
        for (uint16_t w : c.words) {
            put_word(a, w);
            a += 2;
        }
        // The handler is entered with the PC still on the opcode word and steps over it itself,
        // which is why c.length counts the opcode too.
        set_pc(code);
        uint32_t opcode = c.words[0];
        cpu_function_table[opcode](opcode);
        EXPECT_EQ(m68k_areg(0), c.expected) << c.what;
        EXPECT_EQ(m68k_getpc(), code + c.length) << c.what;
    }
}

TEST_F(Handlers020, WordIndexUsesOnlyItsLowWord) {
    // An index register with bit 11 clear holding 0x0001FFFF contributes -1.
    m68k_areg(2) = 0x2000;
    // Taken as a long the index would give $21FFF; its low word alone is -1 and gives $1FFF.
    m68k_dreg(3) = 0x0001ffff;
    run({0x41f2, 0x3000});  // LEA 0(A2,D3.W),A0
    EXPECT_EQ(m68k_areg(0), 0x1fffu);
}

TEST_F(Handlers020, MoveWithTwoFullFormatOperandsReadsTheStreamInOrder) {
    // MOVE.L (16,A0,D0.W),(256.L,A1,no index): source words, then destination words.
    m68k_areg(0) = 0x2000;
    m68k_dreg(0) = 4;
    m68k_areg(1) = 0x3000;
    put_long(0x2014, 0xcafef00d);
    // The source is $2000 + $10 + 4 = $2014, using two extension words. The destination's $0170
    // then suppresses the index and takes a long displacement: $3000 + $100. Reading the
    // destination's words first would decode both operands wrongly.
    run({0x23b0, 0x0120, 0x0010, 0x0170, 0x0000, 0x0100});
    EXPECT_EQ(get_long(0x3100), 0xcafef00du);
    EXPECT_EQ(m68k_getpc(), code + 12);
    // N comes from bit 31 of the moved long $CAFEF00D.
    EXPECT_EQ(cpu_flags.n, 1);
}

TEST_F(Handlers020, IndexedSourceThenAbsoluteDestination) {
    // MOVE.W (2,A0,D0.L),$4000.L: the destination's words follow the source's.
    m68k_areg(0) = 0x2000;
    m68k_dreg(0) = 0x10;
    put_word(0x2012, 0x1234);
    // The source is $2000 + $10 + 2 = $2012 and takes one extension word; the two words after it
    // form the absolute address.
    run({0x33f0, 0x0802, 0x0000, 0x4000});
    EXPECT_EQ(get_word(0x4000), 0x1234u);
    EXPECT_EQ(m68k_getpc(), code + 8);
}

TEST_F(Handlers020, JsrIndexedPushesTheAddressAfterAllExtensionWords) {
    m68k_areg(0) = 0x2000;
    run({0x4eb0, 0x0170, 0x0000, 0x0100});  // JSR (256.L,A0)
    EXPECT_EQ(m68k_getpc(), 0x2100u);
    EXPECT_EQ(m68k_areg(7), stack_top - 4);
    // The return address is 2 bytes of opcode, 2 of index format and 4 of displacement past code.
    // It is known only once the operand is decoded, so the push has to come after that.
    EXPECT_EQ(get_long(stack_top - 4), code + 8);
}

TEST_F(Handlers000, AbsoluteShortSignExtends) {
    run({0x41f8, 0xfffe});  // LEA $FFFE.W,A0
    // The register gets all 32 bits of the extended address, even at level 0.
    EXPECT_EQ(m68k_areg(0), 0xfffffffeu);
}

TEST_F(Handlers000, PcRelativeBaseIsTheDisplacementWord) {
    // The base is code + 2, not the start or the end of the instruction, so a displacement of $20
    // reaches code + $22.
    put_word(code + 2 + 0x20, 0xbeef);
    run({0x303a, 0x0020});  // MOVE.W (32,PC),D0
    EXPECT_EQ(m68k_dreg(0) & 0xffff, 0xbeefu);
    EXPECT_EQ(m68k_getpc(), code + 4);
}

// ---- MOVE and MOVEA ----

TEST_F(Handlers000, MoveSetsLogicalFlagsAndKeepsX) {
    m68k_dreg(0) = 0x12345600;
    // N, Z, V and C start as the opposite of what the MOVE must leave, so a flag the handler
    // forgets to write shows up. X starts at 1 and must stay there.
    set_flags(1, 0, 1, 1, 1);
    run({0x103c, 0x0080});  // MOVE.B #$80,D0
    EXPECT_EQ(m68k_dreg(0), 0x12345680u);
    EXPECT_EQ(cpu_flags.n, 1);
    EXPECT_EQ(cpu_flags.z, 0);
    EXPECT_EQ(cpu_flags.v, 0);
    EXPECT_EQ(cpu_flags.c, 0);
    EXPECT_EQ(cpu_flags.x, 1);
    EXPECT_EQ(m68k_getpc(), code + 4);

    // run places its words at code again and keeps the registers and flags of the run before, so
    // several runs in one test build on each other.
    run({0x203c, 0x0000, 0x0000});  // MOVE.L #0,D0
    EXPECT_EQ(m68k_dreg(0), 0u);
    EXPECT_EQ(cpu_flags.z, 1);
    EXPECT_EQ(cpu_flags.n, 0);
}

TEST_F(Handlers000, MoveWordKeepsTheUpperWord) {
    m68k_dreg(0) = 0xaaaa0000;
    m68k_dreg(1) = 0x55551234;
    run({0x3001});  // MOVE.W D1,D0
    EXPECT_EQ(m68k_dreg(0), 0xaaaa1234u);
}

TEST_F(Handlers000, MoveaSignExtendsAndLeavesFlags) {
    set_flags(1, 1, 1, 1, 1);
    run({0x307c, 0x8000});  // MOVEA.W #$8000,A0
    EXPECT_EQ(m68k_areg(0), 0xffff8000u);
    // Each flag is 0 or 1, so a sum of 5 means that all five are still set.
    EXPECT_EQ(cpu_flags.n + cpu_flags.z + cpu_flags.v + cpu_flags.c + cpu_flags.x, 5);
    // The positive case: A0 still holds $FFFF8000, so its upper half must be overwritten with
    // zeros, not kept as in a data register.
    m68k_dreg(0) = 0x12347fff;
    run({0x3040});  // MOVEA.W D0,A0
    EXPECT_EQ(m68k_areg(0), 0x7fffu);
}

TEST_F(Handlers000, PostincrementBothOperands) {
    m68k_areg(0) = 0x2000;
    put_long(0x2000, 0x11223344);
    // The source step must be finished before the destination address is taken: read at $2000,
    // write at $2004, end at $2008.
    run({0x20d8});  // MOVE.L (A0)+,(A0)+
    EXPECT_EQ(get_long(0x2004), 0x11223344u);
    EXPECT_EQ(m68k_areg(0), 0x2008u);
}

TEST_F(Handlers000, PredecrementBothOperands) {
    m68k_areg(1) = 0x2010;
    put_long(0x200c, 0x55667788);
    // A1 goes down twice, to $200C for the read and to $2008 for the write.
    run({0x2321});  // MOVE.L -(A1),-(A1)
    EXPECT_EQ(get_long(0x2008), 0x55667788u);
    EXPECT_EQ(m68k_areg(1), 0x2008u);
}

TEST_F(Handlers000, MoveAddressRegisterToItsOwnPredecrement) {
    m68k_areg(0) = 0x00002010;
    // The source register is read before the predecrement, so the word stored is $2010 and not
    // $200E.
    run({0x3108});  // MOVE.W A0,-(A0)
    EXPECT_EQ(get_word(0x200e), 0x2010u);
    EXPECT_EQ(m68k_areg(0), 0x200eu);
}

// A byte push or pop moves A7 by 2, which keeps the stack on word boundaries. The byte itself lies
// at the lower, even address; other address registers step by 1.
TEST_F(Handlers000, ByteStepOfA7IsTwo) {
    m68k_dreg(0) = 0xab;
    run({0x1f00});  // MOVE.B D0,-(A7)
    EXPECT_EQ(m68k_areg(7), stack_top - 2);
    EXPECT_EQ(get_byte(stack_top - 2), 0xabu);
    run({0x1e1f});  // MOVE.B (A7)+,D7
    EXPECT_EQ(m68k_areg(7), stack_top);
    m68k_areg(3) = 0x2000;
    run({0x101b});  // MOVE.B (A3)+,D0
    EXPECT_EQ(m68k_areg(3), 0x2001u);
}

TEST_F(Handlers000, MoveaPostincrementOfItsOwnRegister) {
    m68k_areg(0) = 0x2000;
    put_word(0x2000, 0x8001);
    // The loaded value replaces the incremented register. Applied in the other order, the
    // increment would leave $FFFF8003.
    run({0x3058});  // MOVEA.W (A0)+,A0
    EXPECT_EQ(m68k_areg(0), 0xffff8001u);
}

TEST_F(Handlers000, MoveWithoutHandlerIsIllegal) {
    // Comparing the table entries checks these encodings without executing them or taking an
    // exception.
    EXPECT_EQ(cpu_function_table[0x1008], illegal_opcode);  // MOVE.B A0,D0
    EXPECT_EQ(cpu_function_table[0x35c0], illegal_opcode);  // (d16,PC) destination
    EXPECT_EQ(cpu_function_table[0x3fc0], illegal_opcode);  // mode 7, register 7
    EXPECT_EQ(cpu_function_table[0x5208], illegal_opcode);  // ADDQ.B to An
}

// ---- conditions ----

TEST_F(Handlers000, SccAgreesWithTheConditionTestForEveryFlagCombination) {
    for (int cc = 0; cc < 16; cc++) {
        // Bits 3 to 0 of the counter are N, Z, V and C. X stays 0 because no condition code tests
        // it.
        for (int flags = 0; flags < 16; flags++) {
            set_flags(0, flags & 8 ? 1 : 0, flags & 4 ? 1 : 0, flags & 2 ? 1 : 0,
                      flags & 1 ? 1 : 0);
            // The low byte starts as $5A, neither of the two results, so a handler that writes
            // nothing fails for both outcomes.
            m68k_dreg(3) = 0x12345600 | 0x5a;
            run({uint16_t(0x50c3 | (cc << 8))});  // Scc D3
            // The expected value is computed after the instruction ran, from the flags it left;
            // this relies on Scc not changing them.
            bool expected = cctrue(cc);
            EXPECT_EQ(m68k_dreg(3), expected ? 0x123456ffu : 0x12345600u)
                << "cc " << cc << " flags " << flags;
            EXPECT_EQ(m68k_getpc(), code + 2);
        }
    }
}

TEST_F(Handlers000, SccToMemoryWritesOneByte) {
    m68k_areg(7) = stack_top;
    put_word(stack_top - 2, 0x1234);
    run({0x50e7});  // ST -(A7)
    EXPECT_EQ(m68k_areg(7), stack_top - 2);
    // Only the high byte of the word becomes $FF; the $34 beside it must survive although A7 moved
    // by 2.
    EXPECT_EQ(get_word(stack_top - 2), 0xff34u);
    m68k_areg(0) = 0x2000;
    run({0x51d8});  // SF (A0)+
    EXPECT_EQ(m68k_areg(0), 0x2001u);
}

// ---- branches ----

TEST_F(Handlers000, DbraCounts) {
    // The count is the low word alone: 0 wraps to $FFFF, which ends the loop, and the upper word
    // $1234 takes no borrow.
    m68k_dreg(0) = 0x12340000;
    run({0x51c8, 0xfffe});  // DBF D0,* with counter 0: falls through
    EXPECT_EQ(m68k_dreg(0), 0x1234ffffu);
    EXPECT_EQ(m68k_getpc(), code + 4);

    // The loop ends at -1, not at 0, so a counter going from 1 to 0 still branches. The
    // displacement counts from the extension word at code + 2.
    m68k_dreg(0) = 0x00010001;
    run({0x51c8, 0x0010});  // counter 1: branch taken
    EXPECT_EQ(m68k_dreg(0), 0x00010000u);
    EXPECT_EQ(m68k_getpc(), code + 2 + 0x10);

    m68k_dreg(0) = 5;
    run({0x51c8, 0xfffe});  // displacement -2: to itself
    EXPECT_EQ(m68k_getpc(), code);
    EXPECT_EQ(m68k_dreg(0), 4u);
}

// A true condition ends the loop before the counter is touched; a decrement would turn the 0 in D2
// into $FFFF.
TEST_F(Handlers000, DbccWithTrueConditionLeavesTheCounter) {
    set_flags(0, 0, 1, 0, 0);
    m68k_dreg(2) = 0;
    run({0x57ca, 0x0010});  // DBEQ D2
    EXPECT_EQ(m68k_dreg(2), 0u);
    EXPECT_EQ(m68k_getpc(), code + 4);
    run({0x50ca, 0x0010});  // DBT D2
    EXPECT_EQ(m68k_dreg(2), 0u);
    EXPECT_EQ(m68k_getpc(), code + 4);
}

TEST_F(Handlers000, BranchForms) {
    run({0x60fe});  // BRA.B *
    EXPECT_EQ(m68k_getpc(), code);
    set_flags(0, 0, 1, 0, 0);
    // A zero low byte in the opcode selects a word displacement. With displacement 0 the taken
    // branch lands on its own extension word, code + 2, and the untaken one goes on at code + 4,
    // so the two stay distinct.
    run({0x6700, 0x0000});  // BEQ.W with displacement 0
    EXPECT_EQ(m68k_getpc(), code + 2);
    set_flags(0, 0, 0, 0, 0);
    run({0x6700, 0x0000});  // not taken
    EXPECT_EQ(m68k_getpc(), code + 4);
    run({0x6710});  // BEQ.B not taken
    EXPECT_EQ(m68k_getpc(), code + 2);
    run({0x6610});  // BNE.B taken
    EXPECT_EQ(m68k_getpc(), code + 0x12);
}

TEST_F(Handlers020, LongBranches) {
    set_flags(0, 0, 0, 0, 0);
    // A low byte of $FF selects a 32-bit displacement. Not taken, the branch must still skip both
    // words; taken, it counts from code + 2, not from the end of the instruction.
    run({0x67ff, 0x0000, 0x0100});  // BEQ.L not taken
    EXPECT_EQ(m68k_getpc(), code + 6);
    run({0x60ff, 0x0000, 0x0100});  // BRA.L
    EXPECT_EQ(m68k_getpc(), code + 2 + 0x100);
}

TEST_F(Handlers000, BsrPushesTheNextInstruction) {
    run({0x6110});  // BSR.B
    EXPECT_EQ(get_long(stack_top - 4), code + 2);
    EXPECT_EQ(m68k_getpc(), code + 0x12);
    // A7 is put back before each form so that the return address lands at stack_top - 4 again;
    // that address grows with the form, by 2, 4 and 6 bytes.
    m68k_areg(7) = stack_top;
    run({0x6100, 0x0100});  // BSR.W
    EXPECT_EQ(get_long(stack_top - 4), code + 4);
    EXPECT_EQ(m68k_getpc(), code + 0x102);
    m68k_areg(7) = stack_top;
    run({0x61ff, 0x0000, 0x0200});  // BSR.L, in 68000 mode too
    EXPECT_EQ(get_long(stack_top - 4), code + 6);
    EXPECT_EQ(m68k_getpc(), code + 0x202);
    EXPECT_EQ(m68k_areg(7), stack_top - 4);
}

TEST_F(Handlers020, BranchOutOfTheHostBlockIsTranslated) {
    // From chip RAM into the ROM: the target lies in another host block.
    uint32_t target = 0xf80010;
    uint32_t disp = target - (code + 2);
    run({0x60ff, uint16_t(disp >> 16), uint16_t(disp)});
    EXPECT_EQ(m68k_getpc(), target);
    // The ROM has its own host memory, so the host pointer must be looked up anew; adding the
    // displacement to the old one would leave chip RAM. The pair pc and pc_host is renewed
    // together.
    EXPECT_EQ(cpu_regs.pc_host, get_real_address(target));
    EXPECT_EQ(cpu_regs.pc, target);
}

TEST_F(Handlers000, BranchWithinChipRamStaysOnTheHostPointer) {
    // From one 64 KB bank of chip RAM into the next: one host block.
    uint32_t from = 0xfff0;
    poke_words(from, {0x6000, 0x0100});
    set_pc(from);
    // cpu_regs.pc is the base set by set_pc, not the running PC. A branch inside the block moves
    // pc_host alone, from $FFF0 to $100F2, and m68k_getpc still gives the new address.
    uint32_t base = cpu_regs.pc;
    cpu_function_table[0x6000](0x6000);
    EXPECT_EQ(m68k_getpc(), from + 2 + 0x100);
    EXPECT_EQ(cpu_regs.pc, base);
    EXPECT_EQ(cpu_regs.pc_host, chipmemory + from + 2 + 0x100);
}

// ---- exceptions ----

TEST_F(Handlers000, ChkOutOfBoundsStacksTheNextInstruction) {
    // All flags start set, so the cleared N for a value above the bound is visible and the other
    // four can be seen to be kept.
    set_flags(1, 1, 1, 1, 1);
    m68k_dreg(0) = 5;
    m68k_dreg(1) = 4;
    run({0x4181});  // CHK.W D1,D0
    // The test vectors point 16 bytes apart, so the PC tells which one was taken: here vector 6.
    EXPECT_EQ(m68k_getpc(), vector_base + 16 * 6);
    EXPECT_EQ(get_long(m68k_areg(7) + 2), code + 2);
    EXPECT_EQ(cpu_flags.n, 0);
    EXPECT_EQ(cpu_flags.z + cpu_flags.v + cpu_flags.c + cpu_flags.x, 4);

    prepare(0);
    // CHK.W looks at the low word only: $FFFF is -1, below zero, and this side of the range sets
    // N.
    m68k_dreg(0) = 0xffff;  // low word -1
    m68k_dreg(1) = 100;
    run({0x4181});
    EXPECT_EQ(m68k_getpc(), vector_base + 16 * 6);
    EXPECT_EQ(cpu_flags.n, 1);

    prepare(0);
    // The upper bound is inclusive: 5 against 5 does not trap.
    m68k_dreg(0) = 5;
    m68k_dreg(1) = 5;
    run({0x4181});
    EXPECT_EQ(m68k_getpc(), code + 2);
}

TEST_F(Handlers000, ChkLongPostincrementAdvancesWhenItFails) {
    m68k_areg(0) = 0x2000;
    put_long(0x2000, 10);
    m68k_dreg(0) = 11;
    run({0x4118});  // CHK.L (A0)+,D0
    // The postincrement stays in effect although the instruction ends in an exception.
    EXPECT_EQ(m68k_areg(0), 0x2004u);
    EXPECT_EQ(m68k_getpc(), vector_base + 16 * 6);
}

TEST_F(Handlers020, ChkFrameHoldsTheInstructionAddress) {
    m68k_dreg(0) = 5;
    run({0x41bc, 0x0004});  // CHK.W #4,D0
    uint32_t sp = m68k_areg(7);
    // The frame takes 12 bytes: SR 2, PC 4, format word 2, instruction address 4. The format word
    // is 2 << 12 plus the vector offset 6 * 4, which gives $2018.
    EXPECT_EQ(sp, stack_top - 12);
    EXPECT_EQ(get_long(sp + 2), code + 4);  // stacked PC: the next instruction
    EXPECT_EQ(get_word(sp + 6), 0x2018u);   // format 2, vector 6
    EXPECT_EQ(get_long(sp + 8), code);      // the CHK itself
}

TEST_F(Handlers020, ChkIndexedFrame) {
    m68k_areg(0) = 0x2000;
    m68k_dreg(0) = 5;
    m68k_dreg(1) = 0;
    put_word(0x2000, 4);
    run({0x41b0, 0x1000});  // CHK.W (0,A0,D1.W),D0
    uint32_t sp = m68k_areg(7);
    // The index word moves the PC during decoding, so the handler must keep the instruction's
    // start apart from the next address: code + 4 is stacked at +2 and code at +8.
    EXPECT_EQ(get_long(sp + 2), code + 4);
    EXPECT_EQ(get_long(sp + 8), code);
}

TEST_F(Handlers020, TrapccStacksTheNextInstruction) {
    set_flags(0, 0, 0, 0, 0);
    // The long operand is only skipped, but its length counts in both outcomes: 2 + 4 bytes put
    // the next instruction at code + 6.
    run({0x57fb, 0x1234, 0x5678});  // TRAPEQ.L, Z = 0: skipped
    EXPECT_EQ(m68k_getpc(), code + 6);
    set_flags(0, 0, 1, 0, 0);
    run({0x57fb, 0x1234, 0x5678});
    uint32_t sp = m68k_areg(7);
    EXPECT_EQ(m68k_getpc(), vector_base + 16 * 7);
    EXPECT_EQ(get_long(sp + 2), code + 6);
    EXPECT_EQ(get_word(sp + 6), 0x201cu);
    EXPECT_EQ(get_long(sp + 8), code);
}

TEST_F(Handlers000, TrapccIsIllegalOnThe68000) {
    EXPECT_EQ(cpu_function_table[0x57fb], illegal_opcode);
    EXPECT_EQ(cpu_function_table[0x4808], illegal_opcode);  // LINK.L
}

TEST_F(Handlers020, TrapvAndTrap) {
    set_flags(0, 0, 0, 0, 0);
    run({0x4e76});
    EXPECT_EQ(m68k_getpc(), code + 2);
    set_flags(0, 0, 0, 1, 0);
    run({0x4e76});
    uint32_t sp = m68k_areg(7);
    EXPECT_EQ(m68k_getpc(), vector_base + 16 * 7);
    EXPECT_EQ(get_long(sp + 2), code + 2);
    EXPECT_EQ(get_long(sp + 8), code + 2);

    prepare(2);
    run({0x4e4f});  // TRAP #15
    // TRAP #n uses vector 32 + n, here 47. Its format word has format 0, leaving just the vector
    // offset 47 * 4.
    EXPECT_EQ(m68k_getpc(), vector_base + 16 * 47);
    EXPECT_EQ(get_long(m68k_areg(7) + 2), code + 2);
    EXPECT_EQ(get_word(m68k_areg(7) + 6), 47u * 4);
}

// ---- stack and flow ----

TEST_F(Handlers000, LinkAndUnlinkOfA7) {
    // The register pushed is the one being decremented: the stored long is the already lowered
    // stack_top - 4. The displacement of -8 is then added to that, giving stack_top - 12.
    run({0x4e57, 0xfff8});  // LINK A7,#-8
    EXPECT_EQ(get_long(stack_top - 4), stack_top - 4);
    EXPECT_EQ(m68k_areg(7), stack_top - 12);
    EXPECT_EQ(m68k_getpc(), code + 4);

    m68k_areg(7) = 0x3000;
    put_long(0x3000, 0x4444);
    // The popped long wins over the pop's own increment: A7 ends as $4444, not $4448.
    run({0x4e5f});  // UNLK A7
    EXPECT_EQ(m68k_areg(7), 0x4444u);
}

TEST_F(Handlers000, LinkAndUnlinkOfA6) {
    m68k_areg(6) = 0xa6a6a6a6;
    // The second argument is the number of instructions to execute. UNLK has to undo both the push
    // and the 16 bytes of frame space.
    run({0x4e56, 0xfff0, 0x4e5e}, 2);  // LINK A6,#-16; UNLK A6
    EXPECT_EQ(m68k_areg(6), 0xa6a6a6a6u);
    EXPECT_EQ(m68k_areg(7), stack_top);
}

TEST_F(Handlers020, LinkLong) {
    m68k_areg(5) = 0x1234;
    // The two words form the displacement $FFFFFF00, that is -256.
    run({0x480d, 0xffff, 0xff00});  // LINK.L A5,#-256
    EXPECT_EQ(m68k_areg(5), stack_top - 4);
    EXPECT_EQ(m68k_areg(7), stack_top - 4 - 256);
    EXPECT_EQ(m68k_getpc(), code + 6);
}

TEST_F(Handlers000, PeaAndJsrOfA7UseTheOldA7) {
    run({0x4857});  // PEA (A7)
    EXPECT_EQ(get_long(stack_top - 4), stack_top);
    EXPECT_EQ(m68k_areg(7), stack_top - 4);
    m68k_areg(7) = 0x3000;
    // The target is read from A7 before the return address is pushed; afterwards A7 is $2FFC.
    run({0x4e97});  // JSR (A7)
    EXPECT_EQ(m68k_getpc(), 0x3000u);
    EXPECT_EQ(get_long(0x2ffc), code + 2);
}

TEST_F(Handlers000, ReturnInstructions) {
    put_long(stack_top, 0x2000);
    run({0x4e75});  // RTS
    EXPECT_EQ(m68k_getpc(), 0x2000u);
    EXPECT_EQ(m68k_areg(7), stack_top + 4);

    m68k_areg(7) = stack_top;
    run({0x4e74, 0x0008});  // RTD #8
    EXPECT_EQ(m68k_getpc(), 0x2000u);
    // RTD pops the 4-byte address and then drops 8 more bytes of arguments.
    EXPECT_EQ(m68k_areg(7), stack_top + 12);

    // RTR: the high byte of the popped word is ignored.
    m68k_areg(7) = stack_top;
    // $001F sets the five condition codes and has zeros where SR keeps S and the interrupt mask.
    // Loading the whole word into SR would clear both, which the checks on s and intmask would
    // show.
    put_word(stack_top, 0x001f);
    put_long(stack_top + 2, 0x2100);
    cpu_regs.intmask = 3;
    run({0x4e77});
    EXPECT_EQ(m68k_getpc(), 0x2100u);
    EXPECT_EQ(m68k_areg(7), stack_top + 6);
    EXPECT_EQ(cpu_regs.s, 1);
    EXPECT_EQ(cpu_regs.intmask, 3);
    EXPECT_EQ(cpu_flags.x + cpu_flags.n + cpu_flags.z + cpu_flags.v + cpu_flags.c, 5);
}

TEST_F(Handlers000, JumpToAnOddAddress) {
    run({0x4ef8, 0x2001});  // JMP $2001.W
    EXPECT_EQ(m68k_getpc(), 0x2001u);
}

// ---- ADDQ and SUBQ ----

TEST_F(Handlers000, QuickArithmetic) {
    // $FF + 1 carries out of the byte into C and X only; the upper 24 bits of D0 stay.
    m68k_dreg(0) = 0x123456ff;
    run({0x5200});  // ADDQ.B #1,D0
    EXPECT_EQ(m68k_dreg(0), 0x12345600u);
    EXPECT_EQ(cpu_flags.z, 1);
    EXPECT_EQ(cpu_flags.c, 1);
    EXPECT_EQ(cpu_flags.x, 1);
    EXPECT_EQ(cpu_flags.n, 0);
    EXPECT_EQ(cpu_flags.v, 0);

    // $7FFF + 1 leaves the signed word range, so V and N are set.
    m68k_dreg(1) = 0x7fff;
    run({0x5241});  // ADDQ.W #1,D1
    EXPECT_EQ(m68k_dreg(1), 0x8000u);
    EXPECT_EQ(cpu_flags.n, 1);
    EXPECT_EQ(cpu_flags.v, 1);

    m68k_dreg(2) = 0;
    run({0x5382});  // SUBQ.L #1,D2
    EXPECT_EQ(m68k_dreg(2), 0xffffffffu);
    EXPECT_EQ(cpu_flags.n + cpu_flags.c + cpu_flags.x, 3);

    // $80 is -128 as a byte: subtracting 1 overflows to +127 and sets V, but needs no borrow, so C
    // is clear.
    m68k_dreg(3) = 0x80;
    run({0x5303});  // SUBQ.B #1,D3
    EXPECT_EQ(m68k_dreg(3), 0x7fu);
    EXPECT_EQ(cpu_flags.v, 1);
    EXPECT_EQ(cpu_flags.c, 0);

    m68k_dreg(4) = 10;
    run({0x5044});  // ADDQ.W #8,D4 (field 0)
    EXPECT_EQ(m68k_dreg(4), 18u);
}

TEST_F(Handlers000, QuickToAnAddressRegisterUsesAll32Bits) {
    set_flags(0, 0, 0, 0, 0);
    // The size field says word, yet the carry from $FFFC + 8 must reach the upper half, and no
    // flag may change.
    m68k_areg(0) = 0x0000fffc;
    run({0x5048});  // ADDQ.W #8,A0
    EXPECT_EQ(m68k_areg(0), 0x00010004u);
    EXPECT_EQ(cpu_flags.z + cpu_flags.c + cpu_flags.n + cpu_flags.v + cpu_flags.x, 0);
    run({0x598f});  // SUBQ.L #4,A7
    EXPECT_EQ(m68k_areg(7), stack_top - 4);
}

TEST_F(Handlers000, QuickToMemory) {
    // The $FF in the low byte is a neighbour, not part of the operand: a word-sized add would give
    // $0200 instead of $02FF.
    put_word(stack_top, 0x01ff);
    run({0x521f});  // ADDQ.B #1,(A7)+
    EXPECT_EQ(m68k_areg(7), stack_top + 2);
    EXPECT_EQ(get_word(stack_top), 0x02ffu);
    put_long(0x2000, 0x10);
    run({0x51b9, 0x0000, 0x2000});  // SUBQ.L #8,$2000.L
    EXPECT_EQ(get_long(0x2000), 8u);
    EXPECT_EQ(m68k_getpc(), code + 6);
}

}  // namespace
