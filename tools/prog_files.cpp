// The checks of kq57-prog's files before a session.
#include "tools/prog_files.h"

#include <cstdio>

#include "link/status.h"
#include "profile/profile_file.h"
#include "state/state_format.h"

namespace {

// The files a session reads come first, those it writes after them: profiles saved whole
// (checked beforehand that they can be) and the trace (opened as it is).
enum FileRole { RoleProfile, RoleStateFile, RoleSaved, RoleTrace };

struct NamedFile {
    FileRole role;
    const char *option; // the one that names it (a file written)
    const char *path;
};

} // namespace

ProgFileCheck checkProgFiles(const char *profile, const char *output, const char *backup,
                             const char *trace) {
    // kq57.ovl is the working directory's, also where there is none yet: a profile or a trace
    // there would be what kq57 finds at its next start.
    const NamedFile files[] = {{RoleProfile, nullptr, profile},
                               {RoleStateFile, nullptr, kStateFileName},
                               {RoleSaved, "-o", output},
                               {RoleSaved, "--backup", backup},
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
        if (file.role == RoleSaved && path && profileCanBeSaved(path, text) != kProfileOk) {
            showStatus(kAttrStatus, text);
            return ProgFilesUnwritable;
        }
    }
    return ProgFilesOk;
}
