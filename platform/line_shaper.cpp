#include "platform/line_shaper.h"

#include "platform/uart8250.h"

namespace {

void setBreak(LineShaper *s, bool on) {
    s->breakOn = on;
    if (s->ops->setBreak) s->ops->setBreak(s->line, on);
}

// The time the driver was done with a request: a USB adapter's driver returns once the
// adapter has taken it, which may be well after the request was made.
uint64_t doneAt(const LineShaper *s, uint64_t now) {
    uint64_t done = s->clockNow ? s->clockNow() : now;
    return done > now ? done : now;
}

// A break begun within a millisecond of its time ends at the modelled moment, in step with the
// UART; one asked for later (the program woke late) keeps its whole low time from when it was
// asked for. The device takes a break when it is asked: a driver slow to return (an adapter's
// control transfer completing late) has begun it already, and counting from its return would
// stretch the low past the stop bit's sampling point.
constexpr uint64_t kLateBreakMicros = 1000;

void startLow(LineShaper *s, uint64_t from, uint32_t low, uint64_t now) {
    setBreak(s, true);
    s->lowEnd = (now > from + kLateBreakMicros ? now : from) + low;
    s->lowPending = true;
}

// The stop bits count from when the driver was done ending the break, so that a break that
// ended late never cuts them short.
void endLow(LineShaper *s, uint64_t now) {
    s->lowPending = false;
    setBreak(s, false);
    s->offAt = doneAt(s, now);
}

} // namespace

uint32_t shaperLowMicros(uint16_t divisor, uint8_t lcr) {
    uint64_t d = divisor == 0 ? 65536 : divisor;
    uint64_t dataBits = 5 + (lcr & 3);
    // Parity on and even (LCR bits 3 and 4, also as stick parity: space) gives a 0 after zero
    // data bits; odd and mark give a 1, which is high.
    uint64_t parityLow = (lcr & 0x18) == 0x18 ? 1 : 0;
    uint64_t bits = 1 + dataBits + parityLow;
    return static_cast<uint32_t>((2 * bits * d * 1000000 + 115200) / 230400);
}

void shaperInit(LineShaper *s, const UartLineOps *ops, void *line, uint64_t (*clockNow)()) {
    *s = LineShaper{};
    s->ops = ops;
    s->line = line;
    s->clockNow = clockNow;
}

void shaperSetBreakFrom(LineShaper *s, uint16_t divisor) {
    s->breakFrom = divisor;
    s->deviceKnown = false;
    s->breakOn = false;
    s->lowPending = false;
    s->onPending = false;
    s->offAt = 0;
}

bool shaperUsesBreakAt(const LineShaper *s, uint16_t divisor) {
    uint32_t d = divisor == 0 ? 65536 : divisor;
    return s->breakFrom != 0 && d >= s->breakFrom;
}

void shaperFormat(LineShaper *s, uint16_t divisor, uint8_t lcr) {
    if (shaperUsesBreakAt(s, divisor)) return; // the device keeps the speed it makes
    // While a break is on, giving the device its format again would end it on some drivers
    // (platform/real/serial_facts.cpp); the same device with the same format needs nothing.
    if (s->breakOn && s->deviceKnown && s->deviceDivisor == divisor && s->deviceLcr == lcr) return;
    s->ops->setFormat(s->line, divisor, lcr);
    s->deviceKnown = true;
    s->deviceDivisor = divisor;
    s->deviceLcr = lcr;
    if (s->breakOn) setBreak(s, true);
}

void shaperByte(LineShaper *s, uint8_t byte, uint64_t start, uint64_t end, uint16_t divisor,
                uint8_t lcr, uint64_t now) {
    shaperService(s, now);
    // Only the wake-up's zeros are made with break; any other byte at a speed the device
    // cannot make goes as a byte at the device's speed.
    if (!shaperUsesBreakAt(s, divisor) || byte != 0x00) {
        s->onPending = false;
        if (s->lowPending) endLow(s, now);
        s->ops->writeByte(s->line, byte, start, end);
        return;
    }
    uint32_t low = shaperLowMicros(divisor, lcr);
    uint64_t earliest = s->offAt != 0 ? s->offAt + s->stopMicros : 0;
    s->stopMicros = end - start > low ? static_cast<uint32_t>(end - start - low) : 0;
    if (now < earliest) {
        s->onPending = true;
        s->onAt = earliest;
        s->lowLength = low;
        return;
    }
    startLow(s, start, low, now);
}

void shaperRetime(LineShaper *s, uint32_t oldByteMicros, uint32_t newByteMicros, uint64_t now) {
    if (oldByteMicros == 0) return;
    if (s->onPending)
        s->lowLength =
            static_cast<uint32_t>(uint64_t{s->lowLength} * newByteMicros / oldByteMicros);
    if (!s->lowPending || s->lowEnd <= now) return;
    s->lowEnd = now + (s->lowEnd - now) * newByteMicros / oldByteMicros;
}

void shaperService(LineShaper *s, uint64_t now) {
    if (s->onPending && s->onAt <= now) {
        s->onPending = false;
        startLow(s, s->onAt, s->lowLength, now);
        return;
    }
    if (s->lowPending && s->lowEnd <= now) endLow(s, now);
}

uint64_t shaperNextEvent(const LineShaper *s) {
    if (s->onPending) return s->onAt;
    return s->lowPending ? s->lowEnd : 0;
}
