// Disk DMA: the DSKLEN protocol, the read's sync search and timing, the write's timing and
// write-back, completion only with disk DMA enabled, aborts, bad pointers, DSKBYTR; and
// a trackloader assembled from tests/asm/trackloader.s run against images.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chipset/chipset.h"
#include "chipset/custom.h"
#include "chipset/disk.h"
#include "chipset/floppy.h"
#include "tests/support/floppy_images.h"
#include "chipset/entry_points.h"
#include "cpu/cpu_regs.h"
#include "core/events.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "tests/support/temp_dir.h"
#include "tools/harness.h"
#include "tools/test_machine.h"

namespace {

using namespace floppy_fixture;

// Drives disk DMA as a program does, through register writes: a pointer, then DSKLEN twice. Time
// moves when a test calls events_advance; at the due time of ev_disk the done flag goes up, and
// instruction_boundary then completes the transfer as the CPU loop would, raising the interrupt
// bits. Results are looked for in chip RAM, in the interrupt requests and in the image files on
// disk. Machine, drives and clock are global, so the fixture sets them up afresh. The trackloader
// tests run an assembled program on the same drives through the harness.
void reg(uint32_t offset, uint16_t v) { custom_wput(0xDFF000 + offset, v); }
uint16_t reg_read(uint32_t offset) { return uint16_t(custom_wget(0xDFF000 + offset)); }
constexpr uint32_t DSKPTH = 0x020, DSKPTL = 0x022, DSKLEN = 0x024, DSKSYNC = 0x07E;
constexpr uint32_t DMACON = 0x096, ADKCON = 0x09E, INTREQ = 0x09C;
constexpr uint32_t DSKBYTR = 0x01A, DSKDATR = 0x008;
// df0 selected with its motor on, lower head, direction outward, step line high.
constexpr int df0_motor_on = 0x77;

// A test starts with 0x80000 bytes of chip RAM, a plain image in df0, sync word 0x4489, disk DMA
// enabled and the pointer at 0x10000. Drive signals are left to the test, which must select a
// drive before it transfers.
class DiskDma : public ::testing::Test {
protected:
    temp_dir dir;
    std::string image;
    void SetUp() override {
        test_machine_config config;
        config.chip_size = 0x80000;
        // A fatal failure here also keeps the test body from running on a machine that was not set
        // up.
        ASSERT_TRUE(test_machine_reset(config).ok);
        chipset_reset();
        chipset_registers.intreq = 0;
        unset_special(~0u);
        image = dir / "a.adf";
        write_file(image, plain_image(dd_size));
        start_drives(image);
        // Bit 15 is clear, so this switches every ADKCON bit off; reads do not wait for a sync
        // word until a test turns that on.
        reg(ADKCON, 0x7FFF);
        reg(DSKSYNC, 0x4489);
        reg(DMACON, 0x8000 | DMA_MASTER | DMA_DISK);
        set_pointer(0x10000);
    }
    void TearDown() override {
        // Stops a transfer that is still armed or running while its drives are there. The images
        // are taken out afterwards, and still before the dir member is destroyed with the fixture.
        reg(DSKLEN, 0);
        unset_special(~0u);
        start_drives("");
    }
    static void set_pointer(uint32_t a) {
        // The pointer is written in halves: 0x10000 goes out as 0x0001 and 0x0000.
        reg(DSKPTH, uint16_t(a >> 16));
        reg(DSKPTL, uint16_t(a));
    }
    static void start(uint16_t len) {
        // The first write with bit 15 arms the transfer and the second starts it, so both are
        // needed.
        reg(DSKLEN, len);
        reg(DSKLEN, len);
    }
    // The head of df0 on the track's word h, now.
    static void head_at(int h) {
        // The track has to be in the buffer before a position on it means anything. The stamp ties
        // that position to the present cycle, so that time already passed does not move the head.
        floppy_build_mfm(floppy_drives[0]);
        floppy_drives[0].word_index = h;
        floppy_drives[0].cycle_stamp = cycle_counter;
    }
    // Meaningful while the disk event is active. The subtraction is unsigned, so a due time
    // already in the past would give a huge number.
    static uint32_t due_in() { return event_table[ev_disk].due_time - cycle_counter; }
    static bool done() { return (special_flags() & CSF_DISK_DONE) != 0; }
    // The CPU loop's part: the completion after an instruction while the flag is set.
    static void instruction_boundary() {
        // Finishing is attempted only with the flag up; the flag can survive the call when disk
        // DMA is disabled.
        if (done()) disk_dma_finish();
    }
    static uint16_t chip_word(uint32_t a) { return uint16_t(chipmem_wget(a)); }
};

TEST_F(DiskDma, AWordSyncReadTakesFourClocksAWordFromTheWordAfterTheSync) {
    floppy_set_signals(df0_motor_on);
    reg(ADKCON, 0x8000 | ADKCON_WORDSYNC);
    struct read_case {
        int head;        // word under the head
        uint32_t steps;  // words from the head's next word to the sync word
    };
    // Sector 0's sync words are words 362 and 363 of the track.
    const read_case cases[] = {{361, 0}, {300, 61}, {362, 0}, {6343, 362}};
    // The search begins with the word after the head. From 300 it passes 61 words to reach 362;
    // from 362 it meets the second sync word at once; from 6343, the last word, it wraps to 0 and
    // needs 362 steps.
    for (const read_case& c : cases) {
        // Ends what the previous round left and clears the requests, so that the interrupt bits
        // seen below belong to this round.
        reg(DSKLEN, 0);
        reg(INTREQ, 0x7FFF);
        head_at(c.head);
        // A copy of the track to compare with after the transfer.
        const std::vector<uint16_t> track(floppy_drives[0].mfm_buffer,
                                          floppy_drives[0].mfm_buffer + 6344);
        // 6400 words are more than the 6344 of the track, so the read runs past the end and begins
        // again at the start.
        start(0x8000 | 6400);
        ASSERT_TRUE(event_table[ev_disk].active) << c.head;
        // For the head at 300 this is 4 * (61 + 6400) = 25844 clocks.
        EXPECT_EQ(due_in(), 4 * (c.steps + 6400)) << c.head;
        // Stops one clock short, to show that the done flag goes up exactly at the due time.
        events_advance(due_in() - 1);
        EXPECT_FALSE(done()) << c.head;
        events_advance(1);
        EXPECT_TRUE(done()) << c.head;
        instruction_boundary();
        EXPECT_FALSE(done());
        // Bit 1 is the disk block request and bit 12 the disk sync request; both must be up.
        EXPECT_EQ(chipset_registers.intreq & 0x1002, 0x1002) << c.head;
        EXPECT_EQ(disk_dma_state, -1);
        // The sync word that was matched. From 6343 this is (6344 + 362) % 6344 = 362, and the
        // first word stored is the one after it, 363.
        const int sync = (c.head + 1 + int(c.steps)) % 6344;
        for (int i : {0, 1, 540, 6399})
            EXPECT_EQ(chip_word(0x10000 + 2 * uint32_t(i)), track[size_t((sync + 1 + i) % 6344)])
                << c.head << " word " << i;
        // Relies on this part of chip RAM being zero after the machine reset.
        EXPECT_EQ(chip_word(0x10000 + 2 * 6400), 0) << "nothing past the length";
    }
}

// With no sync to wait for the time is the length alone, 4 * 100 clocks, and the head at word 1000
// makes 1002 the first word stored.
TEST_F(DiskDma, AReadWithoutWordSyncStartsTwoWordsAfterTheHead) {
    floppy_set_signals(df0_motor_on);
    head_at(1000);
    const std::vector<uint16_t> track(floppy_drives[0].mfm_buffer,
                                      floppy_drives[0].mfm_buffer + 6344);
    start(0x8000 | 100);
    EXPECT_EQ(due_in(), 400u);
    events_advance(400);
    instruction_boundary();
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(chip_word(0x10000 + 2 * uint32_t(i)), track[size_t(1002 + i)]);
}

TEST_F(DiskDma, OnlyTheSecondOfTwoWritesWithBit15StartsATransfer) {
    floppy_set_signals(df0_motor_on);
    struct sequence {
        std::vector<uint16_t> writes;
        bool runs;
        int state;
    };
    // State 1 is armed and 2 is started. A write with bit 15 clear disarms, so the third row ends
    // with a fresh first write and the fourth needs two more. In the fifth row a third write arms
    // again while the started event goes on.
    const sequence cases[] = {
        {{0x8000 | 10}, false, 1},
        {{0x8000 | 10, 0x8000 | 10}, true, 2},
        {{0x8000 | 10, 0x0000, 0x8000 | 10}, false, 1},
        {{0x8000 | 10, 0x4000, 0x8000 | 10, 0x8000 | 10}, true, 2},
        {{0x8000 | 10, 0x8000 | 10, 0x8000 | 10}, true, 1},  // the first transfer stays armed
        {{0x8000 | 10, 0x8000 | 10, 0x0000}, false, 0},
    };
    for (const sequence& c : cases) {
        // Done before the capture begins, so that an abort warning for the previous row's transfer
        // is not mistaken for one of this row.
        reg(DSKLEN, 0);
        testing::internal::CaptureStderr();
        for (uint16_t w : c.writes) reg(DSKLEN, w);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(event_table[ev_disk].active != 0, c.runs) << c.writes.size();
        EXPECT_EQ(disk_dma_state, c.state) << c.writes.size();
        // Picks out the last row, where a started transfer is stopped by a 0; that must warn.
        if (c.writes.back() == 0 && c.writes.size() == 3) {
            EXPECT_EQ(err, "warning: Disk DMA aborted!\n");
        }
    }
}

TEST_F(DiskDma, AWriteIsDoneFortyClocksAfterTheSecondStartWhateverItsLength) {
    floppy_set_signals(df0_motor_on);
    // Covers no words at all, a single word, one sector, a whole track and the largest length the
    // 14 bits can hold.
    for (uint16_t len : {0, 1, 544, 6344, 0x3FFF}) {
        reg(DSKLEN, 0);
        testing::internal::CaptureStderr();
        reg(DSKLEN, 0xC000 | len);
        // Lets 17 clocks pass between the two writes. If the time ran from the first, 23 would be
        // left instead of 40.
        events_advance(17);
        reg(DSKLEN, 0xC000 | len);
        EXPECT_EQ(due_in(), disk_write_dma_cycles) << len;
        events_advance(39);
        EXPECT_FALSE(done()) << len;
        events_advance(1);
        EXPECT_TRUE(done()) << len;
        instruction_boundary();
        // Ends the capture and drops the text, as the messages for these odd lengths are not what
        // is tested.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(disk_dma_state, -1) << len;
    }
}

TEST_F(DiskDma, AWriteDmaChangesExactlyTheSectorsItCarries) {
    const std::string b = plain_image(dd_size, 5);
    write_file(dir / "b.adf", b);
    start_drives(image, dir / "b.adf");
    // Track 7 as encoded from the second drive, whose image has other contents, so that a sector
    // written to df0 can be recognised.
    const std::vector<uint16_t> words = track_words(1, 7);
    // Sector 2 of b's track 7 into chip RAM: its gap, sync pair and 540 words.
    for (int i = 0; i < 544; i++)
        chipmem_wput(0x20000 + 2 * uint32_t(i), words[size_t(360 + 544 * 2 + i)]);
    place_head(0, 7);
    floppy_set_signals(0xF7 & ~0x04);  // df0, upper head (track 7 is side 1)
    set_pointer(0x20000);
    start(0xC000 | 544);
    events_advance(40);
    instruction_boundary();
    EXPECT_EQ(chipset_registers.intreq & 0x1002, 0x1002);
    std::string expected = plain_image(dd_size);
    // Track 7 with 11 sectors a track makes this sector 79 of the image, at byte 40448. The rest
    // of the file must stay as it was.
    expected.replace(size_t(7 * 11 + 2) * 512, 512, b, size_t(7 * 11 + 2) * 512, 512);
    write_file(dir / "expected.adf", expected);
    // Compared while the drive still holds the image: the data must reach the file when the
    // transfer completes, not when the image is taken out.
    EXPECT_EQ(run_program({"cmp", "-s", image, dir / "expected.adf"}), 0) << "before closing";
    start_drives("");
    EXPECT_EQ(run_program({"cmp", "-s", image, dir / "expected.adf"}), 0);
}

TEST_F(DiskDma, TwoSelectedDrivesReadFromTheLowerAndBothTakeTheWrite) {
    write_file(dir / "b.adf", plain_image(dd_size, 6));
    write_file(dir / "c.adf", plain_image(dd_size, 7));
    start_drives("", dir / "b.adf", dir / "c.adf");
    // df1 and df2 selected, motor on, lower head.
    floppy_set_signals(0x4F);
    // The words of df1, the lower of the two selected drives; what is read must match these and
    // not df2's.
    const std::vector<uint16_t> ones = track_words(1, 0);
    disk_side = 0;
    // Placed by hand at word 0, so the first word stored is 2.
    floppy_drives[1].word_index = 0;
    floppy_drives[1].cycle_stamp = cycle_counter;
    start(0x8000 | 20);
    events_advance(80);
    instruction_boundary();
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(chip_word(0x10000 + 2 * uint32_t(i)), ones[size_t(2 + i)]);
    // The write: sector 0 of the first image's track 0 into both.
    for (int i = 0; i < 544; i++) chipmem_wput(0x20000 + 2 * uint32_t(i), ones[size_t(360 + i)]);
    set_pointer(0x20000);
    start(0xC000 | 544);
    events_advance(40);
    instruction_boundary();
    start_drives("");
    // This image received its own sector 0 again and so must be unchanged.
    EXPECT_TRUE(read_file(dir / "b.adf") == plain_image(dd_size, 6));
    const std::string c = read_file(dir / "c.adf");
    // The other image takes the first 512 bytes from seed 6 and keeps its own contents from there
    // to the end.
    EXPECT_TRUE(c.compare(0, 512, plain_image(dd_size, 6), 0, 512) == 0);
    EXPECT_TRUE(c.compare(512, std::string::npos, plain_image(dd_size, 7), 512) == 0);
}

TEST_F(DiskDma, TheCompletionWaitsForDiskDmaToBeEnabled) {
    floppy_set_signals(df0_motor_on);
    // The two enable bits are taken away in turn, since either one missing must hold the
    // completion back.
    for (uint16_t off : {DMA_DISK, DMA_MASTER}) {
        reg(DSKLEN, 0);
        reg(INTREQ, 0x7FFF);
        // Bit 15 is clear, so this switches the one bit off.
        reg(DMACON, off);
        start(0x8000 | 16);
        events_advance(64);
        // The transfer time of 16 * 4 = 64 clocks runs even with DMA off; what waits is the
        // completion.
        ASSERT_TRUE(done());
        // Repeated attempts to finish must leave the flag up and raise no interrupt.
        for (int i = 0; i < 3; i++) instruction_boundary();
        EXPECT_TRUE(done()) << off;
        EXPECT_EQ(chipset_registers.intreq & 0x1002, 0) << off;
        // Once the bit is back the next boundary completes the block without any further time
        // passing.
        reg(DMACON, 0x8000 | off);
        instruction_boundary();
        EXPECT_FALSE(done()) << off;
        EXPECT_EQ(chipset_registers.intreq & 0x1002, 0x1002) << off;
    }
}

// A block that was done while disk DMA was off and then aborted must not complete the
// next transfer before its time.
TEST_F(DiskDma, AnAbortForgetsABlockMarkedDone) {
    floppy_set_signals(df0_motor_on);
    reg(DMACON, DMA_DISK);
    start(0x8000 | 16);
    events_advance(64);
    ASSERT_TRUE(done());
    testing::internal::CaptureStderr();
    // Bit 15 is clear, which aborts. The done mark has to go with it, or the next transfer would
    // be completed by the old mark.
    reg(DSKLEN, 0x4000);
    EXPECT_FALSE(done());
    reg(DMACON, 0x8000 | DMA_DISK);
    start(0x8000 | 100);
    // No time has passed since the start, so this boundary must do nothing; the read is due after
    // 4 * 100 clocks.
    instruction_boundary();
    EXPECT_EQ(chipset_registers.intreq & 0x1002, 0) << "the new read has not had its time";
    events_advance(400);
    instruction_boundary();
    EXPECT_EQ(chipset_registers.intreq & 0x1002, 0x1002);
    // The aborted block was already done, so no abort warning is expected.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(DiskDma, BadPointersMoveNothingAndStillComplete) {
    floppy_set_signals(df0_motor_on);
    struct bad {
        uint16_t dsklen;
        uint32_t pointer;
        const char* message;
    };
    // All three run over the end of chip RAM at 0x80000: 100 words are 200 bytes with 100 left,
    // 0x79000 + 0x7FFE is 0x80FFE, and 544 words are 1088 bytes with 1000 left.
    const bad cases[] = {
        {0x8000 | 100, 0x80000 - 100, "warning: Bad disk DMA read pointer\n"},
        {0x8000 | 0x3FFF, 0x79000, "warning: Bad disk DMA read pointer\n"},
        {0xC000 | 544, 0x80000 - 1000, "warning: Bad disk write DMA pointer\n"},
    };
    const std::string before = read_file(image);
    for (const bad& c : cases) {
        reg(DSKLEN, 0);
        reg(INTREQ, 0x7FFF);
        // A snapshot of the whole chip RAM, so that even the part of a transfer that would still
        // have fitted shows if it was moved.
        std::vector<uint8_t> mem(chipmemory, chipmemory + 0x80000);
        set_pointer(c.pointer);
        testing::internal::CaptureStderr();
        start(c.dsklen);
        // The event must be active in spite of the bad pointer, for a program waiting on the
        // interrupt would otherwise hang.
        events_advance(due_in());
        instruction_boundary();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(chipset_registers.intreq & 0x1002, 0x1002);
        EXPECT_EQ(std::memcmp(mem.data(), chipmemory, mem.size()), 0);
    }
    EXPECT_TRUE(read_file(image) == before);
}

TEST_F(DiskDma, AReadWhoseSyncNeverComesDoesNotComplete) {
    struct no_sync {
        const char* what;
        int lines;  // CIA-B port B
        uint16_t sync;
    };
    const no_sync cases[] = {
        {"an empty drive", 0x6F, 0x4489},  // df1 selected: empty
        {"a sync word not on the track", df0_motor_on, 0x1234},
        {"no drive selected", 0xFF, 0x4489},
    };
    for (const no_sync& c : cases) {
        reg(DSKLEN, 0);
        floppy_set_signals(c.lines);
        reg(DSKSYNC, c.sync);
        // Without word sync a read would start at once, whatever the sync register holds.
        reg(ADKCON, 0x8000 | ADKCON_WORDSYNC);
        testing::internal::CaptureStderr();
        start(0x8000 | 100);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(event_table[ev_disk].active) << c.what;
        // The transfer counts as started but has no due time, so it stays in state 2 until DSKLEN
        // is written again.
        EXPECT_EQ(disk_dma_state, 2) << c.what;
        // With no drive selected the warning is not required.
        if (c.lines != 0xFF) {
            EXPECT_NE(err.find("warning: sync not found on disk read\n"), std::string::npos)
                << c.what;
        }
        // A revolution takes 4 * 6344 = 25376 clocks, so this is more than seven of them.
        events_advance(200000);
        EXPECT_FALSE(done()) << c.what;
    }
}

TEST_F(DiskDma, DskbytrShowsTheWordUnderTheHeadAndTheLastDsklen) {
    floppy_set_signals(df0_motor_on);
    head_at(361);
    // The head was placed at this very cycle, so the ready, DMA, write and match bits must be 0.
    EXPECT_EQ(reg_read(DSKBYTR) & 0xF000, 0) << "no word has passed yet";
    events_advance(4);  // the head on word 362, the first sync word
    // The word is 0x4489, equal to the sync register, and the low byte of it, 0x89, appears as
    // data.
    EXPECT_EQ(reg_read(DSKBYTR), DSKBYTR_BYTEREADY | DSKBYTR_WORDEQUAL | 0x89);
    // Reading takes the ready bit away until another word arrives, while the match bit stays as
    // long as the word is under the head.
    EXPECT_EQ(reg_read(DSKBYTR), DSKBYTR_WORDEQUAL | 0x89) << "the same word again";
    events_advance(8);  // word 364, the info long
    EXPECT_EQ(reg_read(DSKBYTR) & 0xF000, DSKBYTR_BYTEREADY);
    reg(DSKLEN, 0x4000);
    // This is the first write with bit 15 after a clear one, so nothing has started. The two
    // status bits still follow the value last written.
    reg(DSKLEN, 0xC000);
    EXPECT_EQ(reg_read(DSKBYTR) & 0x6000, DSKBYTR_DMAON | DSKBYTR_DISKWRITE);
    events_advance(4 * 6344);  // one revolution: the same word
    // DSKDATR gives the full word; after a whole revolution the head is back on 364.
    EXPECT_EQ(reg_read(DSKDATR), floppy_drives[0].mfm_buffer[364]);
    floppy_set_signals(0xFF);
    // The mask covers the ready bit, the match bit and the data byte. The other two depend on
    // DSKLEN and are left out.
    EXPECT_EQ(reg_read(DSKBYTR) & 0x90FF, 0) << "no drive selected: no word";
}

// Random register and drive-line traffic, with pointers anywhere and lengths of every
// size, keeps every transfer inside chip RAM and the head inside its track.
TEST_F(DiskDma, RandomTrafficStaysInsideTheBuffers) {
    write_file(dir / "b.adf", plain_image(dd_size, 9));
    start_drives(image, dir / "b.adf");
    // A fixed seed makes a failure repeatable. It must not be 0, because shifts and exclusive ors
    // would then give 0 for ever.
    uint32_t x = 12345;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3000; i++) {
        const uint32_t r = next();
        switch (r % 9) {
        case 0: reg(DSKLEN, uint16_t(next())); break;
        case 1: reg(DSKLEN, uint16_t(0x8000 | next())); break;
        case 2: set_pointer(next()); break;
        case 3: reg(DSKSYNC, (r & 0x100) ? 0x4489 : uint16_t(next())); break;
        // The usual sync word comes up about half the time, as a random one would seldom be found
        // on the track.
        case 4: reg(ADKCON, uint16_t(next())); break;
        case 5:
            // Sometimes disk DMA goes off, so that finished blocks pile up behind aborts and new
            // starts.
            reg(DMACON,
                (r & 0x10000) ? uint16_t(DMA_DISK) : uint16_t(0x8000 | DMA_MASTER | DMA_DISK));
            break;
        case 6: floppy_set_signals(int(next() & 0xFF)); break;
        case 7: reg_read((r & 0x100) ? DSKBYTR : DSKDATR); break;
        // Up to 69999 clocks, more than two revolutions, so the head position has to wrap
        // correctly.
        default: events_advance(next() % 70000); break;
        }
        instruction_boundary();
        for (const floppy_drive& d : floppy_drives) {
            ASSERT_GE(d.word_index, 0);
            // A length of 0 has no valid position to compare with, so the upper bound applies once
            // there is a track.
            ASSERT_TRUE(d.track_length == 0 || d.word_index < d.track_length) << i;
            ASSERT_LE(d.track_length, mfm_buffer_words);
        }
    }
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

// Words of every kind, with sync pairs and good sectors among them, are decoded without
// reading past the words given.
TEST_F(DiskDma, RandomWriteWordsAreDecodedSafely) {
    const std::vector<uint16_t> good = track_words(0, 0);
    uint32_t x = 777;
    auto next = [&x] {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly, so the lowest eight are thrown away.
        return x >> 8;
    };
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (int round = 0; round < 200; round++) {
        // From no words up to more than the 6344 of a track.
        const size_t n = next() % 7000;
        std::vector<uint16_t> w(n);
        for (size_t i = 0; i < n; i++) {
            const uint32_t r = next();
            // About a fifth are sync words and a fifth are taken from a real track, so the decoder
            // often gets past its first checks before it meets nonsense.
            w[i] = r % 5 == 0 ? 0x4489 : r % 5 == 1 ? good[r % good.size()] : uint16_t(r);
        }
        // A copy on the heap of exactly n words, so that a read past the end shows.
        std::unique_ptr<uint16_t[]> exact(new uint16_t[n ? n : 1]);
        std::copy(w.begin(), w.end(), exact.get());
        // Goes up to track 163, while a double density image holds tracks 0 to 159; the size check
        // at the end covers what lies beyond.
        place_head(0, int(next() % 164));
        floppy_decode_write(floppy_drives[0], exact.get(), int(n));
    }
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    start_drives("");
    EXPECT_EQ(read_file(image).size(), dd_size) << "nothing written past the image";
}

// ---- The trackloader ----------------------------------------------------------------

struct loader_run {
    // False when the assembled program is not there; the tests then skip instead of failing.
    bool ran;
    uint32_t good, mask, bad, intreq;
    uint8_t pra, ready, track0;
};

// Runs the program with df0 holding the image and its head on cylinder 5.
loader_run run_trackloader(const std::string& image) {
    // Zeroed, so an early return reports that nothing ran.
    loader_run r{};
    const std::string bin = JOV_BINARY_DIR "/fixtures/trackloader.bin";
    if (access(bin.c_str(), R_OK) != 0) return r;
    harness_config config;
    config.chipmem_size = 0x80000;
    std::string error;
    // A fatal assertion cannot be used here, since the function returns a value.
    EXPECT_TRUE(harness_setup(config, bin.c_str(), error)) << error;
    start_drives(image);
    // Away from cylinder 0, so that the program has to step back before it can count its way to
    // the target.
    floppy_drives[0].cylinder = 5;
    const harness_outcome out = harness_run();
    EXPECT_EQ(out.end, harness_end::stopped) << out.message;
    r.ran = true;
    // The program leaves its results from 0x8000 on: three longs, three bytes from 0x800C, and
    // another long at 0x8010.
    r.good = harness_read_long(0x8000);
    r.mask = harness_read_long(0x8004);
    r.bad = harness_read_long(0x8008);
    r.pra = uint8_t(harness_read_byte(0x800C));
    r.ready = uint8_t(harness_read_byte(0x800D));
    r.track0 = uint8_t(harness_read_byte(0x800E));
    r.intreq = harness_read_long(0x8010);
    return r;
}

TEST(Trackloader, SeeksReadsDecodesAndWritesBackOneSector) {
    temp_dir dir;
    const std::string a = plain_image(dd_size, 11);
    write_file(dir / "a.adf", a);
    testing::internal::CaptureStderr();
    const loader_run r = run_trackloader(dir / "a.adf");
    const std::string err = testing::internal::GetCapturedStderr();
    if (!r.ran) GTEST_SKIP() << "fixture not built";
    EXPECT_EQ(r.ready, 1);
    EXPECT_EQ(r.track0, 1);
    EXPECT_EQ(floppy_drives[0].cylinder, 40);
    // Both lines are active low, so 1 in bit 3 means writable and 1 in bit 4 means off track 0.
    EXPECT_EQ(r.pra & 0x18, 0x18) << "not protected, not on track 0";
    EXPECT_EQ(r.intreq & 0x1002, 0x1002u);
    EXPECT_EQ(r.good, 11u);
    // One bit for each of the 11 sectors; together with the count this shows that no sector was
    // taken twice in place of another.
    EXPECT_EQ(r.mask, 0x7FFu);
    EXPECT_EQ(r.bad, 0u);
    // Cylinder 40, lower head, is track 80, and a track is 11 * 512 = 5632 bytes, so its data
    // starts at 80 * 5632 in the image.
    for (uint32_t i = 0; i < 11 * 512; i += 4)
        ASSERT_EQ(harness_read_long(0x20000 + i),
                  do_get_mem_long(reinterpret_cast<const uint8_t*>(a.data()) + 80 * 5632 + i))
            << "decoded byte " << i;
    std::string expected = a;
    // Sector 3 of that track, 128 longs of 4 bytes, is what the program writes back: 0xC0DE0000
    // counting upwards.
    for (uint32_t k = 0; k < 128; k++)
        do_put_mem_long(reinterpret_cast<uint8_t*>(expected.data()) + 80 * 5632 + 3 * 512 + 4 * k,
                        0xC0DE0000 + k);
    write_file(dir / "expected.adf", expected);
    start_drives("");
    EXPECT_EQ(run_program({"cmp", "-s", dir / "a.adf", dir / "expected.adf"}), 0) << err;
}

TEST(Trackloader, OnAGzipPackedImageSeesTheWriteProtection) {
    temp_dir dir;
    const std::string a = plain_image(dd_size, 12);
    write_file(dir / "a.adf", a);
    // gzip puts a.adf.gz in place of a.adf, and -n keeps the name and time out of it.
    if (run_program({"gzip", "-n", dir / "a.adf"}) != 0) GTEST_SKIP() << "no gzip";
    write_file(dir / "orig.gz", read_file(dir / "a.adf.gz"));
    const loader_run r = run_trackloader(dir / "a.adf.gz");
    if (!r.ran) GTEST_SKIP() << "fixture not built";
    // The line is active low: 0 says protected. Reading is not affected, so all 11 sectors must
    // still decode.
    EXPECT_EQ(r.pra & 0x08, 0) << "write protected";
    EXPECT_EQ(r.good, 11u);
    start_drives("");
    // The packed file must be the same byte for byte, although the program tries to write its
    // sector as before.
    EXPECT_EQ(run_program({"cmp", "-s", dir / "a.adf.gz", dir / "orig.gz"}), 0);
}

}  // namespace
