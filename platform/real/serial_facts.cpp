// Serial device facts from sysfs, and the wake-up they call for.
#include "platform/real/serial_facts.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/refused_break.h"

namespace {

// What the kernel's drivers make of 110 bit/s, as far as known; the wake-up is decided here.
// - serial, serial8250: the PC's 8250/16550 family (PNP/ACPI, platform and PCI ports). The
//   divisor of 110 bit/s is the one the PC's own UART is given, and the line runs at it.
// - pseudo-terminals (Unix98 slaves, majors 136-143): no line; the peer reads the speed and
//   follows it. They drop a break without a word, so only bytes can reach the peer.
// - ftdi_sio: a 3 MHz clock with a 14-bit divisor cannot go below about 183 bit/s. Linux 6.1
//   computes a divisor for 110 bit/s that overflows into the fraction bits and the chip runs
//   at about 275 bit/s while tcgetattr still reports B110; later kernels fall back to 9600.
// - cp210x: rounds to the nearest speed the chip makes, 300 bit/s on a CP2102.
// Any other driver is not known to make 110 bit/s exactly. Where bytes cannot be trusted, a
// timed break makes the same low and high times at the transfer speed (platform/line_shaper.h):
// - TIOCSBRK and TIOCCBRK reach the driver's break control at once (TIOCSBRK first waits for
//   the output to drain); a pseudo-terminal takes both and does nothing.
// - A new format ends a break on ftdi_sio, which sends it with the break bit clear.
// - With IGNBRK, BRKINT and PARMRK off, a break comes in as one 0x00 byte (8250: a NUL with
//   the break flag masked off; ftdi_sio: a NUL flagged as break).
struct DriverWakeup {
    const char *driver;
    bool makes110;
    const char *why; // after the driver's name (and the chip) when it does not
};

const DriverWakeup kDrivers[] = {
    {.driver = "serial", .makes110 = true, .why = ""},
    {.driver = "serial8250", .makes110 = true, .why = ""},
    {.driver = "ftdi_sio", .makes110 = false, .why = "cannot make 110 bit/s"},
    {.driver = "cp210x", .makes110 = false, .why = "cannot make 110 bit/s (a CP2102 makes 300)"},
};

constexpr int kPtyMajorFirst = 136;
constexpr int kPtyMajorLast = 143;

// FTDI chip types by the USB device's bcdDevice.
struct FtdiChip {
    uint16_t bcdDevice;
    const char *chip;
};

const FtdiChip kFtdiChips[] = {
    {0x0200, "FT232AM"}, {0x0400, "FT232BM"}, {0x0500, "FT2232C"}, {0x0600, "FT232R"},
    {0x0700, "FT2232H"}, {0x0800, "FT4232H"}, {0x0900, "FT232H"},  {0x1000, "FT-X"},
};

char sysRoot[PATH_MAX] = "/sys";

void copyText(char *to, const char *from, size_t size) {
    size_t i = 0;
    for (; i + 1 < size && from[i] != '\0'; i++) to[i] = from[i];
    if (size > 0) to[i] = '\0';
}

// out = a/b, cut short to size; out may be a or b.
void joinPath(char *out, size_t size, const char *a, const char *b) {
    char first[PATH_MAX], second[PATH_MAX];
    copyText(first, a, sizeof first);
    copyText(second, b, sizeof second);
    copyText(out, first, size);
    size_t n = strlen(out);
    if (n + 1 < size) out[n++] = '/';
    copyText(out + n, second, size - n);
}

const char *baseName(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Removes "." and ".." steps and doubled slashes from an absolute or relative path.
void normalise(char *path) {
    char out[PATH_MAX];
    size_t n = 0;
    bool absolute = path[0] == '/';
    const char *p = path;
    while (*p != '\0') {
        while (*p == '/') p++;
        const char *end = p;
        while (*end != '\0' && *end != '/') end++;
        size_t len = static_cast<size_t>(end - p);
        if (len == 1 && p[0] == '.') {
        } else if (len == 2 && p[0] == '.' && p[1] == '.' && n > 0 &&
                   !(n >= 2 && out[n - 1] == '.' && out[n - 2] == '.' &&
                     (n == 2 || out[n - 3] == '/'))) {
            while (n > 0 && out[n - 1] != '/') n--;
            if (n > 0) n--;
        } else if (len > 0 && n + len + 2 < sizeof out) {
            if (n > 0 || absolute) out[n++] = '/';
            memcpy(out + n, p, len);
            n += len;
        }
        p = end;
    }
    if (n == 0 && absolute) out[n++] = '/';
    out[n] = '\0';
    copyText(path, out, PATH_MAX);
}

// Follows the chain of symlinks from path as far as it goes, also to a target that does not
// exist (a COM1 link to an unplugged adapter still names it). false: path itself is missing.
bool resolve(const char *path, char *out, size_t size) {
    char full[PATH_MAX];
    if (realpath(path, full) != nullptr) {
        copyText(out, full, size);
        return true;
    }
    char current[PATH_MAX];
    copyText(current, path, sizeof current);
    struct stat st;
    if (lstat(current, &st) != 0) return false;
    for (int hop = 0; hop < 40 && lstat(current, &st) == 0 && S_ISLNK(st.st_mode); hop++) {
        char target[PATH_MAX];
        ssize_t n = readlink(current, target, sizeof target - 1);
        if (n <= 0) break;
        target[n] = '\0';
        if (target[0] == '/') {
            copyText(current, target, sizeof current);
        } else {
            char *slash = strrchr(current, '/');
            if (slash != nullptr) {
                *slash = '\0';
                joinPath(current, sizeof current, current, target);
            } else {
                copyText(current, target, sizeof current);
            }
        }
        normalise(current);
    }
    if (current[0] != '/') { // relative to the working directory
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) != nullptr) {
            joinPath(current, sizeof current, cwd, current);
            normalise(current);
        }
    }
    copyText(out, current, size);
    return true;
}

// The first line of a small sysfs file, without its newline. false when it cannot be read.
bool readLine(const char *path, char *text, size_t size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n = read(fd, text, size - 1);
    close(fd);
    if (n < 0) return false;
    text[n] = '\0';
    char *newline = strchr(text, '\n');
    if (newline) *newline = '\0';
    return true;
}

bool readHex(const char *dir, const char *name, uint16_t *value) {
    char path[PATH_MAX], text[32];
    joinPath(path, sizeof path, dir, name);
    if (!readLine(path, text, sizeof text)) return false;
    char *end = nullptr;
    unsigned long v = strtoul(text, &end, 16);
    if (end == text || v > 0xFFFF) return false;
    *value = static_cast<uint16_t>(v);
    return true;
}

// The name a link in dir points at (its last step): the driver or the subsystem.
bool linkName(const char *dir, const char *name, char *out, size_t size) {
    char path[PATH_MAX], target[PATH_MAX];
    joinPath(path, sizeof path, dir, name);
    ssize_t n = readlink(path, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    copyText(out, baseName(target), size);
    return true;
}

bool parentDir(char *dir) {
    char *slash = strrchr(dir, '/');
    if (slash == nullptr || slash == dir) return false;
    *slash = '\0';
    return true;
}

// The kernel's name for the device: the last step of what it resolves to ("pts/3" for a
// pseudo-terminal slave).
void ttyNameFor(const char *resolved, char *name, size_t size) {
    const char *base = baseName(resolved);
    if (strncmp(resolved, "/dev/pts/", 9) == 0) {
        joinPath(name, size, "pts", base);
        return;
    }
    copyText(name, base, size);
}

bool isPseudoTerminal(const char *resolved) {
    struct stat st;
    if (stat(resolved, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    int major = static_cast<int>(major(st.st_rdev));
    return major >= kPtyMajorFirst && major <= kPtyMajorLast;
}

// From the tty's device: the driver, the latency timer and, up the tree, the USB device. Since
// Linux 6.5 an 8250 port's device is a serial-base "port" below a "ctrl" below the device the
// driver (serial, serial8250) serves: those two are stepped over.
void readDeviceFacts(SerialFacts *facts) {
    char classDir[PATH_MAX], link[PATH_MAX], device[PATH_MAX];
    joinPath(classDir, sizeof classDir, sysRoot, "class/tty");
    joinPath(classDir, sizeof classDir, classDir, facts->ttyName);
    joinPath(link, sizeof link, classDir, "device");
    if (realpath(link, device) == nullptr) return;

    char latency[16];
    char latencyPath[PATH_MAX];
    joinPath(latencyPath, sizeof latencyPath, device, "latency_timer");
    if (readLine(latencyPath, latency, sizeof latency)) facts->latencyTimerMs = atoi(latency);

    char dir[PATH_MAX];
    copyText(dir, device, sizeof dir);
    for (;;) {
        char subsystem[32] = "";
        linkName(dir, "subsystem", subsystem, sizeof subsystem);
        if (strcmp(subsystem, "serial-base") != 0) break;
        if (!parentDir(dir)) break;
    }
    linkName(dir, "driver", facts->driver, sizeof facts->driver);

    char devicesRoot[PATH_MAX];
    joinPath(devicesRoot, sizeof devicesRoot, sysRoot, "devices");
    char real[PATH_MAX];
    if (realpath(devicesRoot, real) != nullptr) copyText(devicesRoot, real, sizeof devicesRoot);
    size_t rootLength = strlen(devicesRoot);
    while (strncmp(dir, devicesRoot, rootLength) == 0 && strlen(dir) > rootLength) {
        uint16_t vendor, product;
        if (readHex(dir, "idVendor", &vendor) && readHex(dir, "idProduct", &product)) {
            facts->usb = true;
            facts->vendorId = vendor;
            facts->productId = product;
            readHex(dir, "bcdDevice", &facts->bcdDevice);
            char path[PATH_MAX];
            joinPath(path, sizeof path, dir, "manufacturer");
            readLine(path, facts->manufacturer, sizeof facts->manufacturer);
            joinPath(path, sizeof path, dir, "product");
            readLine(path, facts->product, sizeof facts->product);
            break;
        }
        if (!parentDir(dir)) break;
    }

    if (facts->usb && strcmp(facts->driver, "ftdi_sio") == 0)
        for (const FtdiChip &c : kFtdiChips)
            if (c.bcdDevice == facts->bcdDevice) copyText(facts->chip, c.chip, sizeof facts->chip);
}

} // namespace

void serialFactsSetRoot(const char *root) {
    copyText(sysRoot, root ? root : "/sys", sizeof sysRoot);
}

void serialFactsFor(const char *path, SerialFacts *facts) {
    memset(facts, 0, sizeof *facts);
    facts->latencyTimerMs = -1;
    copyText(facts->path, path, sizeof facts->path);
    if (!resolve(path, facts->resolved, sizeof facts->resolved)) return;
    ttyNameFor(facts->resolved, facts->ttyName, sizeof facts->ttyName);
    facts->pseudoTerminal = isPseudoTerminal(facts->resolved);
    if (!facts->pseudoTerminal) readDeviceFacts(facts);
}

WakeupMethod serialWakeupFor(const SerialFacts *facts, int readBack, char *why, int size) {
    size_t n = size > 0 ? static_cast<size_t>(size) : 0;
    if (facts->pseudoTerminal) {
        if (n)
            snprintf(why, n, "bytes at 110 bit/s: a pseudo-terminal (its peer follows the speed)");
        return WakeupBytes;
    }
    const char *driver = facts->driver;
    const DriverWakeup *known = nullptr;
    for (const DriverWakeup &d : kDrivers)
        if (strcmp(d.driver, driver) == 0) known = &d;
    if (known == nullptr) {
        if (!n) return WakeupTimedBreak;
        if (driver[0] == '\0')
            snprintf(why, n, "timed break: the driver is not known, so 110 bit/s is not sure");
        else
            snprintf(why, n, "timed break: %s is not known to make 110 bit/s exactly", driver);
        return WakeupTimedBreak;
    }
    if (!known->makes110) {
        if (n)
            snprintf(why, n, "timed break: %s%s%s %s", driver, facts->chip[0] ? " " : "",
                     facts->chip, known->why);
        return WakeupTimedBreak;
    }
    if (readBack != kWakeUpBitsPerSecond) {
        if (!n) return WakeupTimedBreak;
        if (readBack == 0)
            snprintf(why, n, "timed break: %s did not report its speed after 110 bit/s", driver);
        else
            snprintf(why, n, "timed break: %s reads back %d bit/s after 110 bit/s", driver,
                     readBack);
        return WakeupTimedBreak;
    }
    if (n)
        snprintf(why, n, "bytes at 110 bit/s: %s (8250/16550 UART) reads back 110 bit/s", driver);
    return WakeupBytes;
}

WakeupMethod serialWakeupAfterRefusedBreak(const SerialFacts *facts, int readBack, int error,
                                           char *why, int size) {
    bool makesAnother = false;
    for (const DriverWakeup &d : kDrivers)
        if (strcmp(d.driver, facts->driver) == 0) makesAnother = !d.makes110;
    RefusedBreakFacts refused = {facts->driver, makesAnother, readBack,
                                 error ? strerror(error) : nullptr};
    return wakeupAfterRefusedBreak(refused, why, size);
}
