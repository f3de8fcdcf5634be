// Keyboard half of the console on curses. Terminal input is read without blocking into a
// queue of PC key codes, so keys typed while the program is busy come out later in order.
#define NCURSES_WIDECHAR 1
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/key_map.h"
#include "platform/port.h"
#include "platform/real/terminal_internal.h"
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <curses.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int kQueueSize = 512; // a paste of a few lines; DOS held 15 keys
uint8_t keyQueue[kQueueSize];
int queueHead = 0;
int queueCount = 0;

void push(const uint8_t *codes, int n) {
    // An extended key goes in whole or not at all, so no lone 0 is left behind.
    if (queueCount + n > kQueueSize) return;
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

// Moves everything curses has (its own buffer included) into the queue. stdscr is in
// no-delay mode, so this never blocks beyond the escape-sequence delay after a lone Esc.
void pumpInput() {
    if (!terminalActive()) return;
    for (;;) {
        wint_t value = 0;
        int result = wget_wch(stdscr, &value);
        if (result == ERR) return;
        if (result == KEY_CODE_YES && value == KEY_RESIZE) {
            terminalHandleResize();
            continue;
        }
        uint8_t codes[2];
        int n = pcKeysFromTerminal(result == KEY_CODE_YES, static_cast<uint32_t>(value), codes);
        push(codes, n);
    }
}

// Sleeps until the terminal has input, a signal arrives or the time has passed (-1: no limit).
void waitForInput(int millis) {
    pollfd fd = {STDIN_FILENO, POLLIN, 0};
    int result = poll(&fd, 1, millis);
    if (result > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        // The terminal went away; without this, reads would fail at once forever. Under
        // nohup the hangup is ignored, and there is still nothing left to do.
        raise(SIGHUP);
        portsRelease();
        exit(1);
    }
}

} // namespace

void terminalDropPendingKeys() {
    queueHead = 0;
    queueCount = 0;
}

int conKeyWaiting() {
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

int conWaitKey(uint32_t maxMillis) {
    uint64_t start = clockMicros();
    for (;;) {
        pumpInput();
        conFlush();
        if (queueCount > 0) return 1;
        uint64_t elapsed = (clockMicros() - start) / 1000;
        if (elapsed >= maxMillis || !terminalActive()) return 0;
        uint64_t left = maxMillis - elapsed;
        waitForInput(left > 1000000 ? 1000000 : static_cast<int>(left));
    }
}
