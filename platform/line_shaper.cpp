#include "platform/line_shaper.h"

#include "platform/uart8250.h"

namespace {

void setBreak(LineShaper *s, bool on) {
    s->breakOn = on;
    if (s->ops->setBreak) s->ops->setBreak(s->line, on);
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

void shaperInit(LineShaper *s, const UartLineOps *ops, void *line) {
    *s = LineShaper{};
    s->ops = ops;
    s->line = line;
}

void shaperSetBreakFrom(LineShaper *s, uint16_t divisor) {
    s->breakFrom = divisor;
    s->deviceKnown = false;
    s->breakOn = false;
    s->lowPending = false;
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
        s->ops->writeByte(s->line, byte, start, end);
        return;
    }
    s->lowEnd = start + shaperLowMicros(divisor, lcr);
    s->lowPending = true;
    setBreak(s, true);
    shaperService(s, now); // found too late to be made at all: a break as short as it gets
}

void shaperRetime(LineShaper *s, uint32_t oldByteMicros, uint32_t newByteMicros, uint64_t now) {
    if (!s->lowPending || s->lowEnd <= now || oldByteMicros == 0) return;
    s->lowEnd = now + (s->lowEnd - now) * newByteMicros / oldByteMicros;
}

void shaperService(LineShaper *s, uint64_t now) {
    if (!s->lowPending || s->lowEnd > now) return;
    s->lowPending = false;
    setBreak(s, false);
}

uint64_t shaperNextEvent(const LineShaper *s) {
    return s->lowPending ? s->lowEnd : 0;
}
