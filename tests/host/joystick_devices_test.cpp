// The Linux joystick devices, pointed at FIFOs: records of buttons, x and y drive the
// emulated ports once a frame through JOY0DAT, CIA-A's fire bit and POTGOR; the axes'
// ranges are learnt as the records come; a frame without a record is centred; a device
// that goes away ends its input with one message and the machine runs on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "chipset/keybuf.h"
#include "host/joystick.h"
#include "tests/support/display_setup.h"
#include "tests/support/temp_dir.h"

using namespace display_test;

namespace {

class Joystick : public DisplayTest {
protected:
    temp_dir dir;
    std::string js0 = dir.path + "/js0", js1 = dir.path + "/js1";
    int writer[2] = {-1, -1};

    void SetUp() override {
        start();
        current_settings.joystick_ports = changed_settings.joystick_ports = 0x0100;
        joystick_range = {INT_MAX, INT_MIN, INT_MAX, INT_MIN};
    }
    void TearDown() override {
        for (int& w : writer)
            if (w >= 0) close(w);
        joystick_close();
        joystick_set_device_paths(nullptr, nullptr);
        DisplayTest::TearDown();
    }
    // Opens the devices (FIFOs made for the first `count`) and their writing ends; returns
    // what joystick_open printed.
    std::string open_devices(int count) {
        if (count > 0 && mkfifo(js0.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << js0;
        if (count > 1 && mkfifo(js1.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << js1;
        joystick_set_device_paths(js0.c_str(), js1.c_str());
        testing::internal::CaptureStderr();
        joystick_open();
        const std::string said = testing::internal::GetCapturedStderr();
        if (count > 0) writer[0] = open(js0.c_str(), O_WRONLY | O_NONBLOCK);
        if (count > 1) writer[1] = open(js1.c_str(), O_WRONLY | O_NONBLOCK);
        return said;
    }
    void record(int n, int buttons, int x, int y) {
        const int r[3] = {buttons, x, y};
        ASSERT_EQ(write(writer[n], r, sizeof r), ssize_t(sizeof r));
    }
    static uint16_t joy0dat() { return uint16_t(custom_wget(0xDFF00A)); }
    static uint16_t joy1dat() { return uint16_t(custom_wget(0xDFF00C)); }
};

TEST_F(Joystick, OpeningCountsTheDevices) {
    struct Case {
        int count;
        const char* message;
    };
    for (const Case c : {Case{0, "No joysticks found\n"}, Case{1, "Found one joystick\n"},
                         Case{2, "Found two joysticks\n"}}) {
        js0 = dir.path + "/js0-" + std::to_string(c.count);
        js1 = dir.path + "/js1-" + std::to_string(c.count);
        EXPECT_EQ(open_devices(c.count), c.message);
        for (int& w : writer) {
            if (w >= 0) close(w);
            w = -1;
        }
        joystick_close();
    }
}

TEST_F(Joystick, RecordsBecomeDirectionsByThirdsOfTheLearntRange) {
    open_devices(1);
    struct Step {
        int x, y;
        uint16_t joy0dat;
    };
    const Step steps[] = {
        {0, 0, 0x0000},      // no range yet
        {255, 255, 0x0002},  // right and down
        {40, 128, 0x0300},   // left
        {200, 128, 0x0003},  // right
        {128, 128, 0x0000},  // neither
        {40, 40, 0x0200},    // left and up
        {128, 40, 0x0100},   // up
        {128, 200, 0x0001},  // down
    };
    for (const Step& s : steps) {
        record(0, 0, s.x, s.y);
        next_frame();
        EXPECT_EQ(joy0dat(), s.joy0dat) << s.x << "," << s.y;
    }
    next_frame();
    EXPECT_EQ(joy0dat(), 0) << "a frame without a record is centred";
}

TEST_F(Joystick, AxesFarApartDoNotOverflowTheRange) {
    open_devices(1);
    record(0, 0, INT_MIN, INT_MIN);
    next_frame();
    record(0, 0, INT_MAX, INT_MAX);
    next_frame();
    record(0, 0, INT_MIN + 10, 0);
    next_frame();
    EXPECT_EQ(joy0dat(), 0x0300) << "left";
    record(0, 0, INT_MAX - 10, 0);
    next_frame();
    EXPECT_EQ(joy0dat(), 0x0003) << "right";
}

TEST_F(Joystick, ButtonsReachCiaAAndPotgor) {
    open_devices(2);
    custom_wput(0xDFF034, 0xFF00);
    struct Case {
        int n, buttons;
        uint8_t pra_fire_bits;  // bit 6 port 0, bit 7 port 1, as CIA-A reads them
        uint16_t potgor;
    };
    const Case cases[] = {
        {0, 0, 0xC0, 0xFF00}, {0, 1, 0x80, 0xFF00}, {0, 2, 0xC0, 0xFB00},
        {0, 3, 0x80, 0xFB00}, {1, 1, 0x40, 0xFF00}, {1, 2, 0xC0, 0xBF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "joystick " << c.n << " buttons " << c.buttons);
        record(c.n, c.buttons, 0, 0);
        next_frame();
        EXPECT_EQ(cia_bank.bget(0xBFE001) & 0xC0, c.pra_fire_bits);
        EXPECT_EQ(custom_wget(0xDFF016), c.potgor);
    }
}

TEST_F(Joystick, BothJoysticksWidenOneCalibration) {
    open_devices(2);
    record(1, 0, 0, 0);
    record(0, 0, 255, 255);
    next_frame();
    record(0, 0, 40, 128);
    next_frame();
    EXPECT_EQ(joy0dat(), 0x0300);
}

TEST_F(Joystick, SecondJoystickWithOneDeviceReadsCentred) {
    open_devices(1);
    record(0, 0, 0, 0);
    record(0, 0, 255, 255);
    next_frame();
    EXPECT_EQ(joy1dat(), 0);
    next_frame();
    EXPECT_EQ(joy0dat(), 0x0002) << "the second record was left for joystick 0";
}

TEST_F(Joystick, DeviceThatGoesAwayEndsItsInputWithOneMessage) {
    open_devices(1);
    record(0, 0, 0, 0);
    record(0, 0, 255, 255);
    next_frame();
    next_frame();
    EXPECT_EQ(joy0dat(), 0x0002);
    close(writer[0]);
    writer[0] = -1;
    testing::internal::CaptureStderr();
    for (int f = 0; f < 5; f++) next_frame();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "Joystick 0 is gone: its port reads centred from now on\n");
    EXPECT_EQ(joy0dat(), 0);
    // A new writer does not bring the closed device back.
    writer[0] = open(js0.c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_LT(writer[0], 0) << "nobody reads the FIFO any more";
    next_frame();
    EXPECT_EQ(joy0dat(), 0);
}

}  // namespace
