// The trap area: its layout after the installers, the read-only bank, the emitters and
// the limits they keep, and the trap table that the area's installer fills.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/memory.h"
#include "system/system.h"
#include "tests/support/memcpu_setup.h"
#include "system/traps.h"

using namespace memcpu_test;

namespace {

constexpr uint32_t area = 0xF00000;

struct planted {
    uint32_t address;
    std::vector<uint8_t> bytes;
};

// The trap word of trap n.
std::vector<uint8_t> trap_word(int n) { return {uint8_t(0xA0 | (n >> 8)), uint8_t(n)}; }
std::vector<uint8_t> with_rts(std::vector<uint8_t> v) {
    v.push_back(0x4E);
    v.push_back(0x75);
    return v;
}
std::vector<uint8_t> text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s) + 1); }

// The area after trap_area_init and remote_cli_install, byte by byte: everything that
// the installers do not write is 0, except the code that the upward flow emitted from
// 0xF00004 to the emit position.
TEST(TrapArea, LayoutByteByByte) {
    setup_machine();
    remote_cli_install();
    const int remote_cli = trap_count - 1;
    const std::vector<planted> layout = {
        {0xF00000, with_rts(trap_word(1))},  // null function
        {0xF0FF00, trap_word(2)},            // empty trap, nothing after it
        {0xF0FF80, trap_word(3)},            // chip size, nothing after it
        {0xF0FF90, with_rts(trap_word(remote_cli))},
        {0xF0FEF4, text("jov-0.6.9")},
        {0xF0FEE2, text("expansion.library")},
        {0xF0FED6, text("dos.library")},
        {0xF0FECB, text("jov.device")},
    };
    std::vector<uint8_t> expected(0x10000, 0);
    for (const planted& p : layout)
        std::memcpy(expected.data() + (p.address - area), p.bytes.data(), p.bytes.size());
    const uint32_t flow_end = trap_area_here() - area;
    ASSERT_GE(flow_end, 4u);
    for (uint32_t off = 0; off < 0x10000; off++) {
        if (off >= 4 && off < flow_end) continue;
        ASSERT_EQ(get_byte(area + off), expected[off]) << std::hex << area + off;
    }
    EXPECT_EQ(trap_area_expansion_library_name(), 0xF0FEE2u);
    EXPECT_EQ(trap_area_dos_library_name(), 0xF0FED6u);
    EXPECT_EQ(trap_area_null_function_stub(), 0xF00000u);

    // The table: trap 0 without a function, then the area's own three.
    struct entry {
        bool function;
        int flags;
    };
    const entry entries[] = {
        {false, 0}, {true, 0}, {true, TRAPFLAG_NO_RETVAL}, {true, TRAPFLAG_DORET}};
    for (int n = 0; n < 4; n++) {
        EXPECT_EQ(trap_table[n].function != nullptr, entries[n].function) << n;
        EXPECT_EQ(trap_table[n].flags, entries[n].flags) << n;
        EXPECT_STREQ(trap_table[n].name, "") << n;
        EXPECT_EQ(trap_table[n].continuation, 0u) << n;
    }
    EXPECT_NE(trap_table[remote_cli].function, nullptr);
}

TEST(TrapArea, WritesChangeNothing) {
    setup_machine();
    std::vector<uint8_t> before(trap_area, trap_area + 0x10000);
    for (uint32_t a : {0xF00000u, 0xF00001u, 0xF0FEF4u, 0xF0FF80u, 0xF0FFFEu, 0xF0FFFFu}) {
        put_long(a, 0x12345678);
        put_word(a, 0x9ABC);
        put_byte(a, 0xDE);
    }
    EXPECT_EQ(std::memcmp(before.data(), trap_area, 0x10000), 0);
}

TEST(TrapArea, ReadsWrapWithinTheArea) {
    setup_machine();
    trap_int_request = 0x5A;
    publish_trap_int_request();
    trap_int_request = 0;
    EXPECT_EQ(get_long(0xF0FFFE), 0x0000A001u);  // the last word, then the first
    EXPECT_EQ(get_word(0xF0FFFF), 0x00A0u);
    EXPECT_EQ(get_byte(0xF0FFFB), 0x5Au);
    EXPECT_EQ(get_long(0xF0FFF8), 0x0000005Au);
    EXPECT_EQ(valid_address(0xF00000, 2), 0);  // never a block of host memory
}

TEST(TrapArea, StringsGoDownwardAndFixedSlotsKeepTheFlow) {
    setup_machine();
    const uint32_t first = trap_area_string("abc");
    EXPECT_EQ(first, 0xF0FECBu - 4);
    EXPECT_EQ(trap_area_string("de"), first - 3);
    EXPECT_EQ(get_byte(first - 1), 0u);  // the second string's NUL, just below the first
    EXPECT_EQ(get_byte(first), uint8_t('a'));

    trap_area_seek(0xF01000);
    remote_cli_install();
    EXPECT_EQ(trap_area_here(), 0xF01000u);
    EXPECT_EQ(get_word(0xF0FF92), 0x4E75u);
    EXPECT_EQ(get_word(0xF01000), 0u);

    trap_area_align(16);
    EXPECT_EQ(trap_area_here(), 0xF01000u);
    trap_area_byte(0x11);
    trap_area_align(16);
    EXPECT_EQ(trap_area_here(), 0xF01010u);
    trap_area_long(0xA0014E75);
    EXPECT_EQ(get_long(0xF01010), 0xA0014E75u);
    EXPECT_EQ(trap_area_address(0x1234), 0xF01234u);
    EXPECT_EQ(emit_trap_call(0x123), 0x123u);
    EXPECT_EQ(get_word(0xF01014), 0xA123u);
}

// Layouts the emitters refuse: the installers' mistakes end the program at start-up
// instead of overwriting the strings, the fixed entry points or the published words.
TEST(TrapAreaDeathTest, EmittersKeepToTheLimits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct overflow_case {
        const char* what;
        void (*emit)();
    };
    const overflow_case cases[] = {
        {"code into the strings",
         [] {
             trap_area_seek(0xF0FEC8);
             trap_area_long(0x4E714E71);
         }},
        {"strings into the code",
         [] {
             trap_area_seek(0xF0FE00);
             trap_area_word(0x4E71);
             std::string s(0xCB - 2, 'x');  // one byte more than is left above the code
             trap_area_string(s.c_str());
         }},
        {"a fixed slot into the published words",
         [] {
             trap_area_seek(0xF0FFFA);
             trap_area_word(0x4E75);
         }},
        {"a seek out of the area", [] { trap_area_seek(0xF10000); }},
        {"alignment out of the area",
         [] {
             trap_area_seek(0xF0FFFF);
             trap_area_align(0x10000);
             trap_area_align(0x20000);
         }},
    };
    for (const overflow_case& c : cases) {
        setup_machine();
        EXPECT_DEATH(c.emit(), "Internal error: the trap area is full") << c.what;
    }
    // Right up to the limits is fine.
    setup_machine();
    trap_area_seek(0xF0FEC7);
    trap_area_long(0x4E714E71);
    EXPECT_EQ(trap_area_here(), 0xF0FECBu);
    trap_area_seek(0xF0FFF7);
    trap_area_long(0x4E714E71);
    EXPECT_EQ(get_long(0xF0FFF7), 0x4E714E71u);
}

TEST(TrapAreaDeathTest, AFullTrapTableIsAnInternalError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setup_machine();
    EXPECT_DEATH(
        {
            for (int i = 0; i < trap_table_size + 1; i++) register_plain_trap(nullptr);
        },
        "Internal error: the emulator trap table is full");
}

}  // namespace
