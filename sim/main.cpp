// kq57-sim: a KQ57 pager on a pseudo-terminal, for trying the tool and for its tests.
//
// One poll loop on the pty master. Echo and answers are written as soon as they are due (the
// tool's side models the line timing); late answers wait in a queue with their due time, so
// the loop never blocks. The slave stays open here as well, so the line survives the tool
// closing and reopening it.
#include "sim/sim_program.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <deque>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr uint64_t kSaveIdleMicros = 200000; // a write burst has ended after this much quiet

struct Pending {
    uint64_t due;
    uint8_t byte;
    bool echo;
};

volatile sig_atomic_t stopSignal = 0;

void onSignal(int sig) {
    stopSignal = sig;
}

PagerModel pager;
SimOptions options;
SimPty pty;
std::deque<Pending> pending;
bool memoryDirty = false; // written since the last save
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

void queueOutput(uint64_t due, uint8_t byte, bool echo) {
    auto it = pending.end();
    while (it != pending.begin() && (it - 1)->due > due) --it;
    pending.insert(it, Pending{due, byte, echo});
}

void receiveByte(uint8_t byte, uint64_t now) {
    PagerOutput out[kPagerMaxOutputs];
    PagerEvent event;
    int count = pagerReceive(&pager, byte, out, &event);
    char text[80];
    pagerDescribe(&event, text, sizeof text);
    bool dropped =
        pager.faults.dropAfterBytes >= 0 && pager.bytesReceived > pager.faults.dropAfterBytes;
    simTraceByte(true, byte, dropped ? "(line dropped)" : text);

    uint64_t due = now;
    for (int i = 0; i < count; i++) {
        due += out[i].delayMicros;
        queueOutput(due, out[i].byte, i == 0 && !pager.faults.noEcho);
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
    uint8_t buffer[256];
    int n = 0;
    while (!pending.empty() && pending.front().due <= now && n < 256) {
        buffer[n++] = pending.front().byte;
        simTraceByte(false, pending.front().byte, pending.front().echo ? "echo" : "");
        pending.pop_front();
    }
    if (n == 0) return;
    ssize_t written = write(pty.master, buffer, n);
    pty.unreadOutput = true;
    if (written < n) // nobody reads and the line's buffer is full: those bytes are lost
        simTraceNote("output not delivered (nobody reading)");
}

int timeoutMillis(uint64_t now) {
    uint64_t next = UINT64_MAX;
    if (!pending.empty()) next = pending.front().due;
    if (memoryDirty) next = std::min(next, lastWriteMicros + kSaveIdleMicros);
    if (next == UINT64_MAX) return -1;
    if (next <= now) return 0;
    return static_cast<int>((next - now + 999) / 1000);
}

bool runLoop(const sigset_t *waitMask) {
    while (!stopSignal) {
        uint64_t now = simMonotonicMicros();
        sendDue(now);
        if (watchFd >= 0) simSlaveEvents(&pty, watchFd);
        if (memoryDirty && now >= lastWriteMicros + kSaveIdleMicros) saveMemory("write burst done");

        pollfd fds[2] = {{pty.master, POLLIN, 0}, {watchFd, POLLIN, 0}};
        int ms = timeoutMillis(now);
        timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
        int r = ppoll(fds, watchFd >= 0 ? 2 : 1, ms < 0 ? nullptr : &ts, waitMask);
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

// 0: ready to run; otherwise the exit status (1 after --help or --version, 2 on a failure).
int setUp(int argc, char **argv) {
    std::string error;
    if (!simParseOptions(argc, argv, &options, &error)) {
        warn(error + " (see --help)");
        return 2;
    }
    if (options.help) {
        simPrintHelp(stdout);
        return 1;
    }
    if (options.showVersion) {
        simPrintVersion(stdout);
        return 1;
    }
    // Refused now rather than found out at the first save, after a session was lost.
    if (!options.saveFile.empty() && !simCanSaveMemory(options.saveFile, &error)) {
        warn("cannot save memory: " + error);
        return 2;
    }
    pagerInit(&pager);
    if (!options.memoryFile.empty()) {
        if (!simLoadMemory(options.memoryFile, pager.memory, &error)) {
            warn("cannot load memory: " + error);
            return 2;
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

    if (!options.traceFile.empty() && !simTraceOpen(options.traceFile, &error)) {
        warn("cannot open trace: " + error);
        return 2;
    }
    if (!simOpenPty(&pty, &error)) {
        warn(error);
        return 2;
    }
    if (!options.link.empty() && !simCreateLink(options.link, pty.path, &error)) {
        warn(error);
        return 2;
    }
    watchFd = simWatchSlave(&pty);
    simTraceNote(("pager on " + pty.path).c_str());
    return 0;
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
    if (status != 0) {
        simTraceClose();
        return status == 1 ? 0 : status;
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
