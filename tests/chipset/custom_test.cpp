// The custom-register bank and the interrupt and DMA control registers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "chipset/audio.h"
#include "chipset/blitter.h"
#include "chipset/chipset.h"
#include "chipset/custom.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"
#include "machine/memory_map.h"
#include "core/settings.h"

namespace {

// Writes and reads the custom registers through the bank functions and compares the outcome with
// the emulator's state: chipset_registers, the audio channels, the event table and the special
// flags. That state is global, so the fixture brings it to a known start before a test and drops
// the busy and special flags after it. The control registers take set/clear writes: bit 15 says
// whether the other 1 bits are switched on or off, which is why so many values carry 0x8000. The
// table tests look at the register descriptions alone and so do without the fixture.
class Custom : public ::testing::Test {
protected:
    void SetUp() override {
        set_default_settings();
        // The two settings structures are equal from here on, so the reset below finds no
        // difference between them.
        changed_settings = current_settings;
        quit_request = 0;
        chipset_reset();
        // Cleared after the reset, not before it, so that tests comparing whole register values
        // start from 0 whatever the reset leaves here.
        chipset_registers.intreq = 0;
        chipset_registers.adkcon = 0;
        blit_busy = 0;
        zero_flag = 0;
        // The mask has every bit set, so a special flag found later in a test was raised by that
        // test.
        unset_special(~0u);
    }
    // These are globals that outlive the fixture object; a blitter left busy would otherwise carry
    // over into whatever runs next.
    void TearDown() override {
        blit_busy = 0;
        zero_flag = 0;
        unset_special(~0u);
    }
    // The mask keeps the offset inside the 512-byte block and drops bit 0, and the shift turns
    // bytes into a word index: 0xDFF181 gives 0x180, then index 0xC0.
    static uint16_t shadow(uint32_t offset) {
        return chipset_registers.custom_write_shadow[(offset & 0x1FE) >> 1];
    }
};

TEST_F(Custom, RegistersRepeatEvery512BytesAndFrom0xC00000) {
    // All six addresses reduce to offset 0x09A under the mask 0x1FE; for example 0xE9A & 0x1FE is
    // 0x09A. The last one is odd and shows that a word access ignores bit 0.
    const uint32_t mirrors[] = {0xDFF09A, 0xDFF29A, 0xDFFE9A, 0xC0009A, 0xD0049A, 0xDFF09B};
    for (uint32_t a : mirrors) {
        // Cleared on each round, otherwise the bit set through the previous mirror would hide a
        // mirror that does nothing.
        chipset_registers.intena = 0;
        custom_wput(a, 0x8000 | INT_VERTB);
        EXPECT_EQ(chipset_registers.intena, INT_VERTB) << std::hex << a;
        // Moves from INTENA to INTENAR within the same mirror, so the read path is checked at the
        // same alias as the write: 0xC0009A becomes 0xC0001C.
        EXPECT_EQ(custom_wget(a - 0x9A + 0x1C), INT_VERTB) << "INTENAR via " << std::hex << a;
    }
    EXPECT_EQ(custom_wget(0xDFF002), custom_wget(0xDFF202));
}

TEST_F(Custom, BankTableReachesTheCustomChips) {
    // The size has to be 0 before the map is built, because the test expects bank 0xC0 to hold the
    // custom chips.
    bogomem_size = 0;
    init_memory_map();
    // The table is indexed by address bits 16 to 23, so 0xDFF09A is found under 0xDF.
    ASSERT_EQ(bank_table[0xDF], &custom_bank);
    ASSERT_EQ(bank_table[0xC0], &custom_bank);
    // Bit 15 chooses setting and is not stored, so 0xC000 leaves 0x4000 behind.
    put_word(0xDFF09A, 0xC000);
    EXPECT_EQ(get_word(0xDFF01C), 0x4000u);
    EXPECT_EQ(get_word(0xC0021C), 0x4000u);
}

TEST_F(Custom, UnreadableRegisterReadsAllOnesAndWritesZero) {
    // The shadow is preset to a nonzero value so that the 0 written by the read below can be told
    // from an untouched entry.
    chipset_registers.custom_write_shadow[0x014 >> 1] = 0x1234;
    EXPECT_EQ(custom_wget(0xDFF014), 0xFFFFu) << "POT1DAT";
    EXPECT_EQ(shadow(0x014), 0);
    custom_wput(0xDFF180, 0x0ABC);
    // This has to be checked before the read, since reading the register destroys the colour.
    EXPECT_EQ(chipset_registers.color[0], 0x0ABC);
    EXPECT_EQ(custom_wget(0xDFF180), 0xFFFFu) << "COLOR00 is write-only";
    EXPECT_EQ(chipset_registers.color[0], 0) << "the read wrote 0";
    EXPECT_EQ(custom_wget(0xDFF000), 0xFFFFu);
}

TEST_F(Custom, ByteWriteFillsBothHalvesAndWarnsOnce) {
    // Zeroing the count makes the warning due again even if an earlier test has already written a
    // byte; three byte writes must then print one line.
    custom_byte_write_count = 0;
    testing::internal::CaptureStderr();
    custom_bput(0xDFF181, 0x12);
    custom_bput(0xDFF182, 0x34);
    custom_bput(0xDFF183, 0x56);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Byte put to custom register.\n");
    // The byte is doubled into a word and stored at the even offset: 0x12 at 0x181 becomes 0x1212
    // at 0x180. The colour keeps 12 bits of it, 0x212.
    EXPECT_EQ(shadow(0x180), 0x1212);
    EXPECT_EQ(chipset_registers.color[0], 0x212);
    EXPECT_EQ(chipset_registers.color[1], 0x656) << "last byte write wins";
}

// As on a big-endian bus, the even address gives the high byte and the odd address the low one.
TEST_F(Custom, ByteReadsGiveTheHalvesOfTheWord) {
    chipset_registers.intena = 0x4321;
    EXPECT_EQ(custom_bget(0xDFF01C), 0x43u);
    EXPECT_EQ(custom_bget(0xDFF01D), 0x21u);
}

TEST_F(Custom, LongAccessesAreTwoWords) {
    // The high word goes to the given address and the low word to the address plus 2, here the
    // next colour.
    custom_lput(0xDFF180, 0x01230456);
    EXPECT_EQ(chipset_registers.color[0], 0x123);
    EXPECT_EQ(chipset_registers.color[1], 0x456);
    // Splits into 0xC020, which sets bits 14 and 5 of INTENA, and 0x8020, which sets bit 5 of
    // INTREQ.
    custom_lput(0xDFF09A, 0xC0208020);  // INTENA then INTREQ
    EXPECT_EQ(chipset_registers.intena, 0x4020);
    EXPECT_EQ(chipset_registers.intreq, 0x0020);
    const uint32_t expect = (uint32_t(custom_wget(0xDFF002)) << 16) | custom_wget(0xDFF004);
    EXPECT_EQ(custom_lget(0xDFF002), expect) << "DMACONR high, VPOSR low";
}

TEST_F(Custom, WriteShadowKeepsEveryValueEvenWithoutHandler) {
    // Offsets below 0x020 and from 0x1C0 up have no write handler in the table, yet their shadow
    // must still take the value.
    const uint32_t offsets[] = {0x000, 0x01E, 0x028, 0x0FE, 0x1C0, 0x1FE};
    uint16_t v = 0x1111;
    for (uint32_t o : offsets) {
        custom_wput(0xDFF000 + o, v);
        EXPECT_EQ(shadow(o), v) << std::hex << o;
        // The values run from 0x1111 to 0x6666, so an entry filled by a write to another offset
        // would not match.
        v += 0x1111;
    }
}

TEST_F(Custom, WritesReachTheRegisterOfTheirOffset) {
    struct Case {
        uint32_t offset;
        uint16_t value;
        // A function rather than a value, because the field must be read after the write. The
        // lambdas capture nothing and so convert to plain function pointers.
        uint32_t (*held)();
        uint32_t expect;
    };
    // The rows run in order and build on one another. COP1LCH gives 0x00120000, which needs a low
    // half of 0; COP1LCL then adds 0x3457 without its bit 0, giving 0x00123456.
    const Case cases[] = {
        {0x02E, 0x0002, [] { return uint32_t(chipset_registers.copcon); }, 0x0002},
        {0x080, 0x0012, [] { return chipset_registers.cop1lc; }, 0x00120000},
        {0x082, 0x3457, [] { return chipset_registers.cop1lc; }, 0x00123456},
        {0x084, 0x0007, [] { return chipset_registers.cop2lc; }, 0x00070000},
        {0x086, 0xFFFF, [] { return chipset_registers.cop2lc; }, 0x0007FFFE},
        {0x100, 0x9204, [] { return uint32_t(chipset_registers.bplcon0); }, 0x9204},
        {0x102, 0x00FF, [] { return uint32_t(chipset_registers.bplcon1); }, 0x00FF},
        {0x104, 0x0024, [] { return uint32_t(chipset_registers.bplcon2); }, 0x0024},
        {0x106, 0x0C20, [] { return uint32_t(chipset_registers.bplcon3); }, 0x0C20},
    };
    for (const Case& c : cases) {
        custom_wput(0xDFF000 + c.offset, c.value);
        EXPECT_EQ(c.held(), c.expect) << std::hex << c.offset;
    }
    // The indexed registers reach their own plane, colour and channel.
    for (int n = 0; n < 6; n++) {
        custom_wput(0xDFF110 + 2 * n, 0xA000u + n);
        EXPECT_EQ(chipset_registers.bpldat[n], 0xA000 + n) << "BPL" << n + 1 << "DAT";
    }
    for (int n = 0; n < 32; n++) {
        // The top four bits are noise that the colour must drop. For n = 31 the sum is 0x10F1F,
        // and its low 12 bits, 0xF1F, are what remains.
        custom_wput(0xDFF180 + 2 * n, 0xF000u + 0x101u * n);
        EXPECT_EQ(chipset_registers.color[n], (0x101 * n) & 0xFFF) << "COLOR" << n;
    }
    for (int n = 0; n < 4; n++) {
        // The channels lie 16 bytes apart, with location high and low, length, period, volume and
        // data at offsets 0x0 to 0xA.
        const uint32_t base = 0xDFF0A0 + 0x10 * n;
        custom_wput(base + 0x0, 0x0001 + n);
        // The low location word is odd so that the loss of bit 0 shows: channel 1 gets 0x0002 and
        // 0x2003 and must hold 0x00022002.
        custom_wput(base + 0x2, 0x2001 + 2 * n);
        custom_wput(base + 0x4, 0x0100 + n);
        custom_wput(base + 0x6, 0x0200 + n);
        custom_wput(base + 0x8, 0x0020 + n);
        custom_wput(base + 0xA, 0x5A00 + n);
        const audio_channel_record& ch = audio_channel[n];
        EXPECT_EQ(ch.location, (uint32_t(0x0001 + n) << 16) | (0x2000u + 2 * n)) << "AUD" << n;
        EXPECT_EQ(ch.length, 0x0100 + n) << "AUD" << n;
        EXPECT_EQ(ch.period, 0x0200 + n) << "AUD" << n;
        EXPECT_EQ(ch.volume, 0x0020 + n) << "AUD" << n;
        EXPECT_EQ(ch.data, 0x5A00 + n) << "AUD" << n;
    }
    // A read of a write-only register writes 0 to it.
    EXPECT_EQ(custom_wget(0xDFF082), 0xFFFFu);
    // The 0 landed in the low half alone, so 0x00123456 from the table above has become
    // 0x00120000.
    EXPECT_EQ(chipset_registers.cop1lc, 0x00120000u);
    EXPECT_EQ(custom_wget(0xDFF110), 0xFFFFu);
    EXPECT_EQ(chipset_registers.bpldat[0], 0);
}

TEST(CustomRegisterTable, OffsetsAndNamesAreWellFormed) {
    const std::span<const custom_register> table = custom_register_table();
    ASSERT_FALSE(table.empty());
    std::set<std::string> names;
    uint32_t previous = 0;
    for (size_t i = 0; i < table.size(); i++) {
        // A reference, not a copy, because the lookups below are compared by the address of the
        // entry.
        const custom_register& r = table[i];
        ASSERT_NE(r.name, nullptr) << std::hex << r.offset;
        EXPECT_NE(std::string(r.name), "") << std::hex << r.offset;
        EXPECT_EQ(r.offset & 1, 0) << r.name;
        EXPECT_LT(r.offset, 0x200) << r.name;
        // The first entry has no predecessor. From then on a strict increase proves both the
        // sorting and the absence of duplicate offsets.
        if (i > 0) {
            EXPECT_GT(r.offset, previous) << r.name << ": sorted, no offset twice";
        }
        previous = r.offset;
        // insert reports false in second when the name is already in the set.
        EXPECT_TRUE(names.insert(r.name).second) << r.name << " named twice";
        EXPECT_EQ(custom_register_at(r.offset), &r) << r.name;
        // A full odd address must lead to the same entry, so the lookup has to mask its argument
        // just as the bank does.
        EXPECT_EQ(custom_register_at(0xDFF000 + r.offset + 1), &r) << r.name << " by address";
        if (r.offset < 0x20 || r.offset >= 0x1C0) {
            EXPECT_EQ(r.write, nullptr) << r.name << " is only shadowed";
        }
    }
    // The reverse check: an even offset may have no entry, but if it has one it must be its own,
    // not that of a neighbour.
    for (uint32_t offset = 0; offset < 0x200; offset += 2) {
        const custom_register* r = custom_register_at(offset);
        if (r) {
            EXPECT_EQ(r->offset, offset);
        }
    }
    EXPECT_EQ(custom_register_at(0x068), nullptr) << "no register";
}

TEST(CustomRegisterTable, NamesAreTheHardwareRegisterNames) {
    struct Case {
        const char* name;
        uint32_t offset;
        bool readable;
        bool writable;
    };
    // For indexed groups the rows pick outer members, so that a wrong spacing shows: COLOR31 is
    // 0x180 + 2 * 31 = 0x1BE, and SPR7DATB is 0x140 + 8 * 7 + 6 = 0x17E.
    const Case cases[] = {
        {"BLTDDAT", 0x000, false, false},
        {"DMACONR", custom_reg::DMACONR, true, false},
        {"VPOSR", custom_reg::VPOSR, true, false},
        {"VHPOSR", custom_reg::VHPOSR, true, false},
        {"DSKDATR", custom_reg::DSKDATR, true, false},
        {"JOY0DAT", custom_reg::JOY0DAT, true, false},
        {"JOY1DAT", custom_reg::JOY1DAT, true, false},
        {"CLXDAT", custom_reg::CLXDAT, true, false},
        {"ADKCONR", custom_reg::ADKCONR, true, false},
        {"POT0DAT", custom_reg::POT0DAT, true, false},
        {"POT1DAT", custom_reg::POT1DAT, false, false},
        {"POTGOR", custom_reg::POTGOR, true, false},
        {"SERDATR", custom_reg::SERDATR, true, false},
        {"DSKBYTR", custom_reg::DSKBYTR, true, false},
        {"INTENAR", custom_reg::INTENAR, true, false},
        {"INTREQR", custom_reg::INTREQR, true, false},
        {"VPOSW", custom_reg::VPOSW, false, true},
        {"COPCON", custom_reg::COPCON, false, true},
        {"BLTCON0", 0x040, false, true},
        {"BLTSIZE", 0x058, false, true},
        {"DSKSYNC", 0x07E, false, true},
        {"COP1LCH", custom_reg::COP1LCH, false, true},
        {"COP1LCL", custom_reg::COP1LCL, false, true},
        {"COP2LCH", custom_reg::COP2LCH, false, true},
        {"COP2LCL", custom_reg::COP2LCL, false, true},
        {"COPJMP1", custom_reg::COPJMP1, false, true},
        {"COPJMP2", custom_reg::COPJMP2, false, true},
        {"DMACON", custom_reg::DMACON, false, true},
        {"INTENA", custom_reg::INTENA, false, true},
        {"INTREQ", custom_reg::INTREQ, false, true},
        {"ADKCON", custom_reg::ADKCON, false, true},
        {"AUD0LCH", 0x0A0, false, true},
        {"AUD1PER", 0x0B6, false, true},
        {"AUD3DAT", 0x0DA, false, true},
        {"BPL1PTH", 0x0E0, false, true},
        {"BPL6PTL", 0x0F6, false, true},
        {"BPLCON0", custom_reg::BPLCON0, false, true},
        {"BPLCON1", custom_reg::BPLCON1, false, true},
        {"BPLCON2", custom_reg::BPLCON2, false, true},
        {"BPLCON3", custom_reg::BPLCON3, false, true},
        {"BPL2MOD", 0x10A, false, true},
        {"BPL1DAT", 0x110, false, true},
        {"BPL6DAT", 0x11A, false, true},
        {"SPR0PTH", 0x120, false, true},
        {"SPR7PTL", 0x13E, false, true},
        {"SPR0POS", 0x140, false, true},
        {"SPR3CTL", 0x15A, false, true},
        {"SPR7DATB", 0x17E, false, true},
        {"COLOR00", custom_reg::COLOR00, false, true},
        {"COLOR31", 0x1BE, false, true},
        {"BEAMCON0", 0x1DC, false, false},
        {"NOOP", 0x1FE, false, false},
    };
    for (const Case& c : cases) {
        const custom_register* r = custom_register_at(c.offset);
        // Fatal on a missing entry, because the checks below dereference it.
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_STREQ(r->name, c.name) << std::hex << c.offset;
        // Readable and writable mean that a handler exists. POT1DAT has a name but no read
        // handler, which is why the earlier test reads all ones from it.
        EXPECT_EQ(r->read != nullptr, c.readable) << c.name;
        EXPECT_EQ(r->write != nullptr, c.writable) << c.name;
    }
}

// The two status bits come from the blitter's variables at the time of the read: busy adds 0x4000
// and zero adds 0x2000 to the stored enable bits, so 0x0240 becomes 0x4240 and then 0x6240.
TEST_F(Custom, DmaconrShowsBlitterBusyAndZero) {
    custom_wput(0xDFF096, 0x8000 | 0x0240);
    EXPECT_EQ(custom_wget(0xDFF002), 0x0240u);
    blit_busy = 1;
    EXPECT_EQ(custom_wget(0xDFF002), 0x4240u);
    zero_flag = 1;
    EXPECT_EQ(custom_wget(0xDFF002), 0x6240u);
}

TEST_F(Custom, SetClearProtocolAndDmaconKeepsThirteenBits) {
    // Asks for all 15 bits, but 13 and 14 are status bits in DMACONR and must not enter the stored
    // value, which stops at 0x1FFF.
    custom_wput(0xDFF096, 0xFFFF);
    EXPECT_EQ(chipset_registers.dmacon, 0x1FFF);
    // With bit 15 clear the 1 bits are removed and the others stay, so 0x1FFF loses its two lowest
    // bits.
    custom_wput(0xDFF096, 0x0003);
    EXPECT_EQ(chipset_registers.dmacon, 0x1FFC);
    custom_wput(0xDFF096, 0x7FFF);
    EXPECT_EQ(chipset_registers.dmacon, 0);
    custom_wput(0xDFF09E, 0x8011);
    custom_wput(0xDFF09E, 0x0001);
    EXPECT_EQ(custom_wget(0xDFF010), 0x0010u) << "ADKCONR";
}

TEST_F(Custom, VposrAndVhposr) {
    beam_state.vpos = 0x123;
    beam_state.LOF = 0x8000;
    // LOF supplies bit 15 and bit 8 of vpos supplies bit 0; 0x2000 is there in both reads. With
    // vpos 0x123 this makes 0x8000 + 0x2000 + 1.
    EXPECT_EQ(custom_wget(0xDFF004), 0xA001u);
    beam_state.LOF = 0;
    EXPECT_EQ(custom_wget(0xDFF004), 0x2001u);
    const uint32_t h = current_hpos();
    // The high byte has room for the low eight bits of vpos, so the mask cuts 0x123 down to 0x23.
    EXPECT_EQ(custom_wget(0xDFF006), ((0x123u << 8) | h) & 0xFFFF);
}

TEST_F(Custom, IntreqrShowsTransmitEmptyWithTheSerialPortOn) {
    chipset_registers.intreq = 0x0020;
    current_settings.use_serial = 0;
    EXPECT_EQ(custom_wget(0xDFF01E), 0x0020u);
    // The serial setting adds bit 0 to what is read, turning 0x0020 into 0x0021, though nothing
    // has written that bit to INTREQ.
    current_settings.use_serial = 1;
    EXPECT_EQ(custom_wget(0xDFF01E), 0x0021u);
    EXPECT_EQ(intreqr_value(), 0x0021u);
    current_settings.use_serial = 0;
}

TEST_F(Custom, InterruptRegisterChangesRequestACheck) {
    const uint32_t regs[] = {0xDFF09A, 0xDFF09C};
    for (uint32_t a : regs) {
        // Dropped before each write, or the flag raised for INTENA would also pass for INTREQ.
        unset_special(CSF_CHECK_INT);
        custom_wput(a, 0x8004);
        EXPECT_TRUE(special_flags() & CSF_CHECK_INT) << std::hex << a;
    }
    unset_special(CSF_CHECK_INT);
    // Bit 15 is clear, so this takes away the request left by the loop. Clearing must ask for a
    // check as well, since the pending level may have fallen.
    intreq_write(0x0004);
    EXPECT_TRUE(special_flags() & CSF_CHECK_INT);
    EXPECT_EQ(chipset_registers.intreq, 0);
}

TEST_F(Custom, InterruptLevelByRequestBit) {
    // Indexed by request bit. Several sources share a level, for example bits 7 to 10 all give
    // level 4.
    const int level_of_bit[14] = {1, 1, 1, 2, 3, 3, 3, 4, 4, 4, 4, 5, 5, 6};
    for (int bit = 0; bit < 14; bit++) {
        chipset_registers.intreq = uint16_t(1u << bit);
        chipset_registers.intena = uint16_t(0x4000 | (1u << bit));
        EXPECT_EQ(interrupt_level(), level_of_bit[bit]) << "bit " << bit;
        chipset_registers.intena = uint16_t(1u << bit);
        EXPECT_EQ(interrupt_level(), -1) << "no master enable, bit " << bit;
        // Enables the master bit and every source but the one requested; for bit 3 the value is
        // 0x7FF7. An enable for another source must not let the request through.
        chipset_registers.intena = 0x4000 | uint16_t(~(1u << bit) & 0x3FFF);
        EXPECT_EQ(interrupt_level(), -1) << "source not enabled, bit " << bit;
    }
    // Bits 13 and 3 are both pending and enabled, with levels 6 and 2; the higher one wins.
    chipset_registers.intreq = 0x2008;
    chipset_registers.intena = 0x6008;
    EXPECT_EQ(interrupt_level(), 6);
    chipset_registers.intreq = 0x4000;  // bit 14 alone is no request
    chipset_registers.intena = 0x7FFF;
    EXPECT_EQ(interrupt_level(), -1);
}

TEST_F(Custom, VposwSetsTheLongFrameBitOnly) {
    lof_written_flag = 0;
    beam_state.vpos = 10;
    // The low bits 0x123 would move the beam if they were taken, but only bit 15 may have an
    // effect and vpos stays at 10.
    custom_wput(0xDFF02A, 0x8123);
    EXPECT_EQ(beam_state.LOF, 0x8000);
    EXPECT_EQ(beam_state.vpos, 10);
    EXPECT_EQ(lof_written_flag, 1);
    lof_written_flag = 0;
    custom_wput(0xDFF02A, 0x8000);
    EXPECT_EQ(lof_written_flag, 0) << "no change, no flag";
}

TEST_F(Custom, AdkconAttachBitsSilenceTheModulatingChannel) {
    // Bit 0 attaches channel 0 and bit 5 attaches channel 1 to the channel after it. An attached
    // channel gets mask 0, the others keep -1, which has all bits set.
    custom_wput(0xDFF09E, 0x8000 | 0x0001 | 0x0020);
    EXPECT_EQ(audio_channel[0].output_mask, 0);
    EXPECT_EQ(audio_channel[1].output_mask, 0);
    EXPECT_EQ(audio_channel[2].output_mask, -1);
    EXPECT_EQ(audio_channel[3].output_mask, -1);
}

TEST_F(Custom, DmaconStartsAndStopsIdleAudioChannels) {
    audio_channel[0].location = 0x1000;
    audio_channel[0].length = 8;
    audio_channel[0].period = 200;
    // Sets the master enable 0x0200 and channel 0's bit together. The idle channel then takes its
    // location and length over into the working pointer and word count.
    custom_wput(0xDFF096, 0x8201);
    EXPECT_EQ(audio_channel[0].state, 1);
    EXPECT_EQ(audio_channel[0].dma_enabled, 1);
    EXPECT_EQ(audio_channel[0].fetch_request, 2);
    EXPECT_EQ(audio_channel[0].dma_pointer, 0x1000u);
    EXPECT_EQ(audio_channel[0].words_left, 8);
    EXPECT_TRUE(event_table[ev_audio0].active);
    // The first step of the channel is scheduled for the end of the current line, not for the
    // moment of the write.
    EXPECT_EQ(event_table[ev_audio0].due_time, event_table[ev_line_end].due_time);
    EXPECT_EQ(audio_channel[1].state, 0);
    // Removes the master enable while channel 0's own bit stays on; that alone must stop a channel
    // still in state 1.
    custom_wput(0xDFF096, 0x0200);
    EXPECT_EQ(audio_channel[0].state, 0);
    EXPECT_EQ(audio_channel[0].dma_enabled, 0);
    EXPECT_FALSE(event_table[ev_audio0].active);
    // A playing channel runs on when its DMA goes off.
    audio_channel[2].state = 2;
    custom_wput(0xDFF096, 0x8204);
    custom_wput(0xDFF096, 0x0004);
    EXPECT_EQ(audio_channel[2].state, 2);
}

// Stalls must happen on both busy attempts although the warning appears once. The stall flag is
// dropped between them so the second attempt has to raise it anew. Results are gathered in
// booleans and passed on through the exit code, since the parent sees nothing else of the child
// but its error output.
TEST_F(Custom, BlitterPriorityWhileBusyStallsTheCpu) {
    // The warning is printed once per run, so the writes happen in a child process that
    // has not warned yet: its whole error output must be the one warning.
    EXPECT_EXIT(
        {
            custom_wput(0xDFF096, 0x8240);  // DMAEN and BLTEN: the blitter can run
            custom_wput(0xDFF096, 0x8400);  // BLTPRI on while the blitter is idle
            const bool idle_stalled = special_flags() & CSF_BLIT_STALL;
            custom_wput(0xDFF096, 0x0400);
            blit_busy = 1;
            custom_wput(0xDFF096, 0x8400);
            const bool first_stalled = special_flags() & CSF_BLIT_STALL;
            unset_special(CSF_BLIT_STALL);
            custom_wput(0xDFF096, 0x0400);
            custom_wput(0xDFF096, 0x8400);
            const bool second_stalled = special_flags() & CSF_BLIT_STALL;
            const bool ok = !idle_stalled && first_stalled && second_stalled;
            if (!ok)
                fprintf(stderr, "stalled: idle %d first %d second %d\n", idle_stalled,
                        first_stalled, second_stalled);
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^warning: program is doing blitpri hacks\\.\n$");
}

}  // namespace
