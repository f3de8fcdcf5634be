// Simulated console input and the console calls that have no screen effect: a scripted key
// queue on the virtual clock, and counters for the bell and the cursor shape.
#include "platform/console.h"
#include "platform/screen_buffer.h"
#include "platform/sim/sim_control.h"
#include "platform/sim/sim_internal.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kQueueSize = 8192;
constexpr uint64_t kIdleLimitMicros = 3600ULL * 1000000ULL; // an hour of waiting is a hung test

struct KeyEntry {
    int code;        // key code 0..255, or -1 for a delay
    uint32_t millis; // length of a delay
};

KeyEntry keyQueue[kQueueSize];
int queueHead = 0;
int queueCount = 0;
uint64_t keysReadyAt = 0;  // virtual time from which the head key may be read
uint64_t lastKeyEvent = 0; // virtual time of the last push or read
int bellCount = 0;
int cursorNormalCount = 0;
int signalHoldDepth = 0;
int endingSoonAfter = -1; // conEndingSoon answers false this many times more; -1: always

// Delays at the head of the queue start counting as soon as everything before them is read.
void settleDelays() {
    while (queueCount > 0 && keyQueue[queueHead].code < 0) {
        uint64_t now = simNowMicros();
        uint64_t start = keysReadyAt > now ? keysReadyAt : now;
        keysReadyAt = start + static_cast<uint64_t>(keyQueue[queueHead].millis) * 1000;
        queueHead = (queueHead + 1) % kQueueSize;
        queueCount--;
    }
}

void push(int code, uint32_t millis) {
    if (queueCount == kQueueSize) {
        fprintf(stderr, "simulated keyboard: key queue full (%d entries)\n", kQueueSize);
        abort();
    }
    keyQueue[(queueHead + queueCount) % kQueueSize] = KeyEntry{code, millis};
    queueCount++;
    lastKeyEvent = simNowMicros();
    settleDelays();
}

bool keyReady() {
    return queueCount > 0 && simNowMicros() >= keysReadyAt;
}

void checkNotHung(uint64_t until) {
    if (queueCount == 0 && until - lastKeyEvent > kIdleLimitMicros) {
        fprintf(stderr,
                "simulated keyboard: no key left and the program waited for one for more than "
                "an hour of virtual time (a missing key in the test script?)\n");
        abort();
    }
}

} // namespace

void simConsoleReset() {
    queueHead = 0;
    queueCount = 0;
    keysReadyAt = 0;
    lastKeyEvent = simNowMicros();
    bellCount = 0;
    cursorNormalCount = 0;
    signalHoldDepth = 0;
    endingSoonAfter = -1;
    screenReset();
}

void simPushKey(int code) {
    push(code & 0xFF, 0);
}

void simPushExtendedKey(int scanCode) {
    push(0, 0);
    push(scanCode & 0xFF, 0);
}

void simPushText(const char *text) {
    for (; *text; text++) push(static_cast<uint8_t>(*text), 0);
}

void simPushDelayMillis(uint32_t millis) {
    push(-1, millis);
}

int simKeysLeft() {
    int keys = 0;
    for (int i = 0; i < queueCount; i++) keys += keyQueue[(queueHead + i) % kQueueSize].code >= 0;
    return keys;
}

int simBellCount() {
    return bellCount;
}
int simCursorNormalCount() {
    return cursorNormalCount;
}

bool conKeyWaiting() {
    if (keyReady()) return true;
    // A loop that only polls the keyboard must still see time pass.
    simAdvanceMicros(kSimPollMicros);
    checkNotHung(simNowMicros());
    return keyReady();
}

int conReadKey() {
    if (!keyReady()) {
        checkNotHung(simNowMicros() + kIdleLimitMicros + 1);
        simAdvanceMicros(keysReadyAt - simNowMicros());
    }
    int code = keyQueue[queueHead].code;
    queueHead = (queueHead + 1) % kQueueSize;
    queueCount--;
    lastKeyEvent = simNowMicros();
    settleDelays();
    return code;
}

bool conWaitKey(uint32_t maxMillis) {
    if (keyReady()) return true;
    uint64_t now = simNowMicros();
    uint64_t end = now + static_cast<uint64_t>(maxMillis) * 1000;
    if (queueCount > 0 && keysReadyAt <= end) {
        simAdvanceMicros(keysReadyAt - now);
        return true;
    }
    checkNotHung(end);
    simAdvanceMicros(end - now);
    return false;
}

void conBell() {
    bellCount++;
}
void conCursorNormal() {
    cursorNormalCount++;
}
void conHoldSignals() {
    signalHoldDepth++;
}
void conReleaseSignals() {
    if (signalHoldDepth > 0) signalHoldDepth--;
}
int conHeldSignal() {
    return 0; // nothing signals a simulated program
}
bool conEndingSoon() {
    if (endingSoonAfter < 0) return false;
    if (endingSoonAfter == 0) return true;
    endingSoonAfter--;
    return false;
}
void simSetEndingSoonAfter(int calls) {
    endingSoonAfter = calls;
}
int simSignalHoldDepth() {
    return signalHoldDepth;
}
void conFlush() {}
void consoleStart() {}
void consoleEnd() {}
