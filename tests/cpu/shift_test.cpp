// Shifts and rotates through the dispatch table, against a model that shifts one
// bit at a time: every operation, size and count source, the counts around the
// operand width and the register count modulo 64, and the memory forms.
#include <gtest/gtest.h>

#include "cpu/cpu_regs.h"
#include "tests/support/cpu_setup.h"
#include "core/memory/memory.h"

using namespace cpu_test;

namespace {

// ---- the bit-at-a-time model ----

enum class op { asl, asr, lsl, lsr, rol, ror, roxl, roxr };
const char* const op_names[] = {"ASL", "ASR", "LSL", "LSR", "ROL", "ROR", "ROXL", "ROXR"};

struct outcome {
    uint32_t value;
    int c, v, x, n, z;
};

outcome model(op o, int bits, uint32_t value, int count, int x) {
    const uint32_t mask = bits == 32 ? 0xffffffffu : (1u << bits) - 1;
    const uint32_t msb = 1u << (bits - 1);
    value &= mask;
    int c = 0, v = 0;
    if (count == 0 && (o == op::roxl || o == op::roxr)) c = x;
    for (int i = 0; i < count; i++) {
        uint32_t before = value;
        int out;
        switch (o) {
        case op::asl:
        case op::lsl:
            out = (value & msb) != 0;
            value = (value << 1) & mask;
            if (o == op::asl && ((before ^ value) & msb)) v = 1;
            c = x = out;
            break;
        case op::asr:
            out = value & 1;
            value = (value >> 1) | (value & msb);
            c = x = out;
            break;
        case op::lsr:
            out = value & 1;
            value >>= 1;
            c = x = out;
            break;
        case op::rol:
            out = (value & msb) != 0;
            value = ((value << 1) & mask) | uint32_t(out);
            c = out;
            break;
        case op::ror:
            out = value & 1;
            value = (value >> 1) | (out ? msb : 0);
            c = out;
            break;
        case op::roxl:
            out = (value & msb) != 0;
            value = ((value << 1) & mask) | uint32_t(x);
            c = x = out;
            break;
        case op::roxr:
            out = value & 1;
            value = (value >> 1) | (x ? msb : 0);
            c = x = out;
            break;
        }
    }
    return {value, c, v, x, (value & msb) != 0, value == 0};
}

// Opcode of the register form: count field, direction, size, count source, kind, Dy.
uint16_t register_opcode(op o, int size, bool count_in_register, int count_field, int dy) {
    static const int kind[] = {0, 0, 1, 1, 3, 3, 2, 2};
    static const int left[] = {1, 0, 1, 0, 1, 0, 1, 0};
    int k = int(o);
    return uint16_t(0xe000 | (count_field << 9) | (left[k] << 8) | (size << 6) |
                    (count_in_register ? 0x20 : 0) | (kind[k] << 3) | dy);
}

void expect_flags(const outcome& want, int x_before, const std::string& what) {
    EXPECT_EQ(cpu_flags.c, want.c) << what << " C";
    EXPECT_EQ(cpu_flags.v, want.v) << what << " V";
    EXPECT_EQ(cpu_flags.n, want.n) << what << " N";
    EXPECT_EQ(cpu_flags.z, want.z) << what << " Z";
    // ROL and ROR keep X; the model leaves it as it was for them too.
    EXPECT_EQ(cpu_flags.x, want.x) << what << " X (was " << x_before << ")";
}

class ShiftLevels : public testing::TestWithParam<int> {};

TEST_P(ShiftLevels, RegisterCountsAgainstTheModel) {
    prepare(GetParam());
    const uint32_t values[] = {0x00000000, 0x00000001, 0x80000080, 0x7f7f7f7f, 0xc0c0c0c0,
                               0x40004040, 0xffffffff, 0x12345678, 0x8000ffff, 0x9abcdef1};
    for (int k = 0; k < 8; k++) {
        op o = op(k);
        for (int size = 0; size < 3; size++) {
            const int bits = 8 << size;
            const int counts[] = {0, 1, bits - 1, bits, bits + 1, 63, 64, 65, 100, 2 * bits + 2};
            for (int count : counts) {
                for (uint32_t value : values) {
                    for (int x = 0; x <= 1; x++) {
                        m68k_dreg(3) = uint32_t(count);
                        m68k_dreg(5) = value;
                        cpu_flags.x = x;
                        cpu_flags.c = cpu_flags.v = 1;
                        run({register_opcode(o, size, true, 3, 5)});
                        outcome want = model(o, bits, value, count & 63, x);
                        const uint32_t mask = bits == 32 ? 0xffffffffu : (1u << bits) - 1;
                        std::string what = std::string(op_names[k]) + "." + "bwl"[size] + " by " +
                                           std::to_string(count) + " of " + std::to_string(value) +
                                           " X=" + std::to_string(x);
                        EXPECT_EQ(m68k_dreg(5), (value & ~mask) | want.value) << what;
                        EXPECT_EQ(m68k_dreg(3), uint32_t(count)) << what;
                        expect_flags(want, x, what);
                        EXPECT_EQ(m68k_getpc(), code + 2) << what;
                    }
                }
            }
        }
    }
}

TEST_P(ShiftLevels, ImmediateCountsAgainstTheModel) {
    prepare(GetParam());
    const uint32_t values[] = {0x00000001, 0x80000080, 0x7f7f7f7f,
                               0xc0c0c0c0, 0xffffffff, 0x9abcdef1};
    for (int k = 0; k < 8; k++) {
        for (int size = 0; size < 3; size++) {
            const int bits = 8 << size;
            for (int field = 0; field < 8; field++) {
                const int count = field == 0 ? 8 : field;
                for (uint32_t value : values) {
                    for (int x = 0; x <= 1; x++) {
                        m68k_dreg(2) = value;
                        cpu_flags.x = x;
                        run({register_opcode(op(k), size, false, field, 2)});
                        outcome want = model(op(k), bits, value, count, x);
                        const uint32_t mask = bits == 32 ? 0xffffffffu : (1u << bits) - 1;
                        std::string what = std::string(op_names[k]) + "." + "bwl"[size] + " #" +
                                           std::to_string(count) + " of " + std::to_string(value);
                        EXPECT_EQ(m68k_dreg(2), (value & ~mask) | want.value) << what;
                        expect_flags(want, x, what);
                    }
                }
            }
        }
    }
}

// The count register is read before the shifted register is written: Dx = Dy.
TEST_P(ShiftLevels, CountRegisterIsTheShiftedRegister) {
    prepare(GetParam());
    m68k_dreg(4) = 0x00000004;
    run({register_opcode(op::lsl, 2, true, 4, 4)});  // LSL.L D4,D4
    EXPECT_EQ(m68k_dreg(4), 0x40u);
}

// One word in memory shifted by one bit, in every addressing mode of the form.
TEST_P(ShiftLevels, MemoryFormsShiftOneWordByOne) {
    prepare(GetParam());
    const uint16_t words[] = {0x0000, 0x0001, 0x4000, 0x8000, 0xc001, 0x7fff, 0xffff};
    for (int k = 0; k < 8; k++) {
        static const int type[] = {0, 0, 1, 1, 3, 3, 2, 2};
        static const int left[] = {1, 0, 1, 0, 1, 0, 1, 0};
        for (uint16_t word : words) {
            for (int x = 0; x <= 1; x++) {
                outcome want = model(op(k), 16, word, 1, x);
                std::string what = std::string(op_names[k]) + " (A2) of " + std::to_string(word);
                uint16_t base = uint16_t(0xe0c0 | (type[k] << 9) | (left[k] << 8));
                // (A2)
                m68k_areg(2) = 0x3000;
                put_word(0x3000, word);
                cpu_flags.x = x;
                run({uint16_t(base | 0x12)});
                EXPECT_EQ(get_word(0x3000), want.value) << what;
                expect_flags(want, x, what);
                EXPECT_EQ(m68k_getpc(), code + 2) << what;
                // (d16,A3) and absolute long: the length counts the extension words.
                m68k_areg(3) = 0x3000;
                put_word(0x2ffe, word);
                cpu_flags.x = x;
                run({uint16_t(base | 0x2b), 0xfffe});
                EXPECT_EQ(get_word(0x2ffe), want.value) << what << " (d16,A3)";
                EXPECT_EQ(m68k_getpc(), code + 4);
                put_word(0x3456, word);
                cpu_flags.x = x;
                run({uint16_t(base | 0x39), 0x0000, 0x3456});
                EXPECT_EQ(get_word(0x3456), want.value) << what << " abs.l";
                EXPECT_EQ(m68k_getpc(), code + 6);
            }
        }
    }
}

TEST_P(ShiftLevels, MemoryFormsOnTheStackMoveA7ByTwo) {
    prepare(GetParam());
    put_word(0x8000, 0x4000);
    run({0xe1df});  // ASL.W (A7)+
    EXPECT_EQ(m68k_areg(7), 0x8002u);
    EXPECT_EQ(get_word(0x8000), 0x8000u);
    EXPECT_EQ(cpu_flags.n, 1);
    EXPECT_EQ(cpu_flags.v, 1);
    EXPECT_EQ(cpu_flags.c, 0);
    EXPECT_EQ(cpu_flags.x, 0);
    prepare(GetParam());
    put_word(0x7ffe, 0x0003);
    run({0xe2e7});  // LSR.W -(A7)
    EXPECT_EQ(m68k_areg(7), 0x7ffeu);
    EXPECT_EQ(get_word(0x7ffe), 0x0001u);
    EXPECT_EQ(cpu_flags.c, 1);
}

// (d8,An,Xn) memory shifts: the 68020 scales the index, the 68000s and 68010 do not.
// The compatible 68000 takes an even displacement (an odd word is an address error).
TEST_P(ShiftLevels, IndexedMemoryShiftFollowsTheTableFormat) {
    prepare(GetParam());
    m68k_areg(0) = 0x3000;
    m68k_dreg(1) = 0x10;
    const bool scaled = GetParam() >= 2 && GetParam() != compatible_68000;
    const uint16_t d8 = GetParam() == compatible_68000 ? 6 : 5;
    const uint32_t target = scaled ? 0x3000 + d8 + 0x20 : 0x3000 + d8 + 0x10;
    put_word(target, 0x0101);
    run({0xe3f0, uint16_t(0x1200 | d8)});  // LSL.W (d8,A0,D1.W*2)
    EXPECT_EQ(get_word(target), 0x0202u);
    EXPECT_EQ(m68k_getpc(), code + 4);
}

INSTANTIATE_TEST_SUITE_P(Levels, ShiftLevels, testing::Values(0, 1, 2, compatible_68000));

// The cases that are easy to get wrong, spelled out.
TEST(ShiftEdges, NamedCases) {
    struct named {
        uint16_t opcode;
        uint32_t count, value;
        int x;
        uint32_t result;
        int c, v, xo;
    };
    // D1 count, D0 operand: opcodes with count register D1 and Dy = D0.
    const named cases[] = {
        {0xe2a8, 64, 0x12345678, 1, 0x12345678, 0, 0, 1},  // LSR.L D1,D0 by 64: nothing, X kept
        {0xe220, 40, 0x80, 0, 0xff, 1, 0, 1},              // ASR.B by 40 on 0x80
        {0xe220, 40, 0x7f, 1, 0x00, 0, 0, 0},              // ASR.B by 40 on 0x7f
        {0xe268, 16, 0x8000, 0, 0x0000, 1, 0, 1},          // LSR.W by 16
        {0xe268, 17, 0x8000, 1, 0x0000, 0, 0, 0},          // LSR.W by 17
        {0xe320, 8, 0x01, 0, 0x00, 1, 1, 1},               // ASL.B by 8 on 0x01
        {0xe320, 1, 0xc0, 0, 0x80, 1, 0, 1},               // ASL.B by 1 on 0xc0
        {0xe320, 1, 0x40, 0, 0x80, 0, 1, 0},               // ASL.B by 1 on 0x40
        {0xe378, 16, 0x1235, 0, 0x1235, 1, 0, 0},          // ROL.W by 16
        {0xe238, 8, 0x81, 1, 0x81, 1, 0, 1},               // ROR.B by 8
        {0xe330, 9, 0x5a, 1, 0x5a, 1, 0, 1},               // ROXL.B by 9
        {0xe2b0, 33, 0xdeadbeef, 0, 0xdeadbeef, 0, 0, 0},  // ROXR.L by 33
        {0xe270, 0, 0x1234, 1, 0x1234, 1, 0, 1},           // ROXR.W by 0: C = X
    };
    for (const named& n : cases) {
        prepare(0);
        m68k_dreg(1) = n.count;
        m68k_dreg(0) = n.value;
        cpu_flags.x = n.x;
        run({n.opcode});
        EXPECT_EQ(m68k_dreg(0), n.result) << std::hex << n.opcode << " by " << std::dec << n.count;
        EXPECT_EQ(cpu_flags.c, n.c) << std::hex << n.opcode;
        EXPECT_EQ(cpu_flags.v, n.v) << std::hex << n.opcode;
        EXPECT_EQ(cpu_flags.x, n.xo) << std::hex << n.opcode;
    }
}

TEST(ShiftEdges, ByteAndWordLeaveTheUpperBitsOfTheRegister) {
    prepare(0);
    m68k_dreg(0) = 0xa5a5a5ff;
    run({0xe308});  // LSL.B #1,D0
    EXPECT_EQ(m68k_dreg(0), 0xa5a5a5feu);
    prepare(0);
    m68k_dreg(0) = 0xa5a5ffff;
    run({0xe048});  // LSR.W #8,D0
    EXPECT_EQ(m68k_dreg(0), 0xa5a500ffu);
}

}  // namespace
