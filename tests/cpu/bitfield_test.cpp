// Bit-field instructions on data registers and on memory. The memory cases run on a
// bank that records every access, so that the two reads (long, then the fifth byte)
// and the one or two writes are checked as well as the data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "cpu/cpu_regs.h"
#include "tests/support/cpu_setup.h"
#include "core/memory/memory.h"

namespace {

using cpu_test::code;
using cpu_test::vector_base;
constexpr uint32_t counted_base = 0x30000;  // one 64 KB bank of counted memory

uint8_t counted_ram[0x10000];
std::vector<std::string> accesses;

void note(const char* kind, emu_addr a) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s %05x", kind, unsigned(a) & 0xfffff);
    accesses.push_back(buf);
}
uint8_t& at(emu_addr a) { return counted_ram[a & 0xffff]; }
uint32_t counted_bget(emu_addr a) {
    note("bget", a);
    return at(a);
}
uint32_t counted_wget(emu_addr a) {
    note("wget", a);
    return uint32_t(at(a)) << 8 | at(a + 1);
}
uint32_t counted_lget(emu_addr a) {
    note("lget", a);
    return uint32_t(at(a)) << 24 | uint32_t(at(a + 1)) << 16 | uint32_t(at(a + 2)) << 8 | at(a + 3);
}
void counted_bput(emu_addr a, uint32_t v) {
    note("bput", a);
    at(a) = uint8_t(v);
}
void counted_wput(emu_addr a, uint32_t v) {
    note("wput", a);
    at(a) = uint8_t(v >> 8);
    at(a + 1) = uint8_t(v);
}
void counted_lput(emu_addr a, uint32_t v) {
    note("lput", a);
    for (int k = 0; k < 4; k++) at(a + k) = uint8_t(v >> (24 - 8 * k));
}
uint8_t* counted_xlate(emu_addr a) { return &at(a); }
int counted_check(emu_addr, uint32_t) { return 0; }
memory_bank counted_bank = {counted_lget, counted_wget, counted_bget,  counted_lput,
                            counted_wput, counted_bput, counted_xlate, counted_check};

// The shared machine with the counted bank mapped in and its record cleared.
void prepare(int level) {
    cpu_test::prepare(level);
    std::memset(counted_ram, 0, sizeof counted_ram);
    bank_table[counted_base >> 16] = &counted_bank;
    accesses.clear();
}

// Executes one instruction; the record holds only that instruction's accesses.
void run(std::initializer_list<uint16_t> words) {
    cpu_test::place(words);
    accesses.clear();
    cpu_test::step();
}

// Extension word: Dn of the result, offset (immediate or register), width.
uint16_t ext(int dn, int offset, int width, bool offset_reg = false, bool width_reg = false) {
    return uint16_t((dn << 12) | (offset_reg ? 0x800 : 0) | ((offset & 31) << 6) |
                    (width_reg ? 0x20 : 0) | (width & 31));
}

void fill(uint32_t addr, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) counted_ram[addr++ & 0xffff] = b;
}

// ---- register operands ----

TEST(BitFieldRegister, FieldDoesNotWrapAround) {
    prepare(2);
    m68k_dreg(0) = 0xf000000f;
    run({0xe9c0, ext(1, 28, 8)});  // BFEXTU D0{28:8},D1
    EXPECT_EQ(m68k_dreg(1), 0xf0u);
    EXPECT_EQ(cpu_flags.n, 1);
    EXPECT_EQ(m68k_getpc(), code + 4);
    m68k_dreg(0) = 0;
    run({0xeec0, ext(0, 28, 8)});  // BFSET D0{28:8}
    EXPECT_EQ(m68k_dreg(0), 0x0000000fu);
}

TEST(BitFieldRegister, WidthRegisterModulo32) {
    prepare(2);
    m68k_dreg(0) = 0x89abcdef;
    for (uint32_t w : {32u, 0u}) {
        m68k_dreg(2) = w;
        run({0xe9c0, ext(1, 0, 2, false, true)});  // BFEXTU D0{0:D2},D1
        EXPECT_EQ(m68k_dreg(1), 0x89abcdefu) << w;
    }
    m68k_dreg(2) = 33;
    run({0xe9c0, ext(1, 0, 2, false, true)});
    EXPECT_EQ(m68k_dreg(1), 1u);
}

TEST(BitFieldRegister, SignedExtractOfOneSetBit) {
    prepare(2);
    m68k_dreg(0) = 0x00100000;
    run({0xebc0, ext(3, 11, 1)});  // BFEXTS D0{11:1},D3
    EXPECT_EQ(m68k_dreg(3), 0xffffffffu);
    EXPECT_EQ(cpu_flags.n, 1);
    EXPECT_EQ(cpu_flags.z, 0);
}

TEST(BitFieldRegister, FindFirstOne) {
    prepare(2);
    m68k_dreg(0) = 0xf800ffff;     // bits at offsets 5-14 are zero
    run({0xedc0, ext(1, 5, 10)});  // BFFFO D0{5:10},D1
    EXPECT_EQ(m68k_dreg(1), 15u);
    EXPECT_EQ(cpu_flags.z, 1);
    // A register offset of 100 takes the field at offset 4 and adds the whole 100.
    m68k_dreg(0) = 0x02000000;  // first one at offset 6
    m68k_dreg(4) = 100;
    run({0xedc0, uint16_t(ext(1, 0, 8) | 0x800 | (4 << 6))});  // BFFFO D0{D4:8},D1
    EXPECT_EQ(m68k_dreg(1), 102u);
}

TEST(BitFieldRegister, InsertTakesFlagsFromTheValue) {
    prepare(2);
    m68k_dreg(0) = 0xffffffff;
    m68k_dreg(1) = 0xffffff00;    // low 8 bits zero
    run({0xefc0, ext(1, 8, 8)});  // BFINS D1,D0{8:8}
    EXPECT_EQ(m68k_dreg(0), 0xff00ffffu);
    EXPECT_EQ(cpu_flags.z, 1);
    EXPECT_EQ(cpu_flags.n, 0);
}

TEST(BitFieldRegister, ChangeAndClearTouchOnlyTheField) {
    prepare(2);
    m68k_dreg(5) = 0x12345678;
    run({0xeac5, ext(0, 4, 8)});  // BFCHG D5{4:8}
    EXPECT_EQ(m68k_dreg(5), 0x1dc45678u);
    EXPECT_EQ(cpu_flags.n, 0);      // flags of the field as read: 0x23
    run({0xecc5, ext(0, 30, 32)});  // BFCLR D5{30:32}: only bits 1-0 exist
    EXPECT_EQ(m68k_dreg(5), 0x1dc45678u & ~3u);
}

// ---- memory operands ----

TEST(BitFieldMemory, NegativeRegisterOffsetReachesBackwards) {
    prepare(2);
    m68k_areg(0) = counted_base + 0x1000;
    m68k_dreg(2) = 0xffffffff;  // offset -1
    fill(0x0fff, {0x01, 0xfe, 0x00, 0x00, 0x00});
    run({0xe9d0, uint16_t(ext(3, 0, 8) | 0x800 | (2 << 6))});  // BFEXTU (A0){D2:8},D3
    EXPECT_EQ(m68k_dreg(3), 0xffu);
    EXPECT_EQ(accesses, (std::vector<std::string>{"lget 30fff", "bget 31003"}));
}

TEST(BitFieldMemory, FifthByteIsWrittenOnlyWhenTheFieldReachesIt) {
    prepare(2);
    m68k_areg(1) = counted_base + 0x2000;
    fill(0x2000, {0x11, 0x22, 0x33, 0x44, 0x55});
    run({0xead1, ext(0, 4, 28)});  // BFCHG (A1){4:28}
    EXPECT_EQ(accesses, (std::vector<std::string>{"lget 32000", "bget 32004", "lput 32000"}));
    EXPECT_EQ(counted_ram[0x2000], 0x1e);
    EXPECT_EQ(counted_ram[0x2003], 0xbb);
    EXPECT_EQ(counted_ram[0x2004], 0x55);
    fill(0x2000, {0x11, 0x22, 0x33, 0x44, 0x55});
    run({0xead1, ext(0, 5, 28)});  // BFCHG (A1){5:28}: ends at bit 5 of the fifth byte
    EXPECT_EQ(accesses,
              (std::vector<std::string>{"lget 32000", "bget 32004", "lput 32000", "bput 32004"}));
    EXPECT_EQ(counted_ram[0x2000], 0x11 ^ 0x07);
    EXPECT_EQ(counted_ram[0x2004], 0x55 ^ 0x80);
}

TEST(BitFieldMemory, ReadOnlyFormsReadTheFifthByteForOneBit) {
    prepare(2);
    m68k_areg(0) = counted_base + 0x100;
    for (uint16_t opcode : {0xe8d0, 0xe9d0, 0xebd0, 0xedd0}) {
        run({opcode, ext(1, 0, 1)});
        EXPECT_EQ(accesses, (std::vector<std::string>{"lget 30100", "bget 30104"}))
            << std::hex << opcode;
    }
}

TEST(BitFieldMemory, InsertOfZeroIntoOnes) {
    prepare(2);
    m68k_areg(0) = counted_base + 0x200;
    fill(0x200, {0xff, 0xff, 0xff, 0xff, 0xff});
    m68k_dreg(1) = 0;
    run({0xefd0, ext(1, 3, 32)});  // BFINS D1,(A0){3:32}
    EXPECT_EQ(cpu_flags.z, 1);
    EXPECT_EQ(cpu_flags.n, 0);
    const uint8_t want[5] = {0xe0, 0x00, 0x00, 0x00, 0x1f};
    EXPECT_EQ(std::memcmp(counted_ram + 0x200, want, 5), 0);
    EXPECT_EQ(accesses.size(), 4u);
}

TEST(BitFieldMemory, LargeRegisterOffsetAddsWholeBytes) {
    prepare(2);
    m68k_areg(0) = counted_base;
    m68k_dreg(2) = 8 * 0x300 + 3;
    fill(0x300, {0x10, 0x00, 0x00, 0x00, 0x00});
    run({0xedd0, uint16_t(ext(4, 0, 16) | 0x800 | (2 << 6))});  // BFFFO (A0){D2:16},D4
    EXPECT_EQ(m68k_dreg(4), 8u * 0x300 + 3 + 0);
    EXPECT_EQ(accesses.front(), "lget 30300");
}

TEST(BitFieldMemory, PcRelativeBaseIsTheWordAfterTheExtension) {
    prepare(2);
    // BFEXTU ($10,PC){0:8},D1 at code: base = code + 4 + $10.
    put_byte(code + 4 + 0x10, 0x5a);
    run({0xe9fa, ext(1, 0, 8), 0x0010});
    EXPECT_EQ(m68k_dreg(1), 0x5au);
    EXPECT_EQ(m68k_getpc(), code + 6);
}

// ---- other models ----

TEST(BitFieldModels, IllegalOnThe68000And68010) {
    for (int level : {0, 1}) {
        prepare(level);
        m68k_areg(0) = counted_base;
        run({0xe9d0, ext(1, 0, 8)});  // BFEXTU (A0){0:8},D1
        EXPECT_EQ(m68k_getpc(), vector_base + 16 * 4) << level;
        EXPECT_TRUE(accesses.empty());
    }
}

}  // namespace
