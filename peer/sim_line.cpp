// kq57-sim's serial line: wire times and the hand-over of the PC's receiver.
#include "peer/sim_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

SimWireByte &at(SimLine *line, int i) {
    return line->bytes[(line->head + i) % kSimLineBytes];
}

uint64_t nextRandom(SimLine *line) { // splitmix64: the same seed gives the same delays
    uint64_t z = (line->random += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// The first undecided n bytes go to the PC together at base, plus jitter, never before the
// group before them.
void settle(SimLine *line, int n, uint64_t base) {
    uint64_t t = base;
    if (line->options.jitterMicros > 0) t += nextRandom(line) % (line->options.jitterMicros + 1);
    if (t < line->lastHandOver) t = line->lastHandOver;
    for (int i = 0; i < n; i++) at(line, line->decided + i).handOver = t;
    line->decided += n;
    line->lastHandOver = t;
}

// Decides every group that now can tell. Returns when the open group must be looked at
// again (UINT64_MAX if there is none): a byte that has not come yet may still join it.
uint64_t decide(SimLine *line, uint64_t now) {
    while (line->decided < line->count) {
        int first = line->decided;
        const SimWireByte &b = at(line, first);
        switch (line->options.kind) {
        case SimLineWire:
        case SimLineInstant: settle(line, 1, b.wireEnd); break;
        case SimLineUsb: {
            uint64_t leaves = b.wireEnd + line->options.usbMicros;
            int n = 1;
            while (first + n < line->count && at(line, first + n).wireEnd <= leaves) n++;
            // Bytes come in wire order: a later one that missed the packet closes it.
            if (first + n == line->count && now < leaves) return leaves;
            settle(line, n, leaves);
            break;
        }
        case SimLineFifo: {
            int n = 1;
            for (;;) {
                const SimWireByte &last = at(line, first + n - 1);
                if (n == kSimFifoTrigger) {
                    settle(line, n, last.wireEnd);
                    break;
                }
                uint64_t quiet = last.wireEnd + uint64_t{kSimFifoQuietChars} * last.charMicros;
                if (first + n < line->count) {
                    if (at(line, first + n).wireEnd <= quiet) {
                        n++;
                        continue;
                    }
                } else if (now < quiet) {
                    return quiet;
                }
                settle(line, n, quiet);
                break;
            }
            break;
        }
        }
    }
    return UINT64_MAX;
}

bool push(SimLine *line, uint8_t byte, bool echo, uint32_t charMicros, uint64_t wireEnd) {
    if (line->count == kSimLineBytes) return false;
    SimWireByte &b = at(line, line->count);
    b.byte = byte;
    b.echo = echo;
    b.charMicros = charMicros;
    b.wireEnd = wireEnd;
    b.handOver = 0;
    line->count++;
    return true;
}

uint32_t lineTime(const SimLine *line, uint32_t charMicros) {
    return line->options.kind == SimLineInstant ? 0 : charMicros;
}

} // namespace

void simLineInit(SimLine *line, const SimLineOptions &options) {
    std::memset(static_cast<void *>(line), 0, sizeof *line);
    line->options = options;
    line->random = options.seed;
}

bool simLineParseModel(const char *text, SimLineOptions *options) {
    if (std::strcmp(text, "wire") == 0) {
        options->kind = SimLineWire;
    } else if (std::strcmp(text, "fifo") == 0) {
        options->kind = SimLineFifo;
    } else if (std::strcmp(text, "instant") == 0) {
        options->kind = SimLineInstant;
    } else if (std::strncmp(text, "usb:", 4) == 0) {
        const char *digits = text + 4;
        if (*digits < '0' || *digits > '9') return false;
        errno = 0;
        char *end = nullptr;
        long ms = std::strtol(digits, &end, 10);
        if (errno || *end || ms < 1 || ms > kMaxUsbMillis) return false;
        options->kind = SimLineUsb;
        options->usbMicros = static_cast<uint32_t>(ms) * 1000;
    } else {
        return false;
    }
    return true;
}

void simLineDescribe(const SimLineOptions &o, char *text, int size) {
    char model[64];
    switch (o.kind) {
    case SimLineWire: std::snprintf(model, sizeof model, "wire"); break;
    case SimLineFifo:
        std::snprintf(model, sizeof model, "fifo (trigger %d, %d quiet characters)",
                      kSimFifoTrigger, kSimFifoQuietChars);
        break;
    case SimLineUsb:
        std::snprintf(model, sizeof model, "usb:%u (packets %u ms after their first byte)",
                      o.usbMicros / 1000, o.usbMicros / 1000);
        break;
    case SimLineInstant: std::snprintf(model, sizeof model, "instant (no line time)"); break;
    }
    if (o.jitterMicros > 0)
        std::snprintf(text, size, "line %s, jitter up to %u ms, seed %llu", model,
                      o.jitterMicros / 1000, static_cast<unsigned long long>(o.seed));
    else
        std::snprintf(text, size, "line %s", model);
}

uint64_t simLineFromPc(SimLine *line, uint64_t now, uint32_t charMicros) {
    uint64_t start = now > line->lineFree ? now : line->lineFree;
    line->lineFree = start + lineTime(line, charMicros);
    return line->lineFree;
}

bool simLineEcho(SimLine *line, uint8_t byte, uint64_t wireEnd, uint32_t charMicros) {
    return push(line, byte, true, lineTime(line, charMicros), wireEnd);
}

uint64_t simLineSend(SimLine *line, uint8_t byte, uint64_t readyMicros, uint32_t charMicros) {
    uint64_t start = readyMicros > line->lineFree ? readyMicros : line->lineFree;
    uint64_t end = start + lineTime(line, charMicros);
    if (!push(line, byte, false, lineTime(line, charMicros), end)) return 0;
    line->lineFree = end;
    return end;
}

int simLineTake(SimLine *line, uint64_t now, SimWireByte *out, int max) {
    decide(line, now);
    int n = 0;
    while (n < max && line->decided > 0 && at(line, 0).handOver <= now) {
        out[n++] = at(line, 0);
        line->head = (line->head + 1) % kSimLineBytes;
        line->count--;
        line->decided--;
    }
    return n;
}

uint64_t simLineNextEvent(SimLine *line, uint64_t now) {
    uint64_t next = decide(line, now);
    if (line->decided > 0 && at(line, 0).handOver < next) next = at(line, 0).handOver;
    return next;
}
