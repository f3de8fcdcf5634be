// kq57-prog's files, checked before a session: no two of them are one file, and each file
// to be written can be, so that the pager is never read or written for nothing.
#pragma once

#include "platform/file.h"

enum ProgFileCheck { ProgFilesOk = 0, ProgFilesSame = -1, ProgFilesUnwritable = -2 };

// profile (nullptr for read), output ("-" for standard output), backup, trace and the
// --port value (nullptr when not given). None written may be a file the session reads: the
// profile, kq57.ovl, the serial ports' devices. Says on standard error what is wrong and what
// to do. outputChecked and backupChecked, when given, receive what -o and --backup were then,
// for their saves.
ProgFileCheck checkProgFiles(const char *profile, const char *output, const char *backup,
                             const char *trace, const char *port,
                             FileIdentity *outputChecked = nullptr,
                             FileIdentity *backupChecked = nullptr);
