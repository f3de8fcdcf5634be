// kq57-prog check's reasoning: latencies from the byte events, the verdict from the outcome.
#include "tools/prog_check_verdict.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "link/protocol.h"
#include "tools/prog_exit.h"

void lineTimings(const LineEvent *events, int count, LineTimings *t) {
    static LineEvent pending[kMaxLineEvents]; // sent, not yet echoed, oldest first
    int waiting = 0;
    t->sent = t->echoes = t->answers = 0;
    uint64_t lastOwn = 0; // when the PC's latest byte was sent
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
        int stale = 0;
        while (stale < waiting && e.micros - pending[stale].micros > kEchoGiveUpMicros) stale++;
        int match = stale;
        while (match < waiting && pending[match].byte != e.byte) match++;
        if (match < waiting) {
            t->echo[t->echoes++] = static_cast<uint32_t>(e.micros - pending[match].micros);
            std::copy(pending + match + 1, pending + waiting, pending);
            waiting -= match + 1;
            continue;
        }
        std::copy(pending + stale, pending + waiting, pending);
        waiting -= stale;
        if (answerDue) t->answer[t->answers++] = static_cast<uint32_t>(e.micros - lastOwn);
        answerDue = false;
    }
}

LatencyStats latencyStats(uint32_t *values, int count) {
    if (count <= 0) return LatencyStats{0, 0, 0};
    std::sort(values, values + count);
    return LatencyStats{count, values[count / 2], values[count - 1]};
}

namespace {

struct PortRemedy {
    SerialProblem problem;
    const char *text;
};

const PortRemedy kPortRemedies[] = {
    {SerialProblemNotFound, "the port is missing: plug the adapter in, or name its device with "
                            "--port"},
    {SerialProblemPermission, "no permission to open the port: ask for read and write access "
                              "to the device"},
    {SerialProblemBusy, "the port is in use: end the program that holds it, then try again"},
    {SerialProblemNotTerminal, "this is not a serial device: name the adapter's device with "
                               "--port"},
    {SerialProblemOwnTerminal, "this is the terminal kq57-prog runs in: name the pager's port "
                               "with --port"},
    {SerialProblemGone, "the adapter went away: plug it in again and try again"},
    {SerialProblemOther, "the port can not be used: see the reason above"},
};

} // namespace

int checkVerdict(const CheckOutcome &o, char *text, int size) {
    if (o.portProblem != SerialProblemNone) {
        const char *remedy = kPortRemedies[std::size(kPortRemedies) - 1].text;
        for (const PortRemedy &r : kPortRemedies)
            if (r.problem == o.portProblem) remedy = r.text;
        if (o.portProblem == SerialProblemPermission && o.joinDialout)
            remedy = "no permission to open the port: join the dialout group (sudo usermod -aG "
                     "dialout $USER), then log in again";
        snprintf(text, size, "%s", remedy);
        return ExitPortUnusable;
    }
    switch (o.session) {
    case kSessionOpen: snprintf(text, size, "the pager answers: the port is ready"); return ExitOk;
    case kSessionBadVersion:
        snprintf(text, size, "the pager answers, but kq57 does not support its version");
        return ExitOk;
    case kSessionPasswordRejected:
        snprintf(text, size,
                 "the pager rejected the password: give its password with --password NNNN");
        return ExitPasswordRejected;
    default: break;
    }
    char reason[128];
    describeLinkFault(reason, sizeof reason);
    if (linkFault.kind == LinkFaultNoEcho || linkFault.kind == LinkFaultNoAnswer ||
        linkFault.kind == LinkFaultCannotWake)
        snprintf(text, size, "%s", reason);
    else
        snprintf(text, size, "the pager answers, but %s: check the cable and the line settings",
                 reason);
    return ExitNoAnswer;
}
