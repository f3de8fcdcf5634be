#include "platform/line_shaper.h"

#include "platform/uart8250.h"

namespace {

// false: the device refused it.
bool setBreak(LineShaper *s, bool on) {
    bool taken = s->ops->setBreak == nullptr || s->ops->setBreak(s->line, on);
    s->breakOn = on && taken;
    return taken;
}

// The time the driver was done with a request: a USB adapter's driver returns once the
// adapter has taken it, which may be well after the request was made.
uint64_t doneAt(const LineShaper *s, uint64_t now) {
    uint64_t done = s->clockNow ? s->clockNow() : now;
    return done > now ? done : now;
}

uint32_t toleranceOf(uint32_t low) {
    return low * kLowTolerancePercent / 100;
}

// A break begun within a millisecond of its time ends at the modelled moment, in step with the
// UART; one asked for later (the program woke late) keeps its whole low time from when it was
// asked for.
constexpr uint64_t kLateBreakMicros = 1000;

// The break took effect between the ask and the driver's return. A driver that returned within
// kLateBreakMicros took it when asked. A slower one (an adapter's control transfer, a guest
// given no processor) may have taken it at either end: an emulated adapter's completed 2.5 ms
// after it took the break, another took one 5 ms after the ask. The low is centred on that
// span, so that it is within tolerance from either end while the span is shorter than twice
// the tolerance; it never ends later than the tolerance after the ask, which lies before the
// stop bit's sampling point (half a bit past the low, 5 % of a low of ten bits).
bool startLow(LineShaper *s, uint64_t from, uint32_t low, uint64_t now) {
    if (!setBreak(s, true)) {
        s->breakRefused = true;
        return false;
    }
    uint64_t done = doneAt(s, now);
    uint64_t end = (now > from + kLateBreakMicros ? now : from) + low;
    if (done - now > kLateBreakMicros) {
        end += (done - now) / 2;
        uint64_t latest = now + low + toleranceOf(low);
        if (end > latest) end = latest;
    }
    s->lowEnd = end;
    s->lowPending = true;
    s->askedOn = now;
    s->doneOn = done;
    s->modelledLow = low;
    s->lowCut = false;
    return true;
}

// The stop bits count from when the driver was done ending the break, so that a break that
// ended late never cuts them short. A low that ran as modelled is timed: from the end asked
// for to the beginning done it was at least so long, from the end done to the beginning asked
// for at most.
void endLow(LineShaper *s, uint64_t now, bool asModelled) {
    s->lowPending = false;
    setBreak(s, false);
    uint64_t done = doneAt(s, now);
    s->offAt = done;
    s->lowsMade++;
    if (!asModelled || s->lowCut || s->anyDoubtful) return;
    uint64_t shortest = now > s->doneOn ? now - s->doneOn : 0;
    uint64_t longest = done - s->askedOn;
    uint32_t low = s->modelledLow;
    if (shortest + toleranceOf(low) >= low && longest <= low + toleranceOf(low)) return;
    s->anyDoubtful = true;
    s->doubtful = ShaperLowTimes{s->lowsMade, static_cast<uint32_t>(shortest),
                                 static_cast<uint32_t>(longest), low};
}

void giveFormat(LineShaper *s, uint16_t divisor, uint8_t lcr) {
    s->ops->setFormat(s->line, divisor, lcr);
    s->deviceKnown = true;
    s->deviceDivisor = divisor;
    s->deviceLcr = lcr;
}

// The device refused the break of a zero from start to end. Where it makes the speed after
// all, that zero and every one after it go to it as bytes at the UART's speed.
void breakRefused(LineShaper *s, uint64_t start, uint64_t end) {
    if (!s->bytesIfRefused) return;
    s->breakFrom = 0;
    giveFormat(s, s->uartDivisor, s->uartLcr);
    s->ops->writeByte(s->line, 0x00, start, end);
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
    s->breakRefused = false;
    s->deviceKnown = false;
    s->breakOn = false;
    s->lowPending = false;
    s->onPending = false;
    s->offAt = 0;
    s->lowsMade = 0;
    s->anyDoubtful = false;
}

void shaperSetBytesIfRefused(LineShaper *s, bool bytes) {
    s->bytesIfRefused = bytes;
}

bool shaperUsesBreakAt(const LineShaper *s, uint16_t divisor) {
    uint32_t d = divisor == 0 ? 65536 : divisor;
    return s->breakFrom != 0 && d >= s->breakFrom;
}

void shaperFormat(LineShaper *s, uint16_t divisor, uint8_t lcr) {
    s->uartDivisor = divisor;
    s->uartLcr = lcr;
    if (shaperUsesBreakAt(s, divisor)) return; // the device keeps the speed it makes
    // While a break is on, giving the device its format again would end it on some drivers
    // (platform/real/serial_facts.cpp); the same device with the same format needs nothing.
    if (s->breakOn && s->deviceKnown && s->deviceDivisor == divisor && s->deviceLcr == lcr) return;
    giveFormat(s, divisor, lcr);
    if (s->breakOn) setBreak(s, true);
}

void shaperByte(LineShaper *s, uint8_t byte, uint64_t start, uint64_t end, uint16_t divisor,
                uint8_t lcr, uint64_t now) {
    shaperService(s, now);
    // Only the wake-up's zeros are made with break; any other byte at a speed the device
    // cannot make goes as a byte at the device's speed.
    if (!shaperUsesBreakAt(s, divisor) || byte != 0x00) {
        s->onPending = false;
        if (s->lowPending) endLow(s, now, false);
        s->ops->writeByte(s->line, byte, start, end);
        return;
    }
    if (s->breakRefused) return; // neither a break nor the speed: nothing makes it
    uint32_t low = shaperLowMicros(divisor, lcr);
    uint64_t earliest = s->offAt != 0 ? s->offAt + s->stopMicros : 0;
    s->stopMicros = end - start > low ? static_cast<uint32_t>(end - start - low) : 0;
    if (now < earliest) {
        s->onPending = true;
        s->onAt = earliest;
        s->lowLength = low;
        s->pendingCut = false;
        return;
    }
    if (!startLow(s, start, low, now)) breakRefused(s, start, end);
}

void shaperRetime(LineShaper *s, uint32_t oldByteMicros, uint32_t newByteMicros, uint64_t now) {
    if (oldByteMicros == 0) return;
    if (s->onPending) {
        s->lowLength =
            static_cast<uint32_t>(uint64_t{s->lowLength} * newByteMicros / oldByteMicros);
        s->pendingCut = true;
    }
    if (!s->lowPending || s->lowEnd <= now) return;
    s->lowEnd = now + (s->lowEnd - now) * newByteMicros / oldByteMicros;
    s->lowCut = true;
}

void shaperService(LineShaper *s, uint64_t now) {
    if (s->onPending && s->onAt <= now) {
        s->onPending = false;
        if (!startLow(s, s->onAt, s->lowLength, now))
            breakRefused(s, s->onAt, s->onAt + s->lowLength + s->stopMicros);
        else
            s->lowCut = s->pendingCut;
        return;
    }
    if (s->lowPending && s->lowEnd <= now) endLow(s, now, true);
}

uint64_t shaperNextEvent(const LineShaper *s) {
    if (s->onPending) return s->onAt;
    return s->lowPending ? s->lowEnd : 0;
}

int shaperTakeOutcome(LineShaper *s, ShaperLowTimes *doubtful) {
    int outcome = kShaperLowsHeld;
    if (s->breakRefused && !s->bytesIfRefused)
        outcome = kShaperCannotBreak;
    else if (s->anyDoubtful)
        outcome = kShaperLowDoubtful;
    if (outcome == kShaperLowDoubtful && doubtful) *doubtful = s->doubtful;
    s->lowsMade = 0;
    s->anyDoubtful = false;
    return outcome;
}
