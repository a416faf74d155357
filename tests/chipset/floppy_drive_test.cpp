// The drives as the CIAs see them: selection, motor and the ready rule, stepping and
// track 0, write protection, the disk-change line through eject and insert, the frame
// checks that exchange images, the index pulse's period and the LED state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chipset/chipset.h"
#include "chipset/cia.h"
#include "chipset/custom.h"
#include "chipset/floppy.h"
#include "tests/support/floppy_images.h"
#include "core/memory/banks.h"
#include "chipset/entry_points.h"
#include "cpu/cpu_regs.h"
#include "core/events.h"
#include "core/settings.h"
#include "tests/support/temp_dir.h"
#include "tools/test_machine.h"

namespace {

using namespace floppy_fixture;

// CIA-B port B: bit 7 /MTR, bits 6-3 /SEL3-/SEL0, bit 2 /SIDE, bit 1 DIR, bit 0 /STEP.
constexpr int lines(int select_mask, bool motor_on, bool inward = false) {
    return (motor_on ? 0 : 0x80) | ((~select_mask & 0x0F) << 3) | 0x04 | (inward ? 0 : 0x02) | 1;
}
constexpr int RDY = 0x20, TK0 = 0x10, WPRO = 0x08, CHNG = 0x04;

class FloppyDrive : public ::testing::Test {
protected:
    temp_dir dir;
    std::string a, b;
    void SetUp() override {
        test_machine_config config;
        config.chip_size = 0x80000;
        ASSERT_TRUE(test_machine_reset(config).ok);
        chipset_reset();
        unset_special(~0u);
        a = dir / "a.adf";
        b = dir / "b.adf";
        write_file(a, plain_image(dd_size, 1));
        write_file(b, plain_image(dd_size, 2));
        start_drives(a);
    }
    void TearDown() override { start_drives(""); }
    // Through the CIA, as the emulated program reads and writes the lines.
    static void set_lines(int v) { cia_bank.bput(0xBFD100, uint32_t(v)); }
    static int status() { return int(cia_bank.bget(0xBFE001)) & 0x3C; }
    static void step(int select_mask, bool motor_on, bool inward) {
        set_lines(lines(select_mask, motor_on, inward) & ~1);
        set_lines(lines(select_mask, motor_on, inward));
    }
};

TEST_F(FloppyDrive, TheReadyLineFollowsTheMotorAndTheSelection) {
    struct read {
        int write;  // lines written before the read, or -1
        int ready;  // bit 5 as read: 0 asserted
    };
    const read reads[] = {
        {lines(1, false), 0},  // motor off: the line reads 0 at every read
        {-1, 0},
        {lines(1, true), RDY},  // motor on: not ready at the first read
        {-1, 0},                // then ready
        {lines(0, true), RDY},  // nothing selected: no drive answers
        {lines(1, true), RDY},  // a new selection: not ready at its first read
        {-1, 0},
        {-1, 0},
    };
    int i = 0;
    for (const read& r : reads) {
        if (r.write >= 0) set_lines(r.write);
        EXPECT_EQ(status() & RDY, r.ready) << "read " << i;
        i++;
    }
}

TEST_F(FloppyDrive, SteppingStopsAtCylinderZeroAndOneBeyondTheLastCylinder) {
    set_lines(lines(1, true));
    EXPECT_EQ(status() & TK0, 0) << "on track 0";
    step(1, true, false);
    EXPECT_EQ(floppy_drives[0].cylinder, 0) << "outward from 0 stays";
    for (int i = 0; i < 79; i++) step(1, true, true);
    EXPECT_EQ(floppy_drives[0].cylinder, 79);
    EXPECT_EQ(status() & TK0, TK0);
    step(1, true, true);
    EXPECT_EQ(floppy_drives[0].cylinder, 80);
    step(1, true, true);
    EXPECT_EQ(floppy_drives[0].cylinder, 80) << "a further step stays at 80";
    step(1, true, false);
    EXPECT_EQ(floppy_drives[0].cylinder, 79);
    // Only the falling edge steps; a deselected drive does not step.
    set_lines(lines(1, true, true) & ~1);
    set_lines(lines(1, true, true) & ~1);
    EXPECT_EQ(floppy_drives[0].cylinder, 80);
    step(2, true, false);
    EXPECT_EQ(floppy_drives[0].cylinder, 80);
    // An empty drive's head moves too (stepping clears no change state there).
    for (int i = 0; i < 90; i++) step(2, true, true);
    EXPECT_EQ(floppy_drives[1].cylinder, 80);
    EXPECT_EQ(floppy_drives[1].disk_change_state, 4);
}

TEST_F(FloppyDrive, TwoSelectedDrivesClearEitherDrivesStatusBits) {
    start_drives(a, b);
    chmod(b.c_str(), 0444);
    start_drives(a, b);
    floppy_drives[1].cylinder = 3;
    set_lines(lines(1, false));
    EXPECT_EQ(status(), WPRO | CHNG);  // ready reads 0 with the motor off, on track 0
    set_lines(lines(2, false));
    EXPECT_EQ(status(), TK0 | CHNG);  // protected, not on track 0
    set_lines(lines(3, false));
    EXPECT_EQ(status(), CHNG);
    set_lines(lines(4, false));
    EXPECT_EQ(status(), 0) << "an empty drive reads protected, and changed";
}

// After an eject every status read shows the change line; the first three count the
// state from 4 down to 1, where it stays until a step pulse with a disk in the drive.
TEST_F(FloppyDrive, TheChangeLineAfterAnEjectAndAfterTheNextInsert) {
    set_lines(lines(1, false));
    EXPECT_EQ(status() & CHNG, CHNG) << "a disk inserted at start-up reports no change";
    changed_settings.df[0][0] = 0;
    floppy_frame_check();
    EXPECT_TRUE(floppy_is_empty(floppy_drives[0]));
    EXPECT_STREQ(current_settings.df[0], "");
    const int states[] = {3, 2, 1, 1, 1};
    for (int s : states) {
        EXPECT_EQ(status() & CHNG, 0);
        EXPECT_EQ(floppy_drives[0].disk_change_state, s);
    }
    step(1, false, true);
    EXPECT_EQ(floppy_drives[0].disk_change_state, 1) << "an empty drive keeps it";
    EXPECT_EQ(status() & CHNG, 0);
    // The names now agree: nothing more happens at the checks.
    for (int i = 0; i < 30; i++) floppy_frame_check();
    EXPECT_TRUE(floppy_is_empty(floppy_drives[0]));
    std::snprintf(changed_settings.df[0], settings_name_size, "%s", b.c_str());
    floppy_frame_check();
    ASSERT_FALSE(floppy_is_empty(floppy_drives[0])) << "state 1: the next check inserts";
    EXPECT_STREQ(current_settings.df[0], b.c_str());
    EXPECT_EQ(status() & CHNG, 0) << "the change line stays until a step";
    step(1, false, true);
    EXPECT_EQ(status() & CHNG, CHNG);
}

TEST_F(FloppyDrive, ANewNameGoesInAfterTheEjectCheckAndTwentyMore) {
    std::snprintf(changed_settings.df[0], settings_name_size, "%s", b.c_str());
    floppy_frame_check();
    EXPECT_TRUE(floppy_is_empty(floppy_drives[0])) << "the first check ejects";
    for (int i = 0; i < 20; i++) {
        floppy_frame_check();
        EXPECT_TRUE(floppy_is_empty(floppy_drives[0])) << "check " << i;
    }
    floppy_frame_check();
    EXPECT_FALSE(floppy_is_empty(floppy_drives[0]));
    EXPECT_STREQ(changed_settings.df[0], b.c_str());
    // With status reads counting the state down, the new image goes in at the next check.
    std::snprintf(changed_settings.df[0], settings_name_size, "%s", a.c_str());
    floppy_frame_check();
    set_lines(lines(1, false));
    for (int i = 0; i < 3; i++) status();
    floppy_frame_check();
    EXPECT_FALSE(floppy_is_empty(floppy_drives[0]));
    EXPECT_STREQ(current_settings.df[0], a.c_str());
}

TEST_F(FloppyDrive, AnImageThatCannotBeOpenedIsTriedAtEveryCheckAndReportedOnce) {
    const std::string missing = dir / "later.adf";
    std::snprintf(changed_settings.df[0], settings_name_size, "%s", missing.c_str());
    floppy_frame_check();
    floppy_drives[0].disk_change_state = 1;
    for (int i = 0; i < 5; i++) floppy_frame_check();
    EXPECT_TRUE(floppy_is_empty(floppy_drives[0]));
    std::filesystem::create_directory(missing);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; i++) floppy_frame_check();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Disk image " + missing + " cannot be used in drive 0: it is a directory\n");
    EXPECT_STREQ(current_settings.df[0], "") << "the drive is empty, and its name says so";
    // An image refused for its contents is reported once too.
    const std::string cut = dir / "cut.adf";
    write_file(cut, "JOV--ADF and no more");
    std::snprintf(changed_settings.df[0], settings_name_size, "%s", cut.c_str());
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; i++) floppy_frame_check();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Disk image " + cut + " cannot be used in drive 0: the track table is cut short\n");
    EXPECT_STREQ(current_settings.df[0], "");
    std::snprintf(changed_settings.df[0], settings_name_size, "%s", missing.c_str());
    std::filesystem::remove(missing);
    write_file(missing, plain_image(dd_size, 3));
    floppy_frame_check();
    EXPECT_FALSE(floppy_is_empty(floppy_drives[0]));
}

TEST_F(FloppyDrive, TheIndexPulsePeriodIsOneRevolutionOfTheTrackLastBuilt) {
    const event_slot& slot = event_table[ev_disk_index];
    set_lines(lines(1, true));
    ASSERT_TRUE(slot.active);
    EXPECT_EQ(slot.due_time - cycle_counter, 1000u) << "no track built yet";
    const uint8_t icr_before = uint8_t(cia_chips[1].icr);
    events_advance(1000);
    EXPECT_EQ((cia_chips[1].icr & ~icr_before) & 0x10, 0x10) << "FLAG";
    EXPECT_EQ(slot.due_time - cycle_counter, 1000u) << "it repeats";
    uint16_t w;
    floppy_get_word(&w);
    set_lines(lines(1, false));
    EXPECT_FALSE(slot.active);
    set_lines(lines(1, true));
    EXPECT_EQ(slot.due_time - cycle_counter, 25376u);
    // A 22-sector track.
    write_file(a, plain_image(hd_size, 1));
    start_drives(a);
    set_lines(lines(1, false));
    floppy_get_word(&w);
    set_lines(lines(1, true));
    EXPECT_EQ(slot.due_time - cycle_counter, 12328u * 4);
    // A raw track of one word, and an empty drive's ten words: the period stays 1,000.
    std::vector<extended_track> tracks(1, {0x4489, 0, ""});
    write_file(a, extended_image(tracks));
    for (const std::string& name : {a, std::string()}) {
        start_drives(name);
        set_lines(lines(1, false));
        floppy_get_word(&w);
        ASSERT_LE(floppy_drives[0].track_length, 10) << name;
        set_lines(lines(1, true));
        EXPECT_EQ(slot.due_time - cycle_counter, 1000u) << name;
    }
}

TEST_F(FloppyDrive, TheHeadMovesOneWordEveryFourClocksAndStaysOnTheTrack) {
    set_lines(lines(1, true));
    uint16_t w = 0;
    EXPECT_EQ(floppy_get_word(&w), 0) << "the track was built: the stamp starts now";
    floppy_drive& d = floppy_drives[0];
    EXPECT_EQ(d.word_index, 0);
    events_advance(3);
    EXPECT_EQ(floppy_get_word(&w), 0);
    events_advance(1);
    EXPECT_EQ(floppy_get_word(&w), 1);
    EXPECT_EQ(d.word_index, 1);
    events_advance(4 * 6344 + 8 + 2);
    floppy_get_word(&w);
    EXPECT_EQ(d.word_index, 3);
    // Ejected with the head deep in the track: the empty drive's ten words.
    events_advance(4 * 5000);
    floppy_get_word(&w);
    floppy_eject_drive(0);
    for (int i = 0; i < 12; i++) {
        events_advance(4);
        floppy_get_word(&w);
        EXPECT_LT(d.word_index, 10);
        EXPECT_EQ(w, 0xAAAA);
    }
    set_lines(lines(0, true));
    EXPECT_EQ(floppy_get_word(&w), 0) << "no drive selected";
}

TEST_F(FloppyDrive, TheLedsShowMotorOrSelection) {
    EXPECT_EQ(drive_led[0], 0);
    set_lines(lines(1, false));
    EXPECT_EQ(drive_led[0], 1);
    set_lines(lines(0, false));
    EXPECT_EQ(drive_led[0], 0);
    set_lines(lines(2, true));
    EXPECT_EQ(drive_led[0], 0);
    EXPECT_EQ(drive_led[1], 1);
    set_lines(lines(0, true));
    EXPECT_EQ(drive_led[1], 1) << "its motor runs";
    set_lines(lines(2, false));
    set_lines(lines(0, false));
    EXPECT_EQ(drive_led[1], 0);
}

// At the start every image named that cannot be opened is named with the reason; the
// default names of drives 1 to 3, which nobody gave, are looked for quietly.
TEST_F(FloppyDrive, StartUpNamesTheImagesThatCannotBeOpened) {
    const std::string gone = dir / "gone.adf";
    const std::string locked = dir / "locked";
    std::filesystem::create_directory(locked);
    testing::internal::CaptureStderr();
    start_drives(a, gone, "df2.adf", locked);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Disk image " + gone +
                  " cannot be used in drive 1: No such file or directory\n"
                  "Disk image " +
                  locked + " cannot be used in drive 3: it is a directory\n");
    EXPECT_FALSE(floppy_is_empty(floppy_drives[0]));
}

TEST_F(FloppyDrive, StartUpLeavesDrivesThatCannotBeOpenedEmptyWithTheirNamesCleared) {
    testing::internal::CaptureStderr();
    start_drives(dir / "none.adf", b);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Disk image " + dir / "none.adf" +
                  " cannot be used in drive 0: No such file or directory\nNo disk in drive 0.\n");
    EXPECT_TRUE(floppy_is_empty(floppy_drives[0]));
    EXPECT_EQ(floppy_drive_empty(0), 1);
    EXPECT_EQ(floppy_drive_empty(1), 0);
    EXPECT_EQ(floppy_drive_empty(7), 1);
    EXPECT_STREQ(current_settings.df[0], "");
    EXPECT_STREQ(changed_settings.df[0], "");
    EXPECT_EQ(floppy_drives[0].disk_change_state, 4);
    EXPECT_EQ(floppy_drives[0].disk_change_delay, 20);
    EXPECT_EQ(floppy_drives[1].disk_change_state, 0);
}

}  // namespace
