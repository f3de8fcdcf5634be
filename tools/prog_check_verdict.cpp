// kq57-prog check's reasoning: latencies from the byte events, the verdict from the outcome.
#include "tools/prog_check_verdict.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "link/protocol.h"
#include "link/uart.h"
#include "tools/prog_exit.h"

// Turns the trace of an opening into delays, and the finished outcome into one verdict.
// lineTimings pairs received bytes with sent ones to tell echoes from answers, and latencyStats
// reduces either list to a median and a worst value. checkVerdict then walks kVerdicts from the
// top: the first row whose test applies supplies the exit status and writes the text. The tests
// lean on that order, since a later one may also hold for an outcome that an earlier row has
// claimed.
void lineTimings(const LineEvent *events, int count, LineTimings *t) {
    static LineEvent pending[kMaxLineEvents]; // sent, not yet echoed, oldest first
    int waiting = 0;
    t->sent = t->echoes = t->answers = 0;
    uint64_t lastOwn = 0;    // when the PC's latest byte was sent
    uint64_t lastEchoed = 0; // when the latest byte whose echo came was sent
    bool echoed = false;
    bool answerDue = false;
    for (int i = 0; i < count && i < kMaxLineEvents; i++) {
        const LineEvent &e = events[i];
        if (e.sent) {
            pending[waiting++] = e;
            t->sent++;
            lastOwn = e.micros;
            answerDue = true;
            continue;
        }
        // The bytes wait oldest first, so the count can stop at the first one still young enough.
        // Those counted have waited too long, and the search below starts after them, so that a
        // late answer of the same value is not taken for their echo.
        int stale = 0;
        while (stale < waiting && e.micros - pending[stale].micros > kEchoGiveUpMicros) stale++;
        int match = stale;
        while (match < waiting && pending[match].byte != e.byte) match++;
        if (match < waiting) {
            t->echo[t->echoes++] = static_cast<uint32_t>(e.micros - pending[match].micros);
            lastEchoed = pending[match].micros;
            echoed = true;
            // Echoes come in the order of sending, so a match also drops the bytes before it,
            // whose echoes were lost. With A, B and C waiting, an echo of B (match 1) moves C to
            // the front and leaves 3 - 2 = 1 waiting.
            std::copy(pending + match + 1, pending + waiting, pending);
            waiting -= match + 1;
            continue;
        }
        // The stale bytes must go before waiting is tested below, or echoes already given up would
        // still count as due.
        std::copy(pending + stale, pending + waiting, pending);
        waiting -= stale;
        // An answer comes after the echo of the byte it answers: one that comes while echoes
        // are still due answers the latest byte already echoed.
        uint64_t answered = waiting > 0 && echoed ? lastEchoed : lastOwn;
        // Times just the first byte of an answer; the rest find answerDue false until the PC sends
        // again. With X sent at 0 us, Y at 500, X's echo at 1000 and an answer at 1200 while Y's
        // echo is still due, the answer counts 1200 us from X, not 700 from Y.
        if (answerDue) t->answer[t->answers++] = static_cast<uint32_t>(e.micros - answered);
        answerDue = false;
    }
}

// Sorts the caller's array in place, so its order in time is lost. An even count takes the upper
// of the two middle values: of 4, values[2]. An empty list returns zeros before anything is
// indexed.
LatencyStats latencyStats(uint32_t *values, int count) {
    if (count <= 0) return LatencyStats{0, 0, 0};
    std::sort(values, values + count);
    return LatencyStats{count, values[count / 2], values[count - 1]};
}

namespace {

// The text is used as a printf format with the port's name as its one argument, so it must hold
// exactly one %s and no other conversion.
struct PortRemedy {
    SerialProblem problem;
    const char *text;
};

// Each names the port as the user gave it (%s).
const PortRemedy kPortRemedies[] = {
    {SerialProblemNotFound, "%s is missing: plug the adapter in, or name its device with --port"},
    {SerialProblemPermission, "no permission to open %s: ask for read and write access to the "
                              "device"},
    {SerialProblemBusy, "%s is in use: end the program that holds it, then try again"},
    {SerialProblemNotTerminal, "%s is not a serial device: name the adapter's device with "
                               "--port"},
    {SerialProblemOwnTerminal, "%s is the terminal kq57-prog runs in: name the pager's port "
                               "with --port"},
    {SerialProblemGone, "%s went away: plug the adapter in again and try again"},
    {SerialProblemOther, "%s can not be used: see the reason above"},
};
const char kJoinDialout[] = "no permission to open %s: join the dialout group (sudo usermod "
                            "-aG dialout $USER), then log in again";

} // namespace

namespace {

bool linkFailed(const CheckOutcome &o) {
    return o.session == kSessionNoLink;
}

// The PC waits for an answer from the echo of its byte on, the echo a byte time after it.
uint32_t answerWaitMicros(const CheckOutcome &o) {
    // The test keeps the unsigned subtraction from wrapping round when no answer was measured (0)
    // or it came within a byte time.
    return o.lateAnswerMicros > o.byteMicros ? o.lateAnswerMicros - o.byteMicros : 0;
}

// Must be the first row: a port that did not open leaves the session at kSessionNoLink, which the
// link rows below would take for a silent pager.
bool portUnusable(const CheckOutcome &o) {
    return o.portProblem != SerialProblemNone;
}
bool rejected(const CheckOutcome &o) {
    return o.session == kSessionPasswordRejected;
}
// Stands before the other link rows because a second program on the port can take the pager's
// bytes, which would make their findings misleading. A session that worked is not blamed on it.
bool shared(const CheckOutcome &o) {
    return linkFailed(o) && o.openers.count > 0;
}
// An answer measured past the PC's wait, or bytes that came when it had given up (which,
// with the line echoing, are the pager's).
bool late(const CheckOutcome &o) {
    return linkFailed(o) && (answerWaitMicros(o) > kReceiveTimeoutSureMicros ||
                             (o.lateBytes > 0 && !o.silentEcho && o.answered));
}
bool answersWithoutEcho(const CheckOutcome &o) {
    return linkFailed(o) && o.silentEcho && o.answered;
}
bool passwordUnanswered(const CheckOutcome &o) {
    return linkFailed(o) && o.answered && o.passwordUnanswered;
}
// Takes each failed opening that the rows above left over, so the rows after it see just openings
// that got past the link.
bool otherLinkFault(const CheckOutcome &o) {
    return linkFailed(o);
}
bool badVersion(const CheckOutcome &o) {
    return o.session == kSessionBadVersion;
}
// With no echo measured the median is 0, which can not exceed the limit, so the row does not
// apply.
bool slowEcho(const CheckOutcome &o) {
    return o.medianEchoMicros > o.byteMicros + kSlowEchoExtraMicros;
}
bool ready(const CheckOutcome &) {
    return true;
}

void sayPort(const CheckOutcome &o, char *text, int size) {
    // The last row's text is the fallback for a problem without a row of its own, so
    // SerialProblemOther must stay last.
    const char *remedy = kPortRemedies[std::size(kPortRemedies) - 1].text;
    for (const PortRemedy &r : kPortRemedies)
        if (r.problem == o.portProblem) remedy = r.text;
    if (o.portProblem == SerialProblemPermission && o.joinDialout) remedy = kJoinDialout;
    snprintf(text, size, remedy, o.portName ? o.portName : "the port");
}
void sayRejected(const CheckOutcome &, char *text, int size) {
    snprintf(text, size, "the pager rejected the password: give its password with --password NNNN");
}
void sayShared(const CheckOutcome &o, char *text, int size) {
    // holders[0] is filled here because shared has required a count above 0.
    describeSharedPort(o.openers.holders[0], o.openers.count, text, size);
}
void sayLate(const CheckOutcome &o, char *text, int size) {
    unsigned limit = static_cast<unsigned>(kReceiveTimeoutSureMicros / 1000);
    // When late bytes alone made the row apply, there is no measured time past the limit to quote,
    // so the second text gives the limit without one.
    if (answerWaitMicros(o) > kReceiveTimeoutSureMicros)
        snprintf(text, size, "the pager answers after %u ms; it must answer within %u ms",
                 static_cast<unsigned>(answerWaitMicros(o) / 1000), limit);
    else
        snprintf(text, size,
                 "the pager answers after kq57 stopped waiting; it must answer within %u ms",
                 limit);
}
void sayNoEcho(const CheckOutcome &, char *text, int size) {
    snprintf(text, size,
             "the pager answers, but the line does not echo the PC's bytes: use the pager's "
             "half-duplex cable, on which the PC hears what it sends");
}
void sayPasswordUnanswered(const CheckOutcome &, char *text, int size) {
    snprintf(text, size,
             "the pager answered, but not to the password: switch it off and on, then try again");
}
void sayLinkFault(const CheckOutcome &, char *text, int size) {
    char reason[128];
    describeLinkFault(reason, sizeof reason);
    // These three kinds do not show that the pager was heard, so their reason stands alone; the
    // other kinds follow "the pager answers, but".
    if (linkFault.kind == LinkFaultNoEcho || linkFault.kind == LinkFaultNoAnswer ||
        linkFault.kind == LinkFaultCannotWake)
        snprintf(text, size, "%s", reason);
    else
        snprintf(text, size, "the pager answers, but %s: check the cable and the line settings",
                 reason);
}
void sayBadVersion(const CheckOutcome &, char *text, int size) {
    snprintf(text, size, "the pager answers, but kq57 does not support its version");
}
void saySlowEcho(const CheckOutcome &o, char *text, int size) {
    snprintf(text, size,
             "the pager answers, but the line's echo takes %.0f ms where a byte takes %.1f ms: "
             "every byte waits for it, so transfers are slow; %s",
             o.medianEchoMicros / 1000.0, o.byteMicros / 1000.0,
             o.usbAdapter ? "set the adapter's latency timer to 1 ms (README, \"Troubleshooting "
                            "a port\")"
                          : "see README, \"Troubleshooting a port\"");
}
void sayReady(const CheckOutcome &, char *text, int size) {
    snprintf(text, size, "the pager answers: the port is ready");
}

// say must leave a terminated string within size, as checkVerdict measures it with strlen to
// append to it.
struct Verdict {
    bool (*applies)(const CheckOutcome &o);
    int status;
    void (*say)(const CheckOutcome &o, char *text, int size);
};

// In order: the first that applies is the verdict.
const Verdict kVerdicts[] = {
    {portUnusable, ExitPortUnusable, sayPort},
    {rejected, ExitPasswordRejected, sayRejected},
    {shared, ExitNoAnswer, sayShared},
    {late, ExitNoAnswer, sayLate},
    {answersWithoutEcho, ExitNoAnswer, sayNoEcho},
    {passwordUnanswered, ExitNoAnswer, sayPasswordUnanswered},
    {otherLinkFault, ExitNoAnswer, sayLinkFault},
    {badVersion, ExitOk, sayBadVersion},
    {slowEcho, ExitOk, saySlowEcho},
    {ready, ExitOk, sayReady},
};

} // namespace

int checkVerdict(const CheckOutcome &o, char *text, int size) {
    for (const Verdict &v : kVerdicts)
        if (v.applies(o)) {
            v.say(o, text, size);
            int n = static_cast<int>(strlen(text));
            // Added when the opening failed and no other program was found, but some could not be
            // looked at. The note is cut to the room left: a text of 99 characters in a buffer of
            // 100 leaves 1, which holds just the terminator.
            if (linkFailed(o) && o.openers.count == 0 && o.openers.hidden && n < size)
                snprintf(text + n, size - n,
                         " (other users' programs could not be looked at: one of them may have "
                         "the port open)");
            return v.status;
        }
    return ExitNoAnswer; // not reached: the last row applies to every outcome
}
