// Keyboard half of the console on curses. The terminal's bytes are read here, not by curses,
// and decoded by the key decoder into a queue of PC key codes, so keys typed while the
// program is busy come out later in order. The terminal is only read while the queue has
// room: the rest of a long burst waits in the kernel instead of being lost.
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/port.h"
#include "platform/real/key_map.h"
#include "platform/real/terminal_internal.h"
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int kQueueSize = 512; // keys typed ahead of a transfer, or a paste of a few lines
uint8_t keyQueue[kQueueSize];
int queueHead = 0;
int queueCount = 0;

constexpr int kPendingSize = 64; // bytes read but not yet a whole key
uint8_t pendingBytes[kPendingSize];
int pendingCount = 0;

constexpr int kDefaultEscapeDelayMillis = 100; // a lone Esc: quick for a hand, long for a line

constexpr uint8_t kEsc = 27;

void push(const uint8_t *codes, int n) {
    for (int i = 0; i < n; ++i) {
        keyQueue[(queueHead + queueCount) % kQueueSize] = codes[i];
        ++queueCount;
    }
}

int pop() {
    int code = keyQueue[queueHead];
    queueHead = (queueHead + 1) % kQueueSize;
    --queueCount;
    return code;
}

bool queueHasRoom() {
    return queueCount + 2 <= kQueueSize; // an extended key goes in whole
}

int escapeDelayMillis() {
    static int delay = -1;
    if (delay < 0) {
        const char *text = getenv("ESCDELAY");
        delay = text != nullptr && *text != '\0' ? atoi(text) : kDefaultEscapeDelayMillis;
        if (delay < 0) delay = 0;
    }
    return delay;
}

[[noreturn]] void terminalGone() {
    // Without this, reads would fail at once forever. Under nohup the hangup is ignored,
    // and there is still nothing left to do: no terminal to restore, no output that could
    // reach one. So no at-exit work either, which in a sanitizer build is a leak check that
    // stops every thread with SIGSTOP: the SIGCONT the dying session leader sends to the
    // job cancels that stop, and the check would wait for it forever.
    raise(SIGHUP);
    portsRelease();
    _exit(1);
}

// Sleeps until the terminal has input, a signal arrives or the time has passed (-1: no limit).
// true when there is input.
bool waitForInput(int millis) {
    pollfd fd = {STDIN_FILENO, POLLIN, 0};
    int result = poll(&fd, 1, millis);
    if (result > 0 && (fd.revents & POLLIN)) return true;
    if (result > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL))) terminalGone();
    return false;
}

// Takes what the terminal has now, as far as the pending buffer has room. true when it got some.
bool readAvailable() {
    if (pendingCount == kPendingSize || !waitForInput(0)) return false;
    for (;;) {
        ssize_t n = read(STDIN_FILENO, pendingBytes + pendingCount,
                         static_cast<size_t>(kPendingSize - pendingCount));
        if (n > 0) {
            pendingCount += static_cast<int>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return false;
        terminalGone(); // end of file or EIO: the terminal hung up
    }
}

// Turns the pending bytes into keys while the queue has room. complete: no more bytes are
// coming for an unfinished sequence at the end.
void decodePending(bool complete) {
    while (pendingCount > 0 && queueHasRoom()) {
        uint8_t codes[2];
        int count = 0;
        int used =
            pcKeysFromBytes(pendingBytes, pendingCount, complete, terminalUtf8(), codes, &count);
        if (used == 0) return;
        pendingCount -= used;
        memmove(pendingBytes, pendingBytes + used, static_cast<size_t>(pendingCount));
        // Behind the enlarge notice the form cannot be seen: no key may act on it unseen,
        // except Esc, which leaves.
        if (terminalTooSmall() && !(count == 1 && codes[0] == kEsc)) continue;
        push(codes, count);
    }
}

// Moves everything the terminal has into the queue, as far as it has room. Waits only for
// the rest of a key that has begun.
void pumpInput() {
    if (!terminalActive()) return;
    terminalCheckResize();
    for (;;) {
        decodePending(false);
        if (!queueHasRoom()) return;
        if (readAvailable()) continue;
        if (pendingCount == 0) return;
        // An unfinished key: a lone Esc, or a sequence cut between two reads.
        int wait = pcKeyRestMillis(pendingBytes, pendingCount, escapeDelayMillis());
        if (waitForInput(wait) && readAvailable()) continue;
        decodePending(true);
    }
}

} // namespace

void terminalDropPendingKeys() {
    queueHead = 0;
    queueCount = 0;
}

bool conKeyWaiting() {
    pumpInput();
    conFlush();
    return queueCount > 0;
}

int conReadKey() {
    for (;;) {
        if (queueCount > 0) return pop();
        pumpInput();
        if (queueCount > 0) return pop();
        conFlush();
        if (!terminalActive()) return 27; // no terminal: nothing will ever arrive
        waitForInput(-1);
    }
}

bool conWaitKey(uint32_t maxMillis) {
    uint64_t start = clockMicros();
    for (;;) {
        pumpInput();
        conFlush();
        if (queueCount > 0) return true;
        uint64_t elapsed = (clockMicros() - start) / 1000;
        if (elapsed >= maxMillis || !terminalActive()) return false;
        uint64_t left = maxMillis - elapsed;
        waitForInput(left > 1000000 ? 1000000 : static_cast<int>(left));
    }
}
