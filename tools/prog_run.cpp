// kq57-prog's commands: read, write and verify a pager from the command line, with profiles,
// over the program's own link code. Never starts the terminal and never changes kq57.ovl.
#include "tools/prog_run.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>

#include "image/image.h"
#include "image/old_password.h"
#include "link/protocol.h"
#include "link/serial_settings.h"
#include "link/session.h"
#include "link/status.h"
#include "link/status_console.h"
#include "link/transfer.h"
#include "link/uart.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/options.h"
#include "platform/port.h"
#include "platform/port_info.h"
#include "platform/port_trace.h"
#include "platform/trace_log.h"
#include "profile/profile.h"
#include "profile/profile_fields.h"
#include "profile/profile_file.h"
#include "state/state_file.h"
#include "state/state_format.h"
#include "tools/prog_check.h"
#include "tools/prog_exit.h"
#include "tools/prog_files.h"
#include "tools/prog_line.h"
#include "version.h"

namespace {

// Runs one command from the argument list to an exit status. progMain parses the options and calls
// run, which loads the profile into pagerImage, checks the files, starts the trace and sets up the
// line, in that order, so that bad input ends the run before the pager is opened. The command then
// opens a session with the password in pagerImage and moves data between that image, ReadBuffer
// and the pager. Functions returning int hand back an ExitCode, which callers pass up as soon as
// it is not ExitOk. Trace and signals are wound up in progMain after run.
constexpr const char kProgram[] = "kq57-prog";
constexpr int kMaxSettings = 64;

struct ProgCommand;

struct Options {
    const char *command = nullptr;
    const char *profile = nullptr;
    const char *output = "-";
    const char *port = nullptr;
    const char *password = nullptr;
    const char *backup = nullptr;
    const char *trace = nullptr;
    const char *settings[kMaxSettings];
    int settingCount = 0;
    unsigned given = 0; // the OptionBits on the command line
    const ProgCommand *row = nullptr;
    bool help = false;
    bool version = false;
    FileIdentity outputChecked; // what -o and --backup were at the check before the session
    FileIdentity backupChecked;
};

// What a command takes besides its argument; --help and --version go with every one.
enum OptionBit : unsigned {
    OptOutput = 1u << 0,
    OptSet = 1u << 1,
    OptPort = 1u << 2,
    OptPassword = 1u << 3,
    OptBackup = 1u << 4,
    OptTrace = 1u << 5,
};

// One row per option: what getopt hands back for it, its name (one letter: a short option),
// its help, and the member its value goes to (--set: nullptr, it gathers them).
struct OptionRow {
    OptionBit bit;
    int code;
    const char *name;
    const char *argument; // its value, in the help
    const char *help;
    const char *Options::*value;
};

const OptionRow kOptionRows[] = {
    {
        .bit = OptOutput,
        .code = 'o',
        .name = "o",
        .argument = "FILE",
        .help = "write the profile to FILE (mode 0600) instead of standard output; checked before "
                "the pager is opened",
        .value = &Options::output,
    },
    {
        .bit = OptSet,
        .code = 's',
        .name = "set",
        .argument = "'Label=value'",
        .help = "change one field of the profile before writing, by its label; may be given more "
                "than once; a text value needs quotes only for blanks at its start or end; the "
                "fields that never reach the pager (the address types) are refused",
        .value = nullptr,
    },
    {
        .bit = OptPort,
        .code = 'p',
        .name = "port",
        .argument = "COM1|COM2|DEVICE",
        .help = "the serial port (default: the one kq57.ovl names, else COM1); the port used and "
                "where it came from are named at the start",
        .value = &Options::port,
    },
    {
        .bit = OptPassword,
        .code = 'w',
        .name = "password",
        .argument = "XXXX",
        .help = "the pager's current password, four digits or letters as kq57's old-password "
                "prompt takes them (e.g. ABC1), tried when it rejects the profile's (read, check: "
                "the password to open with, default 0000)",
        .value = &Options::password,
    },
    {
        .bit = OptBackup,
        .code = 'b',
        .name = "backup",
        .argument = "FILE",
        .help = "before the write, read the pager and keep what it held in FILE (not the profile "
                "being written, nor kq57.ovl); checked before the pager is opened",
        .value = &Options::backup,
    },
    {
        .bit = OptTrace,
        .code = 't',
        .name = "trace",
        .argument = "FILE",
        .help = "log every byte on the line with its time (mode 0600: it holds the passwords); a "
                "trace that fails later is only warned of, and a reader that stalls costs lines "
                "(counted), never time",
        .value = &Options::trace,
    },
};

// How the user types the option: "-o", "--set".
void optionName(const OptionRow &row, char *out, int size) {
    snprintf(out, static_cast<size_t>(size), "%s%s", row.name[1] ? "--" : "-", row.name);
}

// One row per command: its name and argument, the help made from it (the general usage's
// list, the command's own --help), the options it takes, the exit codes it can give besides
// 0 (the list ends at the first 0) and what runs it.
constexpr int kMaxCommandExits = 12;
struct ProgCommand {
    const char *name;
    const char *argument; // nullptr: none; else the name of the one it takes
    const char *synopsis; // after "kq57-prog NAME" in the usage lines
    const char *summary;  // the general usage's lines
    const char *help;     // the command's own --help; nullptr: ownHelp prints it
    void (*ownHelp)();
    unsigned options;
    bool session;       // a session with the pager, signals held, after the port's check
    bool checkMeanings; // its exit codes are given with what they mean for check
    int exits[kMaxCommandExits];
    TransferPhase phase; // what its transfer does (the progress, a held signal's line)
    int (*run)(const Options &);
};

int runRead(const Options &o);
int runWrite(const Options &o);
int runVerify(const Options &o);
int runCheck(const Options &o);

constexpr unsigned kLineOptions = OptPort | OptPassword | OptTrace;

const ProgCommand kCommands[] = {
    {
        .name = "read",
        .argument = nullptr,
        .synopsis = "[-o FILE]",
        .summary = "read the pager and write its profile to FILE (mode 0600) "
                   "or to standard output",
        .help = "Reads the pager and writes its profile to standard output, or to FILE with -o.\n"
                "The address types are not in it (a comment line says why): the pager neither\n"
                "keeps nor sends them.\n",
        .ownHelp = nullptr,
        .options = OptOutput | kLineOptions,
        .session = true,
        .checkMeanings = false,
        .exits = {ExitNoAnswer, ExitPasswordRejected, ExitBadVersion, ExitPortUnusable, ExitUsage,
                  ExitFileError},
        .phase = PhaseReading,
        .run = runRead,
    },
    {
        .name = "write",
        .argument = "FILE",
        .synopsis = "FILE [--set 'Label=value']...",
        .summary = "write the profile FILE (\"-\": standard input), with the given "
                   "fields changed, into the pager and verify it",
        .help = "Writes the profile FILE (\"-\": standard input) into the pager, with the fields\n"
                "named by --set changed, and reads it back to verify it; a read-back that\n"
                "differs is listed by field (\"Label: written VALUE, read back VALUE\").\n"
                "The address types never reach the pager: a --set of one is refused, and one\n"
                "line names those the profile gives, which are not sent.\n",
        .ownHelp = nullptr,
        .options = OptSet | OptBackup | kLineOptions,
        .session = true,
        .checkMeanings = false,
        .exits = {ExitNoAnswer, ExitPasswordRejected, ExitBadVersion, ExitMismatch, ExitBadProfile,
                  ExitPortUnusable, ExitUsage, ExitFileError},
        .phase = PhaseWriting,
        .run = runWrite,
    },
    {
        .name = "verify",
        .argument = "FILE",
        .synopsis = "FILE",
        .summary = "read the pager and list the fields that differ from FILE "
                   "(\"Label: profile VALUE, pager VALUE\")",
        .help = "Reads the pager and compares it with the profile FILE under the masks the form\n"
                "uses; lists the fields that differ, one a line (\"Label: profile VALUE, pager\n"
                "VALUE\"). The address types are not compared: the pager neither keeps nor\n"
                "sends them.\n",
        .ownHelp = nullptr,
        .options = kLineOptions,
        .session = true,
        .checkMeanings = false,
        .exits = {ExitNoAnswer, ExitPasswordRejected, ExitBadVersion, ExitMismatch, ExitBadProfile,
                  ExitPortUnusable, ExitUsage, ExitFileError},
        .phase = PhaseReading,
        .run = runVerify,
    },
    {
        .name = "check",
        .argument = nullptr,
        .synopsis = "",
        .summary = "look at the port and make one opening with the pager (nothing "
                   "written); one finding a line, then a verdict with the remedy "
                   "(check --help: what it looks at, its exit status)",
        .help = nullptr,
        .ownHelp = printPortCheckHelp,
        .options = kLineOptions,
        .session = false,
        .checkMeanings = true,
        .exits = {ExitNoAnswer, ExitPasswordRejected, ExitPortUnusable},
        .phase = PhaseReading,
        .run = runCheck,
    },
};

const char kNotes[] =
    "The line settings come from kq57.ovl in the working directory when there is one (only\n"
    "its settings section: a damaged image section does not matter), else from the defaults\n"
    "(1200 bit/s, 8 data bits, no parity, 2 stop bits); kq57.ovl is never changed, and no\n"
    "output option (-o, --backup, --trace) may name it.\n"
    "\n"
    "A signal (Ctrl-C, SIGTERM, SIGHUP, ...) during the session with the pager takes effect\n"
    "once the session has ended (a write written and verified, the end byte sent): a line\n"
    "says at once how far it is, one more when it stops, and the exit status is that of the\n"
    "signal (130, 143, 129, ...).\n";

constexpr int kHelpColumn = 24; // where the help texts of the lists start
constexpr int kHelpWidth = 88;  // as the exit status's lines

// "  NAME  help", the help wrapped at blanks into its column; a name too long for the column
// puts the help on the next line.
void printListEntry(const char *name, const char *help) {
    int column = printf("  %s", name);
    if (column + 1 > kHelpColumn) {
        printf("\n");
        column = 0;
    }
    printf("%*s", kHelpColumn - column, "");
    column = kHelpColumn;
    while (*help) {
        int word = static_cast<int>(strcspn(help, " "));
        if (column > kHelpColumn && column + 1 + word > kHelpWidth) {
            printf("\n%*s", kHelpColumn, "");
            column = kHelpColumn;
        } else if (column > kHelpColumn) {
            printf(" ");
            column++;
        }
        printf("%.*s", word, help);
        column += word;
        help += word;
        while (*help == ' ') help++;
    }
    printf("\n");
}

void printOptions(unsigned options) {
    printf("Options:\n");
    for (const OptionRow &row : kOptionRows) {
        if (!(options & row.bit)) continue;
        char name[64];
        optionName(row, name, sizeof name);
        snprintf(name + strlen(name), sizeof name - strlen(name), " %s", row.argument);
        printListEntry(name, row.help);
    }
    printf("  --help, --version\n");
    printf("An option's value may also follow '=' (--port=COM2); \"--\" ends the options.\n");
}

void printUsage() {
    printf("Usage: %s COMMAND [ARGUMENT]... [OPTION]...\n"
           "Reads, writes and verifies a KQ57 pager with profiles, without the form.\n"
           "(%s COMMAND --help: that command alone)\n\nCommands:\n",
           kProgram, kProgram);
    unsigned all = 0;
    for (const ProgCommand &c : kCommands) {
        char name[64];
        snprintf(name, sizeof name, "%s%s%s", c.name, *c.synopsis ? " " : "", c.synopsis);
        printListEntry(name, c.summary);
        all |= c.options;
    }
    printf("\n");
    printOptions(all);
    printf("\n%s", kNotes);
}

void printCommandHelp(const ProgCommand &c) {
    if (c.ownHelp) {
        c.ownHelp();
        return;
    }
    printf("Usage: %s %s%s%s [OPTION]...\n%s\n", kProgram, c.name, *c.synopsis ? " " : "",
           c.synopsis, c.help);
    printOptions(c.options);
    printf("\n%s", kNotes);
}

const ProgCommand *findCommand(const char *name) {
    for (const ProgCommand &c : kCommands)
        if (strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

const char *tracePath = nullptr; // the trace given, while its log runs
bool traceFailed = false;
uint64_t traceStart = 0;

// A line of kq57-prog's own among the link's status lines (after any progress bar).
void showProgLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
void showProgLine(const char *format, ...) {
    char text[2 * kProfileMessageSize];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    showStatus(kAttrStatus, text);
}

void tryHelp() {
    fprintf(stderr, "Try '%s --help' for more information.\n", kProgram);
}

int usageError(const char *what, const char *argument) {
    fprintf(stderr, "%s: %s%s%s\n", kProgram, what, argument ? ": " : "", argument ? argument : "");
    tryHelp();
    return ExitUsage;
}

int failure(int code, const char *text) {
    showProgLine("%s", text);
    return code;
}

constexpr int kOptionCount = static_cast<int>(sizeof kOptionRows / sizeof kOptionRows[0]);
constexpr int kHelpCode = 'h';
constexpr int kVersionCode = 'V';

// getopt_long's tables, made from the rows: "-ho:" and the long options.
option longOptions[kOptionCount + 3];
char shortOptions[2 * kOptionCount + 3];

void makeOptionTables() {
    int n = 0;
    int k = snprintf(shortOptions, sizeof shortOptions, "-%c", kHelpCode);
    for (const OptionRow &row : kOptionRows) {
        if (row.name[1] == '\0')
            k += snprintf(shortOptions + k, sizeof shortOptions - static_cast<size_t>(k),
                          "%c:", row.code);
        else
            longOptions[n++] = {row.name, required_argument, nullptr, row.code};
    }
    longOptions[n++] = {"help", no_argument, nullptr, kHelpCode};
    longOptions[n++] = {"version", no_argument, nullptr, kVersionCode};
    longOptions[n] = {nullptr, 0, nullptr, 0};
}

// The command, then the profile; false for a third argument.
bool takeArgument(const char *a, Options *o) {
    if (o->command == nullptr)
        o->command = a;
    else if (o->profile == nullptr)
        o->profile = a;
    else
        return false;
    return true;
}

// A refusal for each unknown or incomplete option; --help and --version win
// over any other argument. Options may come before or after the command and its file, also
// where POSIXLY_CORRECT is set (the leading '-' hands each argument over in its place).
int parseArguments(int argc, char **argv, Options *o) {
    optind = 0; // from scratch, also on a second run
    bool bad = false;
    const char *extra = nullptr;
    int c;
    makeOptionTables();
    while ((c = nextOption(kProgram, argc, argv, shortOptions, longOptions)) != -1) {
        if (c == kOptionArgument) {
            if (!takeArgument(optarg, o) && !extra) extra = optarg;
            continue;
        }
        if (c == kHelpCode) {
            o->help = true;
            continue;
        }
        if (c == kVersionCode) {
            o->version = true;
            continue;
        }
        const OptionRow *row = nullptr;
        for (const OptionRow &r : kOptionRows)
            if (r.code == c) row = &r;
        if (row == nullptr) {
            bad = true;
            continue;
        }
        o->given |= row->bit;
        if (row->value) {
            o->*row->value = optarg;
            continue;
        }
        if (o->settingCount == kMaxSettings) return usageError("too many --set", optarg);
        o->settings[o->settingCount++] = optarg;
    }
    for (int i = optind; i < argc; i++) // after "--"
        if (!takeArgument(argv[i], o) && !extra) extra = argv[i];
    if (o->command) o->row = findCommand(o->command);
    if (o->help || o->version) return ExitOk;
    if (bad) {
        tryHelp();
        return ExitUsage;
    }
    if (extra) return usageError("unexpected argument", extra);
    if (o->command == nullptr) return usageError("no command given", nullptr);
    if (o->row == nullptr) return usageError("unknown command", o->command);
    const ProgCommand &command = *o->row;
    if (!command.argument && o->profile) return usageError("unexpected argument", o->profile);
    if (command.argument && !o->profile)
        return usageError("a profile FILE is needed for", command.name);
    for (const OptionRow &row : kOptionRows) {
        if (!(o->given & row.bit) || (command.options & row.bit)) continue;
        char name[32];
        optionName(row, name, sizeof name);
        char what[96];
        snprintf(what, sizeof what, "%s is not an option of %s (%s %s --help)", name, command.name,
                 kProgram, command.name);
        return usageError(what, nullptr);
    }
    for (int i = 0; i < o->settingCount; i++) {
        int field = profileSettingField(o->settings[i]);
        if (field < 0 || fieldReachesPager(field)) continue;
        char what[kProfileErrorSize];
        snprintf(what, sizeof what,
                 "--set '%s': %.*s never reaches the pager, which neither keeps nor sends it; "
                 "leave it out",
                 o->settings[i], profiletext::labelLength(field), FieldTable[field].name);
        return usageError(what, nullptr);
    }
    uint8_t bytes[2];
    if (o->password && !oldPasswordFromText(o->password, bytes))
        return usageError("--password takes four digits or letters (0-9, A-Z), as kq57's "
                          "old-password prompt",
                          o->password);
    return ExitOk;
}

// The trace is a diagnosis, not the result: a write to it that fails is said once, and the
// exit status stays the pager's outcome.
void checkTrace() {
    if (traceFailed || traceLogError() == 0) return;
    traceFailed = true;
    showProgLine("%s: %s: the trace is incomplete (the pager's outcome is not affected)", tracePath,
                 strerror(traceLogError()));
}

void traceByte(int port, bool sent, uint8_t byte, uint64_t micros) {
    uint64_t t = micros - traceStart;
    traceLogLine("%4llu.%06llu COM%d %s %02X", static_cast<unsigned long long>(t / 1000000),
                 static_cast<unsigned long long>(t % 1000000), port, sent ? "out" : "in ", byte);
    checkTrace();
}

// Refused before anything goes to the pager when it cannot be opened for writing.
int openTrace(const char *path) {
    int fd = fileOpenPrivate(path);
    int error = fd < 0 ? fileLastError() : 0;
    if (fd >= 0 && traceLogStart(fd) != kFileOk) {
        error = errno;
        fd = kFileFailed;
    }
    if (fd < 0) {
        bool fifo = error == ENXIO;
        showProgLine("%s: the trace file cannot be opened for writing: %s%s; %s", path,
                     strerror(error), fifo ? " (a FIFO that nobody reads)" : "",
                     fifo ? "start its reader first, or give a regular file"
                          : "give a file in a directory you can write to");
        return ExitFileError;
    }
    tracePath = path;
    traceLogLine("# seconds since start, port, direction, byte (hex)");
    checkTrace();
    traceStart = clockMicros();
    portSetTraceHook(traceByte);
    return ExitOk;
}

void traceNote(int port, const char *text, uint64_t micros) {
    uint64_t t = micros - traceStart;
    traceLogLine("%4llu.%06llu COM%d %s", static_cast<unsigned long long>(t / 1000000),
                 static_cast<unsigned long long>(t % 1000000), port, text);
    checkTrace();
}

// The end of the trace: what its reader did not take in time is said once, with the count.
void endTrace() {
    portSetTraceHook(nullptr);
    portSetTraceNoteHook(nullptr);
    traceLogEnd();
    checkTrace();
    long dropped = traceLogDropped();
    if (dropped > 0 && !traceFailed)
        showProgLine("%s: the trace is incomplete: %ld lines dropped, as its reader did not keep "
                     "up (the pager's outcome is not affected)",
                     tracePath, dropped);
    tracePath = nullptr;
}

// Once the port was opened (the check in run), a failure is the link's (exit 1), also when
// the port then went away; why, after the link's own lines.
int linkFailure() {
    char reason[kProfileMessageSize];
    describeLinkFault(reason, sizeof reason);
    showProgLine("%s", reason);
    return ExitNoAnswer;
}

// What the pager holds after a write that failed.
int sayWritten(int code) {
    char held[kProfileMessageSize];
    describeWriteProgress(held, sizeof held);
    showProgLine("%s", held);
    return code;
}

// The password as kq57's old-password prompt takes it, into the image's password bytes.
void putPassword(const char *text) {
    oldPasswordFromText(text, pagerImage + kPasswordByte);
}

// As the form's commands: the image's password, then once retry for this opening only.
// passwordGiven: --password was given (for read it is the image's password).
int openPagerSession(const char *retry, bool passwordGiven) {
    const char *password = retry;
    int16_t r = openSession();
    if (r == kSessionPasswordRejected && password) {
        showProgLine("the pager rejected the profile's password; trying --password");
        uint8_t bytes[2];
        oldPasswordFromText(password, bytes);
        r = openSessionWithPassword(bytes);
    }
    if (r == kSessionOpen) return ExitOk;
    if (r == kSessionNoLink) return linkFailure();
    if (r == kSessionPasswordRejected) {
        if (passwordGiven)
            showProgLine("password rejected by the pager, also the one given with --password");
        else
            showProgLine("password rejected by the pager: give it with --password");
        return ExitPasswordRejected;
    }
    return ExitBadVersion;
}

// The pager's memory as far as the link carries it, over the built-in image elsewhere.
int readPager(uint8_t *profile) {
    if (readImageInStep(ReadBuffer) != kTransferOk) return linkFailure();
    memcpy(profile, DefaultImage, kImageSize);
    // The mask decides bit by bit: with a mask of F0, a byte read as A5 and a built-in 3C, the
    // result is A0 | 0C = AC. Bits the link does not carry thus get a defined value instead of
    // whatever ReadBuffer holds.
    for (int b = 0; b < kImageSize; b++)
        profile[b] = static_cast<uint8_t>((ReadBuffer[b] & WireMask[b]) |
                                          (profile[b] & static_cast<uint8_t>(~WireMask[b])));
    return ExitOk;
}

// A file checked before the session is saved only where it is still what it was then.
int save(const char *path, const uint8_t *image, const FileIdentity &checked) {
    char message[kProfileMessageSize];
    if (saveProfile(path, image, message, &checked) == kProfileOk) return ExitOk;
    return failure(ExitFileError, message);
}

int runRead(const Options &o) {
    memcpy(pagerImage, DefaultImage, kImageSize); // the form's image at start, password 0000
    if (o.password) putPassword(o.password);
    int r = openPagerSession(nullptr, o.password != nullptr);
    if (r != ExitOk) return r;
    uint8_t profile[kImageSize];
    r = readPager(profile);
    if (r != ExitOk) return r;
    endSession();
    waitForEndByte();
    r = save(o.output, profile, o.outputChecked);
    if (r == ExitOk) showProgLine("read the pager");
    return r;
}

void printDifference(const char *line, void *) {
    printf("%s\n", line);
}

int runWrite(const Options &o) {
    int r = openPagerSession(o.password, o.password != nullptr);
    if (r != ExitOk) return r;
    if (o.backup) {
        uint8_t held[kImageSize];
        r = readPager(held);
        if (r == ExitOk) r = save(o.backup, held, o.backupChecked);
        if (r != ExitOk) return sayWritten(r); // nothing written without the backup
        showProgLine("kept what the pager held in %s", o.backup);
    }
    int16_t v = writeImageVerified();
    if (v == kVerifyOk) {
        waitForEndByte();
        showProgLine("wrote and verified the pager");
        return ExitOk;
    }
    if (v == kVerifyMismatch) {
        profileDifferencesBetween(pagerImage, "written", ReadBuffer, "read back", WireMask,
                                  printDifference, nullptr);
        return ExitMismatch;
    }
    linkFailure();
    return sayWritten(ExitNoAnswer);
}

int runVerify(const Options &o) {
    int r = openPagerSession(o.password, o.password != nullptr);
    if (r != ExitOk) return r;
    if (readImageInStep(ReadBuffer) != kTransferOk) return linkFailure();
    endSession();
    waitForEndByte();
    int differences = profileDifferencesBetween(pagerImage, "profile", ReadBuffer, "pager",
                                                WireMask, printDifference, nullptr);
    if (differences == 0) {
        showProgLine("the pager matches the profile");
        return ExitOk;
    }
    showProgLine("the pager differs from the profile in %d place(s)", differences);
    return ExitMismatch;
}

// One line for the fields the profile gives that never reach the pager: what happens to them
// (write: "not sent", verify: "not compared") and why.
void sayUnsentFields(const char *path, const bool *given, const char *what) {
    char labels[kProfileMessageSize];
    if (notCarriedLabels(given, labels, sizeof labels) > 0)
        showProgLine("%s: %s: %s (%s)", profileShownPath(path), labels, what, kNotSentReason);
}

int runCheck(const Options &o) {
    memcpy(pagerImage, DefaultImage, kImageSize); // opens as read does
    if (o.password) putPassword(o.password);
    return runPortCheck(o.trace ? traceByte : nullptr);
}

int run(Options &o) {
    if (o.profile) {
        char message[kProfileMessageSize];
        bool given[kFieldCount];
        if (loadProfile(o.profile, pagerImage, message, given) != kProfileOk)
            return failure(ExitBadProfile, message);
        for (int i = 0; i < o.settingCount; i++) {
            ProfileError error;
            if (applyProfileSetting(o.settings[i], pagerImage, &error) != kProfileOk) {
                showProgLine("--set '%s': %s", o.settings[i], error.text);
                return ExitBadProfile;
            }
        }
        sayUnsentFields(o.profile, given, o.row->run == runWrite ? "not sent" : "not compared");
    }
    ProgFileCheck files = checkProgFiles(o.profile, o.output, o.backup, o.trace, o.port,
                                         &o.outputChecked, &o.backupChecked);
    if (files != ProgFilesOk) return files == ProgFilesSame ? ExitUsage : ExitFileError;
    if (o.trace) {
        int r = openTrace(o.trace);
        if (r != ExitOk) return r;
        portSetTraceNoteHook(traceNote);
    }
    if (setUpProgLine(o.port) != kProgLineOk) return ExitFileError;
    if (!o.row->session) return o.row->run(o);
    pulseDtr(); // as the form does when it starts
    char problem[2 * kSerialPathSize];
    if (portProblem(serialSettings.port, problem, sizeof problem)) {
        showPortProblem();
        return ExitPortUnusable;
    }
    conHoldSignals(); // the session runs to its end, as the form's commands do; see main
    setConsoleCommand(o.row->name, o.row->phase);
    return o.row->run(o);
}

// What the command printed (a profile, the differences, check's findings, the help) lost
// on the way, such as into a pipe whose reader has ended: said, and no success where the
// command (row, nullptr for the help) gives file errors; check's status stays its verdict. A
// file error has been said already.
int finishStandardOutput(int r, const ProgCommand *row) {
    errno = 0;
    bool flushed = fflush(stdout) == 0;
    if (r == ExitFileError || (flushed && !ferror(stdout))) return r;
    showProgLine("(standard output): cannot be written: %s; the output is incomplete",
                 errno != 0 ? strerror(errno) : "a write failed");
    bool givesFileErrors = row == nullptr;
    for (int i = 0; row && i < kMaxCommandExits && row->exits[i] != ExitOk; i++)
        givesFileErrors |= row->exits[i] == ExitFileError;
    return r == ExitOk && givesFileErrors ? ExitFileError : r;
}

} // namespace

const char *progCommandName(int i, const char **argument) {
    constexpr int kCount = sizeof kCommands / sizeof kCommands[0];
    if (i < 0 || i >= kCount) return nullptr;
    *argument = kCommands[i].argument;
    return kCommands[i].name;
}

int progMain(int argc, char **argv) {
    tracePath = nullptr;
    traceFailed = false;
    useConsoleStatus(kProgram);
    consoleStart();
    Options o;
    int r = parseArguments(argc, argv, &o);
    if (r != ExitOk) return r;
    if (o.help) {
        if (o.row)
            printCommandHelp(*o.row);
        else
            printUsage();
        fputs("\n", stdout);
        if (o.row)
            printExitStatusOf(stdout, o.row->exits, o.row->checkMeanings);
        else
            printExitStatus(stdout);
        return finishStandardOutput(ExitOk, o.row);
    }
    if (o.version) {
        printf("%s %s\n", kProgram, kProgramVersion);
        return finishStandardOutput(ExitOk, nullptr);
    }
    r = run(o);
    int held = conHeldSignal();
    if (held)
        showProgLine("%s came during the %s, which %s before stopping", conSignalName(held),
                     o.command, r == ExitOk ? "was completed" : "ran to its end");
    portsRelease();
    if (tracePath) endTrace();
    r = finishStandardOutput(r, o.row);
    conReleaseSignals(); // a signal held meanwhile ends the program here, with its own status
    return r;
}
