// The console sink of the status module.
#include "link/status_console.h"

#include <cstdio>
#include <cstring>

#include "link/status.h"
#include "platform/standard_streams.h"

namespace {

constexpr int kBarWidth = 40;
constexpr int kLineSize = 256;

const char *programName = "";
const char *portNote = nullptr;
bool barShown = false;
bool terminal = false;
// The form shows a failure again when the operation above it reports it too (a word that
// did not come, then the read that stopped there); on a log the repeat is noise.
char lastShown[kLineSize] = "";
char lastProblem[kLineSize] = "";

// Remembers text as *last; false when it is already that.
bool isNew(char *last, const char *text, int n) {
    if (static_cast<int>(strlen(last)) == n && strncmp(last, text, n) == 0) return false;
    snprintf(last, kLineSize, "%.*s", n, text);
    return true;
}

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
    if (!isNew(lastShown, text, n)) return;
    lastProblem[0] = '\0';
    fprintf(stderr, "%s: %.*s\n", programName, n, text);
}

void consoleClear() {
    endBar();
}

void consoleProgress(int percent) {
    // A form in the foreground keeps its cells; a bar drawn over them would stay there.
    if (!terminal || !streamErrorInForeground()) return;
    int filled = percent * kBarWidth / 100;
    char bar[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; i++) bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    fprintf(stderr, "\r%s: [%s] %3d%%", programName, bar, percent);
    fflush(stderr);
    barShown = true;
}

void consolePortProblem(const char *text) {
    if (!isNew(lastProblem, text, static_cast<int>(strlen(text)))) return;
    endBar();
    fprintf(stderr, "%s: %s%s%s\n", programName, text, portNote ? " - " : "",
            portNote ? portNote : "");
}

const StatusSink kConsoleSink = {consoleShow, consoleClear, consoleProgress, consolePortProblem};

} // namespace

void useConsoleStatus(const char *program) {
    programName = program;
    terminal = streamErrorIsTerminal();
    setStatusSink(&kConsoleSink);
}

void setConsolePortNote(const char *note) {
    portNote = note;
}

void statusConsoleReset() {
    programName = "";
    portNote = nullptr;
    barShown = false;
    terminal = false;
    lastShown[0] = '\0';
    lastProblem[0] = '\0';
}
