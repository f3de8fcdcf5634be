// A COM line whose far end the fuzzer drives. Every byte the PC sends goes to the pager
// model, and one input byte then decides what of the model's answer reaches the PC:
//   bits 0..1  0 all of it, 1 nothing at all (not even the echo), 2 all of it with one byte
//              replaced by the next input byte, 3 instead of it 0..3 bytes taken from the input
//   bits 2..3  which byte is replaced (mode 2), how many bytes follow (mode 3)
//   bits 4..7  a gap of that many 16 ms units before the first answer byte, so that answers
//              land before, around and after the receive time-out
// Once the input is used up the pager answers as it should, so every input ends the way a
// working pager would let it. Both port addresses reach the same line.
#include "fuzz/fuzz_line.h"

#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/port.h"
#include "platform/sim/sim_control.h"
#include "platform/uart8250.h"
#include "sim/pager_model.h"

namespace {

constexpr int kQueueSize = 32;
constexpr uint32_t kGapUnitMicros = 16000;

struct QueuedByte {
    uint8_t byte;
    uint64_t at; // complete at the PC's receiver
};

struct FuzzLine {
    uint32_t byteMicros;
    uint64_t lastComplete;
    QueuedByte queue[kQueueSize];
    int queueCount;
};

const uint8_t *input = nullptr;
size_t inputSize = 0;
size_t inputPos = 0;
uint64_t timeLimit = 0;
bool trace = false;

PagerModel pager;
FuzzLine line;
Uart8250 uart;
bool initialised = false;

int takeByte() {
    return inputPos < inputSize ? input[inputPos++] : -1;
}

void enqueue(uint8_t byte, uint64_t at) {
    if (line.queueCount == kQueueSize) return;
    int i = line.queueCount++;
    while (i > 0 && line.queue[i - 1].at > at) {
        line.queue[i] = line.queue[i - 1];
        i--;
    }
    line.queue[i] = QueuedByte{byte, at};
}

// Bytes for the PC after a byte that ended at end. An echo completes with the byte itself;
// every other byte takes its own time on the line, after its delay.
void emit(const PagerOutput *out, int n, bool firstIsEcho, uint64_t end, uint32_t gap) {
    uint64_t previous = end;
    bool gapUsed = false;
    for (int i = 0; i < n; i++) {
        uint64_t complete;
        if (i == 0 && firstIsEcho) {
            complete = end;
        } else {
            uint64_t begin = previous + out[i].delayMicros + (gapUsed ? 0 : gap);
            gapUsed = true;
            if (begin < line.lastComplete) begin = line.lastComplete;
            complete = begin + line.byteMicros;
        }
        if (trace) fprintf(stderr, "  %10.3f ms   <- %02X\n", complete / 1000.0, out[i].byte);
        enqueue(out[i].byte, complete);
        if (complete > line.lastComplete) line.lastComplete = complete;
        previous = complete;
    }
}

bool fuzzOpen(void *) {
    return true;
}
bool fuzzIsOpen(void *) {
    return true;
}

void fuzzSetFormat(void *, uint16_t divisor, uint8_t lcr) {
    line.byteMicros = uartByteMicros(divisor, lcr);
}

void fuzzSetModemLines(void *, uint8_t) {}

void fuzzWriteByte(void *, uint8_t byte, uint64_t, uint64_t end) {
    PagerOutput out[kPagerMaxOutputs + 3];
    PagerEvent event;
    int n = pagerReceive(&pager, byte, out, &event);
    int control = takeByte();
    if (control < 0) control = 0;
    if (trace) fprintf(stderr, "  %10.3f ms -> %02X  (line %02X)\n", end / 1000.0, byte, control);
    int which = (control >> 2) & 3;
    uint32_t gap = static_cast<uint32_t>(control >> 4) * kGapUnitMicros;
    switch (control & 3) {
    case 0: emit(out, n, true, end, gap); break;
    case 1: break;
    case 2:
        if (n > 0) {
            int b = takeByte();
            out[which % n].byte = static_cast<uint8_t>(b < 0 ? 0 : b);
        }
        emit(out, n, true, end, gap);
        break;
    default: {
        int count = 0;
        for (int i = 0; i < which; i++) {
            int b = takeByte();
            if (b < 0) break;
            out[count++] = PagerOutput{static_cast<uint8_t>(b), 0};
        }
        emit(out, count, false, end, gap);
        break;
    }
    }
}

int fuzzReadAvailable(void *, uint8_t *bytes, uint64_t *times, int max, uint64_t now) {
    int n = 0;
    while (n < max && n < line.queueCount && line.queue[n].at <= now) {
        bytes[n] = line.queue[n].byte;
        times[n] = line.queue[n].at;
        n++;
    }
    for (int i = n; i < line.queueCount; i++) line.queue[i - n] = line.queue[i];
    line.queueCount -= n;
    return n;
}

void fuzzWaitReadable(void *, uint64_t deadline, bool watch) {
    uint64_t until = deadline;
    if (watch && line.queueCount > 0 && line.queue[0].at < until) until = line.queue[0].at;
    uint64_t now = simNowMicros();
    if (until > now) simAdvanceMicros(until - now);
}

uint32_t fuzzMicrosToNextTick() {
    return clockMicrosToNextTick();
}

const UartLineOps kFuzzLineOps = {fuzzOpen,          fuzzIsOpen,    fuzzSetFormat,
                                  fuzzSetModemLines, fuzzWriteByte, fuzzReadAvailable,
                                  fuzzWaitReadable};
const UartClock kFuzzClock = {simNowMicros, fuzzMicrosToNextTick};

void checkTime() {
    if (timeLimit != 0 && simNowMicros() > timeLimit) {
        fprintf(stderr, "fuzz line: a link operation still runs after %llu s of virtual time\n",
                static_cast<unsigned long long>(simNowMicros() / 1000000));
        abort();
    }
}

Uart8250 *uartAt(uint16_t address) {
    if (!initialised) simPortsReset();
    uint16_t base = address & ~7u;
    return base == 0x3F8 || base == 0x2F8 ? &uart : nullptr;
}

} // namespace

void simPortsReset() {
    initialised = true;
    pagerInit(&pager);
    line = FuzzLine{};
    line.byteMicros = uartByteMicros(0x0C, 0x03);
    input = nullptr;
    inputSize = 0;
    inputPos = 0;
    timeLimit = 0;
    uartInit(&uart, &kFuzzLineOps, &line, &kFuzzClock);
}

void fuzzLineFeed(const uint8_t *data, size_t size) {
    input = data;
    inputSize = size;
    inputPos = 0;
}

PagerModel *fuzzLinePager() {
    if (!initialised) simPortsReset();
    return &pager;
}

void fuzzLineSetTimeLimit(uint64_t micros) {
    timeLimit = micros;
}

void fuzzLineSetTrace(bool on) {
    trace = on;
}

uint8_t portIn(uint16_t address) {
    simAdvanceMicros(kSimPollMicros);
    checkTime();
    Uart8250 *u = uartAt(address);
    if (!u) return 0xFF;
    bool data = (address & 7) == 0 && !(u->lcr & 0x80);
    uint8_t value = uartRead(u, address & 7);
    if (trace && data)
        fprintf(stderr, "  %10.3f ms      PC reads %02X\n", simNowMicros() / 1000.0, value);
    return value;
}

void portOut(uint16_t address, uint8_t value) {
    checkTime();
    Uart8250 *u = uartAt(address);
    if (u) uartWrite(u, address & 7, value);
}

void portIdle(uint16_t base) {
    checkTime();
    Uart8250 *u = uartAt(base);
    if (u) {
        uartIdle(u);
    } else {
        simAdvanceMicros(clockMicrosToNextTick());
    }
}

uint64_t portQuietSince(uint16_t base) {
    Uart8250 *u = uartAt(base);
    return u ? uartQuietSince(u) : 0;
}

uint64_t portThrEmptySince(uint16_t base) {
    Uart8250 *u = uartAt(base);
    return u ? uartThrEmptySince(u) : 0;
}

void portsRelease() {}

int portProblem(int, char *text, int size) {
    if (size > 0) text[0] = '\0';
    return 0;
}
