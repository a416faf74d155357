// The debugger's module finder on chip-RAM images built here: tracker modules by their tag
// (and the length worked out from the header), FutureComposer tags, the two player
// routines by their code, the song name made safe for the terminal, the end of chip RAM.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "debugger/debugger.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "tools/test_machine.h"

namespace {

constexpr uint32_t chip_size = 0x80000;

test_machine_config machine(bool remove_overlay) {
    test_machine_config config;
    config.chip_size = chip_size;
    config.remove_overlay = remove_overlay;
    // A reused map comes back as it was built, with or without the overlay.
    config.map = remove_overlay ? test_map::reuse : test_map::rebuild;
    return config;
}

// Runs the finder with its output caught.
std::string find_modules() {
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (!stream) return "open_memstream failed";
    FILE* saved = debugger_output;
    debugger_output = stream;
    debugger_find_modules();
    debugger_output = saved;
    fclose(stream);
    std::string result(text, size);
    free(text);
    return result;
}

void put_bytes(uint8_t* chip, uint32_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) chip[at++] = b;
}
void put_text(uint8_t* chip, uint32_t at, const char* text) {
    memcpy(chip + at, text, strlen(text));
}
void put_word(uint8_t* chip, uint32_t at, uint16_t value) {
    chip[at] = uint8_t(value >> 8);
    chip[at + 1] = uint8_t(value);
}

// A tracker module header at start: name, tag, everything else zero unless set after.
void put_module(uint8_t* chip, uint32_t start, const char* name, const char* tag) {
    put_text(chip, start, name);
    put_text(chip, start + 1080, tag);
}

// MOVEM.L to the stack, BSR.W, MOVEM.L from the stack, RTS, twice; the register masks
// and displacements vary.
void put_whittaker(uint8_t* chip, uint32_t at) {
    put_bytes(chip, at,
              {0x48, 0xE7, 0xFF, 0xFE, 0x61, 0x00, 0x01, 0x20, 0x4C, 0xDF, 0x7F, 0xFF, 0x4E, 0x75,
               0x48, 0xE7, 0x80, 0x80, 0x61, 0x00, 0xFE, 0x00, 0x4C, 0xDF, 0x01, 0x01, 0x4E, 0x75});
}

struct finder_case {
    const char* name;
    void (*fill)(uint8_t* chip);
    const char* expected;
};

const finder_case finder_cases[] = {
    {"NothingFoundPrintsNothing", [](uint8_t*) {}, ""},
    {"TagAt1080IsAnEmptyModuleAtZero",
     [](uint8_t* chip) { put_module(chip, 0, "intro tune", "M.K."); },
     "Found possible ProTracker (31 samples) module at 0x0.\n"
     "Name \"intro tune\", Length 0x83c bytes.\n"},
    {"TagBelow1080IsNoTrackerModule",
     [](uint8_t* chip) {
         put_text(chip, 1078, "M.K.");
         put_text(chip, 1000, "FLT4");
     },
     ""},
    {"OddOffsetsAreNotFound",
     [](uint8_t* chip) {
         put_text(chip, 0x2001, "M.K.");
         put_text(chip, 0x3001, "FLT4");
         put_text(chip, 0x3101, "SMOD");
         put_text(chip, 0x3201, "FC14");
         put_whittaker(chip, 0x4001);
         put_bytes(chip, 0x5001, {0x00, 0x00, 0xE7, 0x42, 0x41, 0xFA, 0xD1, 0xFA});
     },
     ""},
    {"LengthCountsPatternsAndSamples",
     [](uint8_t* chip) {
         put_module(chip, 0x1000, "song", "M.K.");
         chip[0x1000 + 952] = 0x03;
         chip[0x1000 + 1000] = 0x90;  // the highest, read unsigned
         chip[0x1000 + 1079] = 0x7F;
         put_word(chip, 0x1000 + 42, 0x0100);            // first sample
         put_word(chip, 0x1000 + 42 + 30 * 15, 0x0003);  // a middle one
         put_word(chip, 0x1000 + 42 + 30 * 30, 0xFFFF);  // the last
     },
     "Found possible ProTracker (31 samples) module at 0x1000.\n"
     "Name \"song\", Length 0x44a40 bytes.\n"},
    {"Flt4IsStartrekker",
     [](uint8_t* chip) {
         put_module(chip, 0x2000, "12345678901234567890", "FLT4");
         chip[0x2000 + 20] = 'X';  // the first sample's name follows the full-length song name
     },
     "Found possible Startrekker module at 0x2000.\n"
     "Name \"12345678901234567890\", Length 0x83c bytes.\n"},
    {"FutureComposerTags",
     [](uint8_t* chip) {
         put_text(chip, 0x3000, "SMOD");
         put_text(chip, 0x3102, "FC14");
     },
     "Found possible FutureComposer 1.3 module at 0x3000, length unknown.\n"
     "Found possible FutureComposer 1.4 module at 0x3102, length unknown.\n"},
    {"WhittakerCode",
     [](uint8_t* chip) {
         put_whittaker(chip, 0x4000);
         put_whittaker(chip, 0x4100);
         chip[0x4100 + 13] = 0x74;  // the first RTS broken
     },
     "Found possible Whittaker module at 0x4000, length unknown.\n"},
    {"MarkIICodeOneLinePerAdda",
     [](uint8_t* chip) {
         constexpr uint32_t p = 0x5000;
         // ASL.W #3,D2; LEA (d16,PC),A0 at p + 2, so the LEA is at p + 4 as well.
         put_bytes(chip, p + 2, {0xE7, 0x42, 0x41, 0xFA});
         put_bytes(chip, p + 6, {0xD1, 0xFA});   // first ADDA window position
         put_bytes(chip, p + 30, {0xD1, 0xFA});  // inside
         put_bytes(chip, p + 52, {0xD1, 0xFA});  // last
         put_bytes(chip, p + 54, {0xD1, 0xFA});  // past the window
         // A later ASL/LEA is not taken for p, but its LEA makes p + 0x3e a candidate of
         // its own, whose window holds the ADDA at p + 0x44.
         put_bytes(chip, p + 0x40, {0xE7, 0x42, 0x41, 0xFA, 0xD1, 0xFA});
     },
     "Found possible MarkII module at 5000, length unknown.\n"
     "Found possible MarkII module at 5000, length unknown.\n"
     "Found possible MarkII module at 5000, length unknown.\n"
     "Found possible MarkII module at 503e, length unknown.\n"},
    {"MarkIIWithoutAslLeaInReach",
     [](uint8_t* chip) {
         constexpr uint32_t p = 0x6000;
         put_bytes(chip, p + 4, {0x41, 0xFA});
         put_bytes(chip, p + 576, {0xE7, 0x42});  // k = 576 is past the search
         put_bytes(chip, p + 580, {0x00, 0x00, 0x00, 0x00});
     },
     // The LEA half of the late pair makes p + 574 a candidate; its window has no ADDA.
     ""},
    {"ControlBytesInTheSongNameArePrintedAsDots",
     [](uint8_t* chip) { put_module(chip, 0x7000, "\x1b[2Jhi\x07\x7f\x80\xffok~ ", "M.K."); },
     "Found possible ProTracker (31 samples) module at 0x7000.\n"
     "Name \".[2Jhi....ok~ \", Length 0x83c bytes.\n"},
    {"TagsAtTheScanBound",
     [](uint8_t* chip) {
         put_text(chip, chip_size - 42, "SMOD");  // the last position visited
     },
     "Found possible FutureComposer 1.3 module at 0x7ffd6, length unknown.\n"},
    {"TagPastTheScanBound",
     [](uint8_t* chip) {
         put_text(chip, chip_size - 40, "FC14");  // not visited
     },
     ""},
    {"PatternsInTheLastBytesOfChipRam",
     [](uint8_t* chip) {
         put_module(chip, chip_size - 44 - 1080, "last", "M.K.");
         // The last position visited, its ASL/LEA pair at once, an ADDA after it and one
         // in the last two bytes of chip RAM, which its window still reaches.
         put_bytes(chip, chip_size - 40, {0xE7, 0x42, 0x41, 0xFA, 0xD1, 0xFA});
         put_bytes(chip, chip_size - 2, {0xD1, 0xFA});
     },
     "Found possible ProTracker (31 samples) module at 0x7fb9c.\n"
     "Name \"last\", Length 0x83c bytes.\n"
     "Found possible MarkII module at 7ffd6, length unknown.\n"
     "Found possible MarkII module at 7ffd6, length unknown.\n"},
};

class ModuleFinder : public testing::TestWithParam<finder_case> {};

TEST_P(ModuleFinder, PrintsExactlyTheCandidates) {
    test_machine_status status = test_machine_reset(machine(true));
    ASSERT_TRUE(status.ok) << status.error;
    ASSERT_EQ(chipmem_size, chip_size);
    GetParam().fill(chipmemory);
    EXPECT_EQ(find_modules(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Images, ModuleFinder, testing::ValuesIn(finder_cases),
                         [](const testing::TestParamInfo<finder_case>& info) {
                             return std::string(info.param.name);
                         });

// Chip RAM filled to its last byte with the start of the second player routine: every
// window runs into the end, and only whole windows inside chip RAM are read.
TEST(ModuleFinderEnd, WindowsStopAtTheEndOfChipRam) {
    test_machine_status status = test_machine_reset(machine(true));
    ASSERT_TRUE(status.ok) << status.error;
    for (uint32_t at = chip_size - 1024; at < chip_size; at += 4)
        put_bytes(chipmemory, at, {0xE7, 0x42, 0x41, 0xFA});
    // Every p from chip_size - 1028 on has the LEA at p + 4 and the pair at p + 2, but no
    // ADDA anywhere.
    EXPECT_EQ(find_modules(), "");
}

// The same on a chip-RAM block of exactly its size, without the guard tail the memory map
// allocates behind it, so that the sanitizers see any read past the end.
class TightChipRam {
public:
    explicit TightChipRam(uint32_t size)
        : block(new uint8_t[size]()), saved_memory(chipmemory), saved_size(chipmem_size),
          saved_allocated(allocated_chipmem) {
        chipmemory = block.get();
        chipmem_size = allocated_chipmem = size;
    }
    ~TightChipRam() {
        chipmemory = saved_memory;
        chipmem_size = saved_size;
        allocated_chipmem = saved_allocated;
    }
    TightChipRam(const TightChipRam&) = delete;
    TightChipRam& operator=(const TightChipRam&) = delete;

private:
    std::unique_ptr<uint8_t[]> block;
    uint8_t* saved_memory;
    uint32_t saved_size, saved_allocated;
};

TEST(ModuleFinderEnd, NoReadPastAnExactBlock) {
    constexpr uint32_t size = 0x1000;
    TightChipRam tight(size);
    for (uint32_t at = size - 1024; at < size; at += 4)
        put_bytes(chipmemory, at, {0xE7, 0x42, 0x41, 0xFA});
    // The last position visited keeps its LEA but finds no ASL/LEA pair before the end.
    memset(chipmemory + size - 40, 0, 38);
    put_bytes(chipmemory, size - 38, {0x41, 0xFA});
    put_bytes(chipmemory, size - 2, {0xD1, 0xFA});  // the last ADDA the windows can reach
    // The positions whose ASL/LEA pair is at p + 2 and whose window, p + 6 to p + 52,
    // holds the last two bytes.
    EXPECT_EQ(find_modules(), "Found possible MarkII module at fca, length unknown.\n"
                              "Found possible MarkII module at fce, length unknown.\n"
                              "Found possible MarkII module at fd2, length unknown.\n");
}

// After a reset the ROM is mapped at address 0; the finder still reads chip RAM.
TEST(ModuleFinderOverlay, ScansChipRamUnderTheRom) {
    test_machine_status status = test_machine_reset(machine(false));
    ASSERT_TRUE(status.ok) << status.error;
    // As the CIA maps it when OVL is set and a ROM image is loaded.
    map_memory_banks(&kickmem_bank, 0x00, 0x20);
    ASSERT_EQ(bank_table[0], &kickmem_bank);
    put_module(chipmemory, 0x400, "under rom", "M.K.");
    chipmemory[0x400 + 952] = 1;
    EXPECT_EQ(find_modules(), "Found possible ProTracker (31 samples) module at 0x400.\n"
                              "Name \"under rom\", Length 0xc3c bytes.\n");
}

}  // namespace
