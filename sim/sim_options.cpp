// kq57-sim command line.
#include "sim/sim_program.h"
#include "version.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <getopt.h>

namespace {

// Turns the command line into a SimOptions and prints the help and version texts. simParseOptions
// lets getopt_long split the arguments and passes each option to takeOption, which checks numeric
// values against kNumberRanges and stores the result. The value checks leave a description of what
// they accept in expectedValue, which simParseOptions clears before each option and adds to its
// error message. Parsing stops at the first failure, and options stored before it stay in the
// caller's struct.
const char kHelpBeforeModels[] =
    "Usage: kq57-sim [OPTION]...\n"
    "Plays a KQ57 pager on a pseudo-terminal. Prints the terminal's device path on the\n"
    "first line of standard output and answers on it until SIGINT or SIGTERM.\n"
    "\n"
    "  --link COMn         also make the symlink COM1 or COM2 in the working directory point\n"
    "                      at the terminal (an old symlink is replaced, any other file is\n"
    "                      left alone and the simulator refuses to start); removed at exit\n"
    "  --memory FILE       start from the 64 words in FILE (hex, '#' comments) instead of\n"
    "                      the built-in memory; the password then comes from word 28\n"
    "  --save FILE         write the memory to FILE (same format) after every session and\n"
    "                      write burst, and at exit\n"
    "  --password NNNN     the pager's password, four digits (default 0000)\n"
    "  --pager-version XY  the two version characters of word 47 (default 24)\n"
    "  --reply HHHH        the reply to an accepted password, two bytes in hex (default\n"
    "                      0101; 0000 makes the PC skip its version check)\n"
    "  --trace FILE        log every byte both ways with time, direction and meaning; a\n"
    "                      byte to the PC is logged when the line hands it over\n"
    "\n"
    "Line (every byte takes its character time at the speed and format the PC set on the\n"
    "terminal, one after the other; the echo ends one character time after the PC's byte.\n"
    "A pseudo-terminal keeps the speed and the stop bits, but always 8 data bits and no\n"
    "parity):\n"
    "  --line MODEL        how the PC's receiver hands the bytes over:\n";
// The models' lines come from the line model.
const char kHelpAfterModels[] =
    "  --jitter MS         delay every hand-over by a further random 0..MS ms (at most\n"
    "                      1000), keeping the bytes in order\n"
    "  --seed N            seed of the jitter (default 1): the same seed, the same delays\n"
    "\n"
    "Faults:\n"
    "  --silent            send nothing at all, not even the echo\n"
    "  --no-echo           answer without echoing the PC's bytes\n"
    "  --off               a pager switched off: the line echoes the PC's bytes, nothing\n"
    "                      answers\n"
    "  --late MS           send every answer MS milliseconds late\n"
    "  --bad-check N       answer reads of word N with a wrong check byte\n"
    "  --bad-sum N         answer writes of word N with a wrong sum byte\n"
    "  --changed-read N    after a write of word N, its next read returns another value\n"
    "  --drop-after N      go silent after N bytes from the PC\n"
    "\n"
    "  --help              show this text\n"
    "  --version           print the program's version\n";

// Gives 0 to 15, or -1 for any other character, so a caller has to test the sign before shifting
// the result into a byte.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Four hex digits into two bytes; decimalOnly for the password's BCD digits.
bool parseFourDigits(const char *text, bool decimalOnly, uint8_t out[2]) {
    // The exact length is checked first, so the loop below reads four real characters and nothing
    // longer slips through.
    if (std::strlen(text) != 4) return false;
    int d[4];
    for (int i = 0; i < 4; i++) {
        d[i] = hexDigit(text[i]);
        if (d[i] < 0 || (decimalOnly && d[i] > 9)) return false;
    }
    // The first digit of each pair becomes the high nibble: "1234" gives 0x12 and 0x34. out is
    // written only after all four digits have passed.
    out[0] = static_cast<uint8_t>(d[0] << 4 | d[1]);
    out[1] = static_cast<uint8_t>(d[2] << 4 | d[3]);
    return true;
}

std::string expectedValue; // what the option being read takes, for its error message

// Sets expectedValue before the first check, so every failure can name the range. *value changes
// only on success; both limits are included.
bool parseNumber(const char *text, long low, long high, long *value) {
    expectedValue = "a number from " + std::to_string(low) + " to " + std::to_string(high);
    // strtol turns an empty text into 0 with end at the terminator, so without this test "--late="
    // would pass as 0.
    if (!*text) return false;
    // strtol sets errno on overflow but never clears it; an error left from an earlier call would
    // make a good number fail.
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    // *end catches trailing characters: "12x" stops at the x, and "0x10" stops there too because
    // the base is 10.
    if (errno || *end || v < low || v > high) return false;
    *value = v;
    return true;
}

} // namespace

void simPrintHelp(FILE *out) {
    char models[1024];
    simLineModelsHelp(models, sizeof models);
    // fputs adds no newline, so the first piece ends its own last line and the models' text starts
    // on a fresh one.
    std::fputs(kHelpBeforeModels, out);
    std::fputs(models, out);
    std::fputs(kHelpAfterModels, out);
}

void simPrintVersion(FILE *out) {
    std::fprintf(out, "kq57-sim %s\n", kProgramVersion);
}

namespace {

// Long options only; the values are the options' indexes into this table, from 256 on.
enum SimOption {
    // Starting at 256 keeps these values clear of the plain characters getopt_long also returns,
    // 'h' for -h and '?' for an error.
    OptHelp = 256,
    OptVersion,
    OptSilent,
    OptNoEcho,
    OptOff,
    OptLink,
    OptMemory,
    OptSave,
    OptTrace,
    OptPassword,
    OptReply,
    OptPagerVersion,
    OptLate,
    OptBadCheck,
    OptBadSum,
    OptChangedRead,
    OptDropAfter,
    OptLine,
    OptJitter,
    OptSeed,
};

// The null flag pointer makes getopt_long return the last field instead of storing it. The names
// also appear in error messages, and the row of zeros ends the table.
const option kOptions[] = {
    {"help", no_argument, nullptr, OptHelp},
    {"version", no_argument, nullptr, OptVersion},
    {"silent", no_argument, nullptr, OptSilent},
    {"no-echo", no_argument, nullptr, OptNoEcho},
    {"off", no_argument, nullptr, OptOff},
    {"link", required_argument, nullptr, OptLink},
    {"memory", required_argument, nullptr, OptMemory},
    {"save", required_argument, nullptr, OptSave},
    {"trace", required_argument, nullptr, OptTrace},
    {"password", required_argument, nullptr, OptPassword},
    {"reply", required_argument, nullptr, OptReply},
    {"pager-version", required_argument, nullptr, OptPagerVersion},
    {"late", required_argument, nullptr, OptLate},
    {"bad-check", required_argument, nullptr, OptBadCheck},
    {"bad-sum", required_argument, nullptr, OptBadSum},
    {"changed-read", required_argument, nullptr, OptChangedRead},
    {"drop-after", required_argument, nullptr, OptDropAfter},
    {"line", required_argument, nullptr, OptLine},
    {"jitter", required_argument, nullptr, OptJitter},
    {"seed", required_argument, nullptr, OptSeed},
    {nullptr, 0, nullptr, 0},
};

// The numeric options and the values they take.
struct NumberRange {
    int id;
    long low;
    long high;
};
// The upper limits keep the conversions in takeOption within their types. A numeric option without
// a row here would be stored as 0, because n is then never filled.
const NumberRange kNumberRanges[] = {
    {OptLate, 0, 60000},           {OptBadCheck, 0, 63}, {OptBadSum, 0, 63},
    {OptChangedRead, 0, 63},       {OptJitter, 0, 1000}, {OptSeed, 0, 0x7FFFFFFF},
    {OptDropAfter, 0, 0x7FFFFFFF},
};

// One option with its value (nullptr for a flag) into o; false when the value does not fit.
bool takeOption(int id, const char *text, SimOptions *o) {
    // A flag has no text, and a std::string must not be built from a null pointer.
    std::string value = text ? text : "";
    long n = 0;
    // Runs before the switch, so the numeric cases below only convert n. The options with a row
    // all require an argument, so text is not null here.
    for (const NumberRange &r : kNumberRanges)
        if (r.id == id && !parseNumber(text, r.low, r.high, &n)) return false;
    switch (id) {
    case 'h':
    // Only notes the request; parsing goes on, and a bad option later on the line still makes the
    // whole call fail.
    case OptHelp: o->help = true; return true;
    case OptVersion: o->showVersion = true; return true;
    case OptSilent: o->faults.silent = true; return true;
    case OptNoEcho: o->faults.noEcho = true; return true;
    case OptOff: o->faults.off = true; return true;
    case OptLink:
        expectedValue = "COM1 or COM2";
        // Stored before it is checked, which is harmless as false ends the parse. The comparison
        // is exact: "com1" is refused.
        o->link = value;
        return value == "COM1" || value == "COM2";
    // An empty name is refused because it would look the same as the option not being given.
    // expectedValue stays empty, so the message then has no "expected" part.
    case OptMemory: o->memoryFile = value; return !value.empty();
    case OptSave: o->saveFile = value; return !value.empty();
    case OptTrace: o->traceFile = value; return !value.empty();
    case OptPassword:
        expectedValue = "four decimal digits";
        // The flag tells a given "0000" from the zero bytes the struct starts with.
        o->havePassword = true;
        return parseFourDigits(text, true, o->password);
    case OptReply:
        expectedValue = "four hex digits";
        o->haveReply = true;
        return parseFourDigits(text, false, o->reply);
    case OptPagerVersion:
        expectedValue = "two characters";
        o->havePagerVersion = true;
        if (value.size() != 2) return false;
        // Exactly two characters without a terminator, so pagerVersion must not be used as a C
        // string.
        o->pagerVersion[0] = value[0];
        o->pagerVersion[1] = value[1];
        return true;
    case OptLine: {
        char names[256];
        simLineModelNames(names, sizeof names);
        // Copies the names out of the local buffer before the parse, so that they are ready if the
        // model is refused.
        expectedValue = names;
        return simLineParseModel(text, &o->line);
    }
    // Milliseconds to microseconds: 250 becomes 250000. The largest value, 60000, gives 60000000,
    // which fits 32 bits.
    case OptLate: o->faults.lateMicros = static_cast<uint32_t>(n) * 1000; return true;
    case OptBadCheck: o->faults.badCheckWord = static_cast<int>(n); return true;
    case OptBadSum: o->faults.badSumWord = static_cast<int>(n); return true;
    case OptChangedRead: o->faults.changedReadWord = static_cast<int>(n); return true;
    case OptDropAfter: o->faults.dropAfterBytes = static_cast<int32_t>(n); return true;
    case OptJitter: o->line.jitterMicros = static_cast<uint32_t>(n) * 1000; return true;
    case OptSeed: o->line.seed = static_cast<uint64_t>(n); return true;
    }
    // Every row of kOptions has a case above; one added only to the table would end here and be
    // reported as a bad value.
    return false;
}

} // namespace

int simParseOptions(int argc, char **argv, SimOptions *o, std::string *error) {
    // Has to come before the loop, or it would undo the fault options already read.
    pagerSetFaultsNone(&o->faults);
    argv[0] = const_cast<char *>("kq57-sim"); // the name getopt's messages give
    // With glibc, 0 also resets getopt's internal state, so this function can be called more than
    // once in a process.
    optind = 0;                               // a fresh scan
    int id;
    int index = -1;
    while ((id = getopt_long(argc, argv, "h", kOptions, &index)) != -1) {
        // A missing argument also arrives as '?', since the option string does not start with a
        // colon. *error is left untouched.
        if (id == '?') return kSimOptionsUnknown;
        // Otherwise a failing --memory after a good --late would be reported with the number range
        // of --late.
        expectedValue.clear();
        // "--late 70000" gives "bad or missing value for --late: 70000 (expected a number from 0
        // to 60000)". index is valid here: only -h leaves it at -1, and takeOption never refuses
        // that.
        if (!takeOption(id, optarg, o)) {
            *error = std::string("bad or missing value for --") + kOptions[index].name;
            if (optarg && *optarg) *error += std::string(": ") + optarg;
            if (!expectedValue.empty()) *error += " (expected " + expectedValue + ")";
            return kSimOptionsBadValue;
        }
        // getopt_long sets index for long options only; the reset keeps a following -h from
        // carrying the previous option's row.
        index = -1;
    }
    // getopt_long normally moves plain words behind the options, so options after such a word are
    // still read, and the first word left over is reported.
    if (optind < argc) {
        *error = std::string("unexpected argument ") + argv[optind];
        return kSimOptionsBadValue;
    }
    return kSimOptionsOk;
}
