// The serial port: SERDAT, SERPER and SERDATR on a host serial device (option -I), kept
// open for the run or, on demand (-d s), only while the emulated system holds DTR.
// Output goes through a 1 KB buffer flushed once a frame; input is polled once a line.
#include "chipset/serial.h"
#include "core/events.h"
#include "core/log.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "chipset/registers.h"
#include "chipset/entry_points.h"
#include "core/settings.h"

namespace {

constexpr int buffer_size = 1024;
constexpr uint16_t SERDATR_RBF = 0x4000, SERDATR_TBE = 0x2000;
constexpr uint16_t SERDATR_TSRE = 0x1000, SERDATR_STOP = 0x0100;

int serial_fd = -1;
int serial_device_open;
int serial_dtr;
int serial_always_warned;
int serial_rx_pending;
// The receive half of SERDATR: RBF, the stop bit and the byte. TBE and TSRE follow the
// transmit state when the word is read.
uint16_t serdatr_receive;

uint8_t out_buffer[buffer_size];
int out_count;
// A byte written while the output buffer was full: it waits for room, and TBE waits
// with it.
bool held;
uint8_t held_byte;

uint8_t in_buffer[buffer_size];
int in_index;
int in_count;  // the result of the last host read (may be 0 or negative)

void clear_line_discipline(int fd) {
    termios t;
    if (tcgetattr(fd, &t) != 0) return;  // not a terminal: nothing to change
    // Raw bytes both ways; the speed and the character format (CSIZE, parity, stop bits)
    // are left as they are.
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                           IXOFF | IXANY);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
}

void serial_open_device() {
    if (serial_device_open) return;
    serial_fd = open(serial_device_name, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (serial_fd < 0) {
        log_printf_stdout("Error: Could not open Device %s\n", serial_device_name);
        fflush(stdout);
        return;
    }
    clear_line_discipline(serial_fd);
    serial_device_open = 1;
}

void serial_close_device() {
    if (serial_device_open) close(serial_fd);
    serial_device_open = 0;
    serial_fd = -1;
}

void serial_dtr_on() {
    log_message_stdout("DTR on.\n");
    fflush(stdout);
    serial_dtr = 1;
    if (current_settings.serial_demand) serial_open_device();
}

// The byte is in the output buffer: TBE, SERDATR bit 13 and INTREQ bit 0 (stored
// directly; the CPU sees it at the next interrupt check something else asks for).
void accept_byte(uint8_t b) {
    out_buffer[out_count++] = b;
    chipset_registers.intreq |= INT_TBE;
}

// Writes as much of the output buffer as the device takes now; the rest stays in order.
void write_out() {
    int done = 0;
    while (done < out_count) {
        const ssize_t r = write(serial_fd, out_buffer + done, size_t(out_count - done));
        if (r > 0) {
            done += int(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // full: next flush
        // The peer hung up (or the device failed): the output ends here.
        log_printf_stdout("Serial device %s: %s; serial output ends\n", serial_device_name,
                          r < 0 ? strerror(errno) : "it takes no data");
        fflush(stdout);
        serial_close_device();
        out_count = 0;
        return;
    }
    if (done > 0) {
        std::memmove(out_buffer, out_buffer + done, size_t(out_count - done));
        out_count -= done;
    }
}

int serial_read_byte(uint8_t* b) {
    if (in_index < in_count) {
        *b = in_buffer[in_index++];
        return 1;
    }
    if (!serial_device_open) return 0;
    const ssize_t r = read(serial_fd, in_buffer, sizeof in_buffer);
    in_count = int(r);
    in_index = 0;
    if (r <= 0) return 0;
    *b = in_buffer[in_index++];
    return 1;
}

}  // namespace

void serdat_write(uint16_t value) {
    if (!current_settings.use_serial) return;
    if (current_settings.serial_demand && !serial_dtr) {
        if (!serial_always_warned) {
            serial_always_warned = 1;
            log_message_stdout(
                "SERDAT: Baeh.. Your software needs SERIAL_ALWAYS to work properly.\n");
            fflush(stdout);
        }
        return;
    }
    const uint8_t b = uint8_t(value & 0xFF);
    if (held) {
        // Written again before TBE: the newer byte replaces the waiting one.
        held_byte = b;
        return;
    }
    if (out_count == buffer_size) serial_flush_output(-1);
    if (out_count == buffer_size) {
        held = true;
        held_byte = b;
        return;
    }
    accept_byte(b);
    if (out_count == buffer_size) serial_flush_output(-1);
}

void serper_write(uint16_t value) {
    if (!current_settings.use_serial || !serial_device_open) return;
    const int period = (value & 0x7FFF) + 1;
    log_printf_stdout("SERPER: baudrate set to %d bit/sec\n", colour_clocks_per_second / period);
    fflush(stdout);
}

uint16_t serdatr_peek() {
    if (!current_settings.use_serial) return 0;
    uint16_t v = serdatr_receive;
    if (!held) {
        v |= SERDATR_TBE;
        if (out_count == 0) v |= SERDATR_TSRE;
    }
    return v;
}

uint16_t serdatr_read() {
    if (!current_settings.use_serial) return 0;
    serial_rx_pending = 0;
    return serdatr_peek();
}

bool serial_transmit_held() { return held; }

void serial_clear_received() { serdatr_receive = uint16_t(serdatr_receive & ~SERDATR_RBF); }

int serial_poll_receive() {
    if (!serial_device_open) return 0;
    if (serial_rx_pending) {
        chipset_registers.intreq |= INT_RBF;
        return 1;
    }
    uint8_t b;
    if (!serial_read_byte(&b)) return 0;
    serial_rx_pending = 1;
    serdatr_receive = uint16_t(SERDATR_RBF | SERDATR_STOP | b);
    chipset_registers.intreq |= INT_RBF;
    return 1;
}

int serial_control_lines(int old, int value) {
    if ((old & 0x80) && !(value & 0x80)) serial_dtr_on();
    if (!(old & 0x80) && (value & 0x80)) serial_dtr_off();
    if ((old ^ value) & 0x40) log_printf_stdout("RTS %s.\n", (value & 0x40) ? "set" : "cleared");
    if ((old ^ value) & 0x10) log_printf_stdout("CTS %s.\n", (value & 0x10) ? "set" : "cleared");
    fflush(stdout);
    return value;
}

void serial_flush_output(int) {
    if (serial_device_open) {
        if (out_count > 0) write_out();
    } else {
        out_count = 0;
        in_index = in_count = 0;
    }
    if (held && out_count < buffer_size) {
        held = false;
        accept_byte(held_byte);
    }
}

int serial_modem_status() { return 0; }

void serial_dtr_off() {
    log_message_stdout("DTR off.\n");
    fflush(stdout);
    serial_dtr = 0;
    if (current_settings.serial_demand) serial_close_device();
}

void serial_init() {
    serial_rx_pending = 0;
    serdatr_receive = 0;
    out_count = 0;
    in_index = in_count = 0;
    held = false;
    serial_always_warned = 0;
    if (current_settings.use_serial && !current_settings.serial_demand) serial_open_device();
}

void serial_exit() {
    serial_close_device();
    serial_dtr = 0;
}
