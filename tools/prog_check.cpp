// kq57-prog check: the port as the system sees it, then one opening with the pager over the
// program's own link code, each finding on its own line.
#include "tools/prog_check.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <grp.h>
#include <linux/serial.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include "link/protocol.h"
#include "link/serial_settings.h"
#include "link/uart.h"
#include "platform/pc.h"
#include "platform/port.h"
#include "platform/real/port_device.h"
#include "platform/real/serial_device.h"
#include "platform/real/serial_facts.h"
#include "tools/prog_check_verdict.h"

namespace {

constexpr int kMaxHolders = 8;
constexpr uint8_t kReadVersionCommand = kReadCommand + kVersionWord;

LineEvent events[kMaxLineEvents];
int eventCount = 0;
PortTraceHook forward = nullptr;

void recordByte(int port, bool sent, uint8_t byte, uint64_t micros) {
    if (eventCount < kMaxLineEvents) events[eventCount++] = LineEvent{sent, byte, micros};
    if (forward) forward(port, sent, byte, micros);
}

void finding(const char *label, const char *format, ...) __attribute__((format(printf, 2, 3)));
void finding(const char *label, const char *format, ...) {
    printf("%s: ", label);
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    putchar('\n');
}

void commandName(int pid, char *name, int size) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/comm", pid);
    snprintf(name, size, "?");
    FILE *f = fopen(path, "r");
    if (f == nullptr) return;
    if (fgets(name, size, f)) name[strcspn(name, "\n")] = '\0';
    fclose(f);
}

// The first process whose command name is name, or 0.
int processNamed(const char *name) {
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return 0;
    int found = 0;
    while (dirent *e = readdir(proc)) {
        int pid = atoi(e->d_name);
        char comm[64];
        if (pid <= 0) continue;
        commandName(pid, comm, sizeof comm);
        if (strcmp(comm, name) == 0) {
            found = pid;
            break;
        }
    }
    closedir(proc);
    return found;
}

// The processes holding a lock on the device (another kq57's), else those that have it open.
int findHolders(const struct stat &device, int *pids) {
    int n = 0;
    if (FILE *locks = fopen("/proc/locks", "r")) {
        char line[256];
        while (n < kMaxHolders && fgets(line, sizeof line, locks)) {
            int pid;
            unsigned devMajor, devMinor;
            unsigned long inode;
            const char *at = strstr(line, "FLOCK");
            if (at == nullptr) at = strstr(line, "POSIX");
            if (at == nullptr ||
                sscanf(at, "%*s %*s %*s %d %x:%x:%lu", &pid, &devMajor, &devMinor, &inode) != 4)
                continue;
            if (inode == device.st_ino && devMajor == major(device.st_dev) &&
                devMinor == minor(device.st_dev) && pid != getpid())
                pids[n++] = pid;
        }
        fclose(locks);
    }
    if (n > 0) return n;
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return 0;
    while (dirent *e = readdir(proc)) {
        int pid = atoi(e->d_name);
        if (pid <= 0 || pid == getpid() || n == kMaxHolders) continue;
        char dir[64];
        snprintf(dir, sizeof dir, "/proc/%d/fd", pid);
        DIR *fds = opendir(dir);
        if (fds == nullptr) continue;
        while (dirent *fd = readdir(fds)) {
            char path[64 + sizeof fd->d_name];
            struct stat st;
            snprintf(path, sizeof path, "%s/%s", dir, fd->d_name);
            if (fd->d_name[0] != '.' && stat(path, &st) == 0 && S_ISCHR(st.st_mode) &&
                st.st_rdev == device.st_rdev) {
                pids[n++] = pid;
                break;
            }
        }
        closedir(fds);
    }
    closedir(proc);
    return n;
}

bool inGroup(gid_t gid) {
    if (getegid() == gid) return true;
    gid_t groups[256];
    int n = getgroups(256, groups);
    for (int i = 0; i < n; i++)
        if (groups[i] == gid) return true;
    return false;
}

void reportDevice(const char *path, const SerialFacts &facts) {
    char resolved[PATH_MAX];
    if (facts.resolved[0])
        snprintf(resolved, sizeof resolved, "%s", facts.resolved);
    else if (realpath(path, resolved) == nullptr)
        snprintf(resolved, sizeof resolved, "nothing (%s)", strerror(errno));
    finding("device", "%s -> %s", path, resolved);
    if (facts.pseudoTerminal)
        finding("driver", "none: a pseudo-terminal (no breaks, no modem lines)");
    else
        finding("driver", "%s", facts.driver[0] ? facts.driver : "unknown");
    if (facts.usb)
        finding("adapter", "USB %04x:%04x %s %s, chip %s", facts.vendorId, facts.productId,
                facts.manufacturer, facts.product, facts.chip[0] ? facts.chip : "unknown");
    else
        finding("adapter", "not a USB adapter, or not known");
}

void reportPermissions(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0) {
        finding("permissions", "%s: %s", path, strerror(errno));
        return;
    }
    char mode[11] = "----------";
    const char *kind = S_ISCHR(st.st_mode) ? "c" : S_ISREG(st.st_mode) ? "-" : "?";
    mode[0] = kind[0];
    const char kBits[] = "rwxrwxrwx";
    for (int i = 0; i < 9; i++)
        if (st.st_mode & (0400 >> i)) mode[i + 1] = kBits[i];
    const passwd *owner = getpwuid(st.st_uid);
    const group *g = getgrgid(st.st_gid);
    bool allowed = access(path, R_OK | W_OK) == 0;
    finding("permissions", "%s %s:%s, read and write %s", mode, owner ? owner->pw_name : "?",
            g ? g->gr_name : "?", allowed ? "allowed" : "denied");
    const group *dialout = getgrnam("dialout");
    if (dialout == nullptr)
        finding("dialout group", "none on this system");
    else if (inGroup(dialout->gr_gid))
        finding("dialout group", "you are in it");
    else if (geteuid() == 0)
        finding("dialout group", "not needed: you are root");
    else
        finding("dialout group", "you are not in it (sudo usermod -aG dialout $USER, then log "
                                 "in again)");
}

void reportPortGrabbers() {
    static const char *const kGrabbers[] = {"ModemManager", "brltty"};
    for (const char *name : kGrabbers) {
        int pid = processNamed(name);
        if (pid)
            finding(name,
                    "running (pid %d): it may take new serial ports; see README, "
                    "\"Troubleshooting a port\"",
                    pid);
        else
            finding(name, "not running");
    }
}

void reportHolders(const char *path) {
    struct stat st;
    int pids[kMaxHolders];
    int n = stat(path, &st) == 0 ? findHolders(st, pids) : 0;
    if (n == 0) finding("holder", "not found (another user's process, or it has let go)");
    for (int i = 0; i < n; i++) {
        char name[64];
        commandName(pids[i], name, sizeof name);
        finding("holder", "pid %d (%s)", pids[i], name);
    }
}

void describeSettings(const termios &t, char *text, int size) {
    static const int kBits[] = {5, 6, 7, 8};
    int bits = kBits[(t.c_cflag & CSIZE) == CS8   ? 3
                     : (t.c_cflag & CSIZE) == CS7 ? 2
                     : (t.c_cflag & CSIZE) == CS6 ? 1
                                                  : 0];
    char parity = 'N';
    if (t.c_cflag & PARENB) {
        bool odd = (t.c_cflag & PARODD) != 0;
        if (t.c_cflag & CMSPAR)
            parity = odd ? 'M' : 'S';
        else
            parity = odd ? 'O' : 'E';
    }
    snprintf(text, size, "%d bit/s %d%c%d", serialBitsPerSecond(cfgetospeed(&t)), bits, parity,
             t.c_cflag & CSTOPB ? 2 : 1);
}

void reportOpenPort(SerialDevice *d, const char *path, const SerialFacts &before) {
    termios t;
    char text[128];
    if (tcgetattr(d->fd, &t) == 0) {
        describeSettings(t, text, sizeof text);
        finding("line settings", "%s", text);
    }
    int readBack = serialReadBackBitsPerSecond(d, kWakeUpDivisor);
    char why[128];
    WakeupMethod method = serialWakeupFor(&before, readBack, why, sizeof why);
    finding("110 bit/s", "%s (read back as %d bit/s)",
            method == WakeupBytes ? "made exactly" : "not made exactly", readBack);
    finding("wake-up", "%s", why); // it names the way first
    serial_struct ss;
    if (ioctl(d->fd, TIOCGSERIAL, &ss) != 0)
        finding("low latency", "not offered by the driver");
    else if (ss.flags & ASYNC_LOW_LATENCY)
        finding("low latency",
                d->lowLatencySet ? "on (switched on for this session)" : "on (it already was)");
    else
        finding("low latency", "refused by the driver");
    SerialFacts after;
    serialFactsFor(path, &after);
    if (before.latencyTimerMs < 0 && after.latencyTimerMs < 0)
        finding("latency timer", "none");
    else
        finding("latency timer", "%d ms before the low-latency request, %d ms after",
                before.latencyTimerMs, after.latencyTimerMs);
}

void reportLatency(const char *label, uint32_t *values, int count, const char *what) {
    LatencyStats s = latencyStats(values, count);
    if (s.count == 0) {
        finding(label, "none measured");
        return;
    }
    finding(label, "median %.1f ms, worst %.1f ms (%d %s)", s.medianMicros / 1000.0,
            s.worstMicros / 1000.0, s.count, what);
}

// The two characters the pager answered to the read of its version word, if it did.
bool versionAnswer(const LineEvent *e, int n, char version[3]) {
    int at = -1;
    for (int i = 0; i < n; i++)
        if (e[i].sent && e[i].byte == kReadVersionCommand) at = i;
    if (at < 0) return false;
    int got = 0;
    bool echoSeen = false;
    for (int i = at + 1; i < n && got < 2 && !e[i].sent; i++) {
        if (!echoSeen && e[i].byte == kReadVersionCommand) {
            echoSeen = true;
            continue;
        }
        version[got++] = isprint(e[i].byte) ? static_cast<char>(e[i].byte) : '.';
    }
    version[got] = '\0';
    return got == 2;
}

void reportSession(int16_t session) {
    int from = 0; // the wake-up's slow bytes are not what a transfer meets
    while (from < eventCount && !(events[from].sent && events[from].byte == kHandshakeByte)) from++;
    static LineTimings t;
    lineTimings(events + from, eventCount - from, &t);
    finding("line echoes",
            t.echoes > 0 ? "yes (%d of %d bytes since the handshake)" : "no (%d of %d)", t.echoes,
            t.sent);
    finding("pager answered", t.answers > 0 ? "yes" : "no");
    const char *password = "not reached";
    if (session == kSessionOpen || session == kSessionBadVersion) password = "accepted";
    if (session == kSessionPasswordRejected) password = "rejected";
    bool passwordSent = false;
    for (int i = from; i < eventCount; i++)
        if (events[i].sent && events[i].byte == kPasswordCommand) passwordSent = true;
    if (session == kSessionNoLink && passwordSent && linkFault.kind == LinkFaultNoAnswer)
        password = "sent, no reply";
    finding("password", "%s", password);
    char version[3];
    if (versionAnswer(events, eventCount, version))
        finding("pager version", "\"%s\"%s", version,
                session == kSessionBadVersion ? " (not supported)" : "");
    else
        finding("pager version", "not read");
    reportLatency("echo latency", t.echo, t.echoes, "bytes, each from its sending");
    reportLatency("answer latency", t.answer, t.answers,
                  "answers, each from the PC's byte before it");
}

const char kCheckHelp[] =
    "Usage: kq57-prog check [--port COM1|COM2|DEVICE] [--password NNNN] [--trace FILE]\n"
    "Looks at a serial port and makes one opening with the pager on it (wake-up, handshake,\n"
    "password, version, end byte; nothing is written). Prints one finding a line, as\n"
    "'label: value':\n"
    "  the device and what it resolves to, its driver, the USB adapter's vendor, product and\n"
    "  chip; whether it makes 110 bit/s exactly and which wake-up kq57 uses on it; its line\n"
    "  settings and low-latency mode, the latency timer before and after the request; its\n"
    "  permissions and the dialout group; whether ModemManager or brltty runs; who holds\n"
    "  the port when it is busy;\n"
    "  then whether the line echoes, whether the pager answered, the password's result, the\n"
    "  pager's version characters, and the echo and answer latencies (median and worst);\n"
    "and last a verdict line that names the remedy.\n"
    "\n"
    "Exit status:\n"
    "  0   the pager answered\n"
    "  1   no pager answered (no echo: the cable or the adapter; an echo: the pager)\n"
    "  2   the pager rejected the password (give it with --password)\n"
    "  6   the port is unusable (missing, busy, no permission, not a serial device)\n";

} // namespace

void printPortCheckHelp() {
    fputs(kCheckHelp, stdout);
}

int runPortCheck(PortTraceHook alsoTrace) {
    int port = serialSettings.port;
    const char *path = serialDevicePath(port);
    finding("port", "COM%d", port);
    SerialFacts facts;
    serialFactsFor(path, &facts);
    reportDevice(path, facts);
    reportPermissions(path);
    reportPortGrabbers();

    pulseDtr(); // opens the port as a session does
    SerialDevice *d = portDevice(port);
    CheckOutcome outcome = {d->problem, d->joinDialout, kSessionNoLink};
    char text[2 * kSerialPathSize];
    if (portProblem(port, text, sizeof text)) {
        finding("open", "%s", text);
        if (d->problem == SerialProblemBusy) reportHolders(path);
    } else {
        finding("open", "yes");
        reportOpenPort(d, path, facts);
        fflush(stdout); // before the link's own lines on standard error
        forward = alsoTrace;
        portSetTraceHook(recordByte);
        outcome.session = openSession();
        if (outcome.session == kSessionOpen) {
            endSession();
            uint8_t echo;
            receiveByte(&echo); // the end byte goes onto the line before the port closes
        }
        portSetTraceHook(alsoTrace);
        reportSession(outcome.session);
        outcome.portProblem = d->problem; // the adapter may have gone meanwhile
    }
    int status = checkVerdict(outcome, text, sizeof text);
    finding("verdict", "%s", text);
    return status;
}
