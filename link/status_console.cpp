// The console sink of the status module.
#include "link/status_console.h"

#include <cstdio>
#include <cstring>

#include "link/status.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/standard_streams.h"

namespace {

constexpr int kBarWidth = 24;
constexpr int kLineSize = 256;
constexpr int kPercentDone = 100;
constexpr uint64_t kMicrosPerSecond = 1000000;

constexpr const char *kPhaseNames[] = {"reading", "writing", "verifying"};

const char *programName = "";
const char *commandName = nullptr;         // what a held signal waits for: "the write"
TransferPhase commandPhase = PhaseReading; // the command's own phase, not named again
bool heldSignalSaid = false;
// Where the time left is counted from: the phase's first progress, its time and count.
TransferPhase barPhase = PhaseReading;
bool barStarted = false;
uint64_t barStartMicros = 0;
int barStartDone = 0;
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

// A signal held during the session: said at once, with how far the session is; it takes
// effect when the session has ended.
void sayHeldSignal(const TransferProgress *progress) {
    int held = conHeldSignal();
    if (held == 0 || heldSignalSaid || commandName == nullptr) return;
    heldSignalSaid = true;
    endBar();
    fprintf(stderr, "%s: %s: stopping after the %s", programName, conSignalName(held), commandName);
    if (progress)
        fprintf(stderr, ": %s%sword %d of %d",
                progress->phase == commandPhase ? "" : kPhaseNames[progress->phase],
                progress->phase == commandPhase ? "" : " ", progress->done, progress->total);
    fputc('\n', stderr);
}

void consoleShow(const char *text) {
    sayHeldSignal(nullptr);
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

// "writing [#####...] 41% word 14 of 34, 9 s left": the phase, the words, and the time left
// at the pace of the phase so far; 100 % once its last word is through.
void consoleProgress(const TransferProgress &progress) {
    sayHeldSignal(&progress);
    uint64_t now = clockMicros();
    if (!barStarted || progress.phase != barPhase || progress.done < barStartDone) {
        barStarted = true;
        barPhase = progress.phase;
        barStartMicros = now;
        barStartDone = progress.done;
    }
    // A form in the foreground keeps its cells; a bar drawn over them would stay there.
    if (!terminal || !streamErrorInForeground() || progress.total <= 0) return;
    int percent = progress.done * kPercentDone / progress.total;
    int filled = percent * kBarWidth / kPercentDone;
    char bar[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; i++) bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    char left[32] = "";
    int counted = progress.done - barStartDone;
    int remaining = progress.total - progress.done;
    if (counted > 0 && remaining > 0) {
        uint64_t micros = (now - barStartMicros) * static_cast<uint64_t>(remaining) /
                          static_cast<uint64_t>(counted);
        snprintf(
            left, sizeof left, ", %llu s left",
            static_cast<unsigned long long>((micros + kMicrosPerSecond - 1) / kMicrosPerSecond));
    }
    // The blanks behind cover a longer line before.
    fprintf(stderr, "\r%s: %-9s [%s] %3d%% word %d of %d%-14s", programName,
            kPhaseNames[progress.phase], bar, percent, progress.done, progress.total, left);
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

void setConsoleCommand(const char *command, TransferPhase phase) {
    commandName = command;
    commandPhase = phase;
}

void statusConsoleReset() {
    programName = "";
    portNote = nullptr;
    commandName = nullptr;
    commandPhase = PhaseReading;
    heldSignalSaid = false;
    barPhase = PhaseReading;
    barStarted = false;
    barStartMicros = 0;
    barStartDone = 0;
    barShown = false;
    terminal = false;
    lastShown[0] = '\0';
    lastProblem[0] = '\0';
}
