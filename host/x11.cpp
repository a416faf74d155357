// The X display connection, the visual, the window "JOV", the chipset image, the cursors and
// the server's key auto-repeat.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log.h"
#include "host/input.h"
#include "host/x11_display.h"
#include "host/host.h"
#include "core/settings.h"

// Connects to the X server, picks a visual, builds the window with its image and cursors, and
// takes it all down again. x11_open_display comes first, then x11_init_window, which fills the
// shared x11_display record and the display_buffer_info that says where pixels go;
// x11_close_display clears both. A fatal X error sets x11_display.lost, which the functions here
// test so that they leave a dead connection alone. A forked watcher process brings key auto-repeat
// back if the program ends while it is off.
x11_display_record x11_display;
int x11_window_open;
display_buffer_info_record display_buffer_info;
// One row of pixels, allocated by x11_init_window for dithering or low bandwidth and otherwise
// null. display_buffer_info can point at it, so x11_close_display clears both.
uint8_t* x11_row_buffer;

const display_buffer_info_record& x11_display_buffer_info() {
    if (x11_window_open) return display_buffer_info;
    // No window yet: the size it will have, no buffer.
    x11_clamp_window_size();
    display_buffer_info.width = current_settings.gfx_width;
    display_buffer_info.height = current_settings.gfx_height;
    return display_buffer_info;
}

// ---- Errors ---------------------------------------------------------------------------

// Errors that a set-up step expects are caught here while it runs.
static int caught_error;
// Xlib carries on after this handler returns, so the step that installed it has to test
// caught_error itself.
static int catch_error(Display*, XErrorEvent* e) {
    caught_error = e->error_code;
    return 0;
}

// Any other error ends the program: the connection is not used again, the close-down runs.
[[noreturn]] static void end_after_x_failure(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    // Set before close_down, so that x11_shutdown and x11_close_display make no calls on this
    // connection; the exit handler tests it too.
    x11_display.lost = true;
    close_down();
    std::fflush(stdout);
    std::exit(1);
}

static int fatal_x_error(Display* d, XErrorEvent* e) {
    char text[128] = "";
    XGetErrorText(d, e->error_code, text, sizeof text);
    char message[256];
    std::snprintf(message, sizeof message, "X error: %s (request %d.%d)", text,
                  int(e->request_code), int(e->minor_code));
    end_after_x_failure(message);
}

// Xlib ends the process itself once this handler returns, so the close-down has to run from inside
// it.
static int lost_x_connection(Display*) {
    end_after_x_failure("Lost the connection to the X server");
}

// ---- Key auto-repeat ------------------------------------------------------------------
//
// Switching auto-repeat off holds for the whole server, so it must come back on whatever way
// the program ends. A watcher process started with the first switch learns every change
// through a pipe; when the pipe closes (the program ended: normally, by a signal, an abort or
// after losing its connection) and auto-repeat is still off, it switches it on through a
// connection of its own.

static int watcher_fd = -1;
static pid_t watcher_pid = -1;
// Copied when the connection opens, because the watcher needs the name later to reach the same
// server.
static char watcher_display_name[256];

// Runs in the forked child until the pipe closes. A Ctrl-C reaches the whole foreground process
// group, so the signals are ignored: a watcher that ended along with the program could restore
// nothing.
[[noreturn]] static void watcher_main(int fd) {
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0)
        for (int i = 0; i < 3; ++i) dup2(null_fd, i);
    // Nothing of the program's (its X connection above all) stays open in here.
    const long max_fd = sysconf(_SC_OPEN_MAX);
    // The pipe's read end is kept. A limit that is unknown, or 65,536 and above, is replaced by
    // 1024 to bound the loop.
    for (long i = 3; i < (max_fd > 0 && max_fd < 65536 ? max_fd : 1024); ++i)
        if (i != fd) close(int(i));
    // If the pipe closes without a message, auto-repeat is left as it is.
    char state = '0';
    for (;;) {
        char buf[64];
        const ssize_t n = read(fd, buf, sizeof buf);
        // The last byte is the newest state: a read of "101" leaves '1'. A result of 0 means that
        // the write end is closed.
        if (n > 0) state = buf[n - 1];
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
    if (state == '1') {
        if (Display* d = XOpenDisplay(watcher_display_name)) {
            XAutoRepeatOn(d);
            XSync(d, False);
            XCloseDisplay(d);
        }
    }
    // _exit skips the exit handlers copied from the parent, among them restore_autorepeat_at_exit,
    // which would use the parent's connection.
    _exit(0);
}

// The first '1' starts the watcher. A '0' without a watcher is dropped, and if the pipe or the
// fork fails the program goes on without one.
static void tell_watcher(char state) {
    if (watcher_fd < 0 && state == '1') {
        int fds[2];
        // Close-on-exec keeps the write end out of programs executed later; a copy held there
        // would delay the end of file that the watcher waits for.
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            return;
        }
        if (pid == 0) {
            // The child's copy of the write end has to go: while it is open, its read cannot
            // report end of file.
            close(fds[1]);
            watcher_main(fds[0]);
        }
        close(fds[0]);
        watcher_fd = fds[1];
        watcher_pid = pid;
    }
    if (watcher_fd >= 0) {
        ssize_t r;
        do r = write(watcher_fd, &state, 1);
        while (r < 0 && errno == EINTR);
    }
}

// Closing the pipe ends the watcher's loop, and waitpid then collects the child so that no zombie
// stays. If the last state told was '1', the watcher tries to switch auto-repeat on before it
// exits.
static void stop_watcher() {
    if (watcher_fd < 0) return;
    close(watcher_fd);
    watcher_fd = -1;
    int status;
    while (waitpid(watcher_pid, &status, 0) < 0 && errno == EINTR) {
    }
    watcher_pid = -1;
}

void x11_set_autorepeat_off(bool off) {
    x11_display_record& x = x11_display;
    if (x.lost || !x.display) return;
    if (off) XAutoRepeatOff(x.display);
    else XAutoRepeatOn(x.display);
    // Without the flush the request could wait in Xlib's buffer. The flag serves the restoring
    // inside the program, the message to the watcher the restoring after its end.
    XFlush(x.display);
    x.autorepeat_off = off ? 1 : 0;
    tell_watcher(off ? '1' : '0');
}

// An exit that skips the close-down still restores auto-repeat on a live connection.
static void restore_autorepeat_at_exit() {
    // After x11_close_display the record is empty, and this does nothing.
    if (x11_display.autorepeat_off && !x11_display.lost && x11_display.display) {
        XAutoRepeatOn(x11_display.display);
        XSync(x11_display.display, False);
        x11_display.autorepeat_off = 0;
        tell_watcher('0');
    }
}

// ---- Display and window -------------------------------------------------------------------

int x11_open_display() {
    x11_display_record& x = x11_display;
    // A second call keeps the connection that is already open.
    if (x.display) return 1;
    const char* name = XDisplayName(nullptr);
    x.display = XOpenDisplay(nullptr);
    if (!x.display) {
        if (!name || !*name) log_message("Can't connect to X server: DISPLAY is not set\n");
        else
            log_message((std::string("Can't connect to X server ") + name +
                         ": no server answers there, or it refused the connection\n")
                            .c_str());
        return 0;
    }
    x.lost = false;
    std::snprintf(watcher_display_name, sizeof watcher_display_name, "%s",
                  DisplayString(x.display));
    // The first byte of the 16-bit value 1 is 1 on a little-endian host and 0 on a big-endian one.
    // An LSBFirst server and a little-endian host agree, so byte_swap is then false.
    const uint16_t probe = 1;
    const bool host_lsb = *reinterpret_cast<const uint8_t*>(&probe) == 1;
    x.byte_swap = (ImageByteOrder(x.display) == LSBFirst) != host_lsb;
    XSetErrorHandler(fatal_x_error);
    XSetIOErrorHandler(lost_x_connection);
    static bool registered;
    // The display can be closed and opened again, and a second registration would run the handler
    // twice.
    if (!registered) {
        registered = true;
        std::atexit(restore_autorepeat_at_exit);
    }
    return 1;
}

// Leaves the first match in x.visual_info, so the order decides: a screen offering just 24-bit
// TrueColor and 8-bit PseudoColor gets the former.
static bool choose_visual() {
    struct visual_try {
        int depth, visual_class;
    };
    static constexpr visual_try order[] = {
        {12, TrueColor},  {15, TrueColor}, {16, TrueColor},  {24, TrueColor},
        {8, PseudoColor}, {8, GrayScale},  {4, PseudoColor}, {1, StaticGray},
    };
    x11_display_record& x = x11_display;
    for (const visual_try& t : order)
        if (XMatchVisualInfo(x.display, x.screen, t.depth, t.visual_class, &x.visual_info))
            return true;
    return false;
}

// The storage of a pixel can exceed its depth: depth 24 often takes 32 bits. A result of 0 means
// that the server lists no format for the depth, and x11_init_window then gives up.
static int pixmap_bits_per_pixel(int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(x11_display.display, &count);
    int bpp = 0;
    for (int i = 0; formats && i < count; ++i)
        if (formats[i].depth == depth) {
            bpp = formats[i].bits_per_pixel;
            break;
        }
    if (formats) XFree(formats);
    return bpp;
}

// When a step fails, the earlier ones are undone and nullptr is returned, so that x11_create_image
// can go on with a plain image. On success the segment record stays allocated until
// x11_destroy_image.
static XImage* create_shared_image(int width, int height) {
    x11_display_record& x = x11_display;
    if (!XShmQueryExtension(x.display)) return nullptr;
    auto* info = static_cast<XShmSegmentInfo*>(checked_malloc(sizeof(XShmSegmentInfo)));
    std::memset(info, 0, sizeof *info);
    XImage* image = XShmCreateImage(x.display, x.visual_info.visual, unsigned(x.visual_info.depth),
                                    ZPixmap, nullptr, info, unsigned(width), unsigned(height));
    if (!image) {
        std::free(info);
        return nullptr;
    }
    // Taken from the image and not from the width, because bytes_per_line includes the row
    // padding.
    const size_t size = size_t(image->bytes_per_line) * size_t(image->height);
    info->shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    // A shared image's destroy function frees neither its data nor its segment record.
    if (info->shmid < 0) {
        XDestroyImage(image);
        std::free(info);
        return nullptr;
    }
    void* address = shmat(info->shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(info->shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        std::free(info);
        return nullptr;
    }
    info->shmaddr = image->data = static_cast<char*>(address);
    info->readOnly = False;
    // The server may refuse the segment (a remote display): that error is expected.
    XSync(x.display, False);
    // The sync above lets errors of earlier requests reach the normal handler. The one after
    // XShmAttach brings a refusal in while catch_error is still installed.
    caught_error = 0;
    XErrorHandler previous = XSetErrorHandler(catch_error);
    const Status attached = XShmAttach(x.display, info);
    XSync(x.display, False);
    XSetErrorHandler(previous);
    // Removed now; the system frees it when the last user detaches.
    shmctl(info->shmid, IPC_RMID, nullptr);
    if (!attached || caught_error) {
        shmdt(address);
        // The memory is detached by now, so the image must not keep a pointer to it.
        image->data = nullptr;
        XDestroyImage(image);
        std::free(info);
        return nullptr;
    }
    std::memset(address, 0, size);
    return image;
}

XImage* x11_create_image(int width, int height) {
    x11_display_record& x = x11_display;
    if (!x.display || x.lost || width <= 0 || height <= 0) return nullptr;
    if (current_settings.use_mitshm) {
        if (XImage* image = create_shared_image(width, height)) {
            std::printf("Using MIT-SHM extension.\n");
            return image;
        }
        std::printf("MIT-SHM extension not available, using normal image buffer.\n");
    } else {
        std::printf("Using normal image buffer.\n");
    }
    // With a padding of 32 bits and a row length of 0, Xlib works the length out: 801 pixels of 16
    // bits take 1,602 bytes, rounded up to 1,604.
    XImage* image = XCreateImage(x.display, x.visual_info.visual, unsigned(x.visual_info.depth),
                                 ZPixmap, 0, nullptr, unsigned(width), unsigned(height), 32, 0);
    if (!image) return nullptr;
    const size_t size = size_t(image->bytes_per_line) * size_t(height);
    // The memory belongs to the image from here on: XDestroyImage frees it together with the
    // structure.
    image->data = static_cast<char*>(checked_malloc(size));
    std::memset(image->data, 0, size);
    // Rounds up to whole bytes, 15 bits to 2. Plain row padding, such as 1,604 bytes against
    // 1,602, also brings the message, and the image is returned all the same.
    const int pixel_bytes = (x.bits_per_pixel + 7) / 8;
    if (x.bits_per_pixel >= 8 && image->bytes_per_line != width * pixel_bytes)
        std::fputs("Possible bug here... graphics may look strange.\n", stderr);
    return image;
}

void x11_destroy_image(XImage* image) {
    if (!image) return;
    x11_display_record& x = x11_display;
    // XShmCreateImage keeps the segment record in obdata, while XCreateImage leaves it null. This
    // tells the two kinds apart, here and in x11_put_image.
    if (image->obdata) {
        auto* info = reinterpret_cast<XShmSegmentInfo*>(image->obdata);
        if (x.display && !x.lost) {
            // The sync waits until the server has handled the detach, before the segment and its
            // record go. After a lost connection just the local detach is done.
            XShmDetach(x.display, info);
            XSync(x.display, False);
        }
        shmdt(info->shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        std::free(info);
        return;
    }
    XDestroyImage(image);
}

void x11_put_image(XImage* image, int x0, int y0, int width, int height) {
    x11_display_record& x = x11_display;
    if (!image || !x.display || x.lost || !x.window) return;
    // The size shrinks by the part that lies outside: x0 = -5 with width = 20 becomes 0 and 15.
    // The size has to change first, while x0 still holds the negative value.
    if (x0 < 0) width += x0, x0 = 0;
    if (y0 < 0) height += y0, y0 = 0;
    if (width > image->width - x0) width = image->width - x0;
    if (height > image->height - y0) height = image->height - y0;
    if (width <= 0 || height <= 0) return;
    // Image and window share the same coordinates. The closing False asks the server for no
    // completion event.
    if (image->obdata)
        XShmPutImage(x.display, x.window, x.gc, image, x0, y0, x0, y0, unsigned(width),
                     unsigned(height), False);
    else
        XPutImage(x.display, x.window, x.gc, image, x0, y0, x0, y0, unsigned(width),
                  unsigned(height));
}

void x11_show_cursor(bool crosshair) {
    x11_display_record& x = x11_display;
    if (!x.display || x.lost || !x.window) return;
    XDefineCursor(x.display, x.window, crosshair ? x.crosshair_cursor : x.blank_cursor);
}

// The picture is drawn at one size: the window manager is told that the window has that
// size as its minimum and maximum, so that it neither maximises nor resizes it.
static void set_fixed_size(XSizeHints* hints, int width, int height) {
    hints->flags = PSize | PMinSize | PMaxSize;
    hints->width = hints->min_width = hints->max_width = width;
    hints->height = hints->min_height = hints->max_height = height;
}

// Changes the window and its recorded size; chipset_image and display_buffer_info keep theirs. If
// no hints can be allocated, the window is resized without them.
void x11_resize_window(int width, int height) {
    x11_display_record& x = x11_display;
    if (!x.display || x.lost || !x.window || width <= 0 || height <= 0) return;
    // The hints first: a window manager takes the new size against the new bounds.
    if (XSizeHints* hints = XAllocSizeHints()) {
        set_fixed_size(hints, width, height);
        XSetWMNormalHints(x.display, x.window, hints);
        XFree(hints);
    }
    XResizeWindow(x.display, x.window, unsigned(width), unsigned(height));
    x.window_width = width;
    x.window_height = height;
}

// Needs the connection from x11_open_display. When a later step fails, x11_window_open stays 0 and
// what was made so far remains in the record, where x11_close_display finds it.
int x11_init_window() {
    x11_display_record& x = x11_display;
    settings_record& s = current_settings;
    if (!x.display || x.lost) return 0;
    if (s.color_mode > 5 || s.color_mode < 0) {
        std::fputs("Bad color mode selected. Using default.\n", stderr);
        s.color_mode = 0;
    }
    x11_window_open = 0;
    x.dithering = 0;
    x.screen = DefaultScreen(x.display);
    x.root = RootWindow(x.display, x.screen);
    if (!choose_visual()) {
        std::fputs("Can't obtain appropriate X visual.\n", stderr);
        return 0;
    }
    const int depth = x.visual_info.depth;
    x.bits_per_pixel = pixmap_bits_per_pixel(depth);
    if (x.bits_per_pixel <= 0) {
        std::fputs("Your X server is feeling ill.\n", stderr);
        return 0;
    }
    std::fprintf(stderr, "Using %d bit visual, %d bits per pixel\n", depth, x.bits_per_pixel);

    // Runs before the sizes are read, so that window, image and buffer record take the same
    // values.
    x11_clamp_window_size();
    const int width = s.gfx_width, height = s.gfx_height;
    display_buffer_info = {};
    display_buffer_info.width = width;
    display_buffer_info.height = height;

    // A window whose visual differs from its parent's needs a colormap of that visual, and a
    // border pixel if the depth differs too; otherwise the server answers BadMatch.
    x.colormap = XCreateColormap(x.display, x.root, x.visual_info.visual, AllocNone);
    XSetWindowAttributes attributes = {};
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    attributes.backing_store = Always;
    attributes.backing_planes = AllPlanes;
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            EnterWindowMask | LeaveWindowMask | PointerMotionMask | ExposureMask |
                            FocusChangeMask;
    attributes.colormap = x.colormap;
    // The server's refusal would not show in the returned id; it arrives later, at fatal_x_error.
    x.window = XCreateWindow(x.display, x.root, 0, 0, unsigned(width), unsigned(height), 0, depth,
                             InputOutput, x.visual_info.visual,
                             CWBackPixel | CWBorderPixel | CWBackingStore | CWBackingPlanes |
                                 CWEventMask | CWColormap,
                             &attributes);
    x.window_width = width;
    x.window_height = height;
    XStoreName(x.display, x.window, "JOV");
    // The window manager's close button asks through a message instead of ending the
    // connection; the class names the program to it. Both are set before the window is
    // mapped, when the window manager takes them.
    x.wm_protocols = XInternAtom(x.display, "WM_PROTOCOLS", False);
    x.wm_delete_window = XInternAtom(x.display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(x.display, x.window, &x.wm_delete_window, 1);
    // XClassHint holds pointers to non-const characters, hence arrays instead of string literals.
    char class_name[] = "jov", class_class[] = "Jov";
    XClassHint class_hint = {class_name, class_class};
    // With the class: the fixed size, the host's name (WM_CLIENT_MACHINE) and the process.
    XSizeHints* size_hints = XAllocSizeHints();
    if (size_hints) set_fixed_size(size_hints, width, height);
    XSetWMProperties(x.display, x.window, nullptr, nullptr, nullptr, 0, size_hints, nullptr,
                     &class_hint);
    if (size_hints) XFree(size_hints);
    // Xlib reads 32-bit property data as an array of long, even where long has 64 bits.
    const long pid = long(getpid());
    XChangeProperty(x.display, x.window, XInternAtom(x.display, "_NET_WM_PID", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(x.display, x.window);

    // Visuals of up to 7 bits, and 8-bit ones in colour mode 3, are dithered: pixels are then two
    // bytes whatever the visual stores, and the low-bandwidth setting is switched off.
    if (depth <= 7 || (depth == 8 && s.color_mode == 3)) {
        display_buffer_info.pixel_bytes = 2;
        s.low_bandwidth = 0;
        x.dithering = 1;
    } else {
        display_buffer_info.pixel_bytes = x.bits_per_pixel >> 3;
    }

    x.chipset_image = x11_create_image(width, height);
    if (!x.chipset_image) {
        std::fputs("Can't create the picture image.\n", stderr);
        return 0;
    }
    display_buffer_info_record& d = display_buffer_info;
    x.low_bandwidth = s.low_bandwidth && !x.dithering;
    if (x.dithering || x.low_bandwidth) {
        // A dithering row of 720 pixels takes 1,440 bytes; a low-bandwidth row is as long as an
        // image row, padding included.
        const size_t row = x.dithering ? size_t(width) * 2
                                       : size_t(x.chipset_image->bytes_per_line);
        x11_row_buffer = static_cast<uint8_t*>(checked_malloc(row));
        std::memset(x11_row_buffer, 0, row);
        // Dithering offers no picture buffer, just the row. With low bandwidth both pointers lead
        // to the same row.
        d.buffer = x.dithering ? nullptr : x11_row_buffer;
        d.line_buffer = x11_row_buffer;
        d.row_bytes = int(row);
        d.line_grouping = 0;
    } else {
        // These pixels are the image's own memory, so the pointer holds as long as chipset_image
        // does.
        d.buffer = reinterpret_cast<uint8_t*>(x.chipset_image->data);
        d.line_buffer = nullptr;
        d.row_bytes = x.chipset_image->bytes_per_line;
        d.line_grouping = 100;
    }

    if (!x11_init_colors()) return 0;

    // A 1 x 1 cursor whose mask shows nothing, and the standard crosshair.
    const Pixmap blank = XCreatePixmap(x.display, x.window, 1, 1, 1);
    // A graphics context fits drawables of its own depth, so the 1-bit pixmap needs one apart from
    // x.gc. The fill matters because a new pixmap's contents are undefined.
    GC clear_gc = XCreateGC(x.display, blank, 0, nullptr);
    XSetForeground(x.display, clear_gc, 0);
    XFillRectangle(x.display, blank, clear_gc, 0, 0, 1, 1);
    XFreeGC(x.display, clear_gc);
    x.blank_cursor = XCreatePixmapCursor(x.display, blank, blank, &x.black, &x.white, 0, 0);
    // The cursor does not depend on the pixmap once it is made, so the pixmap can go at once.
    XFreePixmap(x.display, blank);
    x.crosshair_cursor = XCreateFontCursor(x.display, 34);

    x.gc = XCreateGC(x.display, x.window, 0, nullptr);
    XSetForeground(x.display, x.gc, x.black.pixel);

    // Input starts empty, so that a key or button held under an earlier window does not count as
    // down in this one.
    host_input_state.mouse_buttons = 0;
    host_input_state.pointer_x = host_input_state.pointer_y = 0;
    host_input_state.pointer_entered = 0;
    std::memset(x.key_down, 0, sizeof x.key_down);
    x.pointer_in_window = 0;
    x.redraw_pending = 0;
    x.last_motion_time = {};
    for (int b = 0; b < 4; ++b) x.button_changes_waiting[b] = x.button_changed[b] = 0;

    x11_show_cursor(!s.hide_cursor);
    x.cursor_visible = 1;
    // Set near the end, when the parts exist: from now on x11_display_buffer_info hands out the
    // record as filled above, and x11_shutdown acts.
    x11_window_open = 1;
    XFlush(x.display);
    return 1;
}

// Gives auto-repeat back, which also tells the watcher '0', and waits until the server has handled
// what was sent. The window and the connection stay.
void x11_shutdown() {
    x11_display_record& x = x11_display;
    if (!x11_window_open || !x.display || x.lost) return;
    if (x.autorepeat_off) x11_set_autorepeat_off(false);
    XFlush(x.display);
    XSync(x.display, False);
}

void x11_close_display() {
    x11_display_record& x = x11_display;
    x11_sync(0, 0);  // rows still held for a put go to this window, not the next
    x11_shutdown();
    // The hook, when set, runs before the connection is closed.
    if (card_picture_close) card_picture_close();
    if (x.display && !x.lost) {
        // The image goes before the connection, because a shared one has to be detached at the
        // server. The null tests below cover a set-up that stopped halfway.
        x11_destroy_image(x.chipset_image);
        if (x.gc) XFreeGC(x.display, x.gc);
        if (x.blank_cursor) XFreeCursor(x.display, x.blank_cursor);
        if (x.crosshair_cursor) XFreeCursor(x.display, x.crosshair_cursor);
        if (x.window) XDestroyWindow(x.display, x.window);
        if (x.colormap) XFreeColormap(x.display, x.colormap);
        XCloseDisplay(x.display);
    }
    stop_watcher();
    std::free(x11_row_buffer);
    x11_row_buffer = nullptr;
    // This clears lost and autorepeat_off as well, so x11_open_display can start afresh.
    x = {};
    x11_window_open = 0;
    // Its pointers led into the image or the row buffer, which are gone.
    display_buffer_info = {};
}
