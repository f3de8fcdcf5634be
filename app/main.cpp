// kq57's command line: --help and --version; everything else is in the form.
#include "app/form_keys.h"
#include "app/screen.h"
#include "platform/arguments.h"
#include "platform/standard_streams.h"
#include "version.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>

namespace {

constexpr const char *kUsage = "usage: kq57 [--help | --version]\n";

constexpr const char *kHelpIntro =
    "Programs KQ57-family pagers over a serial line, in a full-screen form.\n"
    "\n"
    "Keys:\n";

constexpr const char *kHelpFiles =
    "Other keys type into the current field where it takes them.\n"
    "\n"
    "Files in the working directory: kq57.ovl (serial settings and the last written\n"
    "image; create it with 'kq57-state init'), and COM1 / COM2, optional links to the\n"
    "serial devices (else /dev/ttyS0 and /dev/ttyS1).\n";

constexpr int kUsageStatus = 2; // a command line the program does not take

const option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// After getopt's own message on an unknown or incomplete option.
int tryHelp() {
    fputs("Try 'kq57 --help' for more information.\n", stderr);
    return kUsageStatus;
}

// One line per run of rows with the same help: the keys' names, then what they do.
void printKeys() {
    for (int i = 0; i < kFormKeyCount;) {
        char names[64] = "";
        int end = i;
        for (; end < kFormKeyCount && strcmp(kFormKeys[end].help, kFormKeys[i].help) == 0; end++) {
            if (end > i) strncat(names, ", ", sizeof names - strlen(names) - 1);
            strncat(names, kFormKeys[end].name, sizeof names - strlen(names) - 1);
        }
        printf("  %-12s %s\n", names, kFormKeys[i].help);
        i = end;
    }
}

// The exit status once the output is out: a failure when it never arrived (a full disk, a
// closed pipe).
int exitStatusAfterOutput() {
    return fflush(stdout) == 0 && !ferror(stdout) ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace

int main(int argc, char **argv) {
    platformArguments(&argc, &argv); // UTF-8, as every text here
    streamUseUtf8Console();
    argv[0] = const_cast<char *>("kq57"); // the name getopt's messages give, however started
    int chosen = 0;
    int c;
    while ((c = getopt_long(argc, argv, "", kOptions, nullptr)) != -1) {
        if (c == '?') return tryHelp();
        if (chosen != 0) {
            fprintf(stderr, "kq57: --help and --version each go alone\n%s", kUsage);
            return kUsageStatus;
        }
        chosen = c;
    }
    if (optind < argc) {
        fprintf(stderr, "kq57: unexpected argument '%s'\n%s", argv[optind], kUsage);
        return kUsageStatus;
    }
    if (chosen == 'h') {
        fputs(kUsage, stdout);
        fputs(kHelpIntro, stdout);
        printKeys();
        fputs(kHelpFiles, stdout);
        return exitStatusAfterOutput();
    }
    if (chosen == 'V') {
        printf("kq57 %s\n", kProgramVersion);
        return exitStatusAfterOutput();
    }
    // The terminal backend needs the user's locale for its UTF-8 output of code page 437.
    setlocale(LC_ALL, "");
    return programMain();
}
