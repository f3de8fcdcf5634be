// kq57-state: creates, shows and checks the state file kq57.ovl in the working directory,
// with the program's own format and load code. Never starts the terminal.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image/display.h"
#include "image/image.h"
#include "link/serial_settings.h"
#include "platform/arguments.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/options.h"
#include "platform/standard_streams.h"
#include "profile/profile.h"
#include "profile/profile_file.h"
#include "state/state_file.h"
#include "state/state_format.h"
#include "version.h"

namespace {

constexpr const char kTool[] = "kq57-state";

// Goes to stdout with status 0 for --help, but to stderr after a complaint when usageError prints
// it. A new command needs its line here as well as its row in kCommands.
const char kUsage[] = "Usage: kq57-state COMMAND [OPTION]\n"
                      "Creates, shows and checks the state file kq57.ovl in the working\n"
                      "directory.\n"
                      "\n"
                      "Commands:\n"
                      "  init [--force]   create kq57.ovl with the built-in image and settings\n"
                      "  show [--reveal]  print the settings, the fields and the image\n"
                      "  check            verify kq57.ovl as the program does at start-up\n"
                      "  export [FILE]    write the image of kq57.ovl as a profile\n"
                      "  import FILE      put the image of a profile into kq57.ovl\n"
                      "  diff A B         list the fields in which two files differ (each a\n"
                      "                   profile or a state file)\n"
                      "\n"
                      "'kq57-state COMMAND --help' describes one command;\n"
                      "'kq57-state --version' prints the version.\n";

// The usage texts that name a table's contents are made from it when the tool starts.
const char kInitUsageFormat[] =
    "Usage: kq57-state init [--force]\n"
    "Creates kq57.ovl in the working directory with the built-in default image and the\n"
    "default serial settings (%s).\n"
    "An existing kq57.ovl is left alone unless --force is given; then it is replaced\n"
    "(keeping its permissions, and its target when it is a symlink).\n";

char initUsage[512];

const char kShowUsageFormat[] =
    "Usage: kq57-state show [--reveal]\n"
    "Prints the serial settings of kq57.ovl, the %d fields as the form shows them at\n"
    "start-up, and a hex dump of that image. The two passwords are masked unless\n"
    "--reveal is given.\n";
char showUsage[512];

void makeUsageTexts() {
    char line[128];
    describeSerialSettings(kDefaultSerialSettings, line, sizeof line);
    snprintf(initUsage, sizeof initUsage, kInitUsageFormat, line);
    snprintf(showUsage, sizeof showUsage, kShowUsageFormat, kFieldCount);
}

const char kCheckUsage[] =
    "Usage: kq57-state check\n"
    "Verifies both checksums of kq57.ovl and that its serial settings are usable.\n"
    "Exits with 0 when the program would start with it, otherwise prints the program's\n"
    "own report and exits with 1.\n";

const char kExportUsage[] =
    "Usage: kq57-state export [FILE]\n"
    "Writes the image of kq57.ovl, as the program holds it at start-up, as a profile to\n"
    "FILE (created with mode 0600: it holds both passwords in clear) or to standard output.\n";

const char kImportUsage[] =
    "Usage: kq57-state import FILE\n"
    "Checks the profile FILE (\"-\" for standard input) and replaces the image of kq57.ovl\n"
    "with it, atomically, as the program saves it. Nothing changes on any error.\n";

const char kDiffUsage[] =
    "Usage: kq57-state diff A B\n"
    "A and B are each a profile or a state file. Lists the fields whose values differ, then\n"
    "any other image bytes that differ. Exits with 0 when they are the same, 1 when they\n"
    "differ and 2 on trouble.\n";

// Kept apart from 1, so that a script can tell a diff that found differences (1) from one that
// could not compare (2).
constexpr int kUsageStatus = 2; // a command line the tool does not take

// Prints the complaint first and the usage text below it, both on stderr, and returns the status
// so that a caller can end with a single return.
int usageError(const char *usage, const char *what) {
    fprintf(stderr, "kq57-state: %s\n%s", what, usage);
    return kUsageStatus;
}

// A word the command takes none of.
int badArgument(const char *usage, const char *arg) {
    // An argument too long for the buffer is cut by snprintf: at most 255 bytes of message remain,
    // with the terminating NUL after them.
    char what[256];
    snprintf(what, sizeof what, "unexpected argument '%s'", arg);
    return usageError(usage, what);
}

// After the refusal of an unknown or incomplete option.
int tryHelp() {
    fputs("Try 'kq57-state --help' for more information.\n", stderr);
    return kUsageStatus;
}

// What a command's options asked for.
struct Flags {
    // runCommand starts these all false and sets them from the option letters. A command reads
    // just the flags its own option table can produce.
    bool help;
    bool force;
    bool reveal;
};

// The null third member makes getopt_long return the letter in the fourth, which must be one that
// runCommand tests. The all-zero entry ends the table.
const option kHelpOnly[] = {
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};
// The letter f comes only from --force: the short option string in runCommand is "h", so -f is
// refused as unknown.
const option kInitOptions[] = {
    {"force", no_argument, nullptr, 'f'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};
const option kShowOptions[] = {
    {"reveal", no_argument, nullptr, 'r'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

constexpr int kOthersBits = 0077; // what the group and others may do

// Loads the file as the program does; prints the program's report when that fails.
bool loadOrReport(uint8_t *image, SerialSettings *settings) {
    // The built-in image goes in first, so the buffer has defined contents whatever the reader
    // does with it. loadEither starts the same way.
    memcpy(image, DefaultImage, kImageSize);
    int code = readOwnStateFile(image, settings);
    if (code == kStateOk) return true;
    // The report call returns here even though the code is fatal to the program, and the caller
    // then ends with status 1. After false, neither image nor settings may be used.
    printFatalReport(fatalMessageText(code), code);
    return false;
}

// What the user can do when kq57.ovl cannot be created, after the system's reason.
const char *initAdvice(int error) {
    // Each text brings its own leading colon because runInit puts it straight after the system's
    // reason. The empty default lets the message end with that reason alone.
    switch (error) {
    case EISDIR:
    case ENODEV: return ": move it away and run 'kq57-state init' again";
    case EACCES:
    case EPERM:
        return ": make the directory writable for you, or run 'kq57-state init' in one you may "
               "write";
    case EROFS: return ": run 'kq57-state init' in a directory on a writable disk";
    case ENOSPC:
    case EDQUOT: return ": free some disk space and run 'kq57-state init' again";
    default: return "";
    }
}

int runInit(const Flags &flags, char **) {
    // The whole file is built in memory before anything is created. The old file is never loaded,
    // so init --force also works when kq57.ovl is damaged.
    uint8_t file[kStateFileSize];
    encodeStateFile(DefaultImage, kDefaultSerialSettings, file);
    int result = fileCreate(kStateFileName, file, kStateFileSize, flags.force);
    // Handled before the general failure because the remedy is --force, not something to mend in
    // the directory or on the disk.
    if (result == kFileExists) {
        fprintf(stderr, "kq57-state: %s already exists; use 'init --force' to replace it\n",
                kStateFileName);
        return 1;
    }
    if (result != kFileOk) {
        fprintf(stderr, "kq57-state: cannot create %s: %s%s\n", kStateFileName,
                fileErrorText(fileLastError()), initAdvice(fileLastError()));
        return 1;
    }
    printf("Created %s with the built-in image and default settings.\n", kStateFileName);
    return 0;
}

// The line format takes the low three bits of the code.
const char *parityName(int parity) {
    static const char *const names[8] = {"none", "odd",  "even", "even",
                                         "none", "mark", "none", "space"};
    // The mask keeps the index within the eight names: 9 & 7 is 1, "odd". runShow prints the
    // unmasked number beside the name, so a value above 7 stays visible.
    return names[parity & 7];
}

// Code page 437 as UTF-8; NUL shows as the blank the screen would show.
void putCp437(const uint8_t *codes, int count) {
    for (int i = 0; i < count; i++) {
        char utf8[4];
        // The comma expression stores the blank and yields its length, 1. Otherwise n is the
        // length of the UTF-8 sequence, and fwrite goes by n, so utf8 needs no terminating NUL.
        int n = codes[i] == 0 ? (utf8[0] = ' ', 1) : cp437ToUtf8(codes[i], utf8);
        fwrite(utf8, 1, static_cast<size_t>(n), stdout);
    }
}

// The bytes of the two password fields, which show stays quiet about unless asked.
bool isPasswordByte(int offset) {
    for (const FieldDescriptor &f : FieldTable) {
        if (!f.secret) continue;
        // The end is exclusive: a secret field at offset 40 with length 8 covers bytes 40 to 47,
        // and 48 is shown again.
        if (offset >= f.imageOffset && offset < f.imageOffset + f.byteLength) return true;
    }
    return false;
}

int runShow(const Flags &flags, char **) {
    bool reveal = flags.reveal;
    uint8_t image[kImageSize];
    SerialSettings s;
    // Loading comes before the first printf, so a file that fails gives a report and no
    // half-finished listing.
    if (!loadOrReport(image, &s)) return 1;

    printf("Serial settings\n");
    printf("  Port       COM%d\n", s.port);
    printf("  Baud rate  %d bit/s\n", s.baud);
    printf("  Data bits  %d\n", s.dataBits);
    printf("  Parity     %d (%s)\n", s.parity, parityName(s.parity));
    printf("  Stop bits  %d\n", s.stopBits);
    printf("\nFields (as the form shows them at start-up)\n");
    for (int i = 0; i < kFieldCount; i++) {
        uint8_t text[kMaxFieldText];
        // The field text is masked by the formatter according to reveal, while the hex dump below
        // masks by offset. Both places must obey the flag, or a password shows in one of them.
        int n = formatFieldValue(image, i, reveal, text);
        // Names are padded to 18 columns and cut after 30 bytes; one between those lengths pushes
        // its bracket to the right.
        printf("  %-18.30s  [", FieldTable[i].name);
        putCp437(text, n);
        printf("]\n");
    }
    printf("\nImage (as the program holds it at start-up%s)\n",
           reveal ? "" : ", password bytes masked");
    for (int row = 0; row < kImageSize; row += 16) {
        printf("  %3d:", row);
        // Reads a full 16 bytes per row, so kImageSize must be a multiple of 16. Row labels are
        // decimal: byte 35 is the fourth value in row 32.
        for (int i = row; i < row + 16; i++) {
            if (!reveal && isPasswordByte(i))
                printf(" **");
            else
                printf(" %02X", image[i]);
        }
        printf("\n");
    }
    return 0;
}

int runCheck(const Flags &, char **) {
    uint8_t image[kImageSize];
    SerialSettings s;
    if (!loadOrReport(image, &s)) return 1;
    printf("%s is OK.\n", kStateFileName);
    // A file made before state files were private (or opened up since) is told, not changed.
    int mode = fileMode(kStateFileName);
    if (mode != kFileFailed && (mode & kOthersBits) != 0)
        printf("Note: other users can open %s (mode %04o), which holds the over-the-air "
               "password: 'chmod go-rwx %s' makes it yours alone.\n",
               kStateFileName, mode, kStateFileName);
    return 0;
}

// files: the operands, as many as the command takes (export: none or one, a null for none).
int runExport(const Flags &, char **files) {
    uint8_t image[kImageSize];
    SerialSettings s;
    if (!loadOrReport(image, &s)) return 1;
    char message[kProfileMessageSize];
    // A missing operand arrives as null and becomes "-", standard output. Complaints go to stderr,
    // so they never mix with a profile written there.
    if (saveProfile(files[0] ? files[0] : "-", image, message) != kProfileOk) {
        fprintf(stderr, "kq57-state: %s\n", message);
        return 1;
    }
    return 0;
}

int runImport(const Flags &, char **files) {
    uint8_t image[kImageSize];
    SerialSettings s;
    if (!loadOrReport(image, &s)) return 1;
    char message[kProfileMessageSize];
    bool given[kFieldCount];
    if (loadProfile(files[0], image, message, given) != kProfileOk) {
        fprintf(stderr, "kq57-state: %s\n", message);
        return 1;
    }
    memcpy(pagerImage, image, kImageSize);
    saveImage(); // the program's own save: atomic, and fatal with its report on failure
    // kq57 takes those fields from its defaults at every start, so kq57.ovl cannot keep them.
    char labels[kProfileMessageSize];
    if (notCarriedLabels(given, labels, sizeof labels) > 0)
        fprintf(stderr, "kq57-state: %s: %s: not imported (%s)\n", profileShownPath(files[0]),
                labels, kNotSentReason);
    printf("Imported %s into %s.\n", files[0], kStateFileName);
    return 0;
}

// A profile, or a state file's image as the program holds it at start-up.
bool loadEither(const char *path, uint8_t *image) {
    char message[kProfileMessageSize];
    // Standard input goes straight to the profile loader without being examined by
    // looksLikeProfile, so a state file can be compared only by its path.
    if (strcmp(path, "-") == 0 || looksLikeProfile(path)) {
        if (loadProfile(path, image, message) == kProfileOk) return true;
        fprintf(stderr, "kq57-state: %s\n", message);
        return false;
    }
    memcpy(image, DefaultImage, kImageSize);
    SerialSettings s;
    int code = readStateFile(path, image, &s);
    if (code == kStateOk) return true;
    fprintf(stderr, "kq57-state: %s: neither a profile nor a usable state file (%s, code %d)\n",
            path, fatalMessageText(code), code);
    return false;
}

// Callback for profileDifferences, called with one line of text at a time. The unused pointer is
// the null that runDiff passes last.
void printLine(const char *line, void *) {
    printf("%s\n", line);
}

int runDiff(const Flags &, char **files) {
    uint8_t a[kImageSize];
    uint8_t b[kImageSize];
    // The first failure stops the test, so B is not opened when A cannot be loaded. loadEither has
    // already printed the reason.
    if (!loadEither(files[0], a) || !loadEither(files[1], b))
        return kUsageStatus; // as a bad argument
    return profileDifferences(a, b, nullptr, printLine, nullptr) == 0 ? 0 : 1;
}

// One row per command: runCommand checks the options and the operand count from it, so a run
// function can rely on having its files.
struct Command {
    const char *name;
    const char *usage;
    const option *options;
    int leastFiles;
    // Must not exceed 2, the size of the files array in runCommand.
    int mostFiles;
    const char *filesNeeded; // the complaint when there are fewer than leastFiles
    int (*run)(const Flags &flags, char **files);
};

const Command kCommands[] = {
    {"init", initUsage, kInitOptions, 0, 0, nullptr, runInit},
    {"show", showUsage, kShowOptions, 0, 0, nullptr, runShow},
    {"check", kCheckUsage, kHelpOnly, 0, 0, nullptr, runCheck},
    {"export", kExportUsage, kHelpOnly, 0, 1, nullptr, runExport},
    {"import", kImportUsage, kHelpOnly, 1, 1, "one profile FILE is needed", runImport},
    {"diff", kDiffUsage, kHelpOnly, 2, 2, "two files are needed", runDiff},
};

// argv[0] is the program's name, the command's options and files follow.
int runCommand(const Command &c, int argc, char **argv) {
    Flags flags = {};
    optind = 0; // a fresh scan
    int opt;
    while ((opt = nextOption(kTool, argc, argv, "h", c.options)) != -1) {
        if (opt == '?') return tryHelp();
        if (opt == 'h') flags.help = true;
        if (opt == 'f') flags.force = true;
        if (opt == 'r') flags.reveal = true;
    }
    if (flags.help) {
        fputs(c.usage, stdout);
        return 0;
    }
    int count = argc - optind;
    if (count > c.mostFiles) return badArgument(c.usage, argv[optind + c.mostFiles]);
    if (count < c.leastFiles) return usageError(c.usage, c.filesNeeded);
    char *files[2] = {nullptr, nullptr};
    for (int i = 0; i < count; i++) files[i] = argv[optind + i];
    // The reports' remedies say to run this command again, not kq57.
    static char again[64];
    snprintf(again, sizeof again, "run 'kq57-state %s'", c.name);
    setStateFileUser("kq57-state", again);
    return c.run(flags, files);
}

const option kToolOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

int runTool(int argc, char **argv) {
    makeUsageTexts();
    int opt = nextOption(kTool, argc, argv, "+h", kToolOptions); // up to the command
    if (opt == '?') return tryHelp();
    if (opt == 'h') {
        fputs(kUsage, stdout);
        return 0;
    }
    if (opt == 'V') {
        printf("kq57-state %s\n", kProgramVersion);
        return 0;
    }
    if (optind >= argc) return usageError(kUsage, "no command given");
    int at = optind;
    for (const Command &c : kCommands) {
        if (strcmp(argv[at], c.name) != 0) continue;
        argv[at] = argv[0];
        return runCommand(c, argc - at, argv + at);
    }
    return usageError(kUsage, "unknown command");
}

} // namespace

int main(int argc, char **argv) {
    platformArguments(&argc, &argv); // UTF-8, as every text here
    streamUseUtf8Console();
    fileSizeLimitFailsWrites();
    int status = runTool(argc, argv);
    // Output that never arrived (a full disk, a closed pipe) must not pass for success.
    int flushed = fflush(stdout);
    int error = errno;
    if (flushed != 0 || ferror(stdout)) {
        fprintf(stderr, "kq57-state: cannot write the output: %s\n",
                flushed != 0 ? strerror(error) : "write error");
        return 1;
    }
    return status;
}
