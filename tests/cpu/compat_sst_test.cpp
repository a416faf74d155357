// The vector runner with the compatible table: the prefetch loaded from the case and
// compared after it, the address-error frame compared with the processor's, its first
// word against the stacked SR, and the rules that leave one field of a case out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sst_runner.h"

namespace {

// MOVE.W D0,(A0) at 0x1000 with A0 odd: the address error's frame at 0x7FF2, the
// handler at 0x2000 (two NOPs, the final prefetch). The processor's frame as this CPU
// builds it, but for the access status in word 0.
sst_case odd_move() {
    sst_case c;
    c.name = "000 MOVE.w D0, (A0) 3080";
    c.address_error = true;
    sst_state& i = c.initial;
    i = {};
    i.d[0] = 0x1234;
    i.a[0] = 0x3001;
    i.usp = 0x4000;
    i.ssp = 0x8000;
    i.sr = 0x2700;
    i.pc = 0x1004;
    i.prefetch[0] = 0x3080;
    i.prefetch[1] = 0x4E71;
    i.memory = {{0x000C, 0x0000}, {0x000E, 0x2000}, {0x2000, 0x4E71}, {0x2002, 0x4E71}};
    for (uint32_t a = 0x7FF2; a < 0x8000; a += 2) i.memory.push_back({a, 0});
    c.final = i;
    sst_state& f = c.final;
    f.ssp = 0x7FF2;
    f.pc = 0x2004;
    f.prefetch[0] = f.prefetch[1] = 0x4E71;
    const uint16_t frame[7] = {0x0015, 0x0000, 0x3001, 0x3080, 0x2700, 0x0000, 0x1002};
    for (auto& [addr, word] : f.memory)
        if (addr >= 0x7FF2) word = frame[(addr - 0x7FF2) / 2];
    return c;
}

void set_word(sst_state& s, uint32_t address, uint16_t value) {
    for (auto& [addr, word] : s.memory)
        if (addr == address) word = value;
}

TEST(CompatSst, AddressErrorFramesAndFieldRules) {
    sst_machine_init(0, true);
    std::string differences;
    ASSERT_EQ(sst_run_case(odd_move(), &differences), sst_outcome::passed) << differences;

    struct variant {
        const char* what;
        uint32_t address;  // the frame word the processor stacks otherwise
        uint16_t value;
        uint32_t field;  // the rule that lets the case pass
    };
    const variant variants[] = {
        {"fault PC 4 further", 0x7FFE, 0x1006, sst_field_fault_pc},
        {"another fault address", 0x7FF6, 0x3003, sst_field_fault_address},
        {"another opcode word", 0x7FF8, 0x30C0, sst_field_opcode},
        {"other flags stacked", 0x7FFA, 0x2708, sst_field_stacked_sr},
    };
    for (const variant& v : variants) {
        sst_case c = odd_move();
        set_word(c.final, v.address, v.value);
        EXPECT_EQ(sst_run_case(c, &differences), sst_outcome::failed) << v.what;
        EXPECT_EQ(sst_run_case(c, &differences, 0, v.field), sst_outcome::passed) << v.what << "\n"
                                                                                  << differences;
        // Another field's rule does not let it pass.
        const uint32_t other = v.field == sst_field_fault_pc ? sst_field_opcode
                                                             : sst_field_fault_pc;
        EXPECT_EQ(sst_run_case(c, &differences, 0, other), sst_outcome::failed) << v.what;
    }

    // A register the processor has stepped, and the final prefetch.
    sst_case stepped = odd_move();
    stepped.final.a[0] = 0x3003;
    EXPECT_EQ(sst_run_case(stepped, &differences), sst_outcome::failed);
    EXPECT_EQ(sst_run_case(stepped, &differences, 0, sst_field_a0), sst_outcome::passed)
        << differences;
    sst_case prefetched = odd_move();
    prefetched.final.prefetch[1] = 0x4E75;
    EXPECT_EQ(sst_run_case(prefetched, &differences), sst_outcome::failed);
    EXPECT_NE(differences.find("prefetch 1"), std::string::npos) << differences;
    EXPECT_EQ(sst_run_case(prefetched, &differences, 0, sst_field_prefetch), sst_outcome::passed);
}

TEST(CompatSst, ParsesFieldRules) {
    std::vector<sst_rule> rules;
    std::string error;
    ASSERT_TRUE(sst_parse_rules("MOVE.w \"012 MOVE.w\" unchecked a3,fault-pc\n"
                                "UNLINK * unchecked fault-pc\nSTOP * unchecked prefetch\n",
                                rules, error))
        << error;
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].fields_unchecked, (sst_field_a0 << 3) | sst_field_fault_pc);
    EXPECT_FALSE(rules[0].skip);
    EXPECT_EQ(rules[1].fields_unchecked, uint32_t(sst_field_fault_pc));
    EXPECT_EQ(rules[2].fields_unchecked, uint32_t(sst_field_prefetch));
    for (const char* bad : {"X * unchecked", "X * unchecked a7", "X * unchecked a0,",
                            "X * unchecked fault_pc", "X * unchecked a0 a1"}) {
        EXPECT_FALSE(sst_parse_rules(bad, rules, error)) << bad;
    }
}

// The compatible run's rules file stays well-formed.
TEST(CompatSst, CompatibleDifferencesFileParses) {
    FILE* f = std::fopen(
        (std::string(JOV_SOURCE_DIR) + "/tests/sst_compat_differences.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    std::vector<sst_rule> rules;
    std::string error;
    EXPECT_TRUE(sst_parse_rules(text, rules, error)) << error;
    EXPECT_GT(rules.size(), 0u);
}

}  // namespace
