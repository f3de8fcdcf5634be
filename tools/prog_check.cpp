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

#include "link/protocol.h"
#include "link/serial_settings.h"
#include "link/session.h"
#include "link/uart.h"
#include "platform/pc.h"
#include "platform/port.h"
#include "platform/port_info.h"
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

void reportPermissions(int port) {
    PortPermissions p;
    portPermissions(port, &p);
    if (p.error) {
        finding("permissions", "%s: %s", portDevicePath(port), strerror(p.error));
        return;
    }
    finding("permissions", "%s %s:%s, read and write %s", p.mode, p.owner, p.group,
            p.allowed ? "allowed" : "denied");
    static const char *const kDialout[] = {
        "none on this system", "you are in it", "not needed: you are root",
        "you are not in it (sudo usermod -aG dialout $USER, then log in again)"};
    finding("dialout group", "%s", kDialout[p.dialout]);
}

void reportPortGrabbers() {
    static const char *const kGrabbers[] = {"ModemManager", "brltty"};
    for (const char *name : kGrabbers) {
        int pid = processRunning(name);
        if (pid)
            finding(name,
                    "running (pid %d): it may take new serial ports; see README, "
                    "\"Troubleshooting a port\"",
                    pid);
        else
            finding(name, "not running");
    }
}

void reportHolders(int port) {
    PortHolder holders[kMaxHolders];
    int n = portHolders(port, holders, kMaxHolders);
    if (n == 0) finding("holder", "not found (another user's process, or it has let go)");
    for (int i = 0; i < n; i++) finding("holder", "pid %d (%s)", holders[i].pid, holders[i].name);
}

void reportOpenPort(int port, const SerialFacts &before) {
    PortOpenState state;
    if (portOpenState(port, &state) == kPortNotOpen) return;
    if (state.settingsKnown)
        finding("line settings", "%d bit/s %d%c%d", state.bitsPerSecond, state.dataBits,
                state.parity, state.stopBits);
    const PortWakeup *w = portWakeup(port); // as the port chose it when it opened
    finding("110 bit/s", "%s (read back as %d bit/s)",
            w->method == WakeupBytes ? "made exactly" : "not made exactly",
            w->readBackBitsPerSecond);
    static const char *const kLowLatency[] = {"not offered by the driver", "on (it already was)",
                                              "on (switched on for this session)",
                                              "refused by the driver"};
    finding("low latency", "%s", kLowLatency[state.lowLatency]);
    if (before.latencyTimerMs < 0 && state.latencyTimerMs < 0)
        finding("latency timer", "none");
    else
        finding("latency timer", "%d ms before the low-latency request, %d ms after",
                before.latencyTimerMs, state.latencyTimerMs);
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
    "  chip; whether it makes 110 bit/s exactly; its line settings and low-latency mode,\n"
    "  the latency timer before and after the request; its permissions and the dialout\n"
    "  group; whether ModemManager or brltty runs; who holds the port when it is busy;\n"
    "  then the wake-up kq57 used on it (and what a refused break left), whether the line\n"
    "  echoes, whether the pager answered, the password's result, the pager's version\n"
    "  characters, and the echo and answer latencies (median and worst);\n"
    "and last a verdict line that names the remedy.\n";

} // namespace

void printPortCheckHelp() {
    fputs(kCheckHelp, stdout);
}

int runPortCheck(PortTraceHook alsoTrace) {
    int port = serialSettings.port;
    const char *path = portDevicePath(port);
    eventCount = 0; // this opening's bytes only
    finding("port", "COM%d", port);
    SerialFacts facts;
    portFacts(port, &facts);
    reportDevice(path, facts);
    reportPermissions(port);
    reportPortGrabbers();

    pulseDtr(); // opens the port as a session does
    CheckOutcome outcome = {SerialProblemNone, false, kSessionNoLink};
    outcome.portProblem = portOpenProblem(port, &outcome.joinDialout);
    char text[2 * kSerialPathSize];
    if (portProblem(port, text, sizeof text)) {
        finding("open", "%s", text);
        if (outcome.portProblem == SerialProblemBusy) reportHolders(port);
    } else {
        finding("open", "yes");
        reportOpenPort(port, facts);
        fflush(stdout); // before the link's own lines on standard error
        forward = alsoTrace;
        portSetTraceHook(recordByte);
        outcome.session = openSession();
        if (outcome.session == kSessionOpen) {
            endSession();
            waitForEndByte();
        }
        portSetTraceHook(alsoTrace);
        // As the port chose it when it opened, or as a refused break left it; it names the way
        // first.
        finding("wake-up", "%s", portWakeup(port)->reason);
        reportSession(outcome.session);
        outcome.portProblem = portOpenProblem(port, &outcome.joinDialout); // it may have gone
    }
    int status = checkVerdict(outcome, text, sizeof text);
    finding("verdict", "%s", text);
    return status;
}
