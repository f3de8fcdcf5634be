// kq57-sim command line: one table of its options, which getopt_long's table, --help and the
// reading of each value are made from.
#include "sim/sim_program.h"
#include "version.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string_view>

namespace {

// Reads the command line into a SimOptions and prints the help, both driven by the rows of
// kSimOptions. getopt_long returns a value that leads back to a row; takeOption checks a number
// against the row's range and then calls the row's setter, which stores the value or refuses it.
// On the way it leaves a description of what the option takes in expectedValue, which
// simParseOptions adds to its error message. The scan ends at the first value refused, so the
// options before it are already stored by then. A new option needs a setter and a row, and the
// long option table and the help follow from that.
const char kHelpIntro[] =
    "Usage: kq57-sim [OPTION]...\n"
    "Plays a KQ57 pager on a pseudo-terminal. Prints the terminal's device path on the\n"
    "first line of standard output and answers on it until SIGINT or SIGTERM.\n";

// Returns 0 to 15, or -1 for any other character, the terminating zero included.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Four hex digits into two bytes; decimalOnly for the password's BCD digits.
bool parseFourDigits(const char *text, bool decimalOnly, uint8_t out[2]) {
    // The length is settled first, so the loop reads exactly four characters.
    if (std::strlen(text) != 4) return false;
    int d[4];
    for (int i = 0; i < 4; i++) {
        d[i] = hexDigit(text[i]);
        // "12A4" passes as a reply but not as a password, where each digit has to be 0 to 9.
        if (d[i] < 0 || (decimalOnly && d[i] > 9)) return false;
    }
    // Two digits share a byte, the first in the high half: "1234" gives 0x12 and 0x34.
    out[0] = static_cast<uint8_t>(d[0] << 4 | d[1]);
    out[1] = static_cast<uint8_t>(d[2] << 4 | d[3]);
    return true;
}

// Shared between takeOption, which sets it before it tries the value, and simParseOptions, which
// reads it only after a refusal. Left empty, it drops the "expected" part of the message.
std::string expectedValue; // what the option being read takes, for its error message

bool parseNumber(const char *text, long low, long high, long *value) {
    // strtol reads an empty text as 0 with nothing left over, so without this test "--seed=" would
    // pass as 0.
    if (!*text) return false;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise refuse a good number.
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    // *end catches trailing text: "12x" stops at the x and is refused. The limits themselves are
    // allowed, and *value is written only on success.
    if (errno || *end || v < low || v > high) return false;
    *value = v;
    return true;
}

} // namespace

namespace {

// What each option sets, given its value (nullptr for a flag) and, for a number, the number.
bool setHelp(const char *, long, SimOptions *o) {
    // Only a flag, so the scan goes on and a bad option after --help is still reported instead of
    // the help.
    o->help = true;
    return true;
}
bool setVersion(const char *, long, SimOptions *o) {
    o->showVersion = true;
    return true;
}
bool setSilent(const char *, long, SimOptions *o) {
    o->faults.silent = true;
    return true;
}
bool setNoEcho(const char *, long, SimOptions *o) {
    o->faults.noEcho = true;
    return true;
}
bool setOff(const char *, long, SimOptions *o) {
    o->faults.off = true;
    return true;
}
bool setLink(const char *text, long, SimOptions *o) {
    o->link = text;
    // The match is exact, so "com1" or a path is refused. The text is stored even then, but the
    // false return ends the parse.
    return o->link == "COM1" || o->link == "COM2";
}
bool setMemory(const char *text, long, SimOptions *o) {
    o->memoryFile = text;
    // Refuses "--memory=" with nothing after it. An empty name means to setUp that the option was
    // not given, so it would be ignored silently. The same holds for the save and trace files.
    return !o->memoryFile.empty();
}
bool setSave(const char *text, long, SimOptions *o) {
    o->saveFile = text;
    return !o->saveFile.empty();
}
bool setTrace(const char *text, long, SimOptions *o) {
    o->traceFile = text;
    return !o->traceFile.empty();
}
bool setPassword(const char *text, long, SimOptions *o) {
    // setUp tests this flag after loading a memory file, so a password given here replaces the one
    // from word 28 of that file, wherever the two options stand on the command line.
    o->havePassword = true;
    return parseFourDigits(text, true, o->password);
}
bool setReply(const char *text, long, SimOptions *o) {
    o->haveReply = true;
    return parseFourDigits(text, false, o->reply);
}
bool setPagerVersion(const char *text, long, SimOptions *o) {
    o->havePagerVersion = true;
    // Counts bytes, not characters. setUp packs the two into word 47 with the first in the high
    // byte, so "24" becomes 0x3234.
    if (std::strlen(text) != 2) return false;
    o->pagerVersion[0] = text[0];
    o->pagerVersion[1] = text[1];
    return true;
}
bool setLine(const char *text, long, SimOptions *o) {
    return simLineParseModel(text, &o->line);
}
bool setLate(const char *, long n, SimOptions *o) {
    // The row's limit of 60000 ms gives 60,000,000 us, well within 32 bits. Raising that limit
    // past 4,294,967 would overflow here.
    o->faults.lateMicros = static_cast<uint32_t>(n) * 1000;
    return true;
}
bool setBadCheck(const char *, long n, SimOptions *o) {
    o->faults.badCheckWord = static_cast<int>(n);
    return true;
}
bool setBadSum(const char *, long n, SimOptions *o) {
    o->faults.badSumWord = static_cast<int>(n);
    return true;
}
bool setChangedRead(const char *, long n, SimOptions *o) {
    o->faults.changedReadWord = static_cast<int>(n);
    return true;
}
bool setDropAfter(const char *, long n, SimOptions *o) {
    // With 0 even the first byte counts as dropped. A negative value means no limit to receiveByte
    // in sim/main.cpp, and the row's low of 0 keeps it from being given here.
    o->faults.dropAfterBytes = static_cast<int32_t>(n);
    return true;
}
bool setJitter(const char *, long n, SimOptions *o) {
    o->line.jitterMicros = static_cast<uint32_t>(n) * 1000;
    return true;
}
bool setSeed(const char *, long n, SimOptions *o) {
    o->line.seed = static_cast<uint64_t>(n);
    return true;
}

// The paragraphs of --help; each option is shown in its own.
enum SimOptionGroup { kPagerOptions, kLineOptions, kFaultOptions, kProgramOptions };
// Indexed by SimOptionGroup, so the entries must stay in the order of the enum, and a new group
// needs its heading at the same place.
constexpr const char *kGroupHeadings[] = {
    "\n",
    "\n"
    "Line (every byte takes its character time at the speed and format the PC set on the\n"
    "terminal, one after the other; the echo ends one character time after the PC's byte.\n"
    "A pseudo-terminal keeps the speed and the stop bits, but always 8 data bits and no\n"
    "parity):\n",
    "\nFaults:\n",
    "\n",
};

// The largest value an int32_t holds, so the cast in setDropAfter loses nothing.
constexpr long kMaxCount = 0x7FFFFFFF;
// The highest word number, as the memory has 64 words counted from 0.
constexpr long kLastWord = 63;

// One row per option, in the order of --help. A row with number set takes a number from low
// to high; the others say in expected what they take (the line models say it themselves).
struct SimOptionRow {
    // Also the long option's name for getopt_long, without the dashes.
    const char *name;
    // Decides whether getopt_long demands a value. A row with number set needs it, as parseNumber
    // reads its text without a null check.
    const char *argument = nullptr; // as --help shows it; nullptr for a flag
    SimOptionGroup group;
    bool number = false;
    // Both ends are allowed; they are read only when number is set.
    long low = 0, high = 0;
    const char *expected = nullptr;
    const char *help; // its lines, below each other
    // Returns false to refuse the value. It gets number as 0 unless the row has number set, in
    // which case the range has been checked already.
    bool (*take)(const char *text, long number, SimOptions *o);
    // takeOption also goes by this, to take the expected values from simLineModelNames.
    bool modelsFollow = false; // the line models' lines come after the help
};

// Rows of one group must stand together, because simPrintHelp prints a heading whenever the group
// changes from one row to the next. Reordering is otherwise free, since the option values are made
// from the positions.
constexpr SimOptionRow kSimOptions[] = {
    {.name = "link",
     .argument = "COMn",
     .group = kPagerOptions,
     .expected = "COM1 or COM2",
     .help = "also make the symlink COM1 or COM2 in the working directory point\n"
             "at the terminal (an old symlink is replaced, any other file is\n"
             "left alone and the simulator refuses to start); removed at exit",
     .take = setLink},
    {.name = "memory",
     .argument = "FILE",
     .group = kPagerOptions,
     .help = "start from the 64 words in FILE (hex, '#' comments) instead of\n"
             "the built-in memory; the password then comes from word 28",
     .take = setMemory},
    {.name = "save",
     .argument = "FILE",
     .group = kPagerOptions,
     .help = "write the memory to FILE (same format) after every session and\n"
             "write burst, and at exit",
     .take = setSave},
    {.name = "password",
     .argument = "NNNN",
     .group = kPagerOptions,
     .expected = "four decimal digits",
     .help = "the pager's password, four digits (default 0000)",
     .take = setPassword},
    {.name = "pager-version",
     .argument = "XY",
     .group = kPagerOptions,
     .expected = "two characters",
     .help = "the two version characters of word 47 (default 24)",
     .take = setPagerVersion},
    {.name = "reply",
     .argument = "HHHH",
     .group = kPagerOptions,
     .expected = "four hex digits",
     .help = "the reply to an accepted password, two bytes in hex (default\n"
             "0101; 0000 makes the PC skip its version check)",
     .take = setReply},
    {.name = "trace",
     .argument = "FILE",
     .group = kPagerOptions,
     .help = "log every byte both ways with time, direction and meaning; a\n"
             "byte to the PC is logged when the line hands it over",
     .take = setTrace},
    {.name = "line",
     .argument = "MODEL",
     .group = kLineOptions,
     .help = "how the PC's receiver hands the bytes over:",
     .take = setLine,
     .modelsFollow = true},
    {.name = "jitter",
     .argument = "MS",
     .group = kLineOptions,
     .number = true,
     .low = 0,
     .high = 1000,
     .help = "delay every hand-over by a further random 0..MS ms (at most\n"
             "1000), keeping the bytes in order",
     .take = setJitter},
    {.name = "seed",
     .argument = "N",
     .group = kLineOptions,
     .number = true,
     .low = 0,
     .high = kMaxCount,
     .help = "seed of the jitter (default 1): the same seed, the same delays",
     .take = setSeed},
    {.name = "silent",
     .group = kFaultOptions,
     .help = "send nothing at all, not even the echo",
     .take = setSilent},
    {.name = "no-echo",
     .group = kFaultOptions,
     .help = "answer without echoing the PC's bytes",
     .take = setNoEcho},
    {.name = "off",
     .group = kFaultOptions,
     .help = "a pager switched off: the line echoes the PC's bytes, nothing\n"
             "answers",
     .take = setOff},
    {.name = "late",
     .argument = "MS",
     .group = kFaultOptions,
     .number = true,
     .low = 0,
     .high = 60000,
     .help = "send every answer MS milliseconds late",
     .take = setLate},
    {.name = "bad-check",
     .argument = "N",
     .group = kFaultOptions,
     .number = true,
     .low = 0,
     .high = kLastWord,
     .help = "answer reads of word N with a wrong check byte",
     .take = setBadCheck},
    {.name = "bad-sum",
     .argument = "N",
     .group = kFaultOptions,
     .number = true,
     .low = 0,
     .high = kLastWord,
     .help = "answer writes of word N with a wrong sum byte",
     .take = setBadSum},
    {.name = "changed-read",
     .argument = "N",
     .group = kFaultOptions,
     .number = true,
     .low = 0,
     .high = kLastWord,
     .help = "after a write of word N, its next read returns another value",
     .take = setChangedRead},
    {.name = "drop-after",
     .argument = "N",
     .group = kFaultOptions,
     .number = true,
     .low = 0,
     .high = kMaxCount,
     .help = "go silent after N bytes from the PC",
     .take = setDropAfter},
    {.name = "help", .group = kProgramOptions, .help = "show this text", .take = setHelp},
    {.name = "version",
     .group = kProgramOptions,
     .help = "print the program's version",
     .take = setVersion},
};
constexpr int kSimOptionCount = sizeof kSimOptions / sizeof kSimOptions[0];

// getopt_long's table, made from the rows: an option's value is its row's index from 256 on.
constexpr int kFirstOptionValue = 256;
// "link" in row 0 gets 256 and "memory" in row 1 gets 257. Starting at 256 keeps these values
// clear of the character codes getopt_long also returns, 'h' and '?'.
constexpr std::array<option, kSimOptionCount + 1> longOptions() {
    std::array<option, kSimOptionCount + 1> options{};
    for (int i = 0; i < kSimOptionCount; i++)
        options[i] = {kSimOptions[i].name,
                      kSimOptions[i].argument ? required_argument : no_argument, nullptr,
                      kFirstOptionValue + i};
    // getopt_long finds the end of its table by this all-zero entry, which is why the array has
    // one more than the rows.
    options[kSimOptionCount] = {nullptr, 0, nullptr, 0};
    return options;
}
constexpr std::array<option, kSimOptionCount + 1> kLongOptions = longOptions();

// Evaluated at compile time for kHelpRow. It returns -1 when no row matches, and kHelpRow serves
// as an index without a test, so the help row has to keep its name.
constexpr int rowNamed(const char *name) {
    for (int i = 0; i < kSimOptionCount; i++)
        if (std::string_view(kSimOptions[i].name) == name) return i;
    return -1;
}
constexpr int kHelpRow = rowNamed("help"); // -h as well

// One option with its value (nullptr for a flag) into o; false when the value does not fit.
bool takeOption(const SimOptionRow &row, const char *text, SimOptions *o) {
    // Stays 0 for flags and text options, whose setters ignore it.
    long n = 0;
    if (row.number) {
        // Set before the parse, so that the message for a refused number can name the range, as in
        // "a number from 0 to 63".
        expectedValue =
            "a number from " + std::to_string(row.low) + " to " + std::to_string(row.high);
        if (!parseNumber(text, row.low, row.high, &n)) return false;
    } else if (row.modelsFollow) {
        char names[256];
        simLineModelNames(names, sizeof names);
        expectedValue = names;
    } else {
        expectedValue = row.expected ? row.expected : "";
    }
    return row.take(text, n, o);
}

// One option's lines: the name and argument in the first column, the help's lines beside.
void printOption(FILE *out, const SimOptionRow &row) {
    char left[32];
    std::snprintf(left, sizeof left, "--%s%s%s", row.name, row.argument ? " " : "",
                  row.argument ? row.argument : "");
    // Two spaces, 18 columns and two more spaces make the 22 columns that continuation lines are
    // indented by below. "--pager-version XY" fills the 18 exactly; anything longer would push its
    // first help line out of line.
    std::fprintf(out, "  %-18s  ", left);
    for (const char *c = row.help; *c; c++) {
        std::fputc(*c, out);
        // Indents the line that follows, so a help text must not end in a newline; the last one is
        // added after the loop.
        if (*c == '\n') std::fprintf(out, "%22s", "");
    }
    std::fputc('\n', out);
}

} // namespace

void simPrintHelp(FILE *out) {
    std::fputs(kHelpIntro, out);
    for (int i = 0; i < kSimOptionCount; i++) {
        const SimOptionRow &row = kSimOptions[i];
        // The test for the first row comes first, so row -1 is never looked at.
        if (i == 0 || row.group != kSimOptions[i - 1].group)
            std::fputs(kGroupHeadings[row.group], out);
        printOption(out, row);
        if (row.modelsFollow) {
            char models[1024];
            simLineModelsHelp(models, sizeof models);
            std::fputs(models, out);
        }
    }
}

void simPrintVersion(FILE *out) {
    std::fprintf(out, "kq57-sim %s\n", kProgramVersion);
}

// Returns kSimOptionsUnknown without setting *error, because getopt_long has already printed its
// own message; setUp then adds only a hint. For kSimOptionsBadValue the text is in *error and
// nothing has been printed.
int simParseOptions(int argc, char **argv, SimOptions *o, std::string *error) {
    // Has to come before the scan, or it would wipe out the faults that the options set.
    pagerSetFaultsNone(&o->faults);
    argv[0] = const_cast<char *>("kq57-sim"); // the name getopt's messages give
    optind = 0;                               // a fresh scan
    int id;
    while ((id = getopt_long(argc, argv, "h", kLongOptions.data(), nullptr)) != -1) {
        // Also returned for a missing required value or an ambiguous abbreviation.
        if (id == '?') return kSimOptionsUnknown;
        // The value minus 256 is the row's index again, while -h arrives as a plain character and
        // is sent to the help row.
        const SimOptionRow &row = kSimOptions[id == 'h' ? kHelpRow : id - kFirstOptionValue];
        if (!takeOption(row, optarg, o)) {
            *error = std::string("bad or missing value for --") + row.name;
            // optarg is null for a flag, and an empty value would add nothing to the message.
            if (optarg && *optarg) *error += std::string(": ") + optarg;
            if (!expectedValue.empty()) *error += " (expected " + expectedValue + ")";
            return kSimOptionsBadValue;
        }
    }
    // getopt_long moves arguments that are not options to the end, so a stray word is found here
    // even if options came after it.
    if (optind < argc) {
        *error = std::string("unexpected argument ") + argv[optind];
        return kSimOptionsBadValue;
    }
    return kSimOptionsOk;
}
