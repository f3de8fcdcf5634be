// The console sink of the status module.
#include "link/status_console.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "link/status.h"

namespace {

constexpr int kBarWidth = 40;

const char *programName = "";
const char *portNote = nullptr;
bool barShown = false;
bool terminal = false;

void endBar() {
    if (!barShown) return;
    fputc('\n', stderr);
    barShown = false;
}

void consoleShow(const char *text) {
    endBar();
    // The form centres its texts with blanks; a line needs none of them.
    while (*text == ' ') text++;
    int n = static_cast<int>(strlen(text));
    while (n > 0 && text[n - 1] == ' ') n--;
    fprintf(stderr, "%s: %.*s\n", programName, n, text);
}

void consoleClear() {
    endBar();
}

void consoleProgress(int percent) {
    if (!terminal) return;
    int filled = percent * kBarWidth / 100;
    char bar[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; i++) bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    fprintf(stderr, "\r%s: [%s] %3d%%", programName, bar, percent);
    fflush(stderr);
    barShown = true;
}

void consolePortProblem(const char *text) {
    endBar();
    fprintf(stderr, "%s: %s%s%s\n", programName, text, portNote ? " - " : "",
            portNote ? portNote : "");
}

const StatusSink kConsoleSink = {consoleShow, consoleClear, consoleProgress, consolePortProblem};

} // namespace

void useConsoleStatus(const char *program) {
    programName = program;
    terminal = isatty(STDERR_FILENO) != 0;
    setStatusSink(&kConsoleSink);
}

void setConsolePortNote(const char *note) {
    portNote = note;
}
