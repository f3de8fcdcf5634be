// kq57's command line: --help and --version; everything else is in the form.
#include "app/screen.h"
#include "version.h"

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char *kUsage = "usage: kq57 [--help | --version]\n";

constexpr const char *kHelp =
    "Programs KQ57-family pagers over a serial line, in a full-screen form.\n"
    "\n"
    "Keys: arrows and Tab move between fields, PgUp/PgDn and +/- change options,\n"
    "Backspace shows the passwords for a second; F2 reads the pager, F3 writes and\n"
    "verifies it, F1 switches between COM1 and COM2, Esc quits.\n"
    "\n"
    "Files in the working directory: kq57.ovl (serial settings and the last written\n"
    "image; create it with 'kq57-state init'), and COM1 / COM2, optional links to the\n"
    "serial devices (else /dev/ttyS0 and /dev/ttyS1).\n";

} // namespace

int main(int argc, char **argv) {
    if (argc > 1) {
        if (argc == 2 && strcmp(argv[1], "--help") == 0) {
            fputs(kUsage, stdout);
            fputs(kHelp, stdout);
            return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
        }
        if (argc == 2 && strcmp(argv[1], "--version") == 0) {
            printf("kq57 %s\n", kProgramVersion);
            return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
        }
        fputs(kUsage, stderr);
        return 2;
    }
    // The terminal backend needs the user's locale for its UTF-8 output of code page 437.
    setlocale(LC_ALL, "");
    return programMain();
}
