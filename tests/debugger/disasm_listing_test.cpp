// The disassembler's listing of assembled 68020 code (tests/asm/debug_listing.s): every
// operand mode with the address it gives for the registers set here, the conditions
// evaluated on the flags, the index formats, the extension words of PACK, UNPK and CALLM,
// and opcodes that the CPU level lacks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "debugger/debugger.h"
#include "cpu/cpu_regs.h"
#include "tools/harness.h"

namespace {

// Lists lines instructions from address with the listing fixture loaded at 0x1000.
std::string listing(int level, uint32_t address, uint32_t lines, uint32_t* end = nullptr) {
    harness_config config;
    config.cpu_level = level;
    std::string error;
    if (!harness_setup(config, JOV_BINARY_DIR "/fixtures/debug_listing.bin", error)) return error;
    m68k_areg(0) = 0x3000;
    m68k_areg(1) = 0x4000;
    m68k_areg(2) = 0x100;
    m68k_areg(3) = 0x80000000;
    m68k_dreg(2) = 0xFFFE0003;  // the low word is the index: 3
    m68k_dreg(3) = 0x10;
    cpu_flags.z = 1;
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    FILE* saved = debugger_output;
    debugger_output = out;
    m68k_disassemble(address, end, lines);
    debugger_output = saved;
    fclose(out);
    std::string result(text, size);
    free(text);
    return result;
}

TEST(DisasmListing, Every68020FormOfTheFixture) {
    uint32_t end = 0;
    EXPECT_EQ(listing(2, 0x1000, 28, &end),
              "00001000: 4e71 67fc 6100 fffa 51c9 NOP.L \n"
              "00001002: 67fc 6100 fffa 51c9 fff6 BEQ.B #$fffffffc == 00001000 (TRUE)\n"
              "00001004: 6100 fffa 51c9 fff6 50c9 BSR.W #$fffa == 00001000\n"
              "00001008: 51c9 fff6 50c9 fff2 3228 DBF .W D1,#$fff6 == 00001000 (FALSE)\n"
              "0000100c: 50c9 fff2 3228 fffe 2631 DBT .W D1,#$fff2 == 00001000 (TRUE)\n"
              "00001010: 3228 fffe 2631 24f0 283b MOVE.W (A0,$fffe) == $00002ffe,D1\n"
              "00001014: 2631 24f0 283b b808 2832 MOVE.L (A1, D2.W*4, $fffffff0) == $00003ffc,D3\n"
              "00001018: 283b b808 2832 3b22 0004 MOVE.L (PC, A3.L*1, $08) == $80001022,D4\n"
              "0000101c: 2832 3b22 0004 0008 4a72 MOVE.L (A2, D3.L*2+4)+8 == $00000008,D4\n"
              "00001024: 4a72 3916 0010 4a30 11a1 TST.W (A2, D3.L*1+0)+16 == $00000020\n"
              "0000102a: 4a30 11a1 0100 4abb 0720 TST.B (D1.W*1+256)+0 == $00000000\n"
              "00001030: 4abb 0720 1000 5082 5358 TST.L (PC, D0.W*8+4096)+0 == $00002032\n"
              "00001036: 5082 5358 70ff 1f3c 0012 ADD.L #$00000008,D2\n"
              "00001038: 5358 70ff 1f3c 0012 31fc SUB.W #$00000001,(A0)+\n"
              "0000103a: 70ff 1f3c 0012 31fc 1234 MOVE.L #$ffffffff,D0\n"
              "0000103c: 1f3c 0012 31fc 1234 2000 MOVE.B #$12,-(A7)\n"
              "00001040: 31fc 1234 2000 23fc dead MOVE.W #$1234,$00002000\n"
              "00001046: 23fc dead beef 1234 5678 MOVE.L #$deadbeef,$12345678\n"
              "00001050: 8348 1234 8380 0f0f 06e8 PACK.L -(A0),-(A1),#$1234\n"
              "00001054: 8380 0f0f 06e8 0005 0008 UNPK.L D0,D1,#$0f0f\n"
              "00001058: 06e8 0005 0008 47fa ffa0 CALLM.L (A0,$0008) == $00003008,#$0005\n"
              "0000105e: 47fa ffa0 55c5 4c41 3402 LEA.L (PC,$ffa0) == $00001000,A3\n"
              "00001062: 55c5 4c41 3402 e9d0 6108 SCS.B D5 == 00001064 (FALSE)\n"
              "00001064: 4c41 3402 e9d0 6108 4afc DIVL.L #$3402,D1\n"
              "00001068: e9d0 6108 4afc f000 4e75 BFEXTU.L #$6108,(A0)\n"
              "0000106c: 4afc f000 4e75 0000 0000 ILLEGAL.L \n"
              "0000106e: f000 4e75 0000 0000 0000 ILLEGAL.L \n"
              "00001070: 4e75 0000 0000 0000 0000 RTS.L \n");
    EXPECT_EQ(end, 0x1072u);
}

TEST(DisasmListing, ConditionsFollowTheFlags) {
    // With Z set the BEQ branches: TRUE; with Z clear the BEQ does not branch: FALSE.
    const std::string with_z = listing(2, 0x1002, 1);
    EXPECT_NE(with_z.find("BEQ.B #$fffffffc == 00001000 (TRUE)\n"), std::string::npos);
    cpu_flags.z = 0;
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    FILE* saved = debugger_output;
    debugger_output = out;
    m68k_disassemble(0x1002, nullptr, 1);
    debugger_output = saved;
    fclose(out);
    EXPECT_EQ(std::string(text, size),
              "00001002: 67fc 6100 fffa 51c9 fff6 BEQ.B #$fffffffc == 00001000 (FALSE)\n");
    free(text);
}

// At the 68000 level the 68020 forms are ILLEGAL and take only their opcode word, so the
// listing goes on in their extension words.
TEST(DisasmListing, FormsTheLevelLacksAreIllegalOfOneWord) {
    uint32_t end = 0;
    EXPECT_EQ(listing(0, 0x1064, 3, &end), "00001064: 4c41 3402 e9d0 6108 4afc ILLEGAL.L \n"
                                           "00001066: 3402 e9d0 6108 4afc f000 MOVE.W D2,D2\n"
                                           "00001068: e9d0 6108 4afc f000 4e75 ILLEGAL.L \n");
    EXPECT_EQ(end, 0x106Au);
    EXPECT_EQ(listing(0, 0x1050, 1, &end), "00001050: 8348 1234 8380 0f0f 06e8 ILLEGAL.L \n");
    EXPECT_EQ(listing(0, 0x1000, 0, &end), "");
    EXPECT_EQ(end, 0x1000u);
}

}  // namespace

namespace {

// Listings anywhere: at the top of the address space (the words wrap to address 0), in
// unmapped space and across the end of chip RAM, every word read through the banks.
TEST(DisasmListing, AnyAddressIsListedThroughTheBanks) {
    const std::string top = listing(2, 0xFFFFFFFA, 3);
    EXPECT_EQ(top.rfind("fffffffa: ", 0), 0u) << top;
    EXPECT_NE(top.find("\nfffffffe: "), std::string::npos) << top;
    EXPECT_NE(top.find("\n00000002: "), std::string::npos) << top;
    // The unmapped space reads 0 (ORI.B #0,D0: four bytes a line).
    EXPECT_EQ(listing(2, 0x009FFFF8, 2), "009ffff8: 0000 0000 0000 0000 0000 OR.B #$00,D0\n"
                                         "009ffffc: 0000 0000 0000 0000 0000 OR.B #$00,D0\n");
    // The last words of chip RAM as the start of an instruction with long extensions.
    const std::string end = listing(2, 0x001FFFFE, 2);
    EXPECT_EQ(end.rfind("001ffffe: ", 0), 0u) << end;
}

}  // namespace
