// The checks of kq57-prog's files before a session.
#include "tools/prog_files.h"

#include <cstdio>

#include "link/status.h"
#include "profile/profile_file.h"

namespace {

struct NamedFile {
    const char *option;
    const char *path;
};

} // namespace

ProgFileCheck checkProgFiles(const char *profile, const char *output, const char *backup,
                             const char *trace, FileIdentity *outputChecked,
                             FileIdentity *backupChecked) {
    const NamedFile files[] = {
        {nullptr, profile}, {"-o", output}, {"--backup", backup}, {"--trace", trace}};
    constexpr int kFiles = sizeof files / sizeof files[0];
    char text[2 * kProfileMessageSize];
    for (int i = 1; i < kFiles; i++) {
        for (int j = 0; j < i; j++) {
            if (!files[i].path || !files[j].path || !sameProfileFile(files[i].path, files[j].path))
                continue;
            if (files[j].option == nullptr)
                snprintf(text, sizeof text,
                         "%s %s is the profile being written (%s); give another file",
                         files[i].option, files[i].path, files[j].path);
            else
                snprintf(text, sizeof text, "%s %s is the file of %s %s; give another file",
                         files[i].option, files[i].path, files[j].option, files[j].path);
            showStatus(kAttrStatus, text);
            return ProgFilesSame;
        }
    }
    FileIdentity *const checked[] = {nullptr, outputChecked, backupChecked};
    for (int i = 1; i <= 2; i++) { // -o and --backup
        const char *path = files[i].path;
        if (path && profileCanBeSaved(path, text, checked[i]) != kProfileOk) {
            showStatus(kAttrStatus, text);
            return ProgFilesUnwritable;
        }
    }
    return ProgFilesOk;
}
