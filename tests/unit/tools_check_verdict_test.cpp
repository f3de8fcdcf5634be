// kq57-prog check's reasoning: latencies from the line's byte events, and the verdict.
#include "link/protocol.h"
#include "tests/unit/test_globals.h"
#include "tools/prog_check_verdict.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Tests how the port check turns line traffic into latencies and a finished outcome into one
// sentence and an exit status. Hand-written byte events go through lineTimings, plain numbers
// through latencyStats, and filled-in CheckOutcome values through checkVerdict. The link's fault
// is not in the outcome: noteLinkFault leaves it in global state, so the table loops call
// resetGlobals, then note a fault, then ask for the verdict. The last test also reads the README
// from the source tree and holds its quoted verdicts against its own table, so rewording a verdict
// may mean editing both.
std::string fileText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// With an even count the median is a value that was really measured, not an average: 10, 20, 30,
// 40 gives 30. No values at all gives zeros, not an error.
TEST(CheckLatency, MedianAndWorst) {
    const struct {
        std::vector<uint32_t> values;
        int count;
        uint32_t median, worst;
    } cases[] = {
        {{}, 0, 0, 0},
        {{5}, 1, 5, 5},
        {{300, 100, 200}, 3, 200, 300},
        {{40, 10, 30, 20}, 4, 30, 40}, // of two middle values the upper
        {{9, 9, 1000, 9, 9}, 5, 9, 1000},
    };
    for (const auto &c : cases) {
        // The rows are const, so the call gets a writable copy. The size printed on a failure
        // identifies the row, since no two rows have the same number of values.
        std::vector<uint32_t> v = c.values;
        LatencyStats s = latencyStats(v.data(), static_cast<int>(v.size()));
        EXPECT_EQ(s.count, c.count) << c.values.size();
        EXPECT_EQ(s.medianMicros, c.median) << c.values.size();
        EXPECT_EQ(s.worstMicros, c.worst) << c.values.size();
    }
}

// A byte the PC sends, at t microseconds.
LineEvent out(uint8_t b, uint64_t t) {
    return LineEvent{true, b, t};
}
// A byte the PC receives. The event does not say whether it is an echo or the pager's answer;
// lineTimings has to work that out from the bytes sent before.
LineEvent in(uint8_t b, uint64_t t) {
    return LineEvent{false, b, t};
}

// Echoes are told from answers by value and order. In the handshake 35 is sent once and received
// twice: the first is its echo after 9200, the second the answer after 18500, both from time 0. In
// the burst, 12 went out at 100 and came back at 1300, so its echo took 1200; the answer at 2100
// counts from that same 100, giving 2000, and the 01 at 3000 adds nothing.
TEST(CheckLatency, EchoesAndAnswersFromTheByteEvents) {
    const struct {
        const char *name;
        std::vector<LineEvent> events;
        int sent;
        std::vector<uint32_t> echo, answer;
    } cases[] = {
        {"handshake", {out(0x35, 0), in(0x35, 9200), in(0x35, 18500)}, 1, {9200}, {18500}},
        {"nothing comes back", {out(0x35, 0), out(0x35, 600000)}, 2, {}, {}},
        {"a pager that is off",
         {out(0x35, 0), in(0x35, 9000), out(0x35, 600000), in(0x35, 609500)},
         2,
         {9000, 9500},
         {}},
        // The answer counts from the sending of the last byte, the first answer byte only.
        {"a burst",
         {out(0x80, 0), out(0x12, 100), in(0x80, 1000), in(0x12, 1300), in(0x01, 2100),
          in(0x01, 3000)},
         2,
         {1000, 1200},
         {2000}},
        // An echo lost: the later one still pairs with its own byte.
        {"a lost echo",
         {out(0xAA, 0), out(0xBB, 100), in(0xBB, 1100), in(0x32, 2000)},
         2,
         {1000},
         {1900}},
        // An echo that never came is forgotten: a later 00 from the pager is an answer.
        {"a stale byte",
         {out(0x00, 0), out(0x35, 600000), in(0x35, 610000), in(0x00, 620000)},
         2,
         {10000},
         {20000}},
        // No echo at all.
        {"answers only", {out(0x80, 0), in(0x01, 700000)}, 1, {}, {700000}},
        // An answer that comes before the echoes of the bytes sent after it answers the last
        // byte already echoed: a late handshake answer counts from its own 35.
        {"a late answer",
         {out(0x35, 0), in(0x35, 9200), out(0x80, 200000), out(0x00, 400000), in(0x35, 420000),
          in(0x80, 430000), in(0x00, 440000)},
         3,
         {9200, 230000, 40000},
         {420000}},
    };
    for (const auto &c : cases) {
        // Static, so it still holds the previous row's results: lineTimings must set its counts
        // afresh. The second row, which expects no echo and no answer, would fail on counts left
        // by the handshake.
        static LineTimings t;
        lineTimings(c.events.data(), static_cast<int>(c.events.size()), &t);
        EXPECT_EQ(t.sent, c.sent) << c.name;
        // Only the first t.echoes entries are meaningful, so the vector is built from that range;
        // comparing it checks number, order and values at once.
        EXPECT_EQ(std::vector<uint32_t>(t.echo, t.echo + t.echoes), c.echo) << c.name;
        EXPECT_EQ(std::vector<uint32_t>(t.answer, t.answer + t.answers), c.answer) << c.name;
    }
}

TEST(CheckVerdict, RemedyAndExitStatus) {
    const struct {
        // A port problem outranks the session and the fault: the row with SerialProblemGone also
        // has LinkFaultNoEcho, yet expects 6 and not 1.
        SerialProblem problem;
        // Chooses between the two permission remedies: joining the group, or asking for access to
        // the device.
        bool joinDialout;
        // Decides the status when the port itself is fine: 0 for an open session and also for an
        // unsupported version, 2 for a rejected password, 1 for no link.
        int16_t session;
        LinkFaultKind fault;
        int status;
        const char *text;
    } cases[] = {
        {SerialProblemNone, false, kSessionOpen, LinkFaultNone, 0,
         "the pager answers: the port is ready"},
        {SerialProblemNone, false, kSessionBadVersion, LinkFaultNone, 0,
         "the pager answers, but kq57 does not support its version"},
        {SerialProblemNone, false, kSessionPasswordRejected, LinkFaultNone, 2,
         "the pager rejected the password: give its password with --password NNNN"},
        {SerialProblemNone, false, kSessionNoLink, LinkFaultNoEcho, 1,
         "no echo from the line: check the cable and the adapter"},
        {SerialProblemNone, false, kSessionNoLink, LinkFaultNoAnswer, 1,
         "the line echoes but the pager did not answer: is it on and ready?"},
        {SerialProblemNone, false, kSessionNoLink, LinkFaultWordDamaged, 1,
         "the pager answers, but word 47 arrived damaged: check the cable and the line settings"},
        {SerialProblemNotFound, false, kSessionNoLink, LinkFaultNone, 6,
         "the port is missing: plug the adapter in, or name its device with --port"},
        {SerialProblemPermission, true, kSessionNoLink, LinkFaultNone, 6,
         "no permission to open the port: join the dialout group (sudo usermod -aG dialout "
         "$USER), then log in again"},
        {SerialProblemPermission, false, kSessionNoLink, LinkFaultNone, 6,
         "no permission to open the port: ask for read and write access to the device"},
        {SerialProblemBusy, false, kSessionNoLink, LinkFaultNone, 6,
         "the port is in use: end the program that holds it, then try again"},
        {SerialProblemNotTerminal, false, kSessionNoLink, LinkFaultNone, 6,
         "the port is not a serial device: name the adapter's device with --port"},
        {SerialProblemOwnTerminal, false, kSessionNoLink, LinkFaultNone, 6,
         "the port is the terminal kq57-prog runs in: name the pager's port with --port"},
        // The adapter pulled out during the opening: the port, not the pager.
        {SerialProblemGone, false, kSessionNoLink, LinkFaultNoEcho, 6,
         "the port went away: plug the adapter in again and try again"},
        {SerialProblemOther, false, kSessionNoLink, LinkFaultNone, 6,
         "the port can not be used: see the reason above"},
    };
    for (const auto &c : cases) {
        resetGlobals();
        // Only a damaged word has a number to report, and 47 must reappear in the text; the other
        // kinds pass -1. Noted after the reset, which puts the link's state back to its start.
        noteLinkFault(c.fault, c.fault == LinkFaultWordDamaged ? 47 : -1);
        // Sized from the path limit because a remedy can carry the port's name inside its
        // sentence.
        char text[2 * kSerialPathSize];
        // portName stays unset here, which is why these texts say "the port".
        CheckOutcome o{};
        o.portProblem = c.problem;
        o.joinDialout = c.joinDialout;
        o.session = c.session;
        EXPECT_EQ(checkVerdict(o, text, sizeof text), c.status) << c.text;
        EXPECT_STREQ(text, c.text);
    }
}

// Each cause its own verdict, from the same facts the findings print.
// The port is named as the user gave it.
TEST(CheckVerdict, TheRemedyNamesThePortAsGiven) {
    resetGlobals();
    static CheckOutcome o;
    // The static object outlives the test, so a repeated run in one process would otherwise start
    // with the permission problem set below.
    o = CheckOutcome{};
    o.portName = "/dev/pts/1";
    o.portProblem = SerialProblemNotFound;
    char text[2 * kSerialPathSize];
    EXPECT_EQ(checkVerdict(o, text, sizeof text), 6);
    EXPECT_STREQ(text,
                 "/dev/pts/1 is missing: plug the adapter in, or name its device with --port");
    // portName is kept from above. This remedy has the name in mid-sentence, where the missing
    // port's remedy begins with it.
    o.portProblem = SerialProblemPermission;
    o.joinDialout = true;
    checkVerdict(o, text, sizeof text);
    EXPECT_STREQ(text, "no permission to open /dev/pts/1: join the dialout group (sudo usermod -aG "
                       "dialout $USER), then log in again");
}

TEST(CheckVerdict, EachCauseItsOwnVerdict) {
    // One start bit, 8 data bits and 2 stop bits make 11 bits: 11 / 1200 s is 9167 microseconds,
    // which the texts round to 9.2 ms.
    constexpr uint32_t kByte = 9167; // 1200 bit/s 8N2
    const struct {
        const char *name;
        // Sets only what differs from the base outcome the loop prepares: no link, with
        // LinkFaultNoAnswer noted. A plain function pointer, so the lambdas can not capture
        // anything.
        void (*arrange)(CheckOutcome *o);
        int status;
        const char *text;
    } cases[] = {
        {"another program reads the port",
         [](CheckOutcome *o) {
             o->openers.count = 1;
             o->openers.holders[0] = PortHolder{1234, "cat"};
             o->silentEcho = false;
         },
         1, "another program has the port open and takes its bytes: pid 1234 (cat) - close it"},
        {"two read it",
         [](CheckOutcome *o) {
             // Only the first holder is named; the rest become a number, here 2 - 1 = "1 more",
             // and pid 99 does not appear.
             o->openers.count = 2;
             o->openers.holders[0] = PortHolder{1234, "cat"};
             o->openers.holders[1] = PortHolder{99, "minicom"};
         },
         1,
         "other programs have the port open and take its bytes: pid 1234 (cat) and 1 more - "
         "close them"},
        {"a late answer",
         [](CheckOutcome *o) {
             o->answered = true;
             o->passwordUnanswered = true;
             // The time includes the answer byte's own passage over the line, which the verdict
             // takes off: 418167 - 9167 = 409000 microseconds, told as 409 ms.
             o->lateAnswerMicros = 409000 + kByte;
         },
         1, "the pager answers after 409 ms; it must answer within 164 ms"},
        // Its bytes read only after the link's message: no figure from them.
        {"bytes after the failure",
         [](CheckOutcome *o) {
             o->answered = true;
             o->passwordUnanswered = true;
             // Late bytes without a lateAnswerMicros: the verdict says the answer was late but
             // gives no time for it.
             o->lateBytes = 2;
         },
         1, "the pager answers after kq57 stopped waiting; it must answer within 164 ms"},
        {"answers without echo",
         [](CheckOutcome *o) {
             o->silentEcho = true;
             o->answered = true;
         },
         1,
         "the pager answers, but the line does not echo the PC's bytes: use the pager's "
         "half-duplex cable, on which the PC hears what it sends"},
        {"answered, but not to the password",
         [](CheckOutcome *o) {
             o->answered = true;
             // The same two flags as in the late answers above, but with no late time or bytes, so
             // the advice is to switch the pager off and on.
             o->passwordUnanswered = true;
         },
         1, "the pager answered, but not to the password: switch it off and on, then try again"},
        {"the pager is off", [](CheckOutcome *o) { o->passwordUnanswered = true; }, 1,
         "the line echoes but the pager did not answer: is it on and ready?"},
        {"a slow echo",
         [](CheckOutcome *o) {
             o->session = kSessionOpen;
             // A slow echo is a warning, not a failure: the session is open, so the status stays
             // 0.
             o->medianEchoMicros = 67100;
         },
         0,
         "the pager answers, but the line's echo takes 67 ms where a byte takes 9.2 ms: every "
         "byte waits for it, so transfers are slow; see README, \"Troubleshooting a port\""},
        {"a slow echo through a USB adapter",
         [](CheckOutcome *o) {
             o->session = kSessionOpen;
             o->usbAdapter = true;
             // Rounded to the nearest millisecond, not cut off: 25600 must read 26 ms. With
             // usbAdapter set the advice becomes the latency timer.
             o->medianEchoMicros = 25600;
         },
         0,
         "the pager answers, but the line's echo takes 26 ms where a byte takes 9.2 ms: every "
         "byte waits for it, so transfers are slow; set the adapter's latency timer to 1 ms "
         "(README, \"Troubleshooting a port\")"},
        {"an echo just within its time is not slow",
         [](CheckOutcome *o) {
             o->session = kSessionOpen;
             // Exactly on the limit, which still counts as in time; one microsecond could be the
             // difference between the two verdicts, so the comparison must stay strict.
             o->medianEchoMicros = kByte + kSlowEchoExtraMicros;
         },
         0, "the pager answers: the port is ready"},
        {"nobody seen, but not all could be looked at",
         [](CheckOutcome *o) { o->openers.hidden = true; }, 1,
         "the line echoes but the pager did not answer: is it on and ready? (other users' "
         "programs could not be looked at: one of them may have the port open)"},
        {"nothing came back", [](CheckOutcome *) { noteLinkFault(LinkFaultNoEcho, -1); }, 1,
         "no echo from the line: check the cable and the adapter"},
        {"a missing port, named as given",
         [](CheckOutcome *o) {
             o->portName = "/dev/ttyUSB3";
             o->portProblem = SerialProblemNotFound;
         },
         6, "/dev/ttyUSB3 is missing: plug the adapter in, or name its device with --port"},
        // Another program on a line that works is no cause.
        {"ready beside another program",
         [](CheckOutcome *o) {
             o->session = kSessionOpen;
             // The same count gives status 1 in the first row; here the open session wins.
             o->openers.count = 1;
         },
         0, "the pager answers: the port is ready"},
    };
    for (const auto &c : cases) {
        resetGlobals();
        noteLinkFault(LinkFaultNoAnswer, -1);
        static CheckOutcome o;
        // The static object still holds the previous row's changes. The base values go in before
        // arrange runs, so that what a row sets stands.
        o = CheckOutcome{};
        o.session = kSessionNoLink;
        o.byteMicros = kByte;
        c.arrange(&o);
        char text[2 * kSerialPathSize];
        EXPECT_EQ(checkVerdict(o, text, sizeof text), c.status) << c.name;
        EXPECT_STREQ(text, c.text) << c.name;
    }
    // README's table of the verdicts quotes these, each whole or up to its ", ...".
    std::string readme = fileText(KQ57_SOURCE_DIR "/README.md");
    size_t at = readme.find("| findings | verdict |");
    // fileText returns an empty string for a file it can not open, so that ends here too, before
    // substr would throw on npos.
    ASSERT_NE(at, std::string::npos);
    std::istringstream in(readme.substr(at));
    std::string line;
    std::getline(in, line);
    // Skipped by hand: it does not begin with "| ", so the loop below would stop at it and check
    // no row.
    std::getline(in, line); // |---|---|
    int rows = 0;
    while (std::getline(in, line) && line.rfind("| ", 0) == 0) {
        // The search starts after the bar between the cells, so quotation marks in the findings
        // cell are not taken for the verdict's.
        size_t open = line.find('"', line.find(" | ", 2));
        ASSERT_NE(open, std::string::npos) << line;
        std::string quoted = line.substr(open + 1, line.find('"', open + 1) - open - 1);
        // Dropping the dots leaves the comma and space: "the pager answers, ..." can then match
        // "the pager answers, but ..." and not "the pager answers: the port is ready". A quote of
        // nothing but dots is left alone, since emptied it would match any text.
        if (quoted.size() > 3 && quoted.compare(quoted.size() - 3, 3, "...") == 0)
            quoted.erase(quoted.size() - 3);
        bool made = false;
        // The quote must be the beginning of some row's text. It works one way only: a verdict the
        // README leaves out is no failure.
        for (const auto &c : cases) made |= std::string(c.text).rfind(quoted, 0) == 0;
        EXPECT_TRUE(made) << "README quotes a verdict check does not give: " << quoted;
        rows++;
    }
    // Without this a table with no rows would pass with nothing compared.
    EXPECT_GT(rows, 0);
}

} // namespace
