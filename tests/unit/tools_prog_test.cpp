// kq57-prog's commands on the simulated platform against the in-process pager: what each
// command leaves in the pager and in its files, what it says, and its exit status.
#include "image/image.h"
#include "link/status.h"
#include "link/status_console.h"
#include "peer/pager_model.h"
#include "platform/port_info.h"
#include "state/state_format.h"
#include "tests/support/doc_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_speed.h"
#include "tests/unit/test_globals.h"
#include "tools/prog_check_findings.h"
#include "tools/prog_exit.h"
#include "tools/prog_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The outcome of one kq57-prog run, with standard output and standard error kept apart so a test
// can tell on which of them a message came.
struct ProgRun {
    int status;
    std::string out, err;
};

// Runs progMain inside the test process. argv points into the strings of args, so the program name
// has to be inserted before any pointer is taken: an insertion afterwards could move the strings.
// The closing null pointer is not counted in argc, so {"read"} gives an argc of 2 and three
// entries in argv.
ProgRun prog(std::vector<std::string> args) {
    args.insert(args.begin(), "kq57-prog");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ProgRun r;
    r.status = progMain(static_cast<int>(args.size()), argv.data());
    // Text still held in the stdio buffers has to go out while the streams are redirected, so that
    // it counts for this run.
    fflush(stdout);
    fflush(stderr);
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    // The sink and the port note are process-wide, so they are cleared here rather than left in
    // place for the next run or test.
    setStatusSink(nullptr);
    setConsolePortNote(nullptr);
    return r;
}

// A file that cannot be opened gives an empty string, not an error, so a test sees it as missing
// text.
std::string fileText(const char *path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The PC's bytes and the pager's on COM1, in the order they crossed the line.
std::vector<SimLineByte> lineBytes() {
    const SimLineByte *log;
    int count = simLineLog(1, &log);
    // The log is copied, so the result keeps its bytes when more cross the line later.
    return std::vector<SimLineByte>(log, log + count);
}

// The line at the tests' own speed: kq57-prog takes it from the kq57.ovl beside it.
void writeStateFileAtTestSpeed() {
    uint8_t bytes[kStateFileSize];
    encodeStateFile(DefaultImage, kTestSerialSettings, bytes);
    std::ofstream(kStateFileName, std::ios::binary)
        .write(reinterpret_cast<char *>(bytes), sizeof bytes);
}

class Prog : public ::testing::Test {
  protected:
    void SetUp() override {
        resetGlobals();
        writeStateFileAtTestSpeed();
    }
    // As a member it is constructed before SetUp runs, and so before the state file is written.
    TempWorkDir dir_{"kq57-prog-test"};
};

TEST_F(Prog, ReadSavesThePagersProfileAndTheEndByteReachesTheLine) {
    // The number is stored a decimal digit to each four bits, with a leading zero to fill eight
    // digits: 07654321 becomes 0x0765 and 0x4321.
    simPager(1)->memory[16] = 0x0765; // Address1 = 7654321
    simPager(1)->memory[17] = 0x4321;
    ProgRun r = prog({"read", "-o", "pager.txt"});
    EXPECT_EQ(r.status, ExitOk) << r.err;
    EXPECT_TRUE(has(fileText("pager.txt"), "Address1 = 7654321\n")) << fileText("pager.txt");
    EXPECT_TRUE(has(r.err, "kq57-prog: read the pager\n")) << r.err;
    // The last byte on the line is the end byte's echo: the port did not close before it.
    std::vector<SimLineByte> bytes = lineBytes();
    // An assertion that ends the test, because size() - 2 below would wrap round on a shorter log.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[bytes.size() - 2].byte, 0xC0);
    EXPECT_TRUE(bytes[bytes.size() - 2].toPager);
    EXPECT_EQ(bytes.back().byte, 0xC0);
    EXPECT_FALSE(bytes.back().toPager);
}

TEST_F(Prog, WriteProgramsTheProfileWithItsSettingsAndVerifyFindsItThere) {
    // This read makes the profile that the later commands take as input; without it the rest would
    // mean nothing, so a failure ends the test.
    ASSERT_EQ(prog({"read", "-o", "pager.txt"}).status, ExitOk);
    ProgRun w = prog({"write", "pager.txt", "--set=Address1=1000001", "--backup", "held.txt"});
    EXPECT_EQ(w.status, ExitOk) << w.err;
    EXPECT_TRUE(has(w.err, "kq57-prog: wrote and verified the pager\n")) << w.err;
    // 1000001 filled to eight digits is 01000001, hence 0x0100 and 0x0001.
    EXPECT_EQ(simPager(1)->memory[16], 0x0100);
    EXPECT_EQ(simPager(1)->memory[17], 0x0001);
    EXPECT_EQ(fileText("held.txt"), fileText("pager.txt")); // what the pager held before
    EXPECT_EQ(lineBytes().back().byte, 0xC0);
    EXPECT_FALSE(lineBytes().back().toPager);

    // There is no --set this time, and the write did not put its setting into pager.txt. The file
    // still has the old Address1 while the pager has 1000001, which is the one difference counted.
    ProgRun v = prog({"verify", "pager.txt"});
    EXPECT_EQ(v.status, ExitMismatch) << v.err;
    EXPECT_TRUE(has(v.out, "Address1: profile ")) << v.out;
    EXPECT_TRUE(has(v.out, "pager 1000001\n")) << v.out;
    EXPECT_TRUE(has(v.err, "the pager differs from the profile in 1 place(s)")) << v.err;
}

// The profile's password, then --password for that one opening; the profile's own password
// is what gets written, and the image keeps it.
TEST_F(Prog, APasswordRejectedIsTriedOnceWithTheOneGiven) {
    ASSERT_EQ(prog({"read", "-o", "pager.txt"}).status, ExitOk);
    simPager(1)->password[0] = 0xAB;
    simPager(1)->password[1] = 0xC1;
    ProgRun refused = prog({"write", "pager.txt"});
    EXPECT_EQ(refused.status, ExitPasswordRejected) << refused.err;
    EXPECT_TRUE(
        has(refused.err, "kq57-prog: password rejected by the pager: give it with --password\n"))
        << refused.err;
    ProgRun wrong = prog({"write", "pager.txt", "--password", "1234"});
    EXPECT_EQ(wrong.status, ExitPasswordRejected) << wrong.err;
    EXPECT_TRUE(has(wrong.err, "kq57-prog: password rejected by the pager, also the one given "
                               "with --password\n"))
        << wrong.err;

    ProgRun w = prog({"write", "pager.txt", "--password", "abc1"});
    EXPECT_EQ(w.status, ExitOk) << w.err;
    EXPECT_TRUE(has(w.err, "the pager rejected the profile's password; trying --password"));
    EXPECT_EQ(simPager(1)->password[0], 0x00); // the profile's 0000, written into word 28
    EXPECT_EQ(simPager(1)->password[1], 0x00);
    EXPECT_EQ(pagerImage[kPasswordByte], 0x00);
    EXPECT_EQ(pagerImage[kPasswordByte + 1], 0x00);
}

// An adapter that refuses the break and does not make 110 bit/s: the failure line gives the
// reason, and check's wake-up finding and verdict too.
TEST_F(Prog, AnAdapterThatCannotWakeThePagerSaysSo) {
    const char *reason =
        "the adapter cannot send a break or 110 bit/s: the pager cannot be woken through it";
    simSetLineBreakFrom(1, 1047);
    simSetLineRefusesBreak(1, false);
    ProgRun r = prog({"read"});
    EXPECT_EQ(r.status, ExitNoAnswer);
    EXPECT_TRUE(has(r.err, std::string("kq57-prog: ") + reason + "\n")) << r.err;

    resetGlobals();
    simSetLineBreakFrom(1, 1047);
    simSetLineRefusesBreak(1, false);
    ProgRun c = prog({"check"});
    EXPECT_EQ(c.status, ExitNoAnswer);
    EXPECT_TRUE(has(c.out, std::string("wake-up: none: ") + reason)) << c.out;
    EXPECT_TRUE(has(c.out, std::string("verdict: ") + reason + "\n")) << c.out;

    resetGlobals();
    simSetLineBreakFrom(1, 1047);
    simSetLineRefusesBreak(1, true);
    c = prog({"check"});
    EXPECT_EQ(c.status, ExitOk) << c.out;
    EXPECT_TRUE(has(c.out, "wake-up: bytes at 110 bit/s: the simulated device refused the break "
                           "and reads back 110 bit/s\n"))
        << c.out;
}

TEST_F(Prog, ASilentLineIsNoAnswer) {
    simSetLinePeer(1, nullptr, nullptr);
    ProgRun r = prog({"read"});
    EXPECT_EQ(r.status, ExitNoAnswer);
    EXPECT_TRUE(has(r.err, "no echo from the line")) << r.err;
    // With no -o given, the failed read must leave standard output empty too: no part of a profile
    // may appear there.
    EXPECT_EQ(r.out, "");
}

// check's opening on a line: the findings that come from the port's opening and the session.
TEST_F(Prog, CheckTellsTheWakeUpThePortChoseAndTheSession) {
    const struct {
        const char *name;
        void (*arrange)();
        int status;
        std::vector<std::string> findings;
    } cases[] = {
        {"a pager",
         [] {},
         ExitOk,
         {"open: yes\n", "line settings: 1200 bit/s 8N2\n",
          "110 bit/s: made exactly (read back as 110 bit/s)\n",
          "wake-up: bytes at 110 bit/s: the simulated device makes it exactly\n",
          "line echoes: yes", "pager answered: yes\n", "password: accepted\n",
          "pager version: \"24\"\n", "verdict: the pager answers: the port is ready\n"}},
        {"a device that cannot make 110 bit/s",
         [] { simSetLineBreakFrom(1, 1047); },
         ExitOk,
         {"110 bit/s: not made exactly (read back as 0 bit/s)\n",
          "wake-up: timed break: the simulated device cannot make 110 bit/s\n",
          "verdict: the pager answers: the port is ready\n"}},
        {"a pager with another password",
         [] { simPager(1)->password[0] = 0x12; },
         ExitPasswordRejected,
         {"password: rejected\n", "verdict: the pager rejected the password: give its password "
                                  "with --password NNNN\n"}},
        {"nothing on the line",
         [] { simSetLinePeer(1, nullptr, nullptr); },
         ExitNoAnswer,
         {"line echoes: no (0 of", "pager answered: no\n", "pager version: not read\n"}},
        {"another program on a port without a pager",
         [] {
             static PortOpeners openers;
             openers = PortOpeners{};
             openers.count = 1;
             openers.holders[0] = PortHolder{1234, "cat"};
             simSetPortOpeners(1, &openers);
             simSetLinePeer(1, nullptr, nullptr);
         },
         ExitNoAnswer,
         {"also open: pid 1234 (cat)\n",
          "verdict: another program has the port open and takes its bytes: pid 1234 (cat) - "
          "close it\n"}},
        {"a pager on a line without echo",
         [] { simPager(1)->faults.noEcho = true; },
         ExitNoAnswer,
         {"pager answered: yes\n", "line echoes: no (",
          "verdict: the pager answers, but the line does not echo the PC's bytes"}},
        {"a port that is not there",
         [] { simSetLineConnected(1, false); },
         ExitPortUnusable,
         {"open: COM1 (simulated): not connected\n",
          "verdict: COM1 is missing: plug the adapter in, or name its device with --port\n"}},
    };
    for (const auto &c : cases) {
        resetGlobals();
        c.arrange();
        ProgRun r = prog({"check"});
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out << r.err;
        for (const std::string &f : c.findings)
            EXPECT_TRUE(has(r.out, f)) << c.name << ": " << f << "not in:\n" << r.out;
    }
}

} // namespace

// Each command's --help is its own: its usage line, the options it takes and no others, and
// the exit codes it can give; any other --help is the general usage with every command.
TEST_F(Prog, EachCommandHasItsOwnHelp) {
    ProgRun general = prog({"--help"});
    EXPECT_EQ(general.status, ExitOk);
    for (const char *command : {"read", "write", "verify", "check"})
        EXPECT_TRUE(has(general.out, std::string("\n  ") + command)) << command;
    struct HelpCase {
        const char *command;
        const char *usage;
        std::vector<const char *> options, notOptions, codes, notCodes;
    };
    const HelpCase cases[] = {
        {"read",
         "Usage: kq57-prog read [-o FILE] [OPTION]...\n",
         {"\n  -o FILE", "\n  --port ", "\n  --password ", "\n  --trace "},
         {"\n  --set ", "\n  --backup "},
         {"\n  0 ", "\n  1 ", "\n  2 ", "\n  6 ", "\n  64 ", "\n  74 "},
         {"\n  4 ", "\n  5 "}},
        {"write",
         "Usage: kq57-prog write FILE [--set 'Label=value']... [OPTION]...\n",
         {"\n  --set ", "\n  --backup ", "\n  --port ", "\n  --password ", "\n  --trace "},
         {"\n  -o "},
         {"\n  0 ", "\n  4 ", "\n  5 ", "\n  64 "},
         {}},
        {"verify",
         "Usage: kq57-prog verify FILE [OPTION]...\n",
         {"\n  --port ", "\n  --password ", "\n  --trace "},
         {"\n  -o ", "\n  --set ", "\n  --backup "},
         {"\n  0 ", "\n  4 ", "\n  5 "},
         {}},
    };
    for (const HelpCase &c : cases) {
        ProgRun r = prog({c.command, "--help"});
        EXPECT_EQ(r.status, ExitOk) << c.command;
        EXPECT_EQ(r.out.rfind(c.usage, 0), 0u) << r.out;
        EXPECT_NE(r.out, general.out) << c.command;
        for (const char *o : c.options) EXPECT_TRUE(has(r.out, o)) << c.command << ": " << o;
        for (const char *o : c.notOptions) EXPECT_FALSE(has(r.out, o)) << c.command << ": " << o;
        for (const char *code : c.codes) EXPECT_TRUE(has(r.out, code)) << c.command << code;
        for (const char *code : c.notCodes) EXPECT_FALSE(has(r.out, code)) << c.command << code;
        EXPECT_EQ(prog({"--help", c.command}).out, r.out) << c.command; // in either order
    }
    ProgRun check = prog({"check", "--help"});
    EXPECT_NE(check.out, general.out);
    EXPECT_FALSE(has(check.out, "Usage: kq57-prog COMMAND")) << check.out;
    for (const char *code : {"\n  0   the pager answered", "\n  1   no pager answered",
                             "\n  2   the pager rejected", "\n  6   the port is unusable"})
        EXPECT_TRUE(has(check.out, code)) << code << " not in:\n" << check.out;
    for (const char *code : {"\n  4 ", "\n  5 "}) EXPECT_FALSE(has(check.out, code)) << code;
}

// An option a command does not take is refused by name, before anything reaches the line.
TEST_F(Prog, AnOptionOfAnotherCommandIsAUsageError) {
    ASSERT_EQ(prog({"read", "-o", "pager.txt"}).status, ExitOk);
    size_t before = lineBytes().size();
    ProgRun r = prog({"verify", "pager.txt", "--backup", "held.txt"});
    EXPECT_EQ(r.status, ExitUsage);
    EXPECT_TRUE(has(r.err, "kq57-prog: --backup is not an option of verify (kq57-prog verify "
                           "--help)\n"))
        << r.err;
    EXPECT_EQ(prog({"check", "-o", "x.txt"}).status, ExitUsage);
    EXPECT_EQ(prog({"read", "--set", "Dipol=Normal"}).status, ExitUsage);
    EXPECT_EQ(lineBytes().size(), before);
}

// The address types never reach the pager: a --set of one is a usage error, and one in the
// profile is written as nothing, with one line that says so.
TEST_F(Prog, AFieldThatNeverReachesThePagerIsNotReportedAsWritten) {
    ASSERT_EQ(prog({"read", "-o", "pager.txt"}).status, ExitOk);
    EXPECT_FALSE(has(fileText("pager.txt"), "\nAddress1 Type ="));
    size_t before = lineBytes().size();
    ProgRun set = prog({"write", "pager.txt", "--set", "Address2 Type=Person"});
    EXPECT_EQ(set.status, ExitUsage) << set.err;
    EXPECT_TRUE(has(set.err, "Address2 Type never reaches the pager")) << set.err;
    EXPECT_EQ(lineBytes().size(), before);

    std::ofstream("typed.txt", std::ios::app)
        << fileText("pager.txt") << "Address4 Type = Person\n";
    ProgRun w = prog({"write", "typed.txt"});
    EXPECT_EQ(w.status, ExitOk) << w.err;
    EXPECT_TRUE(has(w.err, "kq57-prog: typed.txt: Address4 Type: not sent (")) << w.err;
    ProgRun v = prog({"verify", "typed.txt"});
    EXPECT_EQ(v.status, ExitOk) << v.err;
    EXPECT_TRUE(has(v.err, "kq57-prog: typed.txt: Address4 Type: not compared (")) << v.err;
}

// kq57.ovl is read by every session and changed by none: no output option may name it, by
// any spelling, also where it is not there yet; nothing reaches the line. (Links to it:
// test_prog_inputs.)
TEST_F(Prog, NoOutputOptionMayNameTheStateFile) {
    ASSERT_EQ(prog({"read", "-o", "p.txt"}).status, ExitOk);
    const std::string before = fileText(kStateFileName);
    struct Case {
        std::vector<std::string> args;
        const char *said;
    };
    const Case kCases[] = {
        {{"read", "--trace", "kq57.ovl"}, "--trace kq57.ovl is the state file kq57.ovl"},
        {{"read", "-o", "kq57.ovl"}, "-o kq57.ovl is the state file kq57.ovl"},
        {{"read", "-o", "./kq57.ovl"}, "-o ./kq57.ovl is the state file kq57.ovl"},
        {{"write", "p.txt", "--backup", "kq57.ovl"}, "--backup kq57.ovl is the state file"},
        {{"verify", "p.txt", "--trace", "./kq57.ovl"}, "--trace ./kq57.ovl is the state file"},
    };
    for (const Case &c : kCases) {
        size_t onLine = lineBytes().size();
        ProgRun r = prog(c.args);
        EXPECT_EQ(r.status, ExitUsage) << c.said << r.err;
        EXPECT_TRUE(has(r.err, std::string("kq57-prog: ") + c.said)) << r.err;
        EXPECT_TRUE(has(r.err, "which kq57-prog never changes; give another file\n")) << r.err;
        EXPECT_EQ(lineBytes().size(), onLine) << c.said;
        EXPECT_EQ(fileText(kStateFileName), before) << c.said;
    }
    ASSERT_TRUE(std::filesystem::remove(kStateFileName)); // a file made there: kq57 finds it
    ProgRun r = prog({"read", "-o", "kq57.ovl"});
    EXPECT_EQ(r.status, ExitUsage) << r.err;
    EXPECT_FALSE(std::filesystem::exists(kStateFileName));
}

// The sentence on check's exit status in the manual ("The exit status is 0 when ..., 1 when
// ... and 6 when ...") gives the codes check --help gives, each with its meaning for check
// (up to the meaning's parenthesis).
TEST_F(Prog, TheManualGivesChecksExitStatusAsItsHelpDoes) {
    std::map<int, std::string> help;
    std::istringstream lines(prog({"check", "--help"}).out);
    std::string line;
    while (std::getline(lines, line) && line != "Exit status:") {
    }
    int code = -1;
    while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
        std::smatch m;
        if (std::regex_match(line, m, std::regex(R"(  (\d+) +(.*))"))) {
            code = std::stoi(m[1]);
            help[code] = m[2];
        } else if (code >= 0) {
            help[code] += " " + line.substr(line.find_first_not_of(' '));
        }
    }
    for (auto &[value, meaning] : help) meaning = meaning.substr(0, meaning.find(" ("));
    ASSERT_FALSE(help.empty());

    std::string page;
    std::istringstream roff(doctext::sourceFile("man/kq57-prog.1.in"));
    for (std::string l; std::getline(roff, l);) page += doctext::roffText(l) + " ";
    size_t at = page.find("The exit status is "); // check's; the other commands' are a table
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(page.find("The exit status is ", at + 1), std::string::npos);
    std::string sentence = page.substr(at + 19, page.find(". ", at) - at - 19);
    std::map<int, std::string> manual;
    std::regex piece(R"((?:^|, | and )(\d+) when (.*?)(?=, \d+ when | and \d+ when |$))");
    for (std::sregex_iterator i(sentence.begin(), sentence.end(), piece), end; i != end; ++i)
        manual[std::stoi((*i)[1])] = (*i)[2];
    EXPECT_EQ(manual, help) << sentence;
}

// check --help lists the findings by the table, one a line in the table's order: on Linux (the
// simulated platform has what Linux has) every one, on a system without the Linux-only facts
// (Windows) only those every system has.
TEST_F(Prog, ChecksHelpListsTheFindingsTheSystemHas) {
    auto listed = [](const std::string &out) { // the indented lines after "... in this order"
        std::vector<std::string> labels;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line) && line.find(" in this order") == std::string::npos) {
        }
        std::regex row(R"(  (\S+( \S+)?)  +\S.*)");
        while (std::getline(lines, line) && line.rfind("  ", 0) != 0) {
        }
        for (std::smatch m; std::regex_match(line, m, row); std::getline(lines, line))
            labels.push_back(m[1]);
        return labels;
    };
    std::vector<std::string> every, common;
    for (const CheckFinding &f : kCheckFindings) {
        every.push_back(f.label);
        if (f.needs == nullptr) common.push_back(f.label);
    }
    EXPECT_EQ(listed(prog({"check", "--help"}).out), every);
    testing::internal::CaptureStdout();
    printCheckFindings(PortFindings{});
    EXPECT_EQ(listed(" in this order\n" + testing::internal::GetCapturedStdout()), common);
    EXPECT_LT(common.size(), every.size());
}

// A check prints the table's labels, in its order.
TEST_F(Prog, CheckPrintsTheTablesLabelsInItsOrder) {
    ProgRun c = prog({"check"});
    EXPECT_EQ(c.status, ExitOk) << c.out;
    int last = -1;
    std::istringstream lines(c.out);
    for (std::string line; std::getline(lines, line);) {
        std::string label = line.substr(0, line.find(": "));
        int at = -1;
        for (const CheckFinding &f : kCheckFindings)
            if (label == f.label) at = f.id;
        EXPECT_GE(at, last) << "\"" << label << "\" out of the table's order:\n" << c.out;
        if (at >= 0) last = at;
    }
    EXPECT_EQ(last, FindingVerdict);
}

// The manual and README name the findings Windows leaves out: those the table gives a fact
// of the port that only Linux has.
TEST(CheckFindings, TheManualAndTheReadmeNameTheLinuxOnlyOnes) {
    std::vector<std::string> linuxOnly;
    for (const CheckFinding &f : kCheckFindings)
        if (f.needs != nullptr) linuxOnly.push_back(f.label);
    std::string page;
    std::istringstream roff(doctext::sourceFile("man/kq57-prog.1.in"));
    for (std::string l; std::getline(roff, l);) page += doctext::roffText(l) + " ";
    std::string readme = doctext::sourceFile("README.md");
    doctext::replaceAll(&readme, "\n", " ");
    const struct {
        const std::string *text;
        char quote;
    } documents[] = {{&page, '\''}, {&readme, '`'}};
    for (const auto &d : documents) {
        size_t at = d.text->find("the Linux-only findings: ");
        ASSERT_NE(at, std::string::npos) << d.quote;
        std::string list = d.text->substr(at, d.text->find(" (", at) - at);
        std::vector<std::string> named;
        std::string q(1, d.quote);
        std::regex quoted(q + "([^" + q + "]+)" + q);
        for (std::sregex_iterator i(list.begin(), list.end(), quoted), end; i != end; ++i)
            named.push_back((*i)[1]);
        EXPECT_EQ(named, linuxOnly) << list;
    }
}
