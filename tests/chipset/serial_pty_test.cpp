// The serial port on a pseudo-terminal left in its default mode: bytes both ways
// unchanged, the output buffer and its flushes, TBE held while the line is full, the
// receive path one byte a line, DTR on demand, and a peer that hangs up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chipset/custom.h"
#include "chipset/serial.h"
#include "core/memory/banks.h"
#include "chipset/entry_points.h"
#include "core/memory/memory.h"
#include "core/settings.h"
#include "tools/harness.h"

namespace {

const std::string fixtures = std::string(JOV_BINARY_DIR) + "/fixtures/";

// A pseudo-terminal pair: the test holds the master, the serial port opens the slave.
struct pty_pair {
    // -1 means no open master. close_master sets it again, so the destructor does nothing after a
    // test has already hung up by hand.
    int master = -1;
    std::string slave;
    pty_pair() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        // A failure here leaves slave empty, so ok() is false and SetUp stops the test. A master
        // already opened is still closed by the destructor.
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave = ptsname(master);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~pty_pair() { close_master(); }
    void close_master() {
        if (master >= 0) close(master);
        master = -1;
    }
    bool ok() const { return master >= 0 && !slave.empty(); }
    // Everything the master can read now, waiting up to wait_ms for the first byte.
    std::vector<uint8_t> drain(int wait_ms = 0) {
        std::vector<uint8_t> got;
        for (;;) {
            pollfd p{master, POLLIN, 0};
            // Just the first poll waits. Once bytes are in hand the timeout is 0, so drain returns
            // at the first gap even if more are on their way, which is why read_exactly calls it
            // in a loop.
            if (poll(&p, 1, got.empty() ? wait_ms : 0) <= 0) break;
            uint8_t buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            // After a hang-up poll can still report the descriptor ready, so a read that gives an
            // error or end of file has to end the loop.
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
    // Reads until count bytes came (or a second passes without any).
    std::vector<uint8_t> read_exactly(size_t count) {
        // The result can be longer than count, since drain takes whatever is queued, and shorter
        // after a silent second. Callers compare the size or contents, so either case fails the
        // test.
        std::vector<uint8_t> got;
        while (got.size() < count) {
            std::vector<uint8_t> more = drain(1000);
            if (more.empty()) break;
            got.insert(got.end(), more.begin(), more.end());
        }
        return got;
    }
    void send(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Waits until the slave's input queue holds count bytes (looked at through a second
    // descriptor that reads nothing).
    void wait_queued(int count) {
        // The port must have opened the slave first: in the default line mode bytes without a
        // newline are not counted as readable, and 0x03 would be taken as an interrupt key.
        const int probe = open(slave.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(probe, 0);
        int queued = 0;
        for (int i = 0; i < 1000 && queued < count; i++) {
            pollfd p{probe, POLLIN, 0};
            poll(&p, 1, 10);
            ioctl(probe, FIONREAD, &queued);
        }
        close(probe);
        ASSERT_EQ(queued, count);
    }
};

// SetUp leaves the port closed. A test opens it through use_pty or load, so it can first capture
// output, set up a machine or look at the terminal's state.
class SerialPort : public ::testing::Test {
protected:
    pty_pair pty;
    void SetUp() override {
        ASSERT_TRUE(pty.ok()) << "no pseudo-terminal: " << strerror(errno);
        set_default_settings();
    }
    void TearDown() override {
        // The port closes while the pty still exists, as the fixture's members are destroyed after
        // TearDown. Starting it again on default settings leaves it disabled for whatever test
        // runs next.
        serial_exit();
        set_default_settings();
        serial_init();
        chipset_registers.intreq = 0;
    }
    // The port on the pty, as option -I (and -d s) give it.
    void use_pty(bool on_demand = false) {
        // serial_init acts on these settings, so they have to be filled in before the call.
        current_settings.use_serial = 1;
        current_settings.serial_demand = on_demand ? 1 : 0;
        snprintf(serial_device_name, settings_name_size, "%s", pty.slave.c_str());
        serial_init();
    }
    // The machine with a program, then the port (the set-up resets the settings).
    void load(const char* program) {
        std::string error;
        harness_config config;
        ASSERT_TRUE(harness_setup(config, (fixtures + program + ".bin").c_str(), error)) << error;
        use_pty();
    }
};

TEST_F(SerialPort, BytesCrossTheLineUnchangedBothWaysOneReceivedByteALine) {
    // Values a terminal in default mode would change or act on: line feed, carriage return, the
    // interrupt key 0x03 and the flow control codes 0x11 and 0x13. 0x00 and 0xFF check the ends of
    // the byte range.
    const std::vector<uint8_t> bytes = {0x0A, 0x0D, 0x03, 0x11, 0x13, 0x41, 0x00, 0xFF};
    load("serial_echo");
    pty.send(bytes);
    // With every byte queued before the program starts, the spacing measured below comes from the
    // port and not from host timing.
    pty.wait_queued(int(bytes.size()));
    const harness_outcome out = harness_run();
    ASSERT_EQ(out.end, harness_end::stopped) << out.message;
    for (size_t i = 0; i < bytes.size(); i++) {
        EXPECT_EQ(harness_read_byte(0x8010 + uint32_t(i)), bytes[i]) << "received byte " << i;
        if (i > 0) {
            const uint32_t line = harness_read_word(0x8100 + 2 * uint32_t(i));
            const uint32_t before = harness_read_word(0x8100 + 2 * uint32_t(i - 1));
            EXPECT_EQ(line, (before + 1) % 312) << "byte " << i << " on the next line";
        }
    }
    EXPECT_EQ(pty.read_exactly(bytes.size()), bytes) << "sent back as they came, nothing echoed";
    EXPECT_EQ(pty.drain(), std::vector<uint8_t>{});
}

// The host side reads nothing for the first 100 frames (two emulated seconds), then
// whatever the line holds whenever the program looks at SERDATR.
pty_pair* tick_pty;
// The bank's entries are free functions with no context argument, so the test shares its state
// with them through these variables and resets it before the run.
std::vector<uint8_t> tick_received;
bool tick_saw_held;
uint32_t tick_noop(emu_addr) { return 0; }
void tick_write(emu_addr, uint32_t) {
    if (serial_transmit_held()) {
        tick_saw_held = true;
        EXPECT_EQ(custom_wget(0xDFF018) & 0x2000u, 0u) << "no TBE while a byte waits";
    }
    // Leaving the line unread until frame 100 lets it fill up, so the held state is reached before
    // draining starts.
    if (harness_frames() < 100) return;
    std::vector<uint8_t> more = tick_pty->drain();
    tick_received.insert(tick_received.end(), more.begin(), more.end());
}
// The three read entries return 0 and the three write entries run the host side, so the program
// drives it by writing to this bank.
memory_bank tick_bank = {tick_noop,  tick_noop,  tick_noop,       tick_write,
                         tick_write, tick_write, bank_xlate_none, bank_check_none};

TEST_F(SerialPort, SixtyFourKilobytesSentOnTbeArriveWholeThroughAFullLine) {
    load("serial_send");
    map_memory_banks(&tick_bank, 0xEF, 1);
    tick_pty = &pty;
    tick_received.clear();
    tick_saw_held = false;
    const harness_outcome out = harness_run();
    ASSERT_EQ(out.end, harness_end::stopped) << out.message;
    EXPECT_TRUE(tick_saw_held) << "the unread line filled up";
    // The program may stop with bytes still on the line that no tick drained. They are collected
    // here and appended in order.
    std::vector<uint8_t> rest = pty.read_exactly(65536 - tick_received.size());
    tick_received.insert(tick_received.end(), rest.begin(), rest.end());
    ASSERT_EQ(tick_received.size(), 65536u);
    // Adding i >> 8 shifts the pattern by one in each block of 256: byte 255 is 0xFF and byte 256
    // is 0x01, not 0x00. A lost or repeated block of 256 therefore shows up, which a plain counter
    // would hide.
    for (uint32_t i = 0; i < 65536; i++)
        ASSERT_EQ(tick_received[i], uint8_t(i + (i >> 8))) << "byte " << i;
}

TEST_F(SerialPort, TheOutputBufferGoesOutWhenFullAndAtTheFrameTick) {
    use_pty();
    chipset_registers.intreq = 0;
    // Bit 8 is the stop bit above the eight data bits. 1,023 writes leave the buffer one byte
    // short of full.
    for (int i = 0; i < 1023; i++) serdat_write(uint16_t(0x100 | (i & 0xFF)));
    EXPECT_EQ(chipset_registers.intreq & INT_TBE, INT_TBE) << "TBE for every byte taken";
    EXPECT_EQ(serdatr_read() & 0x3000u, 0x2000u) << "TBE, but bytes not gone out yet";
    EXPECT_EQ(pty.drain(100), std::vector<uint8_t>{}) << "nothing before the buffer is full";
    serdat_write(0x1FF);
    EXPECT_EQ(pty.read_exactly(1024).size(), 1024u);
    EXPECT_EQ(serdatr_read() & 0x3000u, 0x3000u) << "TBE and TSRE";
    serdat_write(0x1AA);
    EXPECT_EQ(pty.drain(100), std::vector<uint8_t>{}) << "the 1,025th waits for the frame";
    // No machine runs in this test, so it makes the frame tick's flush itself.
    serial_flush_output(-1);
    EXPECT_EQ(pty.read_exactly(1), std::vector<uint8_t>{0xAA});
}

TEST_F(SerialPort, AWriteToAFullLineWaitsAndItsTbeComesWhenTheByteIsTaken) {
    use_pty();
    uint32_t sent = 0;
    // The count limit ends the loop if the line never fills, and the assertion below then reports
    // it.
    while (!serial_transmit_held() && sent < 200000) {
        serdat_write(uint16_t(0x100 | (sent & 0xFF)));
        sent++;
        if (sent % 1000 == 0) serial_flush_output(-1);  // the frame ticks
    }
    ASSERT_TRUE(serial_transmit_held()) << "the unread line never filled";
    // Written without the set bit, this clears TBE, so the flag seen later must come from the
    // waiting byte being taken.
    intreq_write(INT_TBE);
    EXPECT_EQ(intreqr_value() & INT_TBE, 0);
    EXPECT_EQ(serdatr_read() & 0x3000u, 0u) << "neither TBE nor TSRE";
    serial_flush_output(-1);
    EXPECT_TRUE(serial_transmit_held()) << "still full";
    // Draining alone does not move the waiting byte. It makes room, and the next flush hands the
    // byte over.
    std::vector<uint8_t> got = pty.drain(100);
    serial_flush_output(-1);
    EXPECT_FALSE(serial_transmit_held());
    EXPECT_EQ(chipset_registers.intreq & INT_TBE, INT_TBE) << "TBE once the byte is taken";
    EXPECT_EQ(serdatr_read() & 0x2000u, 0x2000u);
    // What was still buffered may need several rounds, each flushing into the room that the last
    // drain made.
    for (int i = 0; i < 100 && got.size() < sent; i++) {
        serial_flush_output(-1);
        std::vector<uint8_t> more = pty.drain(100);
        got.insert(got.end(), more.begin(), more.end());
    }
    ASSERT_EQ(got.size(), sent) << "every byte written, the waiting one too";
    for (uint32_t i = 0; i < sent; i++) ASSERT_EQ(got[i], uint8_t(i)) << "byte " << i;
}

TEST_F(SerialPort, AByteNotReadRaisesRbfAgainAndHoldsBackTheNext) {
    use_pty();
    pty.send({0x31, 0x32});
    pty.wait_queued(2);
    chipset_registers.intreq = 0;
    EXPECT_EQ(serial_poll_receive(), 1);
    EXPECT_EQ(chipset_registers.intreq & INT_RBF, INT_RBF);
    chipset_registers.intreq = 0;
    EXPECT_EQ(serial_poll_receive(), 1) << "not read: asked again";
    EXPECT_EQ(chipset_registers.intreq & INT_RBF, INT_RBF);
    // 0x4131 is RBF (0x4000), the stop bit (0x100) and the data 0x31. This read marks the byte as
    // taken, so the next poll can bring 0x32.
    EXPECT_EQ(serdatr_read() & 0x41FFu, 0x4131u);
    EXPECT_EQ(serial_poll_receive(), 1);
    EXPECT_EQ(serdatr_read() & 0x41FFu, 0x4132u);
    intreq_write(INT_RBF);  // cleared by the program
    EXPECT_EQ(serdatr_read() & 0x4000u, 0u);
    EXPECT_EQ(serial_poll_receive(), 0) << "nothing more: the poll pauses";
}

TEST_F(SerialPort, ADumpOfSerdatrTakesNoByteAsRead) {
    use_pty();
    pty.send({0x31, 0x32});
    pty.wait_queued(2);
    EXPECT_EQ(serial_poll_receive(), 1);
    // custom_peek returns the same value as a register read but does not mark the byte as taken,
    // so the next poll offers 0x31 again.
    EXPECT_EQ(custom_peek(0x018) & 0x41FFu, 0x4131u);
    EXPECT_EQ(serial_poll_receive(), 1);
    EXPECT_EQ(custom_peek(0x018) & 0x41FFu, 0x4131u) << "the first byte is still unread";
    EXPECT_EQ(serdatr_read() & 0x41FFu, 0x4131u);
    EXPECT_EQ(serial_poll_receive(), 1);
    EXPECT_EQ(serdatr_read() & 0x41FFu, 0x4132u);
}

TEST_F(SerialPort, OnDemandTheDeviceOpensWithDtrAndUnusedBytesWarnOnce) {
    testing::internal::CaptureStdout();
    use_pty(true);
    serdat_write(0x141);
    serdat_write(0x142);
    // TBE stays set although both bytes were dropped, so a program waiting for it does not hang.
    EXPECT_EQ(serdatr_read() & 0x2000u, 0x2000u);
    serial_control_lines(0x80, 0x00);  // DTR active (low)
    serdat_write(0x143);
    serial_flush_output(-1);
    // The arguments are the old and the new line states. From 0x00 to 0xD0, bits 0x80, 0x40 and
    // 0x10 rise, giving the DTR, RTS and CTS messages in that order. From 0xD0 to 0x80 DTR is
    // unchanged and prints nothing.
    serial_control_lines(0x00, 0xD0);  // DTR inactive, RTS and CTS set
    serial_control_lines(0xD0, 0x80);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "SERDAT: Baeh.. Your software needs SERIAL_ALWAYS to work properly.\n"
                   "DTR on.\n"
                   "DTR off.\n"
                   "RTS set.\n"
                   "CTS set.\n"
                   "RTS cleared.\n"
                   "CTS cleared.\n");
    EXPECT_EQ(pty.read_exactly(1), std::vector<uint8_t>{0x43}) << "only the byte sent with DTR";
}

TEST_F(SerialPort, AProgramRaisesDtrThroughCiaBAndOnlyThenItsBytesGoOut) {
    std::string error;
    harness_config config;
    // load is not used here because it opens the port without the on-demand setting.
    ASSERT_TRUE(harness_setup(config, (fixtures + "serial_dtr.bin").c_str(), error)) << error;
    testing::internal::CaptureStdout();
    use_pty(true);
    const harness_outcome out = harness_run();
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_EQ(out.end, harness_end::stopped) << out.message;
    EXPECT_EQ(said, "SERDAT: Baeh.. Your software needs SERIAL_ALWAYS to work properly.\n"
                    "DTR on.\n"
                    "DTR off.\n");
    EXPECT_EQ(pty.read_exactly(1), std::vector<uint8_t>{0x43});
    EXPECT_EQ(pty.drain(100), std::vector<uint8_t>{});
}

TEST_F(SerialPort, APeerThatHangsUpEndsTheOutputWithOneMessage) {
    use_pty();
    testing::internal::CaptureStdout();
    serdat_write(0x130);
    pty.close_master();
    // More than two buffers' worth of bytes, then two flushes and a poll, give the error several
    // chances to be reported again. The exact comparison below allows one message.
    for (int i = 0; i < 3000; i++) serdat_write(uint16_t(0x100 | (i & 0xFF)));
    serial_flush_output(-1);
    serial_flush_output(-1);
    EXPECT_EQ(serial_poll_receive(), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Serial device " + pty.slave + ": " + strerror(EIO) + "; serial output ends\n");
}

TEST_F(SerialPort, SerperReportsTheRateAndADisabledPortDoesNothing) {
    testing::internal::CaptureStdout();
    serper_write(372);  // port disabled: nothing
    use_pty();
    serper_write(372);
    // Bit 15 does not count towards the rate. Both figures agree with 3541200 / (value + 1)
    // rounded down: 3541200 / 373 = 9493 and 3541200 / 31 = 114232.
    serper_write(0x8000 | 30);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SERPER: baudrate set to 9493 bit/sec\n"
                                                      "SERPER: baudrate set to 114232 bit/sec\n");
    serial_exit();
    set_default_settings();
    serial_init();
    chipset_registers.intreq = 0;
    EXPECT_EQ(serdatr_read(), 0u);
    serdat_write(0x141);
    EXPECT_EQ(chipset_registers.intreq, 0);
    EXPECT_EQ(intreqr_value() & INT_TBE, 0);
}

TEST_F(SerialPort, TheLineDisciplineIsClearedButSpeedAndFormatAreKept) {
    // Opened ahead of the port to record the untouched settings. They belong to the terminal and
    // not to a descriptor, so this one also sees what the port changes.
    const int slave = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios before;
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    use_pty();
    termios after;
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    close(slave);
    EXPECT_EQ(after.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(after.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF), 0u);
    EXPECT_EQ(after.c_oflag & OPOST, 0u);
    EXPECT_EQ(after.c_cflag, before.c_cflag) << "speed and character format";
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

}  // namespace
