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
#include "platform/port.h"
#include "platform/port_info.h"
#include "platform/port_trace.h"
#include "platform/standard_streams.h"
#include "profile/profile.h"
#include "profile/profile_file.h"
#include "state/state_file.h"
#include "state/state_format.h"
#include "tools/prog_check.h"
#include "tools/prog_exit.h"
#include "tools/prog_files.h"
#include "tools/prog_line.h"
#include "version.h"

namespace {

constexpr const char kProgram[] = "kq57-prog";
constexpr int kMaxSettings = 64;

const char kUsage[] =
    "Usage: kq57-prog COMMAND [ARGUMENT]... [OPTION]...\n"
    "Reads, writes and verifies a KQ57 pager with profiles, without the form.\n"
    "\n"
    "Commands:\n"
    "  read [-o FILE]        read the pager and write its profile to FILE (mode 0600)\n"
    "                        or to standard output\n"
    "  write FILE [--set 'Label=value']...\n"
    "                        write the profile FILE (\"-\": standard input), with the given\n"
    "                        fields changed, into the pager and verify it; a text value\n"
    "                        needs quotes only for blanks at its start or end\n"
    "  verify FILE           read the pager and list the fields that differ from FILE\n"
    "                        (\"Label: profile VALUE, pager VALUE\")\n"
    "  check                 look at the port and make one opening with the pager (nothing\n"
    "                        written); one finding a line, then a verdict with the remedy\n"
    "                        (check --help: what it looks at, its exit status)\n"
    "\n"
    "Options:\n"
    "  --port COM1|COM2|DEVICE  the serial port (default: the one kq57.ovl names, else COM1);\n"
    "                        the port used and where it came from are named at the start\n"
    "  --password XXXX       the pager's current password, four digits or letters as kq57's\n"
    "                        old-password prompt takes them (e.g. ABC1), tried when it\n"
    "                        rejects the profile's (for read: the password to open with,\n"
    "                        default 0000)\n"
    "  --backup FILE         before a write, read the pager and keep what it held in FILE\n"
    "                        (not the profile being written)\n"
    "  --trace FILE          log every byte on the line with its time (mode 0600: it holds\n"
    "                        the passwords); a trace that fails later is only warned of\n"
    "  --help, --version\n"
    "An option's value may also follow '=' (--port=COM2); \"--\" ends the options.\n"
    "\n"
    "-o and --backup are checked before the pager is opened: a file that cannot be written\n"
    "is refused at once, with the reason.\n"
    "The line settings come from kq57.ovl in the working directory when there is one (only\n"
    "its settings section: a damaged image section does not matter), else from the defaults\n"
    "(1200 bit/s, 8 data bits, no parity, 2 stop bits); kq57.ovl is never changed.\n"
    "\n"
    "A signal (Ctrl-C, SIGTERM, SIGHUP, ...) during the session with the pager takes effect\n"
    "once the session has ended (a write written and verified, the end byte sent), with one\n"
    "line that says so and the exit status of the signal (130, 143, 129, ...).\n";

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
    bool help = false;
    bool version = false;
};

FILE *traceFile = nullptr;
const char *tracePath = nullptr;
bool traceFailed = false;
uint64_t traceStart = 0;

// A line of kq57-prog's own among the link's status lines (after any progress bar).
void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void say(const char *format, ...) {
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
    say("%s", text);
    return code;
}

const option kLongOptions[] = {
    {"port", required_argument, nullptr, 'p'},   {"password", required_argument, nullptr, 'w'},
    {"backup", required_argument, nullptr, 'b'}, {"trace", required_argument, nullptr, 't'},
    {"set", required_argument, nullptr, 's'},    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0},
};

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

// getopt_long's own messages for an unknown or incomplete option; --help and --version win
// over any other argument. Options may come before or after the command and its file, also
// where POSIXLY_CORRECT is set (the leading '-' hands each argument over in its place).
int parseArguments(int argc, char **argv, Options *o) {
    argv[0] = const_cast<char *>(kProgram); // getopt names the program after argv[0]
    optind = 0;                             // from scratch, also on a second run
    opterr = 1;
    bool bad = false;
    const char *extra = nullptr;
    int c;
    while ((c = getopt_long(argc, argv, "-ho:", kLongOptions, nullptr)) != -1) {
        switch (c) {
        case 1:
            if (!takeArgument(optarg, o) && !extra) extra = optarg;
            break;
        case 'o': o->output = optarg; break;
        case 'p': o->port = optarg; break;
        case 'w': o->password = optarg; break;
        case 'b': o->backup = optarg; break;
        case 't': o->trace = optarg; break;
        case 's':
            if (o->settingCount == kMaxSettings) return usageError("too many --set", optarg);
            o->settings[o->settingCount++] = optarg;
            break;
        case 'h': o->help = true; break;
        case 'V': o->version = true; break;
        default: bad = true; break;
        }
    }
    for (int i = optind; i < argc; i++) // after "--"
        if (!takeArgument(argv[i], o) && !extra) extra = argv[i];
    if (o->help || o->version) return ExitOk;
    if (bad) {
        tryHelp();
        return ExitUsage;
    }
    if (extra) return usageError("unexpected argument", extra);
    if (o->command == nullptr) return usageError("no command given", nullptr);
    bool read = strcmp(o->command, "read") == 0;
    bool write = strcmp(o->command, "write") == 0;
    bool verify = strcmp(o->command, "verify") == 0;
    bool check = strcmp(o->command, "check") == 0;
    if (!read && !write && !verify && !check) return usageError("unknown command", o->command);
    if ((read || check) && o->profile) return usageError("unexpected argument", o->profile);
    if (!read && !check && !o->profile)
        return usageError("a profile FILE is needed for", o->command);
    if (!read && strcmp(o->output, "-") != 0) return usageError("-o is for read only", nullptr);
    if (!write && (o->settingCount > 0 || o->backup))
        return usageError("--set and --backup are for write only", nullptr);
    uint8_t bytes[2];
    if (o->password && !oldPasswordFromText(o->password, bytes))
        return usageError("--password takes four digits or letters (0-9, A-Z), as kq57's "
                          "old-password prompt",
                          o->password);
    return ExitOk;
}

// The trace is a diagnosis, not the result: a write to it that fails is said once, and the
// exit status stays the pager's outcome.
void checkTrace(int result) {
    if (result >= 0 || traceFailed) return;
    traceFailed = true;
    say("%s: %s: the trace is incomplete (the pager's outcome is not affected)", tracePath,
        strerror(errno));
}

void traceByte(int port, bool sent, uint8_t byte, uint64_t micros) {
    uint64_t t = micros - traceStart;
    checkTrace(fprintf(
        traceFile, "%4llu.%06llu COM%d %s %02X\n", static_cast<unsigned long long>(t / 1000000),
        static_cast<unsigned long long>(t % 1000000), port, sent ? "out" : "in ", byte));
}

// Refused before anything goes to the pager when it cannot be opened for writing.
int openTrace(const char *path) {
    int fd = fileOpenPrivate(path);
    if (fd >= 0) traceFile = streamFromDescriptor(fd, "w");
    if (traceFile == nullptr) {
        int error = fd < 0 ? fileLastError() : errno;
        bool fifo = error == ENXIO;
        say("%s: the trace file cannot be opened for writing: %s%s; %s", path, strerror(error),
            fifo ? " (a FIFO that nobody reads)" : "",
            fifo ? "start its reader first, or give a regular file"
                 : "give a file in a directory you can write to");
        return ExitFileError;
    }
    tracePath = path;
    checkTrace(fprintf(traceFile, "# seconds since start, port, direction, byte (hex)\n"));
    traceStart = clockMicros();
    portSetTraceHook(traceByte);
    return ExitOk;
}

void traceNote(int port, const char *text, uint64_t micros) {
    uint64_t t = micros - traceStart;
    checkTrace(fprintf(traceFile, "%4llu.%06llu COM%d %s\n",
                       static_cast<unsigned long long>(t / 1000000),
                       static_cast<unsigned long long>(t % 1000000), port, text));
}

// Once the port was opened (the check in run), a failure is the link's (exit 1), also when
// the port then went away; why, after the link's own lines.
int linkFailure() {
    char reason[kProfileMessageSize];
    describeLinkFault(reason, sizeof reason);
    say("%s", reason);
    return ExitNoAnswer;
}

// What the pager holds after a write that failed.
int sayWritten(int code) {
    char held[kProfileMessageSize];
    describeWriteProgress(held, sizeof held);
    say("%s", held);
    return code;
}

// The password as kq57's old-password prompt takes it, into the image's password bytes.
void putPassword(const char *text) {
    oldPasswordFromText(text, pagerImage + kPasswordByte);
}

// As the form's commands: the image's password, then once the given one for this opening only.
int openPagerSession(const char *password) {
    int16_t r = openSession();
    if (r == kSessionPasswordRejected && password) {
        say("the pager rejected the profile's password; trying --password");
        uint8_t bytes[2];
        oldPasswordFromText(password, bytes);
        r = openSessionWithPassword(bytes);
    }
    if (r == kSessionOpen) return ExitOk;
    if (r == kSessionNoLink) return linkFailure();
    if (r == kSessionPasswordRejected) {
        say("password rejected by the pager");
        return ExitPasswordRejected;
    }
    return ExitBadVersion;
}

// The pager's memory as far as the link carries it, over the built-in image elsewhere.
int readPager(uint8_t *profile) {
    if (readImageInStep(ReadBuffer) != kTransferOk) return linkFailure();
    memcpy(profile, DefaultImage, kImageSize);
    for (int b = 0; b < kImageSize; b++)
        profile[b] = static_cast<uint8_t>((ReadBuffer[b] & WireMask[b]) |
                                          (profile[b] & static_cast<uint8_t>(~WireMask[b])));
    return ExitOk;
}

int save(const char *path, const uint8_t *image) {
    char message[kProfileMessageSize];
    if (saveProfile(path, image, message) == kProfileOk) return ExitOk;
    return failure(ExitFileError, message);
}

int runRead(const Options &o) {
    memcpy(pagerImage, DefaultImage, kImageSize); // the form's image at start, password 0000
    if (o.password) putPassword(o.password);
    int r = openPagerSession(nullptr);
    if (r != ExitOk) return r;
    uint8_t profile[kImageSize];
    r = readPager(profile);
    if (r != ExitOk) return r;
    endSession();
    waitForEndByte();
    r = save(o.output, profile);
    if (r == ExitOk) say("read the pager");
    return r;
}

void printDifference(const char *line, void *) {
    printf("%s\n", line);
}

int runWrite(const Options &o) {
    int r = openPagerSession(o.password);
    if (r != ExitOk) return r;
    if (o.backup) {
        uint8_t held[kImageSize];
        r = readPager(held);
        if (r == ExitOk) r = save(o.backup, held);
        if (r != ExitOk) return sayWritten(r); // nothing written without the backup
        say("kept what the pager held in %s", o.backup);
    }
    int16_t v = writeImageVerified();
    if (v == kVerifyOk) {
        waitForEndByte();
        say("wrote and verified the pager");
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
    int r = openPagerSession(o.password);
    if (r != ExitOk) return r;
    if (readImageInStep(ReadBuffer) != kTransferOk) return linkFailure();
    endSession();
    waitForEndByte();
    int differences = profileDifferencesBetween(pagerImage, "profile", ReadBuffer, "pager",
                                                WireMask, printDifference, nullptr);
    if (differences == 0) {
        say("the pager matches the profile");
        return ExitOk;
    }
    say("the pager differs from the profile in %d place(s)", differences);
    return ExitMismatch;
}

int run(const Options &o) {
    if (o.profile) {
        char message[kProfileMessageSize];
        if (loadProfile(o.profile, pagerImage, message) != kProfileOk)
            return failure(ExitBadProfile, message);
        for (int i = 0; i < o.settingCount; i++) {
            ProfileError error;
            if (applyProfileSetting(o.settings[i], pagerImage, &error) != kProfileOk) {
                say("--set '%s': %s", o.settings[i], error.text);
                return ExitBadProfile;
            }
        }
    }
    ProgFileCheck files = checkProgFiles(o.profile, o.output, o.backup, o.trace);
    if (files != ProgFilesOk) return files == ProgFilesSame ? ExitUsage : ExitFileError;
    if (o.trace) {
        int r = openTrace(o.trace);
        if (r != ExitOk) return r;
        portSetTraceNoteHook(traceNote);
    }
    if (setUpProgLine(o.port) != kProgLineOk) return ExitFileError;
    if (strcmp(o.command, "check") == 0) {
        memcpy(pagerImage, DefaultImage, kImageSize); // opens as read does
        if (o.password) putPassword(o.password);
        return runPortCheck(o.trace ? traceByte : nullptr);
    }
    pulseDtr(); // as the form does when it starts
    char problem[2 * kSerialPathSize];
    if (portProblem(serialSettings.port, problem, sizeof problem)) {
        showPortProblem();
        return ExitPortUnusable;
    }
    conHoldSignals(); // the session runs to its end, as the form's commands do; see main
    if (strcmp(o.command, "read") == 0) return runRead(o);
    if (strcmp(o.command, "write") == 0) return runWrite(o);
    return runVerify(o);
}

} // namespace

int progMain(int argc, char **argv) {
    traceFile = nullptr;
    tracePath = nullptr;
    traceFailed = false;
    useConsoleStatus(kProgram);
    consoleStart();
    Options o;
    int r = parseArguments(argc, argv, &o);
    if (r != ExitOk) return r;
    if (o.help) {
        bool check = o.command && strcmp(o.command, "check") == 0;
        if (check)
            printPortCheckHelp();
        else
            fputs(kUsage, stdout);
        fputs("\n", stdout);
        printExitStatus(stdout, check);
        return ExitOk;
    }
    if (o.version) {
        printf("%s %s\n", kProgram, kProgramVersion);
        return ExitOk;
    }
    r = run(o);
    int held = conHeldSignal();
    if (held)
        say("%s came during the %s, which %s before stopping", conSignalName(held), o.command,
            r == ExitOk ? "was completed" : "ran to its end");
    portsRelease();
    if (traceFile) {
        portSetTraceHook(nullptr);
        portSetTraceNoteHook(nullptr);
        checkTrace(fclose(traceFile) == 0 ? 0 : -1);
    }
    conReleaseSignals(); // a signal held meanwhile ends the program here, with its own status
    return r;
}
