// Polled 8250 driver. Its waits are polling loops that hand the processor back between polls
// (link/wait.h) without changing what they observe: every poll reads LSR and the time of day,
// and a wait ends on the clock change it counts to.
#include "link/uart.h"

#include "link/serial_settings.h"
#include "link/wait.h"
#include "platform/clock.h"
#include "platform/pc.h"
#include "platform/port.h"
#include "platform/port_trace.h"

#include <cstdio>

uint32_t byteTimeCount = 0;

namespace {

bool justReceived = false; // the driver's last step was a receive that returned a byte

constexpr int kWakeUpBytes = 6;
constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrThrEmpty = 0x20;
constexpr uint8_t kMcrDtrOn = 0x01;
constexpr uint8_t kMcrAllOff = 0x00;
constexpr int kPulseTrainHundredths = 50;

enum Register {
    RegData = 0,
    RegIer = 1,
    RegIirFcr = 2,
    RegLcr = 3,
    RegMcr = 4,
    RegLsr = 5,
    RegMsr = 6
};

// The base address is taken anew at every access, so a change of port applies at once.
uint8_t readReg(int reg) {
    return portIn(static_cast<uint16_t>(uartBase() + reg));
}
void writeReg(int reg, uint8_t value) {
    portOut(static_cast<uint16_t>(uartBase() + reg), value);
}

void waitThrEmpty() {
    while (!(readReg(RegLsr) & kLsrThrEmpty)) waitForUart(uartBase());
}

int hundredthsNow() {
    TimeOfDay t;
    clockTimeOfDay(&t);
    return t.hundredths;
}

} // namespace

uint16_t uartBase() {
    return serialSettings.port == 2 ? kCom2Base : kCom1Base;
}

uint8_t lineFormatByte() {
    int parity = serialSettings.parity & 7;
    if (parity == 2) parity = 3;
    int stopBit = (serialSettings.stopBits - 1) & 1; // 1 one stop bit, 2 two, 3 one again
    // Loading refuses data bits outside 5..8.
    return static_cast<uint8_t>(parity << 3 | stopBit << 2 | ((serialSettings.dataBits - 5) & 3));
}

uint16_t baudDivisor() {
    // Below 2 bit/s there is no 16-bit divisor (and 0 would divide by zero).
    int32_t baud = serialSettings.baud >= 2 ? serialSettings.baud : kDefaultSerialSettings.baud;
    int32_t divisor = 115200 / baud;
    return static_cast<uint16_t>(divisor & 0xFFFF);
}

void programLine(uint16_t divisor) {
    uint8_t format = lineFormatByte();
    writeReg(RegLcr, format | 0x80);
    writeReg(RegData, static_cast<uint8_t>(divisor & 0xFF));
    writeReg(RegIer, static_cast<uint8_t>(divisor >> 8));
    writeReg(RegIirFcr, 0x00);
    writeReg(RegLcr, format);
    writeReg(RegIer, 0x00);
    readReg(RegData);
    readReg(RegIirFcr);
    readReg(RegLsr);
    readReg(RegMsr);
    writeReg(RegMcr, kMcrDtrOn);
}

void uartSetup() {
    programLine(baudDivisor());
    calibrateByteTime();
}

// The count is the time in microseconds that the zero byte waits in THR for the
// transmitter, which sendByte then pauses three times over, as a loop polling without a
// break would count it: from the moment THR became empty to the moment it is empty again.
// Both moments come from the port, not from when the program looked: a program that was
// given no processor just as THR emptied would write the byte late, into a shift register
// already part-way through the byte ahead, and count short, pacing the whole session too
// closely. A late look never makes the count shorter than the byte ahead.
void calibrateByteTime() {
    uint64_t entered = clockMicros();
    waitThrEmpty();
    // THR already empty when the calibration began: the count starts then.
    uint64_t start = portThrEmptySince(uartBase());
    if (start < entered) start = entered;
    uint64_t written = clockMicros();
    if (start > written) start = written;
    writeReg(RegData, 0x00);
    waitThrEmpty();
    uint64_t now = clockMicros();
    uint64_t end = portThrEmptySince(uartBase());
    if (end == 0 || end > now) end = now;
    uint64_t elapsed = end > start ? end - start : 0;
    byteTimeCount = elapsed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(elapsed);
}

void pulseDtr() {
    uartSetup();
    TimeOfDay t;
    clockTimeOfDay(&t);
    int start = t.second * 100 + t.hundredths;
    for (;;) {
        clockTimeOfDay(&t);
        int elapsed = t.second * 100 + t.hundredths - start;
        if (elapsed < 0) elapsed += 6000; // the minute changed
        writeReg(RegMcr, elapsed % 10 <= 6 ? kMcrDtrOn : kMcrAllOff);
        if (elapsed >= kPulseTrainHundredths) break;
        // The reading can only change with the next tick.
        waitMicros(clockMicrosToNextTick());
    }
}

namespace {

void sendWakeUpBytes() {
    for (int i = 0; i < kWakeUpBytes; i++) sendByte(0x00);
}

void noteWakeUp(const char *what, const char *doubt) {
    char text[256];
    snprintf(text, sizeof text, "wake-up %s: %s", what, doubt);
    portTraceNote(serialSettings.port, text);
}

} // namespace

// Where the line makes the zeros' low times with break, its own times tell whether each low
// held: one that may not have (the driver or the system kept the program from an edge) gets
// the wake-up made again, once, before the calibration. The zeros still on their way run
// whole then, the new ones after them.
int wakeUpPager() {
    programLine(kWakeUpDivisor);
    char doubt[128];
    portTakeLowsOutcome(uartBase(), doubt, sizeof doubt); // what came before is not the wake-up's
    sendWakeUpBytes();
    int outcome = portTakeLowsOutcome(uartBase(), doubt, sizeof doubt);
    if (outcome == kPortLowDoubtful) {
        noteWakeUp("made again", doubt);
        sendWakeUpBytes();
        if (portTakeLowsOutcome(uartBase(), doubt, sizeof doubt) == kPortLowDoubtful)
            noteWakeUp("made again, and again doubtful", doubt);
    }
    uartSetup();
    return outcome == kPortCannotBreak ? kWakeUpImpossible : kWakeUpSent;
}

// The pause counts from the moment the caller went on. Right after a receive that is when
// the received byte came in, on an ideal line the end of its last stop bit; over a latent one
// (a USB adapter's packets, a receive FIFO's time-out) the byte is handed over later, and
// counting from then would add the latency to every byte. So after a receive the pause counts
// from when the line last carried a byte as the port knows it (the modelled end of the
// program's own byte, which its echo confirms, or the arrival of an answer byte), never from
// later than now. After anything else (a tick wait, a time-out, another send) it counts from
// now as before, so no gap the pager sees is shorter than on an ideal line.
int sendByte(uint8_t b) {
    uint32_t pause = 3u * byteTimeCount; // modulo 2^32, as the count it stands for
    if (pause > 0) {
        uint64_t now = clockMicros();
        uint64_t from = now;
        if (justReceived) {
            uint64_t quiet = portQuietSince(uartBase());
            if (quiet != 0 && quiet < now) from = quiet;
        }
        if (from + pause > now) waitMicros(from + pause - now);
    }
    justReceived = false;
    waitThrEmpty();
    writeReg(RegData, b);
    return kByteSent;
}

int receiveByte(uint8_t *place) {
    int noted = hundredthsNow();
    int changes = 0;
    for (;;) {
        if (readReg(RegLsr) & kLsrDataReady) {
            *place = readReg(RegData);
            justReceived = true;
            return kByteReceived;
        }
        int now = hundredthsNow();
        if (now != noted) {
            changes++;
            noted = now;
        }
        if (changes > kReceiveTimeoutChanges) {
            justReceived = false;
            return kByteTimedOut;
        }
        waitForUart(uartBase());
    }
}

void waitTicks(int16_t n) {
    justReceived = false;
    int noted = hundredthsNow();
    int changes = 0;
    while (changes < n) {
        int now = hundredthsNow();
        if (now != noted) {
            changes++;
            noted = now;
        }
        if (changes < n) waitForUart(uartBase());
    }
}

void discardWaitingByte() {
    justReceived = false;
    if (readReg(RegLsr) & kLsrDataReady) readReg(RegData);
}

void uartReset() {
    byteTimeCount = 0;
    justReceived = false;
}
