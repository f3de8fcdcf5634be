// kq57-sim: a KQ57 pager on a pseudo-terminal, for trying the tool and for its tests.
//
// One poll loop on the pty master. Every byte to the PC goes through the line model: it takes
// its character time at the speed the PC set on the terminal, after the byte before it, and
// is written to the master when the PC's receiver would hand it over. The loop sleeps in
// ppoll until exactly that moment and never blocks. The slave stays open here as well, so the
// line survives the tool closing and reopening it.
#include "sim/sim_program.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int kUsageStatus = 2;              // a command line the simulator does not take
constexpr int kStartFailed = 2;              // memory, trace, pseudo-terminal or link failed
constexpr int kReadyToRun = 0;               // setUp: everything in place
constexpr int kShownAndDone = 1;             // setUp: --help or --version printed; exit with 0
constexpr uint64_t kSaveIdleMicros = 200000; // a write burst has ended after this much quiet

volatile sig_atomic_t stopSignal = 0;

void onSignal(int sig) {
    stopSignal = sig;
}

PagerModel pager;
SimOptions options;
SimPty pty;
SimLine line;
uint32_t lastCharMicros = 0; // of the format last noted in the trace
bool memoryDirty = false;    // written since the last save
uint64_t lastWriteMicros = 0;
int watchFd = -1;

void warn(const std::string &text) {
    std::fprintf(stderr, "kq57-sim: %s\n", text.c_str());
}

void saveMemory(const char *why) {
    memoryDirty = false;
    if (options.saveFile.empty()) return;
    std::string error;
    if (!simSaveMemory(options.saveFile, pager.memory, &error)) {
        warn("cannot save memory: " + error);
        return;
    }
    simTraceNote((std::string("memory saved (") + why + ")").c_str());
}

// The character time at the terminal's speed and format now; a change is noted in the trace.
uint32_t charMicrosNow() {
    SimLineFormat f;
    uint32_t micros = simLineCharMicros(pty.slave, &f);
    if (micros != 0 && micros != lastCharMicros) {
        lastCharMicros = micros;
        char note[128];
        std::snprintf(note, sizeof note, "line at %u bit/s %d%c%s, %u us a byte%s", f.bitsPerSecond,
                      f.dataBits, f.parity,
                      f.stopHalves == 2   ? "1"
                      : f.stopHalves == 3 ? "1.5"
                                          : "2",
                      micros, f.bitsPerSecond == 110 ? ": the wake-up's speed" : "");
        simTraceNote(note);
    }
    return micros;
}

void lineLost() {
    simTraceNote("line queue full: byte lost");
}

void receiveByte(uint8_t byte, uint64_t now) {
    static uint64_t lastByteMicros = 0;
    if (lastByteMicros != 0 && now - lastByteMicros > kPagerQuietMicros && pagerLineQuiet(&pager))
        simTraceNote("line quiet for over a second: the unfinished command is forgotten");
    lastByteMicros = now;
    PagerOutput out[kPagerMaxOutputs];
    PagerEvent event;
    int count = pagerReceive(&pager, byte, out, &event);
    char text[80];
    pagerDescribe(&event, text, sizeof text);
    bool dropped =
        pager.faults.dropAfterBytes >= 0 && pager.bytesReceived > pager.faults.dropAfterBytes;
    simTraceByte(true, byte, dropped ? "(line dropped)" : text);

    // The PC's byte is on the wire whether or not it comes back; answers count their delay
    // from the end of the byte before them.
    uint32_t charMicros = charMicrosNow();
    uint64_t end = simLineFromPc(&line, now, charMicros);
    for (int i = 0; i < count; i++) {
        if (i == 0 && !pager.faults.noEcho) {
            if (!simLineEcho(&line, out[i].byte, end, charMicros)) lineLost();
            continue;
        }
        uint64_t sent = simLineSend(&line, out[i].byte, end + out[i].delayMicros, charMicros);
        if (sent == 0)
            lineLost();
        else
            end = sent;
    }

    if (event.kind == PagerEventWrite) {
        memoryDirty = true;
        lastWriteMicros = now;
    } else if (event.kind == PagerEventEnd) {
        saveMemory("end of session");
    } else if (event.kind != PagerEventNone && memoryDirty) {
        saveMemory("write burst done");
    }
}

void sendDue(uint64_t now) {
    static SimWireByte handed[kSimLineBytes];
    int n = simLineTake(&line, now, handed, kSimLineBytes);
    if (n <= 0) return;
    // Bytes that come in while nobody has the line open are lost, as on a closed port.
    if (watchFd >= 0) simSlaveEvents(&pty, watchFd);
    if (watchFd >= 0 && pty.openers == 0) {
        char note[80];
        std::snprintf(note, sizeof note, "line not open: %d bytes not delivered", n);
        simTraceNote(note);
        return;
    }
    static uint8_t buffer[kSimLineBytes];
    for (int i = 0; i < n; i++) buffer[i] = handed[i].byte;
    ssize_t written = write(pty.master, buffer, static_cast<size_t>(n));
    for (int i = 0; i < n; i++) simTraceByte(false, handed[i].byte, handed[i].echo ? "echo" : "");
    pty.unreadOutput = true;
    if (written < n) // nobody reads and the line's buffer is full: those bytes are lost
        simTraceNote("output not delivered (nobody reading)");
}

// Until the next hand-over or save, to the microsecond; false when nothing is waiting.
bool timeout(uint64_t now, timespec *ts) {
    uint64_t next = simLineNextEvent(&line, now);
    if (memoryDirty) next = std::min(next, lastWriteMicros + kSaveIdleMicros);
    if (next == UINT64_MAX) return false;
    uint64_t left = next > now ? next - now : 0;
    ts->tv_sec = static_cast<time_t>(left / 1000000);
    ts->tv_nsec = static_cast<long>(left % 1000000) * 1000;
    return true;
}

bool runLoop(const sigset_t *waitMask) {
    while (!stopSignal) {
        uint64_t now = simMonotonicMicros();
        sendDue(now);
        if (watchFd >= 0) simSlaveEvents(&pty, watchFd);
        if (memoryDirty && now >= lastWriteMicros + kSaveIdleMicros) saveMemory("write burst done");

        pollfd fds[2] = {{pty.master, POLLIN, 0}, {watchFd, POLLIN, 0}};
        timespec ts;
        bool timed = timeout(now, &ts);
        int r = ppoll(fds, watchFd >= 0 ? 2 : 1, timed ? &ts : nullptr, waitMask);
        if (r < 0) {
            if (errno == EINTR) continue;
            warn(std::string("poll: ") + std::strerror(errno));
            return false;
        }
        if (r == 0) continue;
        const pollfd &fd = fds[0];
        if (fd.revents & POLLIN) {
            uint8_t buffer[256];
            ssize_t n = read(pty.master, buffer, sizeof buffer);
            now = simMonotonicMicros();
            for (ssize_t i = 0; i < n; i++) { // answer each byte before taking the next
                receiveByte(buffer[i], now);
                sendDue(now);
            }
            if (n > 0) continue;
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        }
        // No slave open (EIO, hang-up): wait a little for the next opener instead of spinning.
        if (fd.revents & (POLLHUP | POLLERR | POLLIN)) {
            timespec pause = {0, 50 * 1000000L};
            ppoll(nullptr, 0, &pause, waitMask);
        }
    }
    return true;
}

// kReadyToRun, kShownAndDone, or the exit status of a failure.
int setUp(int argc, char **argv) {
    std::string error;
    int parsed = simParseOptions(argc, argv, &options, &error);
    if (parsed == kSimOptionsUnknown) {
        std::fputs("Try 'kq57-sim --help' for more information.\n", stderr);
        return kUsageStatus;
    }
    if (parsed != kSimOptionsOk) {
        warn(error + " (see --help)");
        return kUsageStatus;
    }
    if (options.help) {
        simPrintHelp(stdout);
        return kShownAndDone;
    }
    if (options.showVersion) {
        simPrintVersion(stdout);
        return kShownAndDone;
    }
    // Refused now rather than found out at the first save, after a session was lost.
    if (!options.saveFile.empty() && !simCanSaveMemory(options.saveFile, &error)) {
        warn("cannot save memory: " + error);
        return kStartFailed;
    }
    pagerInit(&pager);
    if (!options.memoryFile.empty()) {
        if (!simLoadMemory(options.memoryFile, pager.memory, &error)) {
            warn("cannot load memory: " + error);
            return kStartFailed;
        }
        pager.password[0] = static_cast<uint8_t>(pager.memory[28] >> 8);
        pager.password[1] = static_cast<uint8_t>(pager.memory[28]);
    }
    if (options.havePassword) {
        pager.password[0] = options.password[0];
        pager.password[1] = options.password[1];
        pager.memory[28] = static_cast<uint16_t>(options.password[0] << 8 | options.password[1]);
    }
    if (options.havePagerVersion)
        pager.memory[47] =
            static_cast<uint16_t>(static_cast<uint8_t>(options.pagerVersion[0]) << 8 |
                                  static_cast<uint8_t>(options.pagerVersion[1]));
    if (options.haveReply) {
        pager.reply[0] = options.reply[0];
        pager.reply[1] = options.reply[1];
    }
    pager.faults = options.faults;
    simLineInit(&line, options.line);

    if (!options.traceFile.empty() && !simTraceOpen(options.traceFile, &error)) {
        warn("cannot open trace: " + error);
        return kStartFailed;
    }
    if (!simOpenPty(&pty, &error)) {
        warn(error);
        return kStartFailed;
    }
    if (!options.link.empty() && !simCreateLink(options.link, pty.path, &error)) {
        warn(error);
        return kStartFailed;
    }
    watchFd = simWatchSlave(&pty);
    simTraceNote(("pager on " + pty.path).c_str());
    char model[128];
    simLineDescribe(options.line, model, sizeof model);
    simTraceNote(model);
    // Hand-overs are due to the microsecond; the default timer slack would add 50 us to each.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    return kReadyToRun;
}

} // namespace

int main(int argc, char **argv) {
    // The signals are only taken inside ppoll, so a stop never cuts a save or a trace line.
    sigset_t blocked, waitMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGHUP);
    sigprocmask(SIG_BLOCK, &blocked, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGHUP);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    int status = setUp(argc, argv);
    if (status != kReadyToRun) {
        simTraceClose();
        return status == kShownAndDone ? 0 : status;
    }
    std::printf("%s\n", pty.path.c_str());
    std::fflush(stdout);

    bool clean = runLoop(&waitMask);

    sendDue(UINT64_MAX);
    saveMemory("exit");
    if (!options.link.empty()) simRemoveLink(options.link, pty.path);
    simTraceNote(stopSignal ? "stopped by signal" : "stopped");
    simTraceClose();
    close(pty.master);
    close(pty.slave);
    return clean ? 0 : 1;
}
