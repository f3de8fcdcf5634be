// The checks of kq57-prog's files before a session.
#include "tools/prog_files.h"

#include <cstdio>
#include <cstring>

#include "link/status.h"
#include "platform/port_info.h"
#include "profile/profile_file.h"
#include "state/state_format.h"

namespace {

// The files a session reads come first, those it writes after them: profiles saved whole
// (checked beforehand that they can be) and the trace (opened as it is).
enum FileRole { RoleProfile, RoleStateFile, RolePort, RoleSaved, RoleTrace };

struct NamedFile {
    FileRole role;
    const char *option; // the one that names it (a file written, the port)
    const char *path;
    int port = 0;                    // the serial port whose device it is (0: --port's)
    FileIdentity *checked = nullptr; // a profile saved: what it was at the check, for the save
};

// "--trace COM1 is the serial port COM1 (/dev/pts/3); give another file".
void samePort(const NamedFile &written, const NamedFile &port, char *text, int size) {
    char device[kSerialPathSize];
    if (port.port > 0)
        portDeviceSource(port.port, device, sizeof device);
    else
        snprintf(device, sizeof device, "%s", port.path);
    snprintf(text, static_cast<size_t>(size), "%s %s is the serial port %s (%s); give another file",
             written.option, written.path, port.option, device);
}

} // namespace

ProgFileCheck checkProgFiles(const char *profile, const char *output, const char *backup,
                             const char *trace, const char *port, FileIdentity *outputChecked,
                             FileIdentity *backupChecked) {
    // kq57.ovl is the working directory's, also where there is none yet: a profile or a trace
    // there would be what kq57 finds at its next start. Either port may be the one kq57.ovl
    // names; a trace into its device would go to the pager.
    bool portNamed =
        port && strcmp(port, portEntryName(1)) != 0 && strcmp(port, portEntryName(2)) != 0;
    const NamedFile files[] = {{RoleProfile, nullptr, profile},
                               {RoleStateFile, nullptr, kStateFileName},
                               {RolePort, "given with --port", portNamed ? port : nullptr},
                               {RolePort, portEntryName(1), portDevicePath(1), 1},
                               {RolePort, portEntryName(2), portDevicePath(2), 2},
                               {RoleSaved, "-o", output, 0, outputChecked},
                               {RoleSaved, "--backup", backup, 0, backupChecked},
                               {RoleTrace, "--trace", trace}};
    constexpr int kFiles = sizeof files / sizeof files[0];
    char text[2 * kProfileMessageSize];
    for (int i = 0; i < kFiles; i++) {
        for (int j = 0; j < i; j++) {
            if (files[i].role < RoleSaved || !files[i].path || !files[j].path ||
                !sameProfileFile(files[i].path, files[j].path))
                continue;
            if (files[j].role == RoleProfile)
                snprintf(text, sizeof text,
                         "%s %s is the profile being written (%s); give another file",
                         files[i].option, files[i].path, files[j].path);
            else if (files[j].role == RolePort)
                samePort(files[i], files[j], text, sizeof text);
            else if (files[j].role == RoleStateFile)
                snprintf(text, sizeof text,
                         "%s %s is the state file %s, which kq57-prog never changes; give "
                         "another file",
                         files[i].option, files[i].path, files[j].path);
            else
                snprintf(text, sizeof text, "%s %s is the file of %s %s; give another file",
                         files[i].option, files[i].path, files[j].option, files[j].path);
            showStatus(kAttrStatus, text);
            return ProgFilesSame;
        }
    }
    for (const NamedFile &file : files) {
        const char *path = file.path;
        if (file.role == RoleSaved && path &&
            profileCanBeSaved(path, text, file.checked) != kProfileOk) {
            showStatus(kAttrStatus, text);
            return ProgFilesUnwritable;
        }
    }
    return ProgFilesOk;
}
