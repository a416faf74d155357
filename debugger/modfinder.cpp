// The debugger's module finder: one pass over chip RAM in steps of two bytes, looking for
// tracker modules by their tag, FutureComposer modules by theirs, and two player routines
// by their code.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "debugger/debugger.h"
#include "core/memory/memory.h"
#include "core/settings.h"

FILE* debugger_output = stdout;

namespace {

// Bytes of the tracker module layout.
constexpr uint32_t name_size = 20;
constexpr uint32_t sample_count = 31;
constexpr uint32_t sample_length_offset = 42;  // length word of the first sample header
constexpr uint32_t sample_header_size = 30;
constexpr uint32_t order_list_offset = 952;
constexpr uint32_t order_list_size = 128;
constexpr uint32_t tag_offset = 1080;
constexpr uint32_t patterns_offset = 1084;
constexpr uint32_t pattern_size = 1024;

// Bytes the scan keeps in chip RAM after the position it visits.
constexpr uint32_t scan_tail = 40;

// The second player routine: where its windows lie relative to the visited position.
constexpr uint32_t markii_search_last = 574;  // last offset searched for ASL.W #3,D2 / LEA
constexpr uint32_t markii_adda_first = 4;     // ADDA window from the match + 4 ...
constexpr uint32_t markii_adda_last = 50;     // ... to the match + 50

// -1 in a pattern matches any byte.
constexpr int16_t whittaker_code[] = {0x48, 0xE7, -1,   -1,   0x61, 0x00, -1,   -1,  0x4C, 0xDF,
                                      -1,   -1,   0x4E, 0x75, 0x48, 0xE7, -1,   -1,  0x61, 0x00,
                                      -1,   -1,   0x4C, 0xDF, -1,   -1,   0x4E, 0x75};

uint32_t chip_block_size() {
    if (!chipmemory) return 0;
    return chipmem_size < allocated_chipmem ? chipmem_size : allocated_chipmem;
}

bool bytes_are(const uint8_t* at, const char (&text)[5]) {
    return at[0] == uint8_t(text[0]) && at[1] == uint8_t(text[1]) && at[2] == uint8_t(text[2]) &&
           at[3] == uint8_t(text[3]);
}

bool matches_code(const uint8_t* at, const int16_t* code, size_t size) {
    for (size_t i = 0; i < size; i++)
        if (code[i] >= 0 && at[i] != uint8_t(code[i])) return false;
    return true;
}

// Every window is cut at the end of the block: a read that would cross it is not made.
void find_markii(const uint8_t* chip, uint32_t size, uint32_t p) {
    if (chip[p + 4] != 0x41 || chip[p + 5] != 0xFA) return;
    uint32_t k = 0;
    for (;; k += 2) {
        if (k > markii_search_last || size - p < k + 4) return;
        const uint8_t* at = chip + p + k;
        if (at[0] == 0xE7 && at[1] == 0x42 && at[2] == 0x41 && at[3] == 0xFA) break;
    }
    for (uint32_t j = k + markii_adda_first; j <= k + markii_adda_last; j += 2) {
        if (size - p < j + 2) break;
        if (chip[p + j] == 0xD1 && chip[p + j + 1] == 0xFA)
            fprintf(debugger_output, "Found possible MarkII module at %lx, length unknown.\n",
                    static_cast<unsigned long>(p));
    }
}

}  // namespace

void debugger_report_module(uint32_t start, const char* name) {
    fprintf(debugger_output, "Found possible %s module at 0x%lx.\n", name,
            static_cast<unsigned long>(start));
    const uint8_t* chip = chipmemory;
    uint32_t size = chip_block_size();
    if (start >= size || size - start < tag_offset) return;
    const uint8_t* module = chip + start;

    // The song name, as text the terminal shows as it is: no control bytes reach it.
    char song[name_size + 1];
    uint32_t n = 0;
    for (; n < name_size && module[n] != 0; n++)
        song[n] = module[n] >= 0x20 && module[n] <= 0x7E ? char(module[n]) : '.';
    song[n] = '\0';

    uint32_t highest = 0;
    for (uint32_t i = 0; i < order_list_size; i++)
        if (module[order_list_offset + i] > highest) highest = module[order_list_offset + i];
    unsigned long length = patterns_offset + pattern_size * (highest + 1ul);
    for (uint32_t i = 0; i < sample_count; i++) {
        const uint8_t* word = module + sample_length_offset + sample_header_size * i;
        length += 2ul * (uint32_t(word[0]) << 8 | word[1]);
    }
    fprintf(debugger_output, "Name \"%s\", Length 0x%lx bytes.\n", song, length);
}

void debugger_find_modules() {
    const uint8_t* chip = chipmemory;
    uint32_t size = chip_block_size();
    if (size <= scan_tail) return;
    uint32_t end = size - scan_tail;
    for (uint32_t p = 0; p < end; p += 2) {
        const uint8_t* at = chip + p;
        if (p >= tag_offset) {
            if (bytes_are(at, "M.K."))
                debugger_report_module(p - tag_offset, "ProTracker (31 samples)");
            if (bytes_are(at, "FLT4")) debugger_report_module(p - tag_offset, "Startrekker");
        }
        if (bytes_are(at, "SMOD"))
            fprintf(debugger_output,
                    "Found possible FutureComposer 1.3 module at 0x%lx, length unknown.\n",
                    static_cast<unsigned long>(p));
        if (bytes_are(at, "FC14"))
            fprintf(debugger_output,
                    "Found possible FutureComposer 1.4 module at 0x%lx, length unknown.\n",
                    static_cast<unsigned long>(p));
        if (matches_code(at, whittaker_code, sizeof whittaker_code / sizeof whittaker_code[0]))
            fprintf(debugger_output, "Found possible Whittaker module at 0x%lx, length unknown.\n",
                    static_cast<unsigned long>(p));
        find_markii(chip, size, p);
    }
}
