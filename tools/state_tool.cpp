// kq57-state: creates, shows and checks the state file kq57.ovl in the working directory,
// with the program's own format and load code. Never starts the terminal.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image/display.h"
#include "image/image.h"
#include "link/serial_settings.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "profile/profile.h"
#include "profile/profile_file.h"
#include "state/state_file.h"
#include "state/state_format.h"
#include "version.h"

namespace {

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

const char kInitUsage[] =
    "Usage: kq57-state init [--force]\n"
    "Creates kq57.ovl in the working directory with the built-in default image and the\n"
    "default serial settings (COM1, 1200 bit/s, 8 data bits, no parity, 2 stop bits).\n"
    "An existing kq57.ovl is left alone unless --force is given; then it is replaced\n"
    "(keeping its permissions, and its target when it is a symlink).\n";

const char kShowUsage[] =
    "Usage: kq57-state show [--reveal]\n"
    "Prints the serial settings of kq57.ovl, the twenty fields as the form shows them at\n"
    "start-up, and a hex dump of that image. The two passwords are masked unless\n"
    "--reveal is given.\n";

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

bool isHelp(const char *arg) {
    return strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0;
}

int usageError(const char *usage, const char *what) {
    fprintf(stderr, "kq57-state: %s\n%s", what, usage);
    return 2;
}

// An option the command does not know, or a word it takes none of.
int badArgument(const char *usage, const char *arg) {
    char what[256];
    snprintf(what, sizeof what, "%s '%s'", arg[0] == '-' ? "unknown option" : "unexpected argument",
             arg);
    return usageError(usage, what);
}

// Loads the file as the program does; prints the program's report when that fails.
bool loadOrReport(uint8_t *image, SerialSettings *settings) {
    memcpy(image, DefaultImage, kImageSize);
    int code = readOwnStateFile(image, settings);
    if (code == 0) return true;
    printFatalReport(fatalMessageText(code), code);
    return false;
}

// What the user can do when kq57.ovl cannot be created, after the system's reason.
const char *initAdvice(int error) {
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

int runInit(int argc, char **argv) {
    bool force = false;
    for (int i = 0; i < argc; i++) {
        if (isHelp(argv[i])) {
            fputs(kInitUsage, stdout);
            return 0;
        }
        if (strcmp(argv[i], "--force") != 0) return badArgument(kInitUsage, argv[i]);
        force = true;
    }
    uint8_t file[kStateFileSize];
    encodeStateFile(DefaultImage, kDefaultSerialSettings, file);
    int result = fileCreate(kStateFileName, file, kStateFileSize, force);
    if (result == 1) {
        fprintf(stderr, "kq57-state: %s already exists; use 'init --force' to replace it\n",
                kStateFileName);
        return 1;
    }
    if (result != 0) {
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
    return names[parity & 7];
}

// Code page 437 as UTF-8; NUL shows as the blank the screen would show.
void putCp437(const uint8_t *codes, int count) {
    for (int i = 0; i < count; i++) {
        char utf8[4];
        int n = codes[i] == 0 ? (utf8[0] = ' ', 1) : cp437ToUtf8(codes[i], utf8);
        fwrite(utf8, 1, static_cast<size_t>(n), stdout);
    }
}

// The bytes of the two password fields, which show stays quiet about unless asked.
bool isPasswordByte(int offset) {
    for (const FieldDescriptor &f : FieldTable) {
        if (!f.secret) continue;
        if (offset >= f.imageOffset && offset < f.imageOffset + f.byteLength) return true;
    }
    return false;
}

int runShow(int argc, char **argv) {
    bool reveal = false;
    for (int i = 0; i < argc; i++) {
        if (isHelp(argv[i])) {
            fputs(kShowUsage, stdout);
            return 0;
        }
        if (strcmp(argv[i], "--reveal") != 0) return badArgument(kShowUsage, argv[i]);
        reveal = true;
    }
    uint8_t image[kImageSize];
    SerialSettings s;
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
        int n = formatFieldValue(image, i, reveal, text);
        printf("  %-18.30s  [", FieldTable[i].name);
        putCp437(text, n);
        printf("]\n");
    }
    printf("\nImage (as the program holds it at start-up%s)\n",
           reveal ? "" : ", password bytes masked");
    for (int row = 0; row < kImageSize; row += 16) {
        printf("  %3d:", row);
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

int runCheck(int argc, char **argv) {
    for (int i = 0; i < argc; i++) {
        if (isHelp(argv[i])) {
            fputs(kCheckUsage, stdout);
            return 0;
        }
        return badArgument(kCheckUsage, argv[i]);
    }
    uint8_t image[kImageSize];
    SerialSettings s;
    if (!loadOrReport(image, &s)) return 1;
    printf("%s is OK.\n", kStateFileName);
    return 0;
}

bool helpAsked(int argc, char **argv, const char *usage) {
    for (int i = 0; i < argc; i++) {
        if (isHelp(argv[i])) {
            fputs(usage, stdout);
            return true;
        }
    }
    return false;
}

int runExport(int argc, char **argv) {
    if (helpAsked(argc, argv, kExportUsage)) return 0;
    if (argc > 1) return badArgument(kExportUsage, argv[1]);
    uint8_t image[kImageSize];
    SerialSettings s;
    if (!loadOrReport(image, &s)) return 1;
    char message[kProfileMessageSize];
    if (saveProfile(argc == 1 ? argv[0] : "-", image, message) != kProfileOk) {
        fprintf(stderr, "kq57-state: %s\n", message);
        return 1;
    }
    return 0;
}

int runImport(int argc, char **argv) {
    if (helpAsked(argc, argv, kImportUsage)) return 0;
    if (argc > 1) return badArgument(kImportUsage, argv[1]);
    if (argc != 1) return usageError(kImportUsage, "one profile FILE is needed");
    uint8_t image[kImageSize];
    SerialSettings s;
    if (!loadOrReport(image, &s)) return 1;
    char message[kProfileMessageSize];
    if (loadProfile(argv[0], image, message) != kProfileOk) {
        fprintf(stderr, "kq57-state: %s\n", message);
        return 1;
    }
    memcpy(pagerImage, image, kImageSize);
    saveImage(); // the program's own save: atomic, and fatal with its report on failure
    printf("Imported %s into %s.\n", argv[0], kStateFileName);
    return 0;
}

// A profile, or a state file's image as the program holds it at start-up.
bool loadEither(const char *path, uint8_t *image) {
    char message[kProfileMessageSize];
    if (strcmp(path, "-") == 0 || looksLikeProfile(path)) {
        if (loadProfile(path, image, message) == kProfileOk) return true;
        fprintf(stderr, "kq57-state: %s\n", message);
        return false;
    }
    memcpy(image, DefaultImage, kImageSize);
    SerialSettings s;
    int code = readStateFile(path, image, &s);
    if (code == 0) return true;
    fprintf(stderr, "kq57-state: %s: neither a profile nor a usable state file (%s, code %d)\n",
            path, fatalMessageText(code), code);
    return false;
}

void printLine(const char *line, void *) {
    printf("%s\n", line);
}

int runDiff(int argc, char **argv) {
    if (helpAsked(argc, argv, kDiffUsage)) return 0;
    if (argc > 2) return badArgument(kDiffUsage, argv[2]);
    if (argc != 2) return usageError(kDiffUsage, "two files are needed");
    uint8_t a[kImageSize];
    uint8_t b[kImageSize];
    if (!loadEither(argv[0], a) || !loadEither(argv[1], b)) return 2;
    return profileDifferences(a, b, nullptr, printLine, nullptr) == 0 ? 0 : 1;
}

int runTool(int argc, char **argv) {
    if (argc < 2) return usageError(kUsage, "no command given");
    const char *command = argv[1];
    if (isHelp(command)) {
        fputs(kUsage, stdout);
        return 0;
    }
    if (strcmp(command, "--version") == 0) {
        printf("kq57-state %s\n", kProgramVersion);
        return 0;
    }
    // The reports' remedies say to run this command again, not kq57.
    static char again[64];
    snprintf(again, sizeof again, "run 'kq57-state %.32s'", command);
    setStateFileUser("kq57-state", again);
    if (strcmp(command, "init") == 0) return runInit(argc - 2, argv + 2);
    if (strcmp(command, "show") == 0) return runShow(argc - 2, argv + 2);
    if (strcmp(command, "check") == 0) return runCheck(argc - 2, argv + 2);
    if (strcmp(command, "export") == 0) return runExport(argc - 2, argv + 2);
    if (strcmp(command, "import") == 0) return runImport(argc - 2, argv + 2);
    if (strcmp(command, "diff") == 0) return runDiff(argc - 2, argv + 2);
    if (command[0] == '-') return badArgument(kUsage, command);
    return usageError(kUsage, "unknown command");
}

} // namespace

int main(int argc, char **argv) {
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
