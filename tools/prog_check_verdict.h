// The reasoning of kq57-prog check, apart from the port it looks at: the echo and answer
// latencies from the line's byte events, and the verdict with its remedy and exit status.
#pragma once
#include <cstdint>

#include "platform/port_info.h" // SerialProblem

// One byte the port handed to its device (sent) or took from it, with its clockMicros time.
struct LineEvent {
    bool sent;
    uint8_t byte;
    uint64_t micros;
};

constexpr int kMaxLineEvents = 512;

// Echo latency: from a byte sent to its echo, a received byte equal to one sent and not yet
// echoed (older ones then count as lost; one unechoed for longer than kEchoGiveUpMicros is
// forgotten). Answer latency: from the sending of the PC's latest byte to the first other
// byte after it (of the latest byte already echoed, when the later ones' echoes have not come:
// a late answer); unlike a time from the echo it stays whole when a device hands the echo and
// the answer over together.
constexpr uint64_t kEchoGiveUpMicros = 500000;
struct LineTimings {
    int sent;
    uint32_t echo[kMaxLineEvents];
    int echoes;
    uint32_t answer[kMaxLineEvents];
    int answers;
};
void lineTimings(const LineEvent *events, int count, LineTimings *timings);

struct LatencyStats {
    int count;
    uint32_t medianMicros; // of an even count the upper of the two middle values
    uint32_t worstMicros;
};
LatencyStats latencyStats(uint32_t *values, int count); // sorts values

// What the check found, for its verdict: the same facts its findings print.
struct CheckOutcome {
    const char *portName;      // as the user gave it (portName); nullptr: "the port"
    bool usbAdapter;           // the port is a USB adapter's
    SerialProblem portProblem; // SerialProblemNone: the port opened
    bool joinDialout;          // a permission problem the dialout group would solve
    int16_t session;           // openSession's result, when the port opened
    PortOpeners openers;       // other programs that have the port open
    bool silentEcho;           // bytes came back, but not the echo of one sent to test it
    bool answered;             // the pager sent bytes of its own
    bool passwordUnanswered;   // the password went out and its reply did not come in time
    uint32_t lateAnswerMicros; // a handshake's answer past the PC's wait, from its byte; 0: none
    int lateBytes;             // bytes that came after the opening had failed
    uint32_t medianEchoMicros; // 0: none measured
    uint32_t byteMicros;       // a byte's own time on the line at the port's settings
};

// An echo that comes this much later than its byte's own time on the line makes every byte
// of a transfer wait that long (an adapter's 16 ms latency timer, a 16550's FIFO time-out at
// 1200 bit/s); a low-latency adapter and a loaded machine stay below it.
constexpr uint32_t kSlowEchoExtraMicros = 8000;

// The verdict's text, with the remedy, and the exit status: 0 the pager answered, 1 no pager
// answered, 2 the password was rejected, 6 the port is unusable. The first row of the table
// whose case the outcome is gives them; a failed link is told from linkFault.
int checkVerdict(const CheckOutcome &outcome, char *text, int size);
