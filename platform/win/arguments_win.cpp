// The command line on Windows in UTF-8. The wide arguments come from the C library's own
// parser (__wgetmainargs), which made the ANSI ones from the same command line, so quotes and
// backslashes mean the same in both; it allocates them once at start-up. CommandLineToArgvW
// would need shell32, which loads user32 (see serial_win_facts.cpp). The UTF-8 text goes into
// static buffers as large as the longest command line Windows takes.
#include "platform/arguments.h"

#include <windows.h>

#include "platform/win/arguments_win.h"

namespace {

constexpr int kCommandLineChars = 32768; // the most CreateProcess takes, with the last NUL
// Each UTF-16 unit is at most three bytes of UTF-8 (a surrogate pair: four for two), and
// each argument takes at least one character and its separator.
constexpr int kTextBytes = 3 * kCommandLineChars + kCommandLineChars;
constexpr int kMaxArguments = kCommandLineChars / 2 + 1;

char text[kTextBytes];
char *arguments[kMaxArguments + 1];

struct StartupInfo {
    int newMode;
};

} // namespace

extern "C" int __wgetmainargs(int *argc, wchar_t ***argv, wchar_t ***env, int expandWildcards,
                              StartupInfo *info);

int winUtf8Arguments(int count, wchar_t **wide, char *buffer, int size, char **to, int max) {
    int used = 0;
    int n = 0;
    for (; n < count && n < max; n++) {
        int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[n], -1, buffer + used, size - used,
                                        nullptr, nullptr);
        if (bytes == 0) return kArgumentsTooLong;
        to[n] = buffer + used;
        used += bytes;
    }
    if (n < count) return kArgumentsTooLong;
    to[n] = nullptr;
    return n;
}

void platformArguments(int *argc, char ***argv) {
    int count = 0;
    wchar_t **wide = nullptr, **environment = nullptr;
    StartupInfo info = {0};
    // No wildcards, as the C library of this build reads them (mingw-w64: _dowildcard 0).
    if (__wgetmainargs(&count, &wide, &environment, 0, &info) < 0 || wide == nullptr) return;
    int n = winUtf8Arguments(count, wide, text, kTextBytes, arguments, kMaxArguments);
    if (n < 0) return; // cannot happen for a command line Windows accepted: the ANSI ones stay
    *argc = n;
    *argv = arguments;
}
