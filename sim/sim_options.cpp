// kq57-sim command line.
#include "sim/sim_program.h"
#include "version.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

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

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Four hex digits into two bytes; decimalOnly for the password's BCD digits.
bool parseFourDigits(const char *text, bool decimalOnly, uint8_t out[2]) {
    if (std::strlen(text) != 4) return false;
    int d[4];
    for (int i = 0; i < 4; i++) {
        d[i] = hexDigit(text[i]);
        if (d[i] < 0 || (decimalOnly && d[i] > 9)) return false;
    }
    out[0] = static_cast<uint8_t>(d[0] << 4 | d[1]);
    out[1] = static_cast<uint8_t>(d[2] << 4 | d[3]);
    return true;
}

std::string expectedValue; // what the option being read takes, for its error message

bool parseNumber(const char *text, long low, long high, long *value) {
    expectedValue = "a number from " + std::to_string(low) + " to " + std::to_string(high);
    if (!*text) return false;
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (errno || *end || v < low || v > high) return false;
    *value = v;
    return true;
}

} // namespace

void simPrintHelp(FILE *out) {
    char models[1024];
    simLineModelsHelp(models, sizeof models);
    std::fputs(kHelpBeforeModels, out);
    std::fputs(models, out);
    std::fputs(kHelpAfterModels, out);
}

void simPrintVersion(FILE *out) {
    std::fprintf(out, "kq57-sim %s\n", kProgramVersion);
}

bool simParseOptions(int argc, char **argv, SimOptions *o, std::string *error) {
    pagerSetFaultsNone(&o->faults);
    for (int i = 1; i < argc; i++) {
        std::string name = argv[i];
        std::string value;
        bool inlineValue = false;
        size_t eq = name.find('=');
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        auto flag = [&](bool *target) {
            if (inlineValue) return false;
            *target = true;
            return true;
        };
        auto next = [&]() {
            if (inlineValue) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        long n = 0;
        bool ok = true;
        expectedValue.clear();
        if (name == "--help" || name == "-h") {
            ok = flag(&o->help);
        } else if (name == "--version") {
            ok = flag(&o->showVersion);
        } else if (name == "--silent") {
            ok = flag(&o->faults.silent);
        } else if (name == "--no-echo") {
            ok = flag(&o->faults.noEcho);
        } else if (name == "--off") {
            ok = flag(&o->faults.off);
        } else if (name == "--link") {
            expectedValue = "COM1 or COM2";
            ok = next() && (value == "COM1" || value == "COM2");
            o->link = value;
        } else if (name == "--memory") {
            ok = next() && !value.empty();
            o->memoryFile = value;
        } else if (name == "--save") {
            ok = next() && !value.empty();
            o->saveFile = value;
        } else if (name == "--trace") {
            ok = next() && !value.empty();
            o->traceFile = value;
        } else if (name == "--password") {
            expectedValue = "four decimal digits";
            ok = next() && parseFourDigits(value.c_str(), true, o->password);
            o->havePassword = true;
        } else if (name == "--reply") {
            expectedValue = "four hex digits";
            ok = next() && parseFourDigits(value.c_str(), false, o->reply);
            o->haveReply = true;
        } else if (name == "--pager-version") {
            expectedValue = "two characters";
            ok = next() && value.size() == 2;
            if (ok) {
                o->pagerVersion[0] = value[0];
                o->pagerVersion[1] = value[1];
            }
            o->havePagerVersion = true;
        } else if (name == "--late") {
            ok = next() && parseNumber(value.c_str(), 0, 60000, &n);
            o->faults.lateMicros = static_cast<uint32_t>(n) * 1000;
        } else if (name == "--bad-check") {
            ok = next() && parseNumber(value.c_str(), 0, 63, &n);
            o->faults.badCheckWord = static_cast<int>(n);
        } else if (name == "--bad-sum") {
            ok = next() && parseNumber(value.c_str(), 0, 63, &n);
            o->faults.badSumWord = static_cast<int>(n);
        } else if (name == "--changed-read") {
            ok = next() && parseNumber(value.c_str(), 0, 63, &n);
            o->faults.changedReadWord = static_cast<int>(n);
        } else if (name == "--drop-after") {
            ok = next() && parseNumber(value.c_str(), 0, 0x7FFFFFFF, &n);
            o->faults.dropAfterBytes = static_cast<int32_t>(n);
        } else if (name == "--line") {
            char names[256];
            simLineModelNames(names, sizeof names);
            expectedValue = names;
            ok = next() && simLineParseModel(value.c_str(), &o->line);
        } else if (name == "--jitter") {
            ok = next() && parseNumber(value.c_str(), 0, 1000, &n);
            o->line.jitterMicros = static_cast<uint32_t>(n) * 1000;
        } else if (name == "--seed") {
            ok = next() && parseNumber(value.c_str(), 0, 0x7FFFFFFF, &n);
            o->line.seed = static_cast<uint64_t>(n);
        } else {
            *error = (name[0] == '-' ? "unknown option " : "unexpected argument ") + name;
            return false;
        }
        if (!ok) {
            *error = "bad or missing value for " + name;
            if (!value.empty()) *error += ": " + value;
            if (!expectedValue.empty()) *error += " (expected " + expectedValue + ")";
            return false;
        }
    }
    return true;
}
