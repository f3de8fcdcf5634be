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
#include "tools/prog_check_findings.h"
#include "tools/prog_check_verdict.h"

namespace {

constexpr int kMaxHolders = 8;
// The single byte that asks for the version word: the word's number added to the read command.
// versionAnswer looks for it in the log both as the request and as its echo.
constexpr uint8_t kReadVersionCommand = kReadCommand + kVersionWord;

// The bytes of the current opening in the order they were reported, filled by recordByte and read
// by reportSession. Only the first eventCount entries are valid.
LineEvent events[kMaxLineEvents];
int eventCount = 0;
// The caller's own trace hook, or null if there is none; recordByte passes every byte on to it.
PortTraceHook forward = nullptr;

// Stands in for the caller's hook during the session. Once the log is full, further bytes are no
// longer stored, but they are still forwarded, so the caller's trace does not end with the log.
void recordByte(int port, bool sent, uint8_t byte, uint64_t micros) {
    if (eventCount < kMaxLineEvents) events[eventCount++] = LineEvent{sent, byte, micros};
    if (forward) forward(port, sent, byte, micros);
}

// One finding's line, where this system has it.
void finding(CheckFindingId id, const char *format, ...) __attribute__((format(printf, 2, 3)));
void finding(CheckFindingId id, const char *format, ...) {
    if (!checkFindingShown(id, portFindings())) return;
    printf("%s: ", kCheckFindings[id].label);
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
    finding(FindingDevice, "%s -> %s", path, resolved);
    if (facts.pseudoTerminal)
        finding(FindingDriver, "none: a pseudo-terminal (no breaks, no modem lines)");
    else
        finding(FindingDriver, "%s", facts.driver[0] ? facts.driver : "unknown");
    if (facts.usb)
        finding(FindingAdapter, "USB %04x:%04x %s %s, chip %s", facts.vendorId, facts.productId,
                facts.manufacturer, facts.product, facts.chip[0] ? facts.chip : "unknown");
    else
        finding(FindingAdapter, "not a USB adapter, or not known");
}

void reportPermissions(int port) {
    PortPermissions p;
    portPermissions(port, &p);
    if (p.error) {
        finding(FindingPermissions, "%s: %s", portDevicePath(port), strerror(p.error));
        return;
    }
    finding(FindingPermissions, "%s %s:%s, read and write %s", p.mode, p.owner, p.group,
            p.allowed ? "allowed" : "denied");
    static const char *const kDialout[] = {
        "none on this system", "you are in it", "not needed: you are root",
        "you are not in it (sudo usermod -aG dialout $USER, then log in again)"};
    finding(FindingDialout, "%s", kDialout[p.dialout]);
}

void reportPortGrabbers() {
    static const CheckFindingId kGrabbers[] = {FindingModemManager, FindingBrltty}; // by name
    for (CheckFindingId id : kGrabbers) {
        const char *name = kCheckFindings[id].label;
        int pid = processRunning(name);
        if (pid)
            finding(id,
                    "running (pid %d): it may take new serial ports; see README, "
                    "\"Troubleshooting a port\"",
                    pid);
        else
            finding(id, "not running");
    }
}

void reportHolders(int port) {
    PortHolder holders[kMaxHolders];
    int n = portHolders(port, holders, kMaxHolders);
    if (n == 0) finding(FindingHolder, "not found (another user's process, or it has let go)");
    for (int i = 0; i < n; i++)
        finding(FindingHolder, "pid %d (%s)", holders[i].pid, holders[i].name);
}

void reportOpenPort(int port, const SerialFacts &before) {
    PortOpenState state;
    if (portOpenState(port, &state) == kPortNotOpen) return;
    if (state.settingsKnown)
        finding(FindingLineSettings, "%d bit/s %d%c%d", state.bitsPerSecond, state.dataBits,
                state.parity, state.stopBits);
    const PortWakeup *w = portWakeup(port); // as the port chose it when it opened
    finding(Finding110, "%s (read back as %d bit/s)",
            w->method == WakeupBytes ? "made exactly" : "not made exactly",
            w->readBackBitsPerSecond);
    static const char *const kLowLatency[] = {"not offered by the driver", "on (it already was)",
                                              "on (switched on for this session)",
                                              "refused by the driver"};
    finding(FindingLowLatency, "%s", kLowLatency[state.lowLatency]);
    if (before.latencyTimerMs < 0 && state.latencyTimerMs < 0)
        finding(FindingLatencyTimer, "none");
    else
        finding(FindingLatencyTimer, "%d ms before the low-latency request, %d ms after",
                before.latencyTimerMs, state.latencyTimerMs);
}

LatencyStats reportLatency(CheckFindingId label, uint32_t *values, int count, const char *what) {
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
        finding(FindingAlsoOpen, "pid %d (%s)", o.holders[i].pid, o.holders[i].name);
    if (o.count > kMaxPortOpeners)
        finding(FindingAlsoOpen, "%d more programs", o.count - kMaxPortOpeners);
    if (o.count == 0)
        finding(FindingAlsoOpen, "by no other program%s", o.hidden ? " that could be seen" : "");
    if (o.hidden)
        finding(FindingNotSeen, "the open files of other users' programs (run check as root to see "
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
        finding(FindingLineEchoes,
                "no (%d bytes came back, but no echo of the end byte, which the pager does "
                "not answer: they were answers)",
                t.echoes);
    else
        finding(FindingLineEchoes,
                t.echoes > 0 ? "yes (%d of %d bytes since the handshake)" : "no (%d of %d)",
                t.echoes, t.sent);
    o->answered = t.answers > 0 || o->silentEcho;
    finding(FindingAnswered, o->answered ? "yes" : "no");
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
    finding(FindingPassword, "%s", password);
    char version[3];
    if (versionAnswer(events, eventCount, version))
        finding(FindingVersion, "\"%s\"%s", version,
                session == kSessionBadVersion ? " (not supported)" : "");
    else
        finding(FindingVersion, "not read");
    // Without echo the bytes taken for echoes were the answers, each to the byte before it.
    LatencyStats echo = reportLatency(FindingEchoLatency, t.echo, o->silentEcho ? 0 : t.echoes,
                                      "bytes, each from its sending");
    if (o->silentEcho)
        reportLatency(FindingAnswerLatency, t.echo, t.echoes,
                      "answers, each from the PC's byte before it");
    else
        reportLatency(FindingAnswerLatency, t.answer, t.answers,
                      "answers, each from the PC's byte before it");
    o->medianEchoMicros = echo.medianMicros;
    o->byteMicros = uartByteMicros(baudDivisor(), lineFormatByte());
    uint32_t answer = handshakeAnswerMicros(after.handshake, !o->silentEcho);
    if (answer > kReceiveTimeoutSureMicros + o->byteMicros) o->lateAnswerMicros = answer;
}

const char kCheckHelpStart[] =
    "Usage: kq57-prog check [--port COM1|COM2|DEVICE] [--password NNNN] [--trace FILE]\n"
    "Looks at a serial port and makes one opening with the pager on it (wake-up, handshake,\n"
    "password, version, end byte; nothing is written). Prints one finding a line, as\n"
    "'label: value', in this order (a port that does not open ends its findings there,\n"
    "before the verdict):\n";
const char kCheckHelpEnd[] =
    "The verdict names another program on the port, a late answer, a line without echo, a\n"
    "slow echo, and the others, each with its remedy.\n";

} // namespace

void printPortCheckHelp() {
    fputs(kCheckHelpStart, stdout);
    printCheckFindings(portFindings());
    fputs(kCheckHelpEnd, stdout);
}

int runPortCheck(PortTraceHook alsoTrace) {
    int port = serialSettings.port;
    const char *path = portDevicePath(port);
    eventCount = 0; // this opening's bytes only
    finding(FindingPort, "%s", portName(port));
    SerialFacts facts;
    portFacts(port, &facts);
    reportDevice(path, facts);
    PortFindings has = portFindings(); // only what the system can tell
    if (checkFindingShown(FindingPermissions, has)) reportPermissions(port);
    if (checkFindingShown(FindingModemManager, has)) reportPortGrabbers();

    pulseDtr(); // opens the port as a session does
    static CheckOutcome outcome;
    outcome = CheckOutcome{};
    outcome.session = kSessionNoLink;
    outcome.portName = portName(port);
    outcome.usbAdapter = facts.usb;
    outcome.portProblem = portOpenProblem(port, &outcome.joinDialout);
    char text[2 * kSerialPathSize];
    if (portProblem(port, text, sizeof text)) {
        finding(FindingOpen, "%s", text);
        if (outcome.portProblem == SerialProblemBusy && checkFindingShown(FindingHolder, has))
            reportHolders(port);
    } else {
        finding(FindingOpen, "yes");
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
        finding(FindingWakeup, "%s", portWakeup(port)->reason);
        if (checkFindingShown(FindingAlsoOpen, has)) {
            portOpeners(port, &outcome.openers);
            reportOpeners(outcome.openers);
        }
        outcome.lateBytes = after.heard;
        reportSession(&outcome, after);
        outcome.portProblem = portOpenProblem(port, &outcome.joinDialout); // it may have gone
    }
    int status = checkVerdict(outcome, text, sizeof text);
    finding(FindingVerdict, "%s", text);
    return status;
}
