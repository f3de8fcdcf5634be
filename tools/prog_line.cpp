// kq57-prog's line set-up, and the one text that says which port it uses and why.
#include "tools/prog_line.h"

#include <cstdio>
#include <cstring>

#include "link/serial_settings.h"
#include "link/status.h"
#include "link/status_console.h"
#include "platform/path.h"
#include "platform/port_info.h"
#include "state/state_file.h"
#include "state/state_format.h"

namespace {

// Settles serialSettings for the run and words where the port came from. setUpProgLine lays down
// the defaults, lets readSettings replace them from kq57.ovl, then lets the option override the
// port; describePort reads the outcome, so it has to come after these steps. The same wording goes
// out as a status line and, with advice added, into the note for later port problems.
constexpr int kChoiceSize = 3 * kSerialPathSize;

enum PortOrigin { PortFromOption, PortFromStateFile, PortByDefault };

// Static, so the text outlives setUpProgLine. The extra 64 hold the 46 characters of advice after
// the choice.
char portNote[kChoiceSize + 64];

// "COM1 from kq57.ovl, /dev/pts/3 from the COM1 link", "/dev/ttyUSB0 from --port",
// "COM1 from kq57.ovl, \\.\COM1".
void describePort(PortOrigin origin, char *text, int size) {
    int port = serialSettings.port;
    char device[kSerialPathSize];
    SerialDeviceSource source = portDeviceSource(port, device, sizeof device);
    const char *entry = portEntryName(port);
    // A device path sits under port 1, so naming the entry here would show a COM1 the user never
    // gave.
    if (source == SerialSourceChosen) {
        snprintf(text, static_cast<size_t>(size), "%s from --port", device);
        return;
    }
    // Indexed by PortOrigin: the order has to follow the enum's.
    static const char *const kOrigins[] = {"from --port", "from kq57.ovl",
                                           "by default (no kq57.ovl)"};
    if (source == SerialSourceEntry)
        snprintf(text, static_cast<size_t>(size), "%s %s, %s from the %s link", entry,
                 kOrigins[origin], device, entry);
    else if (source == SerialSourceSystemName)
        snprintf(text, static_cast<size_t>(size), "%s %s, %s", entry, kOrigins[origin], device);
    else
        snprintf(text, static_cast<size_t>(size), "%s %s, %s by default (no %s link)", entry,
                 kOrigins[origin], device, entry);
}

bool readSettings() {
    bool imageDamaged = false;
    int code = readStateSettings(kStateFileName, &serialSettings, &imageDamaged);
    if (code != 0) {
        char text[4 * kSerialPathSize];
        snprintf(text, sizeof text, "%s: %s (code %d)", kStateFileName, fatalMessageText(code),
                 code);
        // Shown before the advice is formatted, which reuses text.
        showStatus(kAttrStatus, text);
        formatFatalAdvice(code, text, sizeof text);
        showStatus(kAttrStatus, text);
        return false;
    }
    if (imageDamaged) {
        char text[128];
        snprintf(text, sizeof text,
                 "%s: the image section is damaged; kq57-prog uses only its serial settings, "
                 "which are intact",
                 kStateFileName);
        showStatus(kAttrStatus, text);
    }
    return true;
}

} // namespace

int setUpProgLine(const char *portOption) {
    setStateFileUser("kq57-prog", "run kq57-prog"); // for the remedies of kq57.ovl's faults
    PortOrigin origin = PortByDefault;
    serialSettings = kDefaultSerialSettings;
    if (pathExists(kStateFileName)) {
        // Ends the set-up even when --port is given, as the option replaces only the port and not
        // the other line settings.
        if (!readSettings()) return kProgLineStateFileUnusable;
        origin = PortFromStateFile;
    }
    if (portOption) {
        origin = PortFromOption;
        if (strcmp(portOption, "COM1") == 0) {
            serialSettings.port = 1;
        } else if (strcmp(portOption, "COM2") == 0) {
            serialSettings.port = 2;
        } else {
            // The path stands in for port 1's device, whatever port kq57.ovl named. The names are
            // compared exactly, so "com1" also lands here as a path.
            serialSettings.port = 1;
            portUseDevicePath(1, portOption);
        }
    }
    char choice[kChoiceSize];
    describePort(origin, choice, sizeof choice);
    char line[kChoiceSize + 8];
    // The note below takes its wording from line, past the prefix, because choice is overwritten
    // by the second portDeviceSource call.
    snprintf(line, sizeof line, "port: %s", choice);
    showStatus(kAttrStatus, line);
    // The device given is named in the problem itself; a COM port says which device it took.
    if (portDeviceSource(serialSettings.port, choice, sizeof choice) == SerialSourceChosen)
        snprintf(portNote, sizeof portNote, "the device given with --port");
    else
        snprintf(portNote, sizeof portNote, "%s; choose the port with --port COM1|COM2|DEVICE",
                 line + strlen("port: "));
    setConsolePortNote(portNote);
    return kProgLineOk;
}
