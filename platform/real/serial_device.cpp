// POSIX serial device: raw mode, exclusive use, and every failure turned into a closed
// device with a reason the user can act on.
#include "platform/real/serial_device.h"

#include "platform/clock.h"
#include "platform/pc.h" // kShortReasonColumns

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct StandardSpeed {
    int bitsPerSecond;
    speed_t code;
};

const StandardSpeed kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},   {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

constexpr const char *kDevDirectory = "/dev/";

const char *entryName(int port) {
    return port == 2 ? "COM2" : "COM1";
}
const char *defaultDevice(int port) {
    return port == 2 ? "/dev/ttyS1" : "/dev/ttyS0";
}

char chosenPath[2][kSerialPathSize];

// The device given for the port, or nullptr.
const char *chosenDevice(int port) {
    const char *path = chosenPath[port == 2 ? 1 : 0];
    return path[0] != '\0' ? path : nullptr;
}

} // namespace

// The device chosen for the port, else the working directory's entry if there is one (a
// dangling symlink counts: it names the device the user meant), else the standard device.
const char *serialDevicePath(int port) {
    if (chosenDevice(port)) return chosenDevice(port);
    struct stat st;
    return lstat(entryName(port), &st) == 0 ? entryName(port) : defaultDevice(port);
}

namespace {

// The system's reasons start with a capital ("Is a directory"); ours do not.
char lowerFirst(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

void copyText(char *to, const char *from, int size) {
    int i = 0;
    for (; i < size - 1 && from[i] != '\0'; i++) to[i] = from[i];
    to[i] = '\0';
}

// The device as the user knows it: where a link points, even a dangling one.
void shownPathOf(const char *path, char *shown, int size) {
    char resolved[PATH_MAX];
    if (realpath(path, resolved) != nullptr) {
        copyText(shown, resolved, size);
        return;
    }
    ssize_t n = readlink(path, resolved, sizeof resolved - 1);
    if (n > 0) {
        resolved[n] = '\0';
        copyText(shown, resolved, size);
        return;
    }
    copyText(shown, path, size);
}

void rememberShownPath(SerialDevice *d, const char *path) {
    shownPathOf(path, d->shownPath, kSerialPathSize);
}

// The device belongs to the dialout group and this process is not in it: the usual reason
// for a permission problem, and the user can fix it.
bool dialoutWouldHelp(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    const group *g = getgrgid(st.st_gid);
    if (g == nullptr || strcmp(g->gr_name, "dialout") != 0) return false;
    if (getegid() == st.st_gid) return false;
    gid_t groups[256];
    int n = getgroups(256, groups);
    for (int i = 0; i < n; i++)
        if (groups[i] == st.st_gid) return false;
    return true;
}

int fail(SerialDevice *d, int fd, SerialProblem problem, int error) {
    if (fd >= 0) close(fd);
    d->problem = problem;
    d->problemErrno = error;
    return kSerialFailed;
}

SerialProblem problemForOpenError(int error) {
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV: return SerialProblemNotFound;
    case EACCES:
    case EPERM: return SerialProblemPermission;
    case EBUSY: return SerialProblemBusy;
    default: return SerialProblemOther;
    }
}

bool isOwnTerminal(int fd) {
    pid_t session = tcgetsid(fd);
    if (session != -1 && session == getsid(0)) return true;
    struct stat opened;
    if (fstat(fd, &opened) != 0) return false;
    for (int own = 0; own <= 2; own++) {
        struct stat st;
        if (fstat(own, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == opened.st_rdev)
            return true;
    }
    return false;
}

void gone(SerialDevice *d) {
    serialClose(d);
    d->problem = SerialProblemGone;
    d->problemErrno = 0;
}

// Asks the driver to hand received bytes over at once (USB serial drivers turn this into a
// 1 ms latency timer instead of 16 ms). A pseudo-terminal or a driver without it refuses,
// and the line works as it is.
void askLowLatency(SerialDevice *d, int fd) {
    d->lowLatencySet = false;
    serial_struct ss;
    if (ioctl(fd, TIOCGSERIAL, &ss) != 0 || (ss.flags & ASYNC_LOW_LATENCY)) return;
    int before = ss.flags;
    ss.flags |= ASYNC_LOW_LATENCY;
    if (ioctl(fd, TIOCSSERIAL, &ss) != 0) return;
    d->lowLatencySet = true;
    d->savedSerialFlags = before;
}

void restoreLatency(SerialDevice *d, int fd) {
    if (!d->lowLatencySet) return;
    d->lowLatencySet = false;
    serial_struct ss;
    if (ioctl(fd, TIOCGSERIAL, &ss) != 0) return;
    ss.flags = d->savedSerialFlags;
    ioctl(fd, TIOCSSERIAL, &ss);
}

void applyTermios(SerialDevice *d) {
    if (d->fd >= 0) tcsetattr(d->fd, TCSANOW, &d->current);
}

} // namespace

speed_t serialSpeedFor(uint16_t divisor, int *bitsPerSecond) {
    double wanted = 115200.0 / (divisor == 0 ? 65536.0 : divisor);
    const StandardSpeed *best = &kSpeeds[0];
    double bestRatio = 0;
    for (const StandardSpeed &s : kSpeeds) {
        double ratio =
            s.bitsPerSecond > wanted ? s.bitsPerSecond / wanted : wanted / s.bitsPerSecond;
        if (bestRatio == 0 || ratio < bestRatio) {
            bestRatio = ratio;
            best = &s;
        }
    }
    if (bitsPerSecond) *bitsPerSecond = best->bitsPerSecond;
    return best->code;
}

int serialBitsPerSecond(speed_t code) {
    for (const StandardSpeed &s : kSpeeds)
        if (s.code == code) return s.bitsPerSecond;
    return 0;
}

void serialUseDevicePath(int port, const char *path) {
    copyText(chosenPath[port == 2 ? 1 : 0], path, kSerialPathSize);
}

void serialInit(SerialDevice *d, int port) {
    // The line model wakes at exact byte times; the kernel's default 50 us timer slack would
    // show as jitter in the calibration and the pacing.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    memset(d, 0, sizeof *d);
    d->port = port;
    d->fd = -1;
}

// The same device as the one open, by identity: a COM1 link made again may point elsewhere.
static bool stillNamed(const SerialDevice *d, const char *path) {
    struct stat named, opened;
    return stat(path, &named) == 0 && fstat(d->fd, &opened) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

int serialOpen(SerialDevice *d) {
    const char *path = serialDevicePath(d->port);
    if (d->fd >= 0) {
        if (stillNamed(d, path)) return kSerialOk;
        serialClose(d);
    }
    rememberShownPath(d, path);
    d->noModemLines = false;

    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        d->joinDialout =
            problemForOpenError(error) == SerialProblemPermission && dialoutWouldHelp(path);
        return fail(d, -1, problemForOpenError(error), error);
    }
    if (!isatty(fd)) return fail(d, fd, SerialProblemNotTerminal, 0);
    // A link to /dev/tty or to the terminal the form is on: programming it would put the
    // protocol bytes on the screen, read the keys as answers and break the terminal.
    if (isOwnTerminal(fd)) return fail(d, fd, SerialProblemOwnTerminal, 0);
    // Another kq57 holding the lock is using the port; TIOCEXCL keeps out other programs.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        return fail(d, fd, error == EWOULDBLOCK ? SerialProblemBusy : SerialProblemOther, error);
    }
    if (tcgetattr(fd, &d->saved) != 0) return fail(d, fd, SerialProblemNotTerminal, errno);
    ioctl(fd, TIOCEXCL);
    tcflush(fd, TCIOFLUSH);

    d->current = d->saved;
    // Raw also clears IGNBRK, BRKINT and PARMRK: a break comes in as one 0x00 byte, as the
    // echo of a timed-break wake-up must (see serial_facts.cpp).
    cfmakeraw(&d->current);
    d->current.c_cflag |= CLOCAL | CREAD;
    d->current.c_cflag &= ~(CRTSCTS | HUPCL);
    d->current.c_iflag &= ~(IXON | IXOFF | IXANY);
    // VMIN 1 with O_NONBLOCK: a read without data fails with EAGAIN, so that a read of 0
    // bytes can only mean the device hung up.
    d->current.c_cc[VMIN] = 1;
    d->current.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &d->current) != 0) {
        int error = errno;
        tcsetattr(fd, TCSANOW, &d->saved);
        return fail(d, fd, SerialProblemOther, error);
    }
    askLowLatency(d, fd);
    d->problem = SerialProblemNone;
    d->problemErrno = 0;
    d->breakOn = false;
    d->opens++;
    d->fd = fd; // last: a signal handler sees either no device or a complete one
    return kSerialOk;
}

void serialClose(SerialDevice *d) {
    int fd = d->fd;
    if (fd < 0) return;
    d->fd = -1;
    if (d->breakOn) ioctl(fd, TIOCCBRK); // the line is not left held low
    d->breakOn = false;
    // Unsent output would make close() wait for it (for ever, if the restored settings
    // bring back a flow control that holds it).
    tcflush(fd, TCOFLUSH);
    tcsetattr(fd, TCSANOW, &d->saved);
    restoreLatency(d, fd);
    ioctl(fd, TIOCNXCL);
    close(fd); // also drops the lock
}

void serialFormatTermios(termios *t, uint16_t divisor, uint8_t lcr) {
    speed_t speed = serialSpeedFor(divisor, nullptr);
    cfsetispeed(t, speed);
    cfsetospeed(t, speed);
    t->c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    static const tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
    t->c_cflag |= kSizes[lcr & 3];
    if (lcr & 0x04) t->c_cflag |= CSTOPB;
    if (lcr & 0x08) {
        bool even = (lcr & 0x10) != 0;
        bool stick = (lcr & 0x20) != 0;
        t->c_cflag |= PARENB;
        if (stick)
            t->c_cflag |= CMSPAR | (even ? 0 : PARODD); // space or mark
        else if (!even)
            t->c_cflag |= PARODD;
        t->c_iflag &= ~(INPCK | PARMRK);
        t->c_iflag |= IGNPAR;
    }
}

void serialSetFormat(SerialDevice *d, uint16_t divisor, uint8_t lcr) {
    if (d->fd < 0) return;
    serialFormatTermios(&d->current, divisor, lcr);
    applyTermios(d);
}

void serialSetModemLines(SerialDevice *d, uint8_t lines) {
    if (d->fd < 0 || d->noModemLines) return;
    int on = 0;
    int off = 0;
    (lines & 0x01 ? on : off) |= TIOCM_DTR;
    (lines & 0x02 ? on : off) |= TIOCM_RTS;
    // A pseudo-terminal has no modem lines: it refuses the request, and that is no fault.
    if ((on && ioctl(d->fd, TIOCMBIS, &on) != 0) || (off && ioctl(d->fd, TIOCMBIC, &off) != 0)) {
        if (errno == ENOTTY || errno == EINVAL) d->noModemLines = true;
    }
}

int serialSetBreak(SerialDevice *d, bool on) {
    if (d->fd < 0) return kSerialOk;
    d->breakOn = on;
    return ioctl(d->fd, on ? TIOCSBRK : TIOCCBRK) == 0 ? kSerialOk : -errno;
}

int serialReadBackBitsPerSecond(SerialDevice *d, uint16_t divisor) {
    if (d->fd < 0) return 0;
    termios asked = d->current;
    speed_t speed = serialSpeedFor(divisor, nullptr);
    cfsetispeed(&asked, speed);
    cfsetospeed(&asked, speed);
    termios back;
    bool told = tcsetattr(d->fd, TCSANOW, &asked) == 0 && tcgetattr(d->fd, &back) == 0;
    applyTermios(d);
    if (!told) return 0;
    return serialBitsPerSecond(cfgetospeed(&back));
}

void serialWrite(SerialDevice *d, uint8_t byte) {
    if (d->fd < 0) return;
    for (;;) {
        ssize_t n = write(d->fd, &byte, 1);
        if (n == 1) return;
        if (n < 0 && errno == EINTR) continue;
        // A full output queue drops the byte as a line would; anything else is a lost device.
        if (n < 0 && errno == EAGAIN) return;
        gone(d);
        return;
    }
}

int serialRead(SerialDevice *d, uint8_t *bytes, int max) {
    if (d->fd < 0) return kSerialGone;
    for (;;) {
        ssize_t n = read(d->fd, bytes, static_cast<size_t>(max));
        if (n > 0) return static_cast<int>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return 0;
        gone(d); // end of file (hang-up) or EIO: the device went away
        return kSerialGone;
    }
}

void serialWait(SerialDevice *d, uint64_t deadlineMicros, bool watch) {
    uint64_t now = clockMicros();
    if (deadlineMicros <= now) return;
    uint64_t wait = deadlineMicros - now;
    timespec timeout;
    timeout.tv_sec = static_cast<time_t>(wait / 1000000);
    timeout.tv_nsec = static_cast<long>(wait % 1000000) * 1000;
    pollfd p = {d->fd, POLLIN, 0};
    bool watching = watch && d->fd >= 0;
    int r = ppoll(watching ? &p : nullptr, watching ? 1 : 0, &timeout, nullptr);
    if (watching && r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) gone(d);
}

SerialDeviceSource serialDeviceSource(int port, char *shown, int size) {
    const char *path = serialDevicePath(port);
    shownPathOf(path, shown, size);
    if (chosenDevice(port)) return SerialSourceChosen;
    return strcmp(path, entryName(port)) == 0 ? SerialSourceEntry : SerialSourceDefault;
}

const char *serialEntryName(int port) {
    return entryName(port);
}

const char *serialPortName(int port) {
    return chosenDevice(port) ? chosenDevice(port) : entryName(port);
}

namespace {

// What is wrong with the device, after its name: in full, or short enough to follow "COM1: "
// within kShortReasonColumns.
void problemReason(const SerialDevice *d, ReasonForm form, char *reason, size_t size) {
    bool brief = form == ReasonShort;
    int room = kShortReasonColumns - static_cast<int>(strlen(entryName(d->port))) - 2;
    const char *system = strerror(d->problemErrno);
    reason[0] = '\0';
    switch (d->problem) {
    case SerialProblemNone: break;
    case SerialProblemNotFound: snprintf(reason, size, "not found"); break;
    case SerialProblemPermission:
        if (!d->joinDialout)
            snprintf(reason, size, "permission denied");
        else
            snprintf(reason, size, "%s - join the dialout group",
                     brief ? "no permission" : "permission denied");
        break;
    case SerialProblemBusy: snprintf(reason, size, "is in use by another program"); break;
    case SerialProblemNotTerminal: snprintf(reason, size, "is not a serial device"); break;
    case SerialProblemOwnTerminal: {
        // The program by its name, in short where that fits.
        int length =
            snprintf(reason, size, "is the terminal %s runs in", program_invocation_short_name);
        if (brief && length > room) snprintf(reason, size, "is the program's own terminal");
        break;
    }
    case SerialProblemGone: snprintf(reason, size, "disconnected"); break;
    case SerialProblemOther:
        // The system's reason, in short where it fits, else its number.
        if (brief && static_cast<int>(strlen(system)) > room)
            snprintf(reason, size, "cannot be used (error %d)", d->problemErrno);
        else
            snprintf(reason, size, "%c%s", lowerFirst(system[0]),
                     system[0] != '\0' ? system + 1 : "");
        break;
    }
}

// The device as row 23 has room for it: under /dev by its name there (ttyUSB0, pts/3), any
// other by its file name.
const char *shortDeviceName(const SerialDevice *d) {
    if (strncmp(d->shownPath, kDevDirectory, strlen(kDevDirectory)) == 0)
        return d->shownPath + strlen(kDevDirectory);
    const char *slash = strrchr(d->shownPath, '/');
    return slash != nullptr ? slash + 1 : d->shownPath;
}

} // namespace

bool serialProblemText(const SerialDevice *d, char *text, int size, ReasonForm form) {
    if (size <= 0 || d->problem == SerialProblemNone) {
        if (size > 0) text[0] = '\0';
        return d->problem != SerialProblemNone;
    }
    size_t n = static_cast<size_t>(size);
    const char *port = entryName(d->port);
    const char *chosen = chosenDevice(d->port);
    char reason[256];
    problemReason(d, form, reason, sizeof reason);
    // A device the user gave is named as given; a COM port with the device behind it.
    if (form == ReasonFull) {
        if (chosen)
            snprintf(text, n, "%s: %s", chosen, reason);
        else
            snprintf(text, n, "%s (%s): %s", port, d->shownPath, reason);
        return true;
    }
    const char *name = shortDeviceName(d);
    if (chosen) {
        if (snprintf(text, n, "%s: %s", chosen, reason) > kShortReasonColumns)
            snprintf(text, n, "%s: %s", name, reason);
        return true;
    }
    // The port alone where the device's name adds nothing or does not fit.
    int length = snprintf(text, n, "%s (%s): %s", port, name, reason);
    if (strcmp(name, port) == 0 || name[0] == '\0' || length > kShortReasonColumns)
        snprintf(text, n, "%s: %s", port, reason);
    return true;
}

bool serialIsOpen(const SerialDevice *d) {
    return d->fd >= 0;
}

unsigned serialOpenings(const SerialDevice *d) {
    return d->opens;
}

void serialRefusalText(int error, char *text, int size) {
    snprintf(text, static_cast<size_t>(size), "%s", strerror(error));
}
