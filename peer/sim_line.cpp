// The line model: wire times and the hand-over of the PC's receiver, one entry of kModels per
// model.
#include "peer/sim_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// i counts from the oldest byte still queued, not from the start of the array: with head 4090, i =
// 10 lands on slot 4 of the 4096.
SimWireByte &at(SimLine *line, int i) {
    return line->bytes[(line->head + i) % kSimLineBytes];
}

// The first undecided n bytes go to the PC together at base, plus jitter, never before the
// group before them.
void settle(SimLine *line, int n, uint64_t base) {
    uint64_t t = handOverAt(&line->handOver, base, line->options.jitterMicros);
    for (int i = 0; i < n; i++) at(line, line->decided + i).handOver = t;
    line->decided += n;
}

// Each model settles the group of undecided bytes that starts at line->decided and returns 0,
// or returns when to look again: a byte that has not come yet may still join the group.
uint64_t settleEach(SimLine *line, uint64_t) {
    settle(line, 1, at(line, line->decided).wireEnd);
    return 0;
}

// Grows the group byte by byte until it is full, the next queued byte comes too late, or the quiet
// time has passed with nothing new. Each byte that joins restarts the quiet time: at 1000 us per
// character, a byte ending at 1000 waits until 5000, and one ending at 5000 still joins and moves
// the limit to 9000.
uint64_t settleFifo(SimLine *line, uint64_t now) {
    int first = line->decided;
    int n = 1;
    for (;;) {
        const SimWireByte &last = at(line, first + n - 1);
        // Tested before the quiet time, so a full group is handed over at the end of its last byte
        // without waiting.
        if (n == kSimFifoTrigger) {
            settle(line, n, last.wireEnd);
            return 0;
        }
        uint64_t quiet = last.wireEnd + uint64_t{kSimFifoQuietChars} * last.charMicros;
        if (first + n < line->count) {
            if (at(line, first + n).wireEnd <= quiet) {
                n++;
                continue;
            }
        } else if (now < quiet) {
            // This time is later than now and so cannot be 0, which decide would take as settled.
            return quiet;
        }
        settle(line, n, quiet);
        return 0;
    }
}

uint64_t settleUsb(SimLine *line, uint64_t now) {
    int first = line->decided;
    uint64_t leaves =
        handOverPacket(&line->handOver, at(line, first).wireEnd, line->options.usbMicros);
    int n = 1;
    while (first + n < line->count && at(line, first + n).wireEnd <= leaves) n++;
    // Bytes come in wire order: a later one that missed the packet closes it.
    if (first + n == line->count && now < leaves) return leaves;
    settle(line, n, leaves);
    line->handOver.packetLeaves = kNoPacketOpen; // settled: the next byte opens a new packet
    return 0;
}

void describeWire(const SimLineOptions &, char *text, int size) {
    std::snprintf(text, size, "wire");
}
void describeFifo(const SimLineOptions &, char *text, int size) {
    std::snprintf(text, size, "fifo (trigger %d, %d quiet characters)", kSimFifoTrigger,
                  kSimFifoQuietChars);
}
void describeUsb(const SimLineOptions &o, char *text, int size) {
    std::snprintf(text, size, "usb:%u (packets %u ms after their first byte)", o.usbMicros / 1000,
                  o.usbMicros / 1000);
}
void describeInstant(const SimLineOptions &, char *text, int size) {
    std::snprintf(text, size, "instant (no line time)");
}

} // namespace

// The line models --line takes, the default first. A model with millis is named NAME:MS.
struct SimLineModel {
    const char *name;
    bool millis;         // takes a number of milliseconds, 1 .. kMaxUsbMillis, into usbMicros
    bool lineTime;       // its bytes take their character time on the wire
    const char *help[2]; // its lines of --help
    // A function that returns 0 must have raised line->decided, or the loop in decide would not
    // end.
    uint64_t (*settleNext)(SimLine *line, uint64_t now);
    void (*describe)(const SimLineOptions &o, char *text, int size);
};

namespace {

// Each row's first line holds its name and whether it takes milliseconds:
// tests/CMakeLists.txt reads them there for the line_transfer runs.
// clang-format off
const SimLineModel kModels[] = {
    {.name = "wire", .millis = false,
     .lineTime = true,
     .help = {"at the end of each byte (default)", nullptr},
     .settleNext = settleEach,
     .describe = describeWire},
    {.name = "fifo", .millis = false,
     .lineTime = true,
     .help = {"a 16550 at trigger level 8: when 8 are waiting, or",
              "after four character times without a new byte"},
     .settleNext = settleFifo,
     .describe = describeFifo},
    {.name = "usb", .millis = true,
     .lineTime = true,
     .help = {"in packets, each leaving MS ms (1..1000) after the",
              "first byte that no packet carries yet"},
     .settleNext = settleUsb,
     .describe = describeUsb},
    {.name = "instant", .millis = false,
     .lineTime = false,
     .help = {"as soon as due, without any line time", nullptr},
     .settleNext = settleEach,
     .describe = describeInstant},
};
// clang-format on
constexpr int kModelCount = static_cast<int>(sizeof kModels / sizeof kModels[0]);

const SimLineModel &modelOf(const SimLine *line) {
    return line->options.model ? *line->options.model : kModels[0];
}

// Decides every group that now can tell. Returns when the open group must be looked at
// again (UINT64_MAX if there is none).
uint64_t decide(SimLine *line, uint64_t now) {
    // Stops at the first open group, since later bytes may still belong to it. A decided group can
    // have its hand-over in the future.
    while (line->decided < line->count) {
        uint64_t again = modelOf(line).settleNext(line, now);
        if (again != 0) return again;
    }
    return UINT64_MAX;
}

bool push(SimLine *line, uint8_t byte, bool echo, uint32_t charMicros, uint64_t wireEnd) {
    // count includes bytes already decided but not yet taken, so a reader that falls behind fills
    // the ring; the new byte is then refused and the queued ones stay.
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

// Gives 0 for a model without line time, so its bytes occupy the wire for no time at all.
uint32_t lineTime(const SimLine *line, uint32_t charMicros) {
    return modelOf(line).lineTime ? charMicros : 0;
}

} // namespace

void simLineInit(SimLine *line, const SimLineOptions &options) {
    std::memset(static_cast<void *>(line), 0, sizeof *line);
    line->options = options;
    handOverStart(&line->handOver, options.seed);
}

bool simLineParseModel(const char *text, SimLineOptions *options) {
    for (int m = 0; m < kModelCount; m++) {
        const SimLineModel &model = kModels[m];
        size_t n = std::strlen(model.name);
        if (std::strncmp(text, model.name, n) != 0) continue;
        if (!model.millis) {
            if (text[n] != '\0') continue;
            options->model = &model;
            return true;
        }
        if (text[n] != ':') continue;
        const char *digits = text + n + 1;
        if (*digits < '0' || *digits > '9') return false;
        errno = 0;
        char *end = nullptr;
        long ms = std::strtol(digits, &end, 10);
        if (errno || *end || ms < 1 || ms > kMaxUsbMillis) return false;
        options->model = &model;
        options->usbMicros = static_cast<uint32_t>(ms) * 1000;
        return true;
    }
    return false;
}

bool simLineModelName(int model, char *text, int size) {
    if (model < 0 || model >= kModelCount) return false;
    std::snprintf(text, size, "%s%s", kModels[model].name, kModels[model].millis ? ":MS" : "");
    return true;
}

void simLineModelNames(char *text, int size) {
    int used = 0;
    for (int m = 0; m < kModelCount && used < size; m++) {
        const char *joint = m == 0 ? "" : (m == kModelCount - 1 ? ", or " : ", ");
        const SimLineModel &model = kModels[m];
        if (model.millis)
            used += std::snprintf(text + used, size - used, "%s%s:MS with MS from 1 to %ld", joint,
                                  model.name, kMaxUsbMillis);
        else
            used += std::snprintf(text + used, size - used, "%s%s", joint, model.name);
    }
}

void simLineModelsHelp(char *text, int size) {
    int used = 0;
    text[0] = '\0';
    for (const SimLineModel &model : kModels) {
        char name[16];
        simLineModelName(static_cast<int>(&model - kModels), name, sizeof name);
        for (int k = 0; k < 2 && model.help[k] != nullptr && used < size; k++)
            used += std::snprintf(text + used, size - used, "%24s%-8s %s\n", "", k == 0 ? name : "",
                                  model.help[k]);
    }
}

void simLineDescribe(const SimLineOptions &o, char *text, int size) {
    char model[64];
    const SimLineModel &m = o.model ? *o.model : kModels[0];
    m.describe(o, model, sizeof model);
    if (o.jitterMicros > 0)
        std::snprintf(text, size, "line %s, jitter up to %u ms, seed %llu", model,
                      o.jitterMicros / 1000, static_cast<unsigned long long>(o.seed));
    else
        std::snprintf(text, size, "line %s", model);
}

// Reserves the wire but queues nothing; the returned end is what simLineEcho takes as wireEnd.
// With the wire busy until 5000, a byte read at 4200 that takes 1000 ends at 6000.
uint64_t simLineFromPc(SimLine *line, uint64_t now, uint32_t charMicros) {
    uint64_t start = now > line->lineFree ? now : line->lineFree;
    line->lineFree = start + lineTime(line, charMicros);
    return line->lineFree;
}

// Leaves lineFree alone, because simLineFromPc has already counted this byte's time on the wire.
bool simLineEcho(SimLine *line, uint8_t byte, uint64_t wireEnd, uint32_t charMicros) {
    return push(line, byte, true, lineTime(line, charMicros), wireEnd);
}

uint64_t simLineSend(SimLine *line, uint8_t byte, uint64_t readyMicros, uint32_t charMicros) {
    uint64_t start = readyMicros > line->lineFree ? readyMicros : line->lineFree;
    uint64_t end = start + lineTime(line, charMicros);
    // A lost byte does not move lineFree, so it takes no time on the wire.
    if (!push(line, byte, false, lineTime(line, charMicros), end)) return 0;
    line->lineFree = end;
    return end;
}

// Deciding first lets groups that became complete by now be taken in the same call. decided falls
// together with count because both are counted from head; bytes beyond max stay queued for the
// next call.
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
    // The front byte has the earliest hand-over of those decided. The result can be at or before
    // now when bytes are already due but not yet taken.
    if (line->decided > 0 && at(line, 0).handOver < next) next = at(line, 0).handOver;
    return next;
}
