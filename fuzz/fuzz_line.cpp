// The far end of the simulated COM lines for fuzzing. Every byte the PC sends goes to the
// pager model, and one input byte then decides what of the model's answer reaches the PC:
//   bits 0..1  0 all of it, 1 nothing at all (not even the echo), 2 all of it with one byte
//              replaced by the next input byte, 3 instead of it 0..3 bytes taken from the input
//   bits 2..3  which byte is replaced (mode 2), how many bytes follow (mode 3)
//   bits 4..7  a gap of that many 16 ms units before the first answer byte, so that answers
//              land before, around and after the receive time-out
// Once the input is used up the pager answers as it should, so every input ends the way a
// working pager would let it. Both ports reach the same pager.
#include "fuzz/fuzz_line.h"

#include <cstdio>
#include <cstdlib>

#include "peer/pager_model.h"
#include "platform/sim/sim_control.h"

namespace {

constexpr uint32_t kGapUnitMicros = 16000;

const uint8_t *input = nullptr;
size_t inputSize = 0;
size_t inputPos = 0;
uint64_t timeLimit = 0;
bool trace = false;

PagerModel pager;

int takeByte() {
    return inputPos < inputSize ? input[inputPos++] : -1;
}

int fuzzAnswer(void *, uint8_t byte, uint64_t end, SimAnswer *out, bool *firstIsEcho) {
    PagerOutput answers[kPagerMaxOutputs];
    PagerEvent event;
    int n = pagerReceive(&pager, byte, answers, &event);
    for (int i = 0; i < n; i++) out[i] = SimAnswer{answers[i].byte, answers[i].delayMicros};
    int control = takeByte();
    if (control < 0) control = 0;
    if (trace) fprintf(stderr, "  %10.3f ms -> %02X  (line %02X)\n", end / 1000.0, byte, control);
    int which = (control >> 2) & 3;
    uint32_t gap = static_cast<uint32_t>(control >> 4) * kGapUnitMicros;
    *firstIsEcho = true;
    switch (control & 3) {
    case 0: break;
    case 1: n = 0; break;
    case 2:
        if (n > 0) {
            int b = takeByte();
            out[which % n].byte = static_cast<uint8_t>(b < 0 ? 0 : b);
        }
        break;
    default: {
        *firstIsEcho = false;
        n = 0;
        for (int i = 0; i < which; i++) {
            int b = takeByte();
            if (b < 0) break;
            out[n++] = SimAnswer{static_cast<uint8_t>(b), 0};
        }
        break;
    }
    }
    int firstAnswer = *firstIsEcho ? 1 : 0; // the gap comes before the first byte after the echo
    if (firstAnswer < n) out[firstAnswer].delayMicros += gap;
    return n;
}

const SimLinePeer kFuzzPeer = {fuzzAnswer};

// At every port access: a link operation that never ends would otherwise spin until
// libFuzzer's time-out.
void checkTime(void *) {
    if (timeLimit != 0 && simNowMicros() > timeLimit) {
        fprintf(stderr, "fuzz line: a link operation still runs after %llu s of virtual time\n",
                static_cast<unsigned long long>(simNowMicros() / 1000000));
        abort();
    }
}

} // namespace

void fuzzLineFeed(const uint8_t *data, size_t size) {
    pagerInit(&pager);
    for (int port = 1; port <= 2; port++) simSetLinePeer(port, &kFuzzPeer, nullptr);
    simSetLineTrace(trace);
    input = data;
    inputSize = size;
    inputPos = 0;
    timeLimit = 0;
}

PagerModel *fuzzLinePager() {
    return &pager;
}

void fuzzLineSetTimeLimit(uint64_t micros) {
    timeLimit = micros;
    simSetPortObserver(checkTime, nullptr);
}

void fuzzLineSetTrace(bool on) {
    trace = on;
}
