// Two-operand arithmetic and logic, the immediates with their CCR and SR forms, word
// multiply and divide, decimal arithmetic, PACK and UNPK: the instructions run on the
// harness machine (code at 0x1000 followed by STOP #$2700), one case at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "tools/harness.h"

namespace {

// The first instruction word sits here, so after n words the TRAP that load() appends lies at code
// + 2 * n. The expected PC values below are built on that.
constexpr uint32_t code = 0x1000;
// Initial supervisor A7. A 68000 exception frame takes 6 bytes, so after the closing TRAP A7 is
// 0x6FFA unless the instructions moved it.
constexpr uint32_t stack_top = 0x7000;
constexpr uint32_t handler = 0x2000;  // every exception vector points here: STOP #$2700

// Unpacks a CCR byte in the hardware order X N Z V C, bits 4 to 0, into the separate flag fields.
// For example 0x19 sets X, N and C and clears Z and V.
void set_ccr(uint8_t v) {
    cpu_flags.x = (v >> 4) & 1;
    cpu_flags.n = (v >> 3) & 1;
    cpu_flags.z = (v >> 2) & 1;
    cpu_flags.v = (v >> 1) & 1;
    cpu_flags.c = v & 1;
}

// Loads the instruction words, then TRAP #0 and STOP #$2700, at `code`; exception
// vectors 2-63 lead to a STOP at `handler`. The TRAP keeps the state after the
// instructions in its frame (the STOP reloads SR). Registers and memory may be set
// before finish().
void load(int level, const std::vector<uint16_t>& words) {
    // The 68000 is big-endian, so each word goes in high byte first.
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(uint8_t(w >> 8));
        bytes.push_back(uint8_t(w));
    }
    for (uint8_t b : {0x4E, 0x40, 0x4E, 0x72, 0x27, 0x00}) bytes.push_back(b);
    harness_config config;
    config.cpu_level = level;
    config.sp_given = true;
    config.sp = stack_top;
    config.max_instructions = 100;
    std::string error;
    ASSERT_TRUE(harness_setup_bytes(config, bytes.data(), bytes.size(), error)) << error;
    // Vectors 0 and 1 hold the reset stack pointer and PC and are left alone. The range takes in
    // TRAP #0 (vector 32) as well as illegal instruction (4), zero divide (5) and privilege
    // violation (8), so both a normal end and a fault stop at `handler`.
    for (uint32_t v = 2; v < 64; v++) put_long(4 * v, handler);
    put_word(handler, 0x4E72);
    put_word(handler + 2, 0x2700);
    // Tests that never call set_ccr() rely on this: X starts clear for SUBX, ABCD and NBCD.
    set_ccr(0);
}

// Runs to a STOP and fails on any other end. It doesn't tell which exception led to the STOP,
// because the TRAP and a fault share one handler; the stacked PC makes that difference.
void finish() {
    harness_outcome out = harness_run();
    ASSERT_EQ(int(out.end), int(harness_end::stopped)) << out.message;
}

// The state the TRAP #0 after the instructions saw (68000 frame: SR, PC).
uint8_t ccr() { return uint8_t(get_word(m68k_areg(7)) & 0x1F); }
// The whole stacked word, with the supervisor bit and interrupt mask that ccr() masks off.
uint32_t stacked_sr() { return get_word(m68k_areg(7)); }
// TRAP stacks the address after itself. Taking off its 2 bytes gives the TRAP's own address, which
// is the end of the tested instructions.
uint32_t end_pc() { return get_long(m68k_areg(7) + 2) - 2; }
// Supervisor A7 as it was before the TRAP. The 6 is the 68000 frame size, so this holds at level 0
// only; later levels push a format word as well.
uint32_t a7() { return m68k_areg(7) + 6; }

// ---- register cases: D0 is the destination, D1 the source ----

struct reg_case {
    const char* what;
    std::vector<uint16_t> words;
    // D1 must come out unchanged; the test checks it after the run.
    uint32_t d0, d1;
    uint8_t ccr_in;
    // The whole register is compared. Byte and word operations must keep the upper bits, hence
    // inputs with a marked upper part such as 0xABCD0000.
    uint32_t d0_out;
    uint8_t ccr_out;
};

// CCR values read as X=10, N=08, Z=04, V=02, C=01. SUBI.W #1 on 0xABCD0000 borrows inside the low
// word, giving 0xABCDFFFF and X+N+C = 0x19. Word divides put the remainder in the upper half and
// the quotient in the lower: 10 / 3 gives 0x00010003, and an overflowing divide leaves D0 as it
// was. ADDX, SUBX and the decimal forms can clear Z but never set it, so their cases choose Z in
// ccr_in.
const reg_case reg_cases[] = {
    // Immediates of line 0.
    {"ORI.B #$80,D0 keeps bits 31-8 and X",
     {0x0000, 0x0080},
     0x12345600,
     0,
     0x10,
     0x12345680,
     0x18},
    {"ANDI.B ignores the high byte of its word",
     {0x0200, 0xFF0F},
     0x123456F0,
     0,
     0x00,
     0x12345600,
     0x04},
    {"SUBI.W #1 borrows in the low word only",
     {0x0440, 0x0001},
     0xABCD0000,
     0,
     0x00,
     0xABCDFFFF,
     0x19},
    {"ADDI.L #1 to $7FFFFFFF overflows",
     {0x0680, 0x0000, 0x0001},
     0x7FFFFFFF,
     0,
     0x00,
     0x80000000,
     0x0A},
    {"CMPI.L #1 with 0 borrows and leaves X", {0x0C80, 0x0000, 0x0001}, 0, 0, 0x10, 0, 0x19},
    {"CMPI.B uses the low byte of its word",
     {0x0C00, 0xFF12},
     0x00000012,
     0,
     0x00,
     0x00000012,
     0x04},
    {"EORI.W", {0x0A40, 0xFFFF}, 0x1234F0F0, 0, 0x00, 0x12340F0F, 0x00},
    // ADD, SUB, CMP and the X forms.
    {"ADD.B #1 carries out of the low byte",
     {0xD03C, 0x0001},
     0x123456FF,
     0,
     0x00,
     0x12345600,
     0x15},
    {"ADD.W D1,D0 overflows", {0xD041}, 0x00007FFF, 0x00000001, 0x00, 0x00008000, 0x0A},
    {"ADD.L #1 to -1", {0xD0BC, 0x0000, 0x0001}, 0xFFFFFFFF, 0, 0x00, 0, 0x15},
    {"SUB.B #1 from a zero byte", {0x903C, 0x0001}, 0x11111100, 0, 0x00, 0x111111FF, 0x19},
    {"SUB.W #1 from $8000 overflows", {0x907C, 0x0001}, 0x00008000, 0, 0x00, 0x00007FFF, 0x02},
    {"SUB.W equal words", {0x9041}, 0x00008000, 0x00008000, 0x00, 0, 0x04},
    {"SUBX.L 0-0-1 clears Z", {0x9181}, 0, 0, 0x14, 0xFFFFFFFF, 0x19},
    {"SUBX.B zero result keeps Z set", {0x9101}, 0x55, 0x55, 0x04, 0x55 - 0x55, 0x04},
    {"SUBX.B zero result keeps Z clear", {0x9101}, 0x55, 0x55, 0x00, 0, 0x00},
    {"ADDX.L -1+0+1 keeps Z", {0xD181}, 0xFFFFFFFF, 0, 0x14, 0, 0x15},
    {"ADDX.B $7F+$01+1 overflows", {0xD101}, 0x7F, 0x01, 0x10, 0x81, 0x0A},
    {"CMP.W ignores the upper words and X",
     {0xB041},
     0x12340005,
     0x56780005,
     0x10,
     0x12340005,
     0x14},
    {"CMP.B #1 with $80 overflows", {0xB03C, 0x0001}, 0x80, 0, 0x00, 0x80, 0x02},
    // Logic.
    {"EOR.L D0,D0", {0xB180}, 0x12345678, 0, 0x1F, 0, 0x14},
    {"AND.W #$8000", {0xC07C, 0x8000}, 0x12348001, 0, 0x00, 0x12348000, 0x08},
    {"OR.B #0 with a zero byte", {0x803C, 0x0000}, 0xFFFFFF00, 0, 0x13, 0xFFFFFF00, 0x14},
    // Word multiply and divide.
    {"MULU.W $FFFF*$FFFF", {0xC0C1}, 0x1234FFFF, 0x5678FFFF, 0x00, 0xFFFE0001, 0x08},
    {"MULS.W -1*1", {0xC1C1}, 0x0000FFFF, 0x00000001, 0x00, 0xFFFFFFFF, 0x08},
    {"MULS.W $8000*$8000", {0xC1FC, 0x8000}, 0x00008000, 0, 0x00, 0x40000000, 0x00},
    {"MULU.W with a zero low word keeps X", {0xC0C1}, 0xFFFF0000, 0x1234, 0x10, 0, 0x14},
    {"DIVU.W #3 of 10", {0x80FC, 0x0003}, 10, 0, 0x00, 0x00010003, 0x00},
    {"DIVU.W #1 overflows: V, N set, C clear, Z kept",
     {0x80FC, 0x0001},
     0x00010000,
     0,
     0x15,
     0x00010000,
     0x1E},
    {"DIVU.W #2 of $FFFF", {0x80FC, 0x0002}, 0x0000FFFF, 0, 0x00, 0x00017FFF, 0x00},
    {"DIVU.W #2 of $1FFFE: quotient $FFFF",
     {0x80FC, 0x0002},
     0x0001FFFE,
     0,
     0x00,
     0x0000FFFF,
     0x08},
    {"DIVU.W #1 of $FFFF", {0x80FC, 0x0001}, 0x0000FFFF, 0, 0x00, 0x0000FFFF, 0x08},
    {"DIVU.W zero quotient", {0x80FC, 0x0005}, 4, 0, 0x00, 0x00040000, 0x04},
    {"DIVS.W #2 of -7", {0x81FC, 0x0002}, 0xFFFFFFF9, 0, 0x00, 0xFFFFFFFD, 0x08},
    {"DIVS.W #-2 of 7", {0x81FC, 0xFFFE}, 7, 0, 0x00, 0x0001FFFD, 0x08},
    {"DIVS.W #1 of -32768", {0x81FC, 0x0001}, 0xFFFF8000, 0, 0x00, 0x00008000, 0x08},
    {"DIVS.W #1 of 32768 overflows", {0x81FC, 0x0001}, 0x00008000, 0, 0x00, 0x00008000, 0x0A},
    {"DIVS.W #-1 of $80000000 overflows", {0x81FC, 0xFFFF}, 0x80000000, 0, 0x04, 0x80000000, 0x0E},
    {"DIVS.W #-1 of -32768 overflows", {0x81FC, 0xFFFF}, 0xFFFF8000, 0, 0x00, 0xFFFF8000, 0x0A},
    {"DIVS.W #-1 of -32767", {0x81FC, 0xFFFF}, 0xFFFF8001, 0, 0x00, 0x00007FFF, 0x00},
    {"DIVS.W #$8000 of $7FFFFFFF overflows",
     {0x81FC, 0x8000},
     0x7FFFFFFF,
     0,
     0x00,
     0x7FFFFFFF,
     0x0A},
    // Decimal arithmetic.
    {"ABCD 45+45", {0xC101}, 0x45, 0x45, 0x00, 0x90, 0x08},
    {"ABCD 99+01 carries, V by the decimal rule, Z kept",
     {0xC101},
     0x12345699,
     0x01,
     0x04,
     0x12345600,
     0x17},
    {"ABCD 99+99+X", {0xC101}, 0x99, 0x99, 0x10, 0x99, 0x19},
    {"ABCD FF+FF+X", {0xC101}, 0xFF, 0xFF, 0x10, 0x05, 0x00},
    {"SBCD 00-01", {0x8101}, 0x00, 0x01, 0x00, 0x99, 0x19},
    {"SBCD 10-01", {0x8101}, 0x10, 0x01, 0x00, 0x09, 0x00},
    {"SBCD 0F-00: the digit F borrows", {0x8101}, 0x0F, 0x00, 0x00, 0x99, 0x19},
    {"NBCD 00, X clear: Z kept", {0x4800}, 0x00, 0, 0x04, 0x00, 0x04},
    {"NBCD 00, X set", {0x4800}, 0x00, 0, 0x14, 0x99, 0x19},
    {"NBCD 99 keeps V", {0x4800}, 0x99, 0, 0x02, 0x01, 0x13},
    {"NBCD 0A", {0x4800}, 0x0A, 0, 0x00, 0x90, 0x19},
    // CCR forms.
    {"ORI to CCR #$FF", {0x003C, 0x00FF}, 0, 0, 0x00, 0, 0x1F},
    {"ANDI to CCR #0", {0x023C, 0x0000}, 0, 0, 0x1F, 0, 0x00},
    {"EORI to CCR #$1F", {0x0A3C, 0x001F}, 0, 0, 0x15, 0, 0x0A},
};

class RegisterCase : public testing::TestWithParam<reg_case> {};

TEST_P(RegisterCase, ResultAndFlags) {
    const reg_case& c = GetParam();
    // One expected result serves both levels. The 68020 frame is longer, but SR and PC lie at the
    // same offsets, so ccr() and end_pc() work for either.
    for (int level : {0, 2}) {
        SCOPED_TRACE(level);
        load(level, c.words);
        m68k_dreg(0) = c.d0;
        m68k_dreg(1) = c.d1;
        // This must follow load(), which clears the flags.
        set_ccr(c.ccr_in);
        finish();
        EXPECT_EQ(m68k_dreg(0), c.d0_out) << c.what;
        EXPECT_EQ(m68k_dreg(1), c.d1) << c.what;
        EXPECT_EQ(int(ccr()), int(c.ccr_out)) << c.what;
        // Shows that every extension word was consumed: ADDI.L has three words, so the TRAP must
        // be met at 0x1006. An unexpected exception would normally show up here too, as it stacks
        // another PC.
        EXPECT_EQ(end_pc(), code + 2 * c.words.size()) << c.what << ": instruction length";
    }
}

// Rows added to reg_cases become tests without further registration; they are numbered by position
// in the table.
INSTANTIATE_TEST_SUITE_P(Arith, RegisterCase, testing::ValuesIn(reg_cases));

// ---- memory and address-register forms ----

TEST(Arith, AddaAndSubaStepTheSourceFirst) {
    // Source and destination are the same register. The long 0x10 is read at 0x3000, A0 steps to
    // 0x3004, and only then is the sum formed: 0x3014. Adding to the old A0 would give 0x3010.
    load(0, {0xD1D8});  // ADDA.L (A0)+,A0
    m68k_areg(0) = 0x3000;
    put_long(0x3000, 0x10);
    set_ccr(0x1F);
    finish();
    EXPECT_EQ(m68k_areg(0), 0x3014u);
    EXPECT_EQ(int(ccr()), 0x1F) << "no flag changes";

    load(0, {0x91D8});  // SUBA.L (A0)+,A0
    m68k_areg(0) = 0x3000;
    put_long(0x3000, 0x10);
    finish();
    // 0x3004 - 0x10, again from the stepped register.
    EXPECT_EQ(m68k_areg(0), 0x2FF4u);

    load(0, {0xD0FC, 0xFFFF});  // ADDA.W #-1,A0: sign-extended
    m68k_areg(0) = 0x3000;
    finish();
    EXPECT_EQ(m68k_areg(0), 0x2FFFu);

    load(0, {0x90FC, 0x8000});  // SUBA.W #$8000,A0
    m68k_areg(0) = 0x3000;
    finish();
    // The word extends to 0xFFFF8000, so subtracting it adds 0x8000 to 0x3000.
    EXPECT_EQ(m68k_areg(0), 0xB000u);
}

TEST(Arith, CmpaComparesTheWholeRegisterWithTheSignExtendedWord) {
    // The word at 0x3000 equals A0 after its step by 2, not before, so Z is set only if the
    // increment comes first. X stays set, which makes 0x14.
    load(0, {0xB0D8});  // CMPA.W (A0)+,A0
    m68k_areg(0) = 0x3000;
    put_word(0x3000, 0x3002);
    set_ccr(0x10);
    finish();
    EXPECT_EQ(m68k_areg(0), 0x3002u);
    EXPECT_EQ(int(ccr()), 0x14);

    load(0, {0xB0FC, 0xFFFF});  // CMPA.W #$FFFF,A0
    m68k_areg(0) = 0xFFFFFFFF;
    finish();
    EXPECT_EQ(int(ccr()), 0x04);

    // The immediate extends to 0xFFFFFFFF, and 0x0000FFFF minus that is 0x00010000 with a borrow,
    // hence C alone. Comparing just the low words would wrongly give Z.
    load(0, {0xB0FC, 0xFFFF});
    m68k_areg(0) = 0x0000FFFF;
    finish();
    EXPECT_EQ(int(ccr()), 0x01) << "C set, N, V, Z clear";
}

TEST(Arith, CmpmOnA7StepsByTwoForBytes) {
    load(0, {0xBF0F});  // CMPM.B (A7)+,(A7)+
    m68k_areg(7) = 0x6000;
    put_byte(0x6000, 0x42);
    // A decoy: with a step of 1 the second operand would be this byte and Z would stay clear. A7
    // steps by 2 even for bytes to stay even.
    put_byte(0x6001, 0x99);
    put_byte(0x6002, 0x42);
    finish();
    EXPECT_EQ(a7(), 0x6004u);
    EXPECT_EQ(ccr() & 0x04, 0x04);
}

TEST(Arith, ExtendedMemoryFormsTakeTheNextLowerOperandForTheSameRegister) {
    // The source decrement comes first and reads 0x3002; the destination then uses 0x3000. With X
    // set the sum is 0x1111 + 0x2222 + 1 = 0x3334.
    load(0, {0xD148});  // ADDX.W -(A0),-(A0)
    m68k_areg(0) = 0x3004;
    put_word(0x3002, 0x1111);  // source
    put_word(0x3000, 0x2222);  // destination
    set_ccr(0x10);
    finish();
    EXPECT_EQ(m68k_areg(0), 0x3000u);
    EXPECT_EQ(get_word(0x3000), 0x3334u);
    EXPECT_EQ(get_word(0x3002), 0x1111u);

    // 0 - 1 with X clear gives 0xFFFF and a borrow: X, N and C, 0x19.
    load(0, {0x9148});  // SUBX.W -(A0),-(A0)
    m68k_areg(0) = 0x3004;
    put_word(0x3002, 0x0001);
    put_word(0x3000, 0x0000);
    finish();
    EXPECT_EQ(get_word(0x3000), 0xFFFFu);
    EXPECT_EQ(int(ccr()), 0x19);

    // Each byte decrement of A7 is 2, so the operands are at 0x6002 and 0x6000, and decimal 27 +
    // 15 is 42. The TRAP frame is pushed below 0x6000 and leaves the result intact.
    load(0, {0xCF0F});  // ABCD -(A7),-(A7)
    m68k_areg(7) = 0x6004;
    put_byte(0x6002, 0x15);
    put_byte(0x6000, 0x27);
    finish();
    EXPECT_EQ(a7(), 0x6000u);
    EXPECT_EQ(get_byte(0x6000), 0x42u);
}

TEST(Arith, MemoryDestinationsReadAndWriteOneAddress) {
    // The address must be worked out once for both the read and the write. A second decrement
    // would leave A7 at 0x5FFC. The byte at 0x5FFE survives the TRAP frame, which lies just below
    // it.
    load(0, {0xB327});  // EOR.B D1,-(A7)
    m68k_dreg(1) = 0xFF;
    m68k_areg(7) = 0x6000;
    put_byte(0x5FFE, 0x0F);
    finish();
    EXPECT_EQ(a7(), 0x5FFEu);
    EXPECT_EQ(get_byte(0x5FFE), 0xF0u);
    EXPECT_EQ(ccr() & 0x08, 0x08);

    load(0, {0xC390});  // AND.L D1,(A0)
    m68k_dreg(1) = 0xFF00FF00;
    m68k_areg(0) = 0x3000;
    put_long(0x3000, 0x12345678);
    finish();
    EXPECT_EQ(get_long(0x3000), 0x12005600u);

    // A0 must move by one long only, although the operand is read and written.
    load(0, {0x8398});  // OR.L D1,(A0)+
    m68k_dreg(1) = 0x0000FFFF;
    m68k_areg(0) = 0x3000;
    put_long(0x3000, 0x12340000);
    finish();
    EXPECT_EQ(get_long(0x3000), 0x1234FFFFu);
    EXPECT_EQ(m68k_areg(0), 0x3004u);

    // 0x80 + 0x80 is 0x100: the byte becomes 0 with X, Z, V and C set, 0x17.
    load(0, {0xD127});  // ADD.B D0,-(A7)
    m68k_dreg(0) = 0x80;
    m68k_areg(7) = 0x6000;
    put_byte(0x5FFE, 0x80);
    finish();
    EXPECT_EQ(a7(), 0x5FFEu);
    EXPECT_EQ(get_byte(0x5FFE), 0u);
    EXPECT_EQ(int(ccr()), 0x17);

    // Decimal 0 - 25 borrows from 100 and leaves 75, with X and C set.
    load(0, {0x4818});  // NBCD (A0)+
    m68k_areg(0) = 0x3000;
    put_byte(0x3000, 0x25);
    finish();
    EXPECT_EQ(get_byte(0x3000), 0x75u);
    EXPECT_EQ(m68k_areg(0), 0x3001u);
    EXPECT_EQ(int(ccr()), 0x11);

    // Only the step of A7 is checked here; the operand byte is not set up.
    load(0, {0x4827});  // NBCD -(A7)
    m68k_areg(7) = 0x6000;
    finish();
    EXPECT_EQ(a7(), 0x5FFEu);
}

TEST(Arith, ImmediateToPostincrementUsesTheByteStep) {
    // ORing with 0 leaves memory as it is, so only the step matters: 2 for A7, 1 for A0 below.
    load(0, {0x001F, 0x0000});  // ORI.B #0,(A7)+
    m68k_areg(7) = 0x6000;
    finish();
    EXPECT_EQ(a7(), 0x6002u);

    load(0, {0x0018, 0x0000});  // ORI.B #0,(A0)+
    m68k_areg(0) = 0x3000;
    finish();
    EXPECT_EQ(m68k_areg(0), 0x3001u);
}

// The (d16,PC) base is the displacement word, which follows the immediate.
TEST(Arith, CmpiPcRelativeBaseIsTheDisplacementWord) {
    load(0, {0x0C7A, 0x1234, 0x0008});  // CMPI.W #$1234,(8,PC): the word at code + 12
    // The displacement word is at code + 4, and adding 8 gives code + 12.
    put_word(code + 12, 0x1234);
    // The value a base of code + 2, the immediate word, would fetch. It overwrites the operand of
    // the STOP after the TRAP, which is harmless because the run ends in `handler`.
    put_word(code + 10, 0x5555);
    finish();
    EXPECT_EQ(ccr(), 0x04);
    EXPECT_EQ(end_pc(), code + 6);
}

TEST(Arith, ExgSwapsWholeRegisters) {
    // A data and an address register trade all 32 bits, and the flags must not change.
    load(0, {0xC189});  // EXG D0,A1
    m68k_dreg(0) = 0x11111111;
    m68k_areg(1) = 0x22222222;
    set_ccr(0x0A);
    finish();
    EXPECT_EQ(m68k_dreg(0), 0x22222222u);
    EXPECT_EQ(m68k_areg(1), 0x11111111u);
    EXPECT_EQ(int(ccr()), 0x0A);
}

// ---- division by zero ----

// The frame holds the next instruction's address as PC, so that an exception routine
// ending in RTE goes on after the division; the 68010/68020 format-2 frame keeps the
// division's own address in its address field. Dn and the flags stay.
TEST(Arith, DivisionByZeroStacksTheNextInstruction) {
    for (int level : {0, 1, 2}) {
        SCOPED_TRACE(level);
        load(level, {0x82FC, 0x0000});  // DIVU.W #0,D1
        m68k_dreg(1) = 0x12345678;
        set_ccr(0x1F);
        finish();
        // The PC after the handler's two-word STOP. The closing TRAP would end here too, so the
        // stacked PC below is what proves the exception: TRAP would stack code + 6.
        EXPECT_EQ(m68k_getpc(), handler + 4);
        EXPECT_EQ(m68k_dreg(1), 0x12345678u);
        const uint32_t sp = m68k_areg(7);
        EXPECT_EQ(get_word(sp) & 0x1F, 0x1Fu) << "stacked flags";
        EXPECT_EQ(get_long(sp + 2), code + 4) << "stacked PC";
        if (level == 0) {
            EXPECT_EQ(sp, stack_top - 6);
        } else if (level >= 1) {
            // Format 2 takes 12 bytes: SR, PC, the format word and the instruction address.
            EXPECT_EQ(sp, stack_top - 12);
            // Format 2 in the top four bits, vector offset 5 * 4 = 0x14 in the low twelve.
            EXPECT_EQ(get_word(sp + 6), 0x2014u) << "format 2, vector 5";
            EXPECT_EQ(get_long(sp + 8), code) << "instruction address";
        }
    }
}

TEST(Arith, DivisionByZeroKeepsTheDivisorsRegisterUpdate) {
    // The divisor comes from 0x3000, which the test doesn't write, so it relies on that memory
    // reading zero after load(). The postincrement must stand although the division traps.
    load(0, {0x82D8});  // DIVU.W (A0)+,D1
    m68k_areg(0) = 0x3000;
    finish();
    EXPECT_EQ(m68k_areg(0), 0x3002u);
    EXPECT_EQ(get_long(m68k_areg(7) + 2), code + 2);
}

TEST(Arith, IndexedDivisionByZeroStacksTheNextInstruction) {
    // The stacked PC has to count the index extension word, while the address field still names
    // the first word.
    load(2, {0x82F0, 0x2000});  // DIVU.W (0,A0,D2.W),D1
    m68k_areg(0) = 0x3000;
    finish();
    const uint32_t sp = m68k_areg(7);
    EXPECT_EQ(get_long(sp + 2), code + 4);
    EXPECT_EQ(get_long(sp + 8), code);
}

TEST(Arith, DivsByMinusOneOfTheMostNegativeLongDoesNotTrapOnTheHost) {
    // The divisor word extends to -1. The true quotient, 2^31, doesn't fit a signed 32-bit
    // integer, and a host such as x86 raises a fault on that division. The emulated result is an
    // ordinary overflow with D1 unchanged.
    load(2, {0x83C2});  // DIVS.W D2,D1
    m68k_dreg(1) = 0x80000000;
    m68k_dreg(2) = 0xFFFF;
    finish();
    EXPECT_EQ(m68k_dreg(1), 0x80000000u);
    EXPECT_EQ(ccr(), 0x0A);
}

// ---- SR forms ----

TEST(Arith, SrFormsInUserModeRaisePrivilegeViolation) {
    load(0, {0x027C, 0xDFFF, 0x007C, 0x0700});  // ANDI #$DFFF,SR; ORI #$0700,SR
    // A value away from stack_top, so that a frame pushed on the wrong stack would show.
    cpu_regs.USP = 0x6000;
    set_ccr(0x08);
    finish();
    EXPECT_EQ(m68k_getpc(), handler + 4);
    EXPECT_EQ(m68k_areg(7), stack_top - 6) << "frame on the supervisor stack";
    EXPECT_EQ(cpu_regs.USP, 0x6000u);
    // SR is 0x2708 at the start; the ANDI clears the supervisor bit 0x2000 and leaves 0x0708.
    EXPECT_EQ(get_word(stack_top - 6), 0x0708u) << "SR unchanged by the refused ORI";
    EXPECT_EQ(get_long(stack_top - 4), code + 4) << "the ORI's own address";
}

TEST(Arith, AndiToSrDropsToUserMode) {
    // The copy in D7 is needed because the TRAP switches A7 back to the supervisor stack before
    // the test can look at it.
    load(0, {0x027C, 0xDFFF, 0x2E0F});  // ANDI #$DFFF,SR; MOVE.L A7,D7 (the user stack)
    cpu_regs.USP = 0x6000;
    finish();
    EXPECT_EQ(m68k_dreg(7), 0x6000u) << "A7 is the user stack pointer";
    EXPECT_EQ(stacked_sr(), 0x0700u) << "the TRAP came from user mode";
    EXPECT_EQ(a7(), stack_top) << "the supervisor stack kept its pointer";
}

TEST(Arith, CcrFormsLeaveTheSystemByte) {
    // ORI sets the five flags, ANDI clears them and EORI sets them again. CCR bits 7-5 don't
    // exist, so #$FF yields 0x1F, and the upper byte stays 0x27 throughout.
    load(0, {0x003C, 0x00FF, 0x023C, 0x0000, 0x0A3C, 0x00FF});
    finish();
    EXPECT_EQ(stacked_sr(), 0x271Fu) << "EORI #$FF inverted the cleared flags only";
}

TEST(Arith, EoriToSrTogglesTheInterruptMask) {
    // 0x2700 ^ 0x0500 = 0x2200; the supervisor bit is not touched.
    load(0, {0x0A7C, 0x0500});  // EORI #$0500,SR: mask 7 -> 2
    finish();
    EXPECT_EQ(stacked_sr(), 0x2200u);
    EXPECT_EQ(end_pc(), code + 4);
}

// ---- PACK and UNPK ----

TEST(Arith, PackAndUnpkProgram) {
    harness_config config;
    config.cpu_level = 2;
    config.sp_given = true;
    config.sp = stack_top;
    config.max_instructions = 1000;
    std::string error;
    // The fixture must be in the build tree before this test runs, otherwise the setup assertion
    // fails.
    const std::string path = std::string(JOV_BINARY_DIR) + "/fixtures/arith_pack.bin";
    ASSERT_TRUE(harness_setup(config, path.c_str(), error)) << error;
    finish();
    // Longs stored in a row from 0x8000. Values such as 0xAABBCC35 and 0xAABB3335 show the upper
    // part of a register kept: PACK writes a byte, UNPK a word.
    const uint32_t expected[] = {0xAABBCC35, 0xAABBCC46, 0x8100, 0x8110, 0xAABB3335,
                                 0x8120,     0x8130,     0x8140, 0x8150};
    for (size_t i = 0; i < std::size(expected); i++)
        EXPECT_EQ(harness_read_long(0x8000 + 4 * uint32_t(i)), expected[i]) << "result " << i;
    EXPECT_EQ(harness_read_byte(0x8110), 0x35u);
    EXPECT_EQ(harness_read_byte(0x8131), 0x35u);
    EXPECT_EQ(harness_read_byte(0x8130), 0x33u);
    EXPECT_EQ(harness_read_byte(0x8140), 0x12u);
    EXPECT_EQ(harness_read_byte(0x8160), 0x78u);
    // The program has to leave its stack balanced.
    EXPECT_EQ(m68k_areg(7), stack_top);
}

TEST(Arith, PackIsIllegalBelowThe68020) {
    for (int level : {0, 1}) {
        SCOPED_TRACE(level);
        load(level, {0x8340, 0x0000});  // PACK D0,D1,#0
        // Packed, this would give 0x35, so D1 still being 0 shows that the instruction had no
        // effect.
        m68k_dreg(0) = 0x0305;
        // Keeps whatever the run prints to stderr out of the test log; the text itself is not
        // checked.
        testing::internal::CaptureStderr();
        finish();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(m68k_dreg(1), 0u);
        // An illegal instruction stacks its own address, whereas the closing TRAP would have
        // stacked code + 6.
        EXPECT_EQ(get_long(m68k_areg(7) + 2), code) << "illegal instruction at the PACK";
    }
}

}  // namespace
