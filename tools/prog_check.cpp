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
#include "platform/path.h"
#include "platform/pc.h"
#include "platform/port.h"
#include "platform/port_info.h"
#include "platform/uart8250.h"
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
    else if (int error = pathResolve(path, resolved, sizeof resolved))
        snprintf(resolved, sizeof resolved, "nothing (%s)", strerror(error));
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

LatencyStats reportLatency(const char *label, uint32_t *values, int count, const char *what) {
    LatencyStats s = latencyStats(values, count);
    if (s.count == 0) {
        finding(label, "none measured");
        return s;
    }
    finding(label, "median %.1f ms, worst %.1f ms (%d %s)", s.medianMicros / 1000.0,
            s.worstMicros / 1000.0, s.count, what);
    return s;
}

// The two characters the pager answered to the read of its version word, if it did.
bool versionAnswer(const LineEvent *e, int n, char version[3]) {
    constexpr int kVersionChars = 2; // the version word's two bytes
    int at = -1;
    for (int i = 0; i < n; i++)
        if (e[i].sent && e[i].byte == kReadVersionCommand) at = i;
    if (at < 0) return false;
    int got = 0;
    bool echoSeen = false;
    for (int i = at + 1; i < n && got < kVersionChars && !e[i].sent; i++) {
        if (!echoSeen && e[i].byte == kReadVersionCommand) {
            echoSeen = true;
            continue;
        }
        version[got++] = isprint(e[i].byte) ? static_cast<char>(e[i].byte) : '.';
    }
    version[got] = '\0';
    return got == kVersionChars;
}

// After a failed opening: the bytes that come too late for it, until the line has been quiet
// for this many receive time-outs (about a second); then whether the line echoes a byte the
// pager does not answer (the end byte, which also ends a session the pager went on with);
// then one handshake byte alone, read without a pause, whose answer times the pager however
// late it comes (the opening's own answers may belong to an earlier attempt, and those that
// came during the link's message after the failure were read a second late).
constexpr int kLateListenTimeouts = 5;

void readUntilQuiet() {
    uint8_t byte;
    for (int quiet = 0; quiet < kLateListenTimeouts;)
        quiet = receiveByte(&byte) == kByteReceived ? 0 : quiet + 1;
}

struct AfterFailure {
    int heard;     // bytes that came after the opening had failed
    int endProbe;  // where the end byte's events start
    int handshake; // where the lone handshake byte's events start
};

AfterFailure listenAfterFailure() {
    AfterFailure a;
    int from = eventCount;
    readUntilQuiet();
    a.heard = 0;
    for (int i = from; i < eventCount; i++)
        if (!events[i].sent) a.heard++;
    a.endProbe = eventCount;
    endSession();
    uint8_t byte;
    receiveByte(&byte);
    a.handshake = eventCount;
    sendByte(kHandshakeByte);
    readUntilQuiet();
    endSession(); // in case the pager took it for a new opening
    receiveByte(&byte);
    return a;
}

// The answer to the lone handshake byte: the first byte after it that is not its echo (on a
// line without echo, the first), from its sending; 0 when none came.
uint32_t handshakeAnswerMicros(int at, bool lineEchoes) {
    if (at < 0 || at >= eventCount || !events[at].sent) return 0;
    bool echoSeen = !lineEchoes;
    for (int i = at + 1; i < eventCount && !events[i].sent; i++) {
        if (!echoSeen) {
            echoSeen = true;
            continue;
        }
        return static_cast<uint32_t>(events[i].micros - events[at].micros);
    }
    return 0;
}

bool echoedAfter(int probe) {
    for (int i = probe; i < eventCount; i++)
        if (!events[i].sent && events[i].byte == kEndByte) return true;
    return false;
}

void reportOpeners(const PortOpeners &o) {
    for (int i = 0; i < o.count && i < kMaxPortOpeners; i++)
        finding("also open", "pid %d (%s)", o.holders[i].pid, o.holders[i].name);
    if (o.count > kMaxPortOpeners)
        finding("also open", "%d more programs", o.count - kMaxPortOpeners);
    if (o.count == 0)
        finding("also open", "by no other program%s", o.hidden ? " that could be seen" : "");
    if (o.hidden)
        finding("not seen", "the open files of other users' programs (run check as root to see "
                            "them all)");
}

void reportSession(CheckOutcome *o, const AfterFailure &after) {
    int probe = after.endProbe;
    int from = 0; // the wake-up's slow bytes are not what a transfer meets
    while (from < eventCount && !(events[from].sent && events[from].byte == kHandshakeByte)) from++;
    static LineTimings t;
    lineTimings(events + from, eventCount - from, &t);
    o->silentEcho = probe >= 0 && !echoedAfter(probe) && t.echoes > 0 && o->openers.count == 0;
    if (o->silentEcho)
        finding("line echoes",
                "no (%d bytes came back, but no echo of the end byte, which the pager does "
                "not answer: they were answers)",
                t.echoes);
    else
        finding("line echoes",
                t.echoes > 0 ? "yes (%d of %d bytes since the handshake)" : "no (%d of %d)",
                t.echoes, t.sent);
    o->answered = t.answers > 0 || o->silentEcho;
    finding("pager answered", o->answered ? "yes" : "no");
    const char *password = "not reached";
    int16_t session = o->session;
    if (session == kSessionOpen || session == kSessionBadVersion) password = "accepted";
    if (session == kSessionPasswordRejected) password = "rejected";
    bool passwordSent = false;
    for (int i = from; i < eventCount; i++)
        if (events[i].sent && events[i].byte == kPasswordCommand) passwordSent = true;
    o->passwordUnanswered =
        session == kSessionNoLink && passwordSent && linkFault.kind == LinkFaultNoAnswer;
    if (o->passwordUnanswered) password = "sent, no reply";
    finding("password", "%s", password);
    char version[3];
    if (versionAnswer(events, eventCount, version))
        finding("pager version", "\"%s\"%s", version,
                session == kSessionBadVersion ? " (not supported)" : "");
    else
        finding("pager version", "not read");
    // Without echo the bytes taken for echoes were the answers, each to the byte before it.
    LatencyStats echo = reportLatency("echo latency", t.echo, o->silentEcho ? 0 : t.echoes,
                                      "bytes, each from its sending");
    if (o->silentEcho)
        reportLatency("answer latency", t.echo, t.echoes,
                      "answers, each from the PC's byte before it");
    else
        reportLatency("answer latency", t.answer, t.answers,
                      "answers, each from the PC's byte before it");
    o->medianEchoMicros = echo.medianMicros;
    o->byteMicros = uartByteMicros(baudDivisor(), lineFormatByte());
    uint32_t answer = handshakeAnswerMicros(after.handshake, !o->silentEcho);
    if (answer > kReceiveTimeoutSureMicros + o->byteMicros) o->lateAnswerMicros = answer;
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
    "  then the wake-up kq57 used on it (and what a refused break left), every other\n"
    "  program that has the port open ('also open'), whether the line\n"
    "  echoes, whether the pager answered, the password's result, the pager's version\n"
    "  characters, and the echo and answer latencies (median and worst);\n"
    "and last a verdict line that names the cause and its remedy: another program on the\n"
    "port, a late answer, a line without echo, a slow echo, and the others.\n";

} // namespace

void printPortCheckHelp() {
    fputs(kCheckHelp, stdout);
}

int runPortCheck(PortTraceHook alsoTrace) {
    int port = serialSettings.port;
    const char *path = portDevicePath(port);
    eventCount = 0; // this opening's bytes only
    finding("port", "%s", portName(port));
    SerialFacts facts;
    portFacts(port, &facts);
    reportDevice(path, facts);
    PortFindings has = portFindings(); // only what the system can tell
    if (has.permissions) reportPermissions(port);
    if (has.portGrabbers) reportPortGrabbers();

    pulseDtr(); // opens the port as a session does
    static CheckOutcome outcome;
    outcome = CheckOutcome{};
    outcome.session = kSessionNoLink;
    outcome.portName = portName(port);
    outcome.usbAdapter = facts.usb;
    outcome.portProblem = portOpenProblem(port, &outcome.joinDialout);
    char text[2 * kSerialPathSize];
    if (portProblem(port, text, sizeof text)) {
        finding("open", "%s", text);
        if (outcome.portProblem == SerialProblemBusy && has.holders) reportHolders(port);
    } else {
        finding("open", "yes");
        reportOpenPort(port, facts);
        fflush(stdout); // before the link's own lines on standard error
        forward = alsoTrace;
        portSetTraceHook(recordByte);
        outcome.session = openSession();
        AfterFailure after = {0, -1, -1};
        if (outcome.session == kSessionOpen) {
            endSession();
            waitForEndByte();
        } else if (outcome.session == kSessionNoLink && linkFault.kind != LinkFaultCannotWake) {
            // Nothing woke the pager where the adapter can make no wake-up: nothing to hear.
            after = listenAfterFailure();
        }
        portSetTraceHook(alsoTrace);
        // As the port chose it when it opened, or as a refused break left it; it names the way
        // first.
        finding("wake-up", "%s", portWakeup(port)->reason);
        if (has.holders) {
            portOpeners(port, &outcome.openers);
            reportOpeners(outcome.openers);
        }
        outcome.lateBytes = after.heard;
        reportSession(&outcome, after);
        outcome.portProblem = portOpenProblem(port, &outcome.joinDialout); // it may have gone
    }
    int status = checkVerdict(outcome, text, sizeof text);
    finding("verdict", "%s", text);
    return status;
}
